/*
 * Turns a player's action into a JSON object and back. Decoding picks the kind from "t" and reads
 * "to" only for BetTo and RaiseTo. Encoding takes "t" from action_kind_name, so its strings must
 * stay equal to those decode_action compares.
 */
#include "proto/table_action.h"

#include <limits>

#include "proto/wire_read.h"
#include "util/text.h"

namespace proto {

const char* action_kind_name(TableAction::Kind k) {
  switch (k) {
    case TableAction::Kind::Fold: return "Fold";
    case TableAction::Kind::Check: return "Check";
    case TableAction::Kind::Call: return "Call";
    case TableAction::Kind::BetTo: return "BetTo";
    case TableAction::Kind::RaiseTo: return "RaiseTo";
  }
  // Reached only if k holds a value outside the enumerators.
  return "Fold";
}

Result<TableAction> decode_action(const util::Json& v) {
  if (!v.is_object()) return Result<TableAction>::failure("action 缺少 t 字段");
  auto t = v.find("t");
  if (t == v.end() || !t->is_string()) return Result<TableAction>::failure("action 缺少 t 字段");
  const std::string& name = t->get_ref<const std::string&>();
  if (name == "Fold") return TableAction::fold();
  if (name == "Check") return TableAction::check();
  if (name == "Call") return TableAction::call();
  if (name == "BetTo" || name == "RaiseTo") {
    auto to = v.find("to");
    uint64_t amount = 0;
    // The end test comes first so that a missing "to" is not dereferenced; -5, 1.5 or "60" fails
    // with the same text.
    if (to == v.end() || !wire::read_uint(*to, std::numeric_limits<uint64_t>::max(), amount))
      return Result<TableAction>::failure(name + " 缺少 to");
    return name == "BetTo" ? TableAction::bet_to(amount) : TableAction::raise_to(amount);
  }
  return Result<TableAction>::failure(util::fill("未知动作类型:{}", name));
}

util::Json encode_action(const TableAction& a) {
  util::Json j = util::Json::object();
  j["t"] = action_kind_name(a.kind);
  // A stray amount on Fold, Check or Call is dropped.
  if (a.has_amount()) j["to"] = a.to;
  return j;
}

std::string format_table_action_debug(const TableAction& a) {
  std::string s = action_kind_name(a.kind);
  if (a.has_amount()) s += "(" + std::to_string(a.to) + ")";
  return s;
}

}  // namespace proto
