#pragma once
// The player's action as it travels to the service and back in "action_taken".
#include <cstdint>
#include <string>

#include "proto/result.h"
#include "util/json.h"

namespace proto {

struct TableAction {
  enum class Kind : uint8_t { Fold, Check, Call, BetTo, RaiseTo };
  Kind kind = Kind::Fold;
  uint64_t to = 0;  // target street total in chips; BetTo and RaiseTo only

  static TableAction fold() { return {Kind::Fold, 0}; }
  static TableAction check() { return {Kind::Check, 0}; }
  static TableAction call() { return {Kind::Call, 0}; }
  static TableAction bet_to(uint64_t to) { return {Kind::BetTo, to}; }
  static TableAction raise_to(uint64_t to) { return {Kind::RaiseTo, to}; }
  bool has_amount() const { return kind == Kind::BetTo || kind == Kind::RaiseTo; }
  bool operator==(const TableAction&) const = default;
};

// "Fold", "Check", "Call", "BetTo", "RaiseTo".
const char* action_kind_name(TableAction::Kind k);

// {"t":"Fold"} / {"t":"BetTo","to":120}. Errors: "action 缺少 t 字段",
// "BetTo 缺少 to", "RaiseTo 缺少 to", "未知动作类型:{}".
Result<TableAction> decode_action(const util::Json& v);
util::Json encode_action(const TableAction& a);
// Short form: "Fold", "RaiseTo(60)".
std::string format_table_action_debug(const TableAction& a);

}  // namespace proto
