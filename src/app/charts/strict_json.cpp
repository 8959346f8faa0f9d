/*
 * Parses JSON while following, through the parser's callback, which container is being read, so
 * that a repeated key can be refused in some objects and accepted in others. Each open container
 * has a Frame on a stack, and an object is matched against the patterns once, when it opens. A
 * repeat inside a record leaves the parser as an exception, which parse_with_records turns into an
 * error text.
 */
#include "app/charts/strict_json.h"

#include <set>

namespace app::charts {

namespace {

// Bookkeeping of one open container. last_key is the key whose value is being read, and becomes a
// path element if that value is itself a container.
struct Frame {
  bool array = false;
  bool record = false;
  std::set<std::string> keys;
  std::string last_key;
};

struct RepeatedMember {
  std::string key;
};

bool matches(const KeyPath& path, const KeyPath& pattern) {
  if (path.size() != pattern.size()) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    if (pattern[i] != "*" && pattern[i] != path[i]) return false;
  }
  return true;
}

}  // namespace

StrictParse parse_with_records(std::string_view text, const std::vector<KeyPath>& record_patterns) {
  StrictParse out;
  // The parser would skip a UTF-8 mark silently, so it has to be looked for first.
  if (util::starts_with_bom(text)) {
    out.error = "byte-order mark";
    return out;
  }
  std::vector<Frame> stack;
  KeyPath path;  // keys of the containers on the stack below the top one
  auto open = [&](bool array) {
    // The root adds nothing, so only an empty pattern matches it. In {"spots":{"a":{}}} the
    // innermost object opens with the path spots, a.
    if (!stack.empty()) path.push_back(stack.back().array ? "[]" : stack.back().last_key);
    Frame f;
    f.array = array;
    if (!array) {
      for (const KeyPath& p : record_patterns) {
        if (matches(path, p)) {
          f.record = true;
          break;
        }
      }
    }
    stack.push_back(std::move(f));
  };
  auto close = [&] {
    if (!stack.empty()) stack.pop_back();
    // The path is one shorter than the stack, so closing the root leaves nothing to remove.
    if (!path.empty() && !stack.empty()) path.pop_back();
  };
  nlohmann::json::parser_callback_t cb = [&](int, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) -> bool {
    using E = nlohmann::json::parse_event_t;
    switch (ev) {
      case E::object_start: open(false); break;
      case E::array_start: open(true); break;
      case E::object_end:
      case E::array_end: close(); break;
      case E::key:
        if (!stack.empty()) {
          Frame& top = stack.back();
          top.last_key = parsed.get<std::string>();
          // insert fails on a key already seen. Outside a record that is ignored and the later
          // value wins.
          if (!top.keys.insert(top.last_key).second && top.record) throw RepeatedMember{top.last_key};
        }
        break;
      case E::value: break;
    }
    return true;
  };
  try {
    out.value = nlohmann::json::parse(text.begin(), text.end(), cb, true, false);
  } catch (const nlohmann::json::exception& e) {
    out.error = e.what();
  } catch (const RepeatedMember& r) {
    out.error = "duplicate field `" + r.key + "`";
  }
  if (!out.ok()) out.value = nullptr;
  return out;
}

}  // namespace app::charts
