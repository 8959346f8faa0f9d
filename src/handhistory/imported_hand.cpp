/*
 * Turns one imported hand into compact JSON and back, and keeps a folder of such files within a
 * fixed number. Saving an import first settles the names of its newest hands, then writes them,
 * then deletes the smallest names of other files until the limit holds. The age of a file is read
 * from its name alone, so names are built from saved_at and the hand's place, and saved_at must be
 * set before saving; next_import_time gives a fitting value. The strict reader also serves the
 * writer: it tells whether a name already belongs to a different hand.
 */
#include "handhistory/imported_hand.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <system_error>

#include <openssl/sha.h>

#include "util/file.h"
#include "util/json.h"
#include "util/text.h"
#include "util/unicode.h"

namespace handhistory {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- writer

namespace {

void put_str(std::string& out, std::string_view s) { util::append_json_string(out, s); }

// JSON has no number for infinity or NaN; read_f64 refuses the null that stands in for them.
void put_f64(std::string& out, double v) {
  out += std::isfinite(v) ? util::format_json_number(v) : std::string("null");
}

template <class Cards>
void put_cards(std::string& out, const Cards& cards) {
  out += '[';
  bool first = true;
  for (CardCode c : cards) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(static_cast<unsigned>(c));
  }
  out += ']';
}

}  // namespace

// Acts, showdown and collected entries are arrays without keys, so the order of their elements is
// part of the format: read_street and parse_imported_hand_file read them by index and must change
// together with this.
std::string imported_hand_json(const ImportedHand& h) {
  std::string o;
  o += "{\"hand_id\":";
  put_str(o, h.hand_id);
  o += ",\"bb\":";
  put_f64(o, h.bb);
  // Left out when absent rather than written as null: the reader takes a missing key as "no small
  // blind" but refuses a null.
  if (h.sb) {
    o += ",\"sb\":";
    put_f64(o, *h.sb);
  }
  o += ",\"table\":";
  put_str(o, h.table);
  o += ",\"seats\":[";
  for (size_t i = 0; i < h.seats.size(); ++i) {
    if (i) o += ',';
    o += "{\"no\":" + std::to_string(h.seats[i].no) + ",\"name\":";
    put_str(o, h.seats[i].name);
    o += ",\"chips\":";
    put_f64(o, h.seats[i].chips);
    o += '}';
  }
  o += "],\"hero\":";
  put_str(o, h.hero);
  o += ",\"hole\":";
  put_cards(o, h.hole);
  o += ",\"board\":";
  put_cards(o, h.board);
  o += ",\"streets\":[";
  for (size_t i = 0; i < h.streets.size(); ++i) {
    const ImportStreet& s = h.streets[i];
    if (i) o += ',';
    o += "{\"name\":";
    put_str(o, s.name);
    o += ",\"cards\":";
    put_cards(o, s.cards);
    o += ",\"acts\":[";
    for (size_t j = 0; j < s.acts.size(); ++j) {
      if (j) o += ',';
      o += '[';
      put_str(o, s.acts[j].first);
      o += ',';
      put_str(o, s.acts[j].second);
      o += ']';
    }
    o += "]}";
  }
  o += "],\"showdown\":[";
  for (size_t i = 0; i < h.showdown.size(); ++i) {
    if (i) o += ',';
    o += '[';
    put_str(o, h.showdown[i].name);
    o += ',';
    put_cards(o, h.showdown[i].cards);
    o += ',';
    put_str(o, h.showdown[i].description);
    o += ']';
  }
  o += "],\"collected\":[";
  for (size_t i = 0; i < h.collected.size(); ++i) {
    if (i) o += ',';
    o += '[';
    put_str(o, h.collected[i].name);
    o += ',';
    put_f64(o, h.collected[i].amount);
    o += ']';
  }
  o += "],\"hero_net\":";
  put_f64(o, h.hero_net);
  o += ",\"saved_at\":" + std::to_string(h.saved_at) + "}";
  return o;
}

// ---------------------------------------------------------------- reader

namespace {

using util::Json;

bool read_text(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool read_f64(const Json& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

// The parser may hold a whole number as signed or unsigned, so both are taken; a negative is
// refused before the cast could wrap it to a huge value, and a fraction type such as 3.0 is
// refused too. `out` may be set even when the result is false because `max` was passed.
bool read_uint(const Json& v, uint64_t max, uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
  } else if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < 0) return false;
    out = static_cast<uint64_t>(i);
  } else {
    return false;
  }
  return out <= max;
}

bool read_card(const Json& v, CardCode& out) {
  uint64_t u = 0;
  if (!read_uint(v, 255, u)) return false;
  out = static_cast<CardCode>(u);
  return true;
}

bool read_cards(const Json& v, std::vector<CardCode>& out) {
  if (!v.is_array()) return false;
  out.clear();
  for (const Json& c : v) {
    CardCode code = 0;
    if (!read_card(c, code)) return false;
    out.push_back(code);
  }
  return true;
}

// The size is checked first, so both indexed reads meet an element that exists. A false result may
// leave the first card already set.
bool read_pair_cards(const Json& v, std::array<CardCode, 2>& out) {
  if (!v.is_array() || v.size() != 2) return false;
  return read_card(v[0], out[0]) && read_card(v[1], out[1]);
}

// The pointer leads into `obj` and lives no longer than it does; null means the key is absent,
// which differs from a key holding null.
const Json* member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool read_seat(const Json& v, ImportSeat& s) {
  if (!v.is_object()) return false;
  const Json* no = member(v, "no");
  const Json* name = member(v, "name");
  const Json* chips = member(v, "chips");
  if (!no || !name || !chips) return false;
  uint64_t n = 0;
  // Without the bound the cast would turn 4294967296 into 0, which stands for a line that gave no
  // seat number.
  if (!read_uint(*no, 0xFFFFFFFFull, n)) return false;
  s.no = static_cast<uint32_t>(n);
  return read_text(*name, s.name) && read_f64(*chips, s.chips);
}

// Acts are appended without clearing, so `s` must come in fresh, as the caller's loop provides it.
bool read_street(const Json& v, ImportStreet& s) {
  if (!v.is_object()) return false;
  const Json* name = member(v, "name");
  const Json* cards = member(v, "cards");
  const Json* acts = member(v, "acts");
  if (!name || !cards || !acts) return false;
  if (!read_text(*name, s.name) || !read_cards(*cards, s.cards) || !acts->is_array()) return false;
  for (const Json& a : *acts) {
    if (!a.is_array() || a.size() != 2) return false;
    std::pair<std::string, std::string> act;
    if (!read_text(a[0], act.first) || !read_text(a[1], act.second)) return false;
    s.acts.push_back(std::move(act));
  }
  return true;
}

}  // namespace

std::optional<ImportedHand> parse_imported_hand_file(std::string bytes) {
  const util::JsonParsed parsed = util::parse_json(bytes, util::DupKeys::Error);
  if (!parsed.ok() || !parsed.value.is_object()) return std::nullopt;
  const Json& o = parsed.value;
  // Every key indexed with o["..."] below must be listed here: `o` is const, so indexing cannot
  // add a missing key, and presence has to be settled beforehand. "sb" and "saved_at" are looked
  // up through member() instead.
  static const char* required[] = {"hand_id", "bb",       "table",    "seats",     "hero",
                                   "hole",    "board",    "streets",  "showdown",  "collected",
                                   "hero_net"};
  for (const char* k : required)
    if (!member(o, k)) return std::nullopt;

  ImportedHand h;
  if (!read_text(o["hand_id"], h.hand_id) || !read_f64(o["bb"], h.bb) || !read_text(o["table"], h.table) ||
      !read_text(o["hero"], h.hero) || !read_pair_cards(o["hole"], h.hole) || !read_cards(o["board"], h.board) ||
      !read_f64(o["hero_net"], h.hero_net))
    return std::nullopt;

  const Json& seats = o["seats"];
  if (!seats.is_array()) return std::nullopt;
  for (const Json& s : seats) {
    ImportSeat seat;
    if (!read_seat(s, seat)) return std::nullopt;
    h.seats.push_back(std::move(seat));
  }
  const Json& streets = o["streets"];
  if (!streets.is_array()) return std::nullopt;
  for (const Json& s : streets) {
    ImportStreet street;
    if (!read_street(s, street)) return std::nullopt;
    h.streets.push_back(std::move(street));
  }
  const Json& showdown = o["showdown"];
  if (!showdown.is_array()) return std::nullopt;
  for (const Json& s : showdown) {
    if (!s.is_array() || s.size() != 3) return std::nullopt;
    ImportShowdown e;
    if (!read_text(s[0], e.name) || !read_pair_cards(s[1], e.cards) || !read_text(s[2], e.description))
      return std::nullopt;
    h.showdown.push_back(std::move(e));
  }
  const Json& collected = o["collected"];
  if (!collected.is_array()) return std::nullopt;
  for (const Json& c : collected) {
    if (!c.is_array() || c.size() != 2) return std::nullopt;
    ImportCollected e;
    if (!read_text(c[0], e.name) || !read_f64(c[1], e.amount)) return std::nullopt;
    h.collected.push_back(std::move(e));
  }
  if (const Json* sb = member(o, "sb")) {
    double v = 0;
    if (!read_f64(*sb, v)) return std::nullopt;
    h.sb = v;
  }
  // An absent key leaves saved_at at 0. The bound is the whole 64-bit range, so only negatives and
  // values that are no integers fail.
  if (const Json* saved = member(o, "saved_at")) {
    if (!read_uint(*saved, UINT64_MAX, h.saved_at)) return std::nullopt;
  }
  return h;
}

// ---------------------------------------------------------------- files

std::string file_safe_hand_id(std::string_view hand_id) {
  std::string out;
  for (char ch : hand_id) {
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
    // for control characters below; the unsigned value keeps them.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20) continue;
    switch (ch) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|': continue;
      default: out += ch;
    }
  }
  // Different ids can end up equal here: "a/b" and "ab" both give "ab". The name check before
  // saving tells such hands apart.
  return out;
}

std::string hand_order_text(size_t order, size_t count) {
  // The newest place is count - 1, and the test keeps a count of 0 from wrapping around. For 50
  // hands place 42 becomes "000042"; for 1000001 hands the newest place has 7 digits, so all get
  // 7. Without equal widths "10" would sort before "9".
  const size_t width = std::max<size_t>(6, std::to_string(count > 0 ? count - 1 : 0).size());
  std::string text = std::to_string(order);
  return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

namespace {

// "hand-{saved_at}-{order}-"
std::string name_head(const ImportedHand& hand, size_t order, size_t count) {
  return "hand-" + std::to_string(hand.saved_at) + "-" + hand_order_text(order, count) + "-";
}

}  // namespace

// Not held to kMaxHandFileNameBytes here; free_file_name measures the result and falls back to the
// digest name.
std::string hand_file_name(const ImportedHand& hand, size_t order, size_t count) {
  return name_head(hand, order, count) + file_safe_hand_id(hand.hand_id) + ".json";
}

namespace {

// The first 8 bytes of the id's SHA-256 in hex.
std::string short_digest(std::string_view id) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(id.data()), id.size(), md);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < 8; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

// The longest prefix of at most `max_bytes` made of whole, valid UTF-8
// characters, so the name stays valid UTF-8 (pruning counts only those).
std::string utf8_prefix(std::string_view s, size_t max_bytes) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    util::decode_utf8(s, i);
    const std::string_view ch = s.substr(start, i - start);
    // Stops at the first character that does not fit, even if a shorter one follows, so the result
    // stays a prefix: with room for 4 bytes "ab€", 5 bytes long, gives "ab".
    if (out.size() + ch.size() > max_bytes) break;
    if (util::is_valid_utf8(ch)) out += ch;
  }
  return out;
}

// True when the file holds a readable hand with another id.
bool holds_other_hand(const fs::path& path, std::string_view hand_id) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  auto bytes = util::read_file(path);
  if (!bytes) return false;
  auto other = parse_imported_hand_file(std::move(*bytes));
  // A file that is missing, cannot be read or does not parse gives false, so its name counts as
  // free.
  return other && other->hand_id != hand_id;
}

// The name of a file that holds a readable hand with another id, or that
// another hand of this import already takes.
struct NameTaken {
  const fs::path& dir;
  const std::map<std::string, std::string>& batch;  // name -> hand id
  bool operator()(const std::string& name, std::string_view hand_id) const {
    // Names are given out before anything is written, so two hands of one import can only be seen
    // to clash here, not on disk. The same id under the same name is no clash.
    if (auto it = batch.find(name); it != batch.end()) return it->second != hand_id;
    return holds_other_hand(dir / name, hand_id);
  }
};

// The file name for a hand, or none when even the digest name is taken.
std::optional<std::string> free_file_name(const NameTaken& taken, const ImportedHand& hand, size_t order, size_t count) {
  std::string name = hand_file_name(hand, order, count);
  // The length is tested first, so an overlong name is never looked up in the folder.
  if (name.size() <= kMaxHandFileNameBytes && !taken(name, hand.hand_id)) return name;
  name = hand_file_digest_name(hand, order, count);
  if (taken(name, hand.hand_id)) return std::nullopt;
  return name;
}

// The names the prune counts.
bool is_hand_file_name(std::string_view name) {
  return util::is_valid_utf8(name) && name.starts_with("hand-") && name.ends_with(".json");
}

// The folder's "hand-*.json" names (valid UTF-8), ascending; none when it
// cannot be listed.
std::optional<std::vector<std::string>> hand_file_names(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator listing(dir, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  // A failure partway ends the listing with the names found so far, not with none.
  for (; listing != fs::directory_iterator(); listing.increment(ec)) {
    if (ec) break;
    const std::string name = listing->path().filename().string();
    if (is_hand_file_name(name)) names.push_back(name);
  }
  // A directory is listed in no set order; pruning and saving both rely on the smallest name
  // coming first.
  std::sort(names.begin(), names.end());
  return names;
}

// Deletes the temporary files of writes that never finished (a program ended
// mid-import); the names removed.
std::vector<std::string> remove_temp_files(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator listing(dir, ec);
  if (ec) return names;
  for (; listing != fs::directory_iterator(); listing.increment(ec)) {
    if (ec) break;
    const std::string name = listing->path().filename().string();
    // Only what the writer makes: never a folder or a link of that name.
    if (is_hand_temp_file_name(name) && listing->symlink_status(ec).type() == fs::file_type::regular)
      names.push_back(name);
  }
  std::vector<std::string> removed;
  // Removal waits until the listing is done, since whether a running directory iteration notices
  // deleted entries is unspecified.
  for (const std::string& name : names)
    if (fs::remove(dir / name, ec)) removed.push_back(name);
  return removed;
}

// Deletes the smallest "hand-*.json" names beyond 50 (byte order is oldest
// first: the import time, then the hand's place in its import, or for files
// of builds before the hand id); the names deleted. A failed deletion is
// passed over.
std::vector<std::string> prune_hand_files(const fs::path& dir) {
  std::vector<std::string> deleted;
  auto listed = hand_file_names(dir);
  if (!listed) return deleted;
  // Written as a sum because size() - kMaxHandFiles would wrap around in a folder of fewer files.
  // With 53 names, places 0, 1 and 2 go; with 50 or fewer, none.
  for (size_t i = 0; i + kMaxHandFiles < listed->size(); ++i) {
    std::error_code ec;
    if (fs::remove(dir / (*listed)[i], ec)) deleted.push_back((*listed)[i]);
  }
  return deleted;
}

}  // namespace

bool is_hand_temp_file_name(std::string_view name) {
  constexpr std::string_view kMark = ".tmp-";
  constexpr size_t kRandom = 6;  // mkstemp's XXXXXX
  // Keeps the subtractions below from wrapping on a short name.
  if (name.size() < kMark.size() + kRandom) return false;
  const std::string_view random = name.substr(name.size() - kRandom);
  const std::string_view head = name.substr(0, name.size() - kRandom);
  const auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // For "hand-7-x.json.tmp-Ab3xZ9" the last six characters are "Ab3xZ9", the head ends in ".tmp-",
  // and "hand-7-x.json" is left to pass as a hand file's name.
  return head.ends_with(kMark) && std::all_of(random.begin(), random.end(), alnum) &&
         is_hand_file_name(head.substr(0, head.size() - kMark.size()));
}

// A temporary name ends in six letters or digits, so it cannot end in ".json": the two steps work
// on separate names, and leftovers never count toward the 50.
TidiedHands tidy_hands_folder(const fs::path& dir) {
  TidiedHands out;
  out.temp_files = remove_temp_files(dir);
  out.pruned = prune_hand_files(dir);
  return out;
}

std::string hand_file_digest_name(const ImportedHand& hand, size_t order, size_t count) {
  const std::string head = name_head(hand, order, count);
  // The digest covers the id as given, before unsafe characters are dropped, so "a/b" and "ab" get
  // different tails even though their safe text is the same.
  const std::string tail = "~" + short_digest(hand.hand_id) + ".json";
  // Cannot wrap: with two 20-digit numbers the head takes 47 bytes, the tail takes 22 ("~", 16 hex
  // digits, ".json"), and 59 remain for the id.
  const size_t room = kMaxHandFileNameBytes - head.size() - tail.size();
  return head + utf8_prefix(file_safe_hand_id(hand.hand_id), room) + tail;
}

uint64_t next_import_time(const fs::path& dir, uint64_t now) {
  uint64_t latest = 0;
  bool any = false;
  for (const std::string& name : hand_file_names(dir).value_or(std::vector<std::string>{})) {
    std::error_code ec;
    if (!fs::is_regular_file(dir / name, ec)) continue;
    // "hand-{time}-…": the digits after "hand-".
    std::string_view digits = std::string_view(name).substr(5);
    // "hand-100-000003-x.json" leaves "100". Without a further "-" the rest stays whole, ".json"
    // included, and is skipped below.
    digits = digits.substr(0, digits.find('-'));
    uint64_t t = 0;
    auto [p, err] = std::from_chars(digits.data(), digits.data() + digits.size(), t);
    // Skips names whose time is empty, not wholly digits or too large for 64 bits, so that a stray
    // file cannot set the import time.
    if (digits.empty() || err != std::errc() || p != digits.data() + digits.size()) continue;
    latest = std::max(latest, t);
    any = true;
  }
  // With a latest time of 105, a `now` of 100 gives 106 and a `now` of 106 is kept. The greatest
  // 64-bit value has no successor, so `now` is returned there; `any` keeps a `now` of 0 as it is
  // in a folder without times.
  if (!any || now > latest || latest == UINT64_MAX) return now;
  return latest + 1;
}

SavedHands save_imported_hands_in(const fs::path& dir, const std::vector<ImportedHand>& hands,
                                  const std::vector<std::optional<std::string>>& stored) {
  util::ensure_dir(dir);
  remove_temp_files(dir);
  SavedHands out;
  out.written.assign(hands.size(), false);
  out.kept.assign(hands.size(), false);

  // The import's own hands are its newest 50; they stay before every file of
  // an earlier import. One a file holds already stays under that file's name.
  const size_t first_own = hands.size() > kMaxHandFiles ? hands.size() - kMaxHandFiles : 0;
  std::map<std::string, std::string> batch;
  std::vector<std::optional<std::string>> names(hands.size());
  std::set<std::string> staying;
  for (size_t i = first_own; i < hands.size(); ++i) {
    const std::optional<std::string> held = i < stored.size() ? stored[i] : std::nullopt;
    // A shorter or empty `stored` means the remaining hands are not held. When neither the plain
    // nor the digest name is free, the hand gets no name and stays out of both `kept` and
    // `written`.
    names[i] = held ? held : free_file_name(NameTaken{dir, batch}, hands[i], i, hands.size());
    if (!names[i]) continue;
    // A held name needs no entry: its file is already in the folder, where the check on disk finds
    // it.
    if (!held) batch[*names[i]] = hands[i].hand_id;
    out.kept[i] = true;
  }

  for (size_t i = 0; i < hands.size(); ++i) {
    if (!out.kept[i]) continue;
    const bool held = i < stored.size() && stored[i];
    if (!held) out.written[i] = util::write_file_atomic(dir / *names[i], imported_hand_json(hands[i]));
    // A failed write leaves `kept` true and `written` false, and its name takes up none of the 50
    // places.
    if (held || out.written[i]) staying.insert(*names[i]);
  }

  // The room left goes to the newest names of the folder's other files.
  auto listed = hand_file_names(dir);
  // If the folder cannot be listed, the files written stand and nothing is deleted.
  if (!listed) return out;
  // Goes from the greatest name down, over a listing made after the writes, so the import's own
  // files appear in it and are passed over. With 30 own files and 40 others, the 20 greatest of
  // the others stay and 20 are deleted.
  for (auto it = listed->rbegin(); it != listed->rend(); ++it) {
    if (staying.count(*it)) continue;
    if (staying.size() < kMaxHandFiles) {
      staying.insert(*it);
      continue;
    }
    std::error_code ec;
    if (fs::remove(dir / *it, ec)) out.deleted.push_back(*it);
  }
  return out;
}

}  // namespace handhistory
