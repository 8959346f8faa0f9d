#pragma once
// JSON reading for chart files: a repeated key is an error inside a record
// and last-wins inside a table. The caller says which objects are records by
// their key path (array elements appear as "[]", "*" matches any key).
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace app::charts {

using KeyPath = std::vector<std::string>;

struct StrictParse {
  util::Json value;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Patterns are key paths; a path matches when it has the same length and
// every element equals the pattern's or the pattern's is "*".
StrictParse parse_with_records(std::string_view text, const std::vector<KeyPath>& record_patterns);

}  // namespace app::charts
