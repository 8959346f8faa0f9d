#pragma once
// Reply-derived records kept by the dispatcher: the client entry of the
// service metadata, the scoring baseline and the per-street EV loss rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace api {

struct ClientVersionInfo {
  std::string latest;  // trimmed, never empty
  std::string url;     // trimmed; the default download address when the reply gives none
  std::optional<std::string> min;
  bool operator==(const ClientVersionInfo&) const = default;
};

struct BaselineStreet {
  std::string street;
  std::string label;
  std::string source;
  bool covered = false;
  bool operator==(const BaselineStreet&) const = default;
};

struct BaselineMeta {
  std::string baseline_version;
  std::string strategy_kind;
  std::string method;
  std::vector<BaselineStreet> streets;
  double a_max = 0.0;  // big blinds
  double b_max = 0.0;
  bool operator==(const BaselineMeta&) const = default;
};

struct StreetEvRow {
  std::string street;
  uint64_t samples = 0;
  double avg_ev_loss_bb = 0.0;
  bool greyed_out = true;
  bool operator==(const StreetEvRow&) const = default;
};

// The "client" entry of the metadata reply; nothing when "latest" is not a
// string with text after trimming.
std::optional<ClientVersionInfo> read_client_version(const util::Json& body);
// The metadata notices joined with " · "; nothing when there are none.
std::optional<std::string> read_notice(const util::Json& body);

// Nothing when the body has no "streets" array.
std::optional<BaselineMeta> parse_baseline_meta(const util::Json& body);
std::vector<BaselineStreet> read_baseline_streets(const util::Json& streets);
std::vector<std::string> format_baseline_streets(const std::vector<BaselineStreet>& streets);
// "{method} · {version}" and, with streets, " · " and the street texts joined by " / ".
std::string format_baseline_label(const BaselineMeta& meta);

// Nothing when the element has no "street" string.
std::optional<StreetEvRow> read_street_ev_row(const util::Json& cell);

}  // namespace api
