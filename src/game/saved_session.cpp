/*
 * Turns a SavedSession into JSON text and back. The writer appends to a single string, descending
 * from the session through the summary and hand log to streets and decisions. The reader moves one
 * cursor forward over the bytes and fills the same structs as their keys arrive, in whatever order
 * they come. A failure anywhere in the reading functions is a false passed up through the callers
 * until it becomes an empty optional, so a half-filled session is not returned. The two halves
 * share the act words and the key names, so a change to what one side writes needs a matching
 * change in what the other accepts.
 */
#include "game/saved_session.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/text.h"
#include "util/unicode.h"

namespace game {

// ---------------------------------------------------------------- writer

namespace {

// The words of an act's kind in a street's "kinds"; no kind is null.
constexpr std::string_view kActKindWords[] = {"", "fold", "check", "call", "bet", "raise"};

// Appends tokens without tracking nesting: the record methods place the braces, and key and list
// place the commas between members and elements.
class Writer {
 public:
  std::string out;

  void str(std::string_view s) { util::append_json_string(out, s); }
  // The comma goes in front of a member, so a member that is left out at the end of an object
  // leaves no stray comma behind. The first member must pass first = true, or the object would
  // begin with "{,".
  void key(std::string_view k, bool first = false) {
    if (!first) out += ',';
    str(k);
    out += ':';
  }
  void uint(uint64_t v) { out += std::to_string(v); }
  void boolean(bool b) { out += b ? "true" : "false"; }
  void null() { out += "null"; }
  // A required float is always readable: a non-finite value is written 0.0.
  void f64(double v) { out += util::format_json_number(std::isfinite(v) ? v : 0.0); }
  // Absent and non-finite both become null, so a NaN or infinity held in memory comes back as an
  // absent value.
  void opt_f64(std::optional<double> v) {
    if (v && std::isfinite(*v))
      out += util::format_json_number(*v);
    else
      null();
  }
  void opt_f32(std::optional<float> v) {
    if (v && std::isfinite(*v))
      out += util::format_json_number(*v);
    else
      null();
  }
  void character(char32_t c) {
    std::string s;
    util::append_utf8(s, c);
    str(s);
  }
  void cards(const std::vector<CardCode>& cs) {
    out += '[';
    for (size_t i = 0; i < cs.size(); ++i) {
      if (i) out += ',';
      uint(cs[i]);
    }
    out += ']';
  }
  // The callback writes one element and no separator; an empty vector gives "[]".
  template <class T, class F>
  void list(const std::vector<T>& items, F each) {
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out += ',';
      each(items[i]);
    }
    out += ']';
  }

  // Serves both the summary's top list and a hand's worst decision, so a change to these keys
  // alters both places in the file.
  void decision(const DecisionRec& d) {
    out += '{';
    // The comma operator runs its left side first, so the key is in the text before its value.
    key("hand_no", true), uint(d.hand_no);
    key("street"), uint(d.street);
    key("street_name"), str(d.street_name);
    key("pos"), str(d.pos);
    key("act_text"), str(d.act_text);
    key("hole_str"), str(d.hole_str);
    key("board_str"), str(d.board_str);
    key("to_call"), uint(d.to_call);
    key("verdict");
    if (d.verdict)
      character(*d.verdict);
    else
      null();
    key("ev"), opt_f64(d.ev);
    key("auto"), boolean(d.is_auto);
    key("confidence"), opt_f32(d.confidence);
    out += '}';
  }

  // Writes the acts as two parallel arrays, where entry i of "kinds" belongs to entry i of "acts".
  // An act with actor "BTN", text "Call", is_user true and kind value 3 gives ["BTN","Call",true]
  // in the first and "call" in the second.
  void street_log(const StreetLog& s) {
    out += '{';
    key("name", true), str(s.name);
    key("cards"), cards(s.cards);
    key("acts");
    list(s.acts, [this](const ActEntry& a) {
      out += '[';
      str(a.actor);
      out += ',';
      str(a.text);
      out += ',';
      boolean(a.is_user);
      out += ']';
    });
    // Beside "acts", not inside its triples, which older readers take only
    // as triples.
    key("kinds");
    // The enum value is used as an index into kActKindWords, so the numbering of ActKind must
    // follow the order of that table. A new kind needs its word there too, or the lookup would run
    // past the end of the array.
    list(s.acts, [this](const ActEntry& a) {
      if (a.kind == ActKind::None)
        null();
      else
        str(kActKindWords[static_cast<size_t>(a.kind)]);
    });
    out += '}';
  }

  void hand(const HandRec& h) {
    out += '{';
    key("hand_no", true), uint(h.hand_no);
    key("pos"), str(h.pos);
    key("hole"), cards(h.hole);
    key("streets");
    list(h.streets, [this](const StreetLog& s) { street_log(s); });
    key("pot_bb"), f64(h.pot_bb);
    key("result_bb"), opt_f64(h.result_bb);
    key("worst");
    if (h.worst)
      decision(*h.worst);
    else
      null();
    key("verdict"), character(h.verdict);
    key("ev"), f64(h.ev);
    // Chips are signed, so this goes through to_string directly; uint would turn a loss into a
    // huge positive number.
    key("result_chips");
    if (h.result_chips)
      out += std::to_string(*h.result_chips);
    else
      null();
    out += '}';
  }

  void summary(const SessionSummary& s) {
    out += '{';
    key("hands", true), uint(s.hands);
    key("bb100"), f64(s.bb100);
    key("cnt_g"), uint(s.cnt_g);
    key("cnt_y"), uint(s.cnt_y);
    key("cnt_r"), uint(s.cnt_r);
    key("ev_total"), f64(s.ev_total);
    key("has_ev"), boolean(s.has_ev);
    key("top");
    list(s.top, [this](const DecisionRec& d) { decision(d); });
    key("street_ev");
    // Street sums are written as [name, value] pairs and leaks as [mark, title, detail] triples.
    // They carry no keys, so the order of the writes is itself the format and must match the tuple
    // calls in read_summary.
    list(s.street_ev, [this](const std::pair<std::string, double>& e) {
      out += '[';
      str(e.first);
      out += ',';
      f64(e.second);
      out += ']';
    });
    key("range");
    list(s.range, [this](const RangeRow& r) {
      out += '{';
      key("pos", true), str(r.pos);
      key("n"), uint(r.n);
      key("vpip"), uint(r.vpip);
      key("pfr"), uint(r.pfr);
      out += '}';
    });
    key("leaks");
    list(s.leaks, [this](const LeakFinding& l) {
      out += '[';
      character(l.mark);
      out += ',';
      str(l.title);
      out += ',';
      str(l.detail);
      out += ']';
    });
    key("exam"), boolean(s.exam);
    // Only on a summary it marks: files without the mark stay as they were,
    // and read as unmarked.
    if (s.grades_incomplete) key(kGradesIncompleteKey), boolean(true);
    out += '}';
  }
};

}  // namespace

std::string write_saved_session(const SavedSession& s) {
  Writer w;
  w.out += '{';
  w.key("saved_at", true), w.uint(s.saved_at);
  w.key("summary"), w.summary(s.summary);
  w.key("hand_log");
  w.list(s.hand_log, [&w](const HandRec& h) { w.hand(h); });
  w.out += '}';
  // The text is a member of w, not a local variable of its own, so a plain return would copy it;
  // the move hands over the buffer.
  return std::move(w.out);
}

// ---------------------------------------------------------------- reader

namespace {

// A pull reader over the file's bytes. Records are read by the schema, so the
// recursion depth is the schema's (seven levels); values under unknown keys
// are skipped without recursion, whatever their depth.
class Reader {
 public:
  // Only a view is kept, so the bytes must outlive the reader.
  explicit Reader(std::string_view s) : s_(s) {}

  // White space after the last value is accepted; anything else there counts as more input.
  bool at_end() {
    ws();
    return i_ == s_.size();
  }

  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // White space is consumed even when the character does not match. That suits the gaps between
  // tokens, but inside a string or number it would drop or admit spaces, so those use s_ and peek
  // directly.
  bool eat(char c) {
    ws();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // On a mismatch the cursor stays at the start of the word, so a caller can try several words in
  // turn. Only the prefix is compared: "nullx" passes here and fails when the caller looks for a
  // separator. The cursor does not go beyond s_.size(), which substr needs in order not to throw.
  bool literal(std::string_view word) {
    ws();
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  // Consumes null when it comes next.
  bool null() { return literal("null"); }

  // Decodes a quoted string into out. Bytes outside escapes are copied unchanged, since
  // read_saved_session has already checked the input as UTF-8. Input that ends before the closing
  // quote, a raw control byte and an unknown escape all fail, and out may then hold a partial
  // string.
  bool string(std::string& out) {
    out.clear();
    if (!eat('"')) return false;
    while (i_ < s_.size()) {
      // Without the cast, a signed char would make the bytes of multi-byte characters negative,
      // and the control-byte test below would refuse them.
      unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // lone low surrogate
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t lo = 0;
            if (s_.substr(i_, 2) != "\\u") return false;
            i_ += 2;
            if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          util::append_utf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  // The raw text of a JSON number, checked against the grammar.
  bool number(std::string_view& raw) {
    ws();
    size_t start = i_;
    if (peek('-')) ++i_;
    // A leading zero ends the integer part. For "012" the raw text is "0", and the remaining "12"
    // fails at the caller's next separator.
    if (peek('0')) {
      ++i_;
    } else if (digit()) {
      while (digit()) ++i_;
    } else {
      return false;
    }
    if (peek('.')) {
      ++i_;
      if (!digit()) return false;
      while (digit()) ++i_;
    }
    if (peek('e') || peek('E')) {
      ++i_;
      if (peek('+') || peek('-')) ++i_;
      if (!digit()) return false;
      while (digit()) ++i_;
    }
    raw = s_.substr(start, i_ - start);
    return true;
  }

  template <class U>
  bool uint(U& out) {
    std::string_view raw;
    if (!number(raw)) return false;
    // Plain digits only: no sign, fraction or exponent.
    for (char c : raw)
      if (c < '0' || c > '9') return false;
    // Parsed as 64 bits and then compared with the range of U, so 300 for an 8-bit field is
    // refused instead of wrapping to 44. A number beyond 64 bits is reported through ec, and out
    // changes only on success.
    uint64_t v = 0;
    auto r = std::from_chars(raw.data(), raw.data() + raw.size(), v);
    if (r.ec != std::errc() || v > std::numeric_limits<U>::max()) return false;
    out = static_cast<U>(v);
    return true;
  }

  // A whole number with an optional minus sign, no fraction or exponent.
  bool int64(int64_t& out) {
    std::string_view raw;
    if (!number(raw)) return false;
    // number succeeds only after at least one digit, so raw[0] exists. from_chars takes the minus
    // sign itself, and a value outside 64 bits fails, unlike the floating readers, which replace
    // it.
    for (size_t k = raw[0] == '-' ? 1 : 0; k < raw.size(); ++k)
      if (raw[k] < '0' || raw[k] > '9') return false;
    auto r = std::from_chars(raw.data(), raw.data() + raw.size(), out);
    return r.ec == std::errc() && r.ptr == raw.data() + raw.size();
  }

  // A number too large for the type is read as the writer writes such a
  // value, so that a session reads the same once saved again: a required
  // float as 0.0, an optional one as absent.
  template <class F>
  bool floating(F& out) {
    // The grammar has no word for infinity or NaN, so a non-finite value can only come from
    // number_value meeting something like 1e999.
    F v{};
    if (!number_value(v)) return false;
    out = std::isfinite(v) ? v : F(0);
    return true;
  }
  template <class F>
  bool opt_floating(std::optional<F>& out) {
    if (null()) {
      out.reset();
      return true;
    }
    F v{};
    if (!number_value(v)) return false;
    out = std::isfinite(v) ? std::optional<F>(v) : std::nullopt;
    return true;
  }

  bool boolean(bool& out) {
    if (literal("true")) {
      out = true;
      return true;
    }
    if (literal("false")) {
      out = false;
      return true;
    }
    return false;
  }

  // Exactly one Unicode scalar.
  bool character(char32_t& out) {
    std::string s;
    if (!string(s) || s.empty()) return false;
    // The decoder advances i past one character. Bytes left over mean the string held more, so
    // "gy" is refused.
    size_t i = 0;
    char32_t c = util::decode_utf8(s, i);
    if (i != s.size()) return false;
    out = c;
    return true;
  }

  // Calls on_key(key) for each member; on_key reads the value.
  template <class F>
  bool object(F&& on_key) {
    // on_key must consume exactly one value, because a comma or the closing brace is expected
    // next. The key string is reused for the next member, so no reference to it may be kept.
    if (!eat('{')) return false;
    // The empty object is handled apart because the loop demands a key first. For the same reason
    // a trailing comma fails: in {"a":1,} the loop looks for a quote and finds the brace.
    if (eat('}')) return true;
    std::string key;
    do {
      if (!string(key) || !eat(':') || !on_key(key)) return false;
    } while (eat(','));
    return eat('}');
  }

  template <class F>
  bool array(F&& on_element) {
    if (!eat('[')) return false;
    if (eat(']')) return true;
    do {
      if (!on_element()) return false;
    } while (eat(','));
    return eat(']');
  }

  // A pair or triple: exactly as many elements as readers.
  template <class... F>
  bool tuple(F&&... readers) {
    if (!eat('[')) return false;
    bool first = true;
    // The fold runs the readers from left to right and stops at the first failure, eating a comma
    // before all but the first. With two readers, [1] fails at the missing comma and [1,2,3] at
    // the closing bracket.
    bool ok = ((( first ? (first = false, true) : eat(',')) && readers()) && ...);
    return ok && eat(']');
  }

  // Skips any one value without recursion.
  bool skip() {
    // The outer loop reads one value and the inner loop reads what follows it. For {"a":[1,2]} the
    // brace is pushed and its key read, then the bracket is pushed. The comma after 1 leads back
    // to the outer loop; after 2, the bracket and brace are popped, and the empty stack ends the
    // skip. Nesting thus uses heap memory, not the call stack.
    std::vector<char> stack;  // open containers: '{' or '['
    std::string scratch;
    for (;;) {
      // A value.
      ws();
      if (i_ >= s_.size()) return false;
      char c = s_[i_];
      // Set when a non-empty container has just been entered, so that its first value is read
      // next. An empty container counts as a finished value.
      bool opened = false;
      if (c == '{' || c == '[') {
        ++i_;
        stack.push_back(c);
        char close = c == '{' ? '}' : ']';
        if (eat(close)) {
          stack.pop_back();
        } else {
          // A key and its colon are consumed along with the brace or comma before them, so the
          // outer loop finds a value next in objects and arrays alike.
          if (c == '{' && !(string(scratch) && eat(':'))) return false;
          opened = true;
        }
      } else if (c == '"') {
        if (!string(scratch)) return false;
      } else if (c == 't' || c == 'f' || c == 'n') {
        if (!literal("true") && !literal("false") && !literal("null")) return false;
      } else {
        std::string_view raw;
        if (!number(raw)) return false;
      }
      if (opened) continue;
      // After a value: a separator or the closing of containers.
      for (;;) {
        // The value just finished was the one asked for; a comma after it belongs to the caller
        // and is left unread.
        if (stack.empty()) return true;
        char top = stack.back();
        if (eat(',')) {
          if (top == '{' && !(string(scratch) && eat(':'))) return false;
          break;
        }
        if (!eat(top == '{' ? '}' : ']')) return false;
        stack.pop_back();
      }
    }
  }

 private:
  // Unlike eat, this neither skips white space nor moves the cursor, so a space inside a number
  // ends it.
  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }
  // Shifts in four bits per digit, so "00e9" builds up as 0, 0, 0xE, 0xE9. A bad digit leaves the
  // cursor partway, which does not matter because the whole read is then given up.
  bool hex4(uint32_t& out) {
    if (i_ + 4 > s_.size()) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      char h = s_[i_++];
      out <<= 4;
      if (h >= '0' && h <= '9')
        out |= static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        out |= static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        out |= static_cast<uint32_t>(h - 'A' + 10);
      else
        return false;
    }
    return true;
  }
  // Converts directly to F, so a float is rounded once from the decimal text and not a second time
  // from a double. from_chars leaves its output unchanged when the number is out of range, hence
  // the separate calculation from the text.
  template <class F>
  bool number_value(F& out) {
    std::string_view raw;
    if (!number(raw)) return false;
    auto r = std::from_chars(raw.data(), raw.data() + raw.size(), out);
    if (r.ec == std::errc::result_out_of_range) {
      out = out_of_range_value<F>(raw);
    } else if (r.ec != std::errc() || r.ptr != raw.data() + raw.size()) {
      return false;
    }
    return true;
  }

  // A number beyond the type's range reads as infinity when its magnitude is
  // large and as zero when it is tiny, as a decimal-to-binary conversion rounds.
  template <class F>
  static F out_of_range_value(std::string_view raw) {
    bool neg = !raw.empty() && raw[0] == '-';
    // Decimal exponent of the leading significant digit.
    long long exp10 = 0;
    size_t e = raw.find_first_of("eE");
    std::string_view mant = raw.substr(0, e);
    if (e != std::string_view::npos) {
      std::string_view ex = raw.substr(e + 1);
      bool eneg = !ex.empty() && ex[0] == '-';
      if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
      // The cap keeps an exponent of any length from overflowing, and is still far outside the
      // range of a float or double.
      for (char c : ex) exp10 = std::min<long long>(exp10 * 10 + (c - '0'), 1'000'000'000);
      if (eneg) exp10 = -exp10;
    }
    size_t dot = mant.find('.');
    std::string_view int_part = mant.substr(neg ? 1 : 0, dot == std::string_view::npos ? std::string_view::npos : dot - (neg ? 1 : 0));
    size_t lead = int_part.find_first_not_of('0');
    // The power of ten of the first non-zero digit, before the exponent is applied: 123.4 gives 3
    // - 0 - 1 = 2, and 0.00123 has two zeros after the point, giving -3.
    long long mag = 0;
    if (lead != std::string_view::npos) {
      mag = static_cast<long long>(int_part.size() - lead) - 1;
    } else if (dot != std::string_view::npos) {
      std::string_view frac = mant.substr(dot + 1);
      size_t nz = frac.find_first_not_of('0');
      // A mantissa of zeros gets a value so low that even the capped exponent only brings the sum
      // to 0, which still selects zero below.
      mag = nz == std::string_view::npos ? -1'000'000'000LL : -static_cast<long long>(nz) - 1;
    }
    // The number is already known not to fit, so the sign of the sum is enough to tell too large
    // from too small: 1e400 gives 0 + 400 and infinity, 1e-400 gives 0 - 400 and zero.
    F v = mag + exp10 > 0 ? std::numeric_limits<F>::infinity() : F(0);
    return neg ? -v : v;
  }

  std::string_view s_;
  size_t i_ = 0;
};

// Which known keys a record has seen; a second sight rejects the file.
template <size_t N>
struct Keys {
  // Held by reference, so the name table must outlive this object; the tables used here are
  // namespace-scope constants.
  const std::array<std::string_view, N>& names;
  std::array<bool, N> seen{};

  // -1 for an unknown key, -2 for a repeated known key.
  int take(std::string_view key) {
    // The position found doubles as the case number in the calling switch. In kStreetKeys, "acts"
    // gives 2 the first time and -2 the second.
    for (size_t i = 0; i < N; ++i)
      if (names[i] == key) {
        if (seen[i]) return -2;
        seen[i] = true;
        return static_cast<int>(i);
      }
    return -1;
  }
  // The numbers are positions in names, the same ones the switch uses.
  bool has_all(std::initializer_list<size_t> required) const {
    for (size_t i : required)
      if (!seen[i]) return false;
    return true;
  }
};

// Null is tried first because read would reject it. The value is built in a fresh object, so a
// failed read leaves out untouched.
template <class T, class F>
bool opt(Reader& r, std::optional<T>& out, F read) {
  if (r.null()) {
    out.reset();
    return true;
  }
  T v{};
  if (!read(v)) return false;
  out = std::move(v);
  return true;
}

// A number that does not fit CardCode fails the read; the code is not interpreted further here.
bool read_cards(Reader& r, std::vector<CardCode>& out) {
  out.clear();
  return r.array([&] {
    CardCode c = 0;
    if (!r.uint(c)) return false;
    out.push_back(c);
    return true;
  });
}

// The order here fixes the case numbers in read_decision and its list of required keys. The last
// name is served by the default label, so appending a name means giving the former last one a case
// of its own.
const std::array<std::string_view, 12> kDecisionKeys{"hand_no", "street",   "street_name", "pos",
                                                     "act_text", "hole_str", "board_str",   "to_call",
                                                     "verdict",  "ev",       "auto",        "confidence"};

bool read_decision(Reader& r, DecisionRec& d) {
  Keys<12> keys{kDecisionKeys};
  bool ok = r.object([&](const std::string& k) {
    switch (keys.take(k)) {
      case -2: return false;
      // The value must still be consumed, or the cursor would stand on it when object looks for a
      // comma.
      case -1: return r.skip();
      case 0: return r.uint(d.hand_no);
      case 1: return r.uint(d.street);
      case 2: return r.string(d.street_name);
      case 3: return r.string(d.pos);
      case 4: return r.string(d.act_text);
      case 5: return r.string(d.hole_str);
      case 6: return r.string(d.board_str);
      case 7: return r.uint(d.to_call);
      case 8: return opt(r, d.verdict, [&](char32_t& c) { return r.character(c); });
      case 9: return r.opt_floating(d.ev);
      case 10: return r.boolean(d.is_auto);
      default: return r.opt_floating(d.confidence);
    }
  });
  // Positions 8, 9 and 11 (verdict, ev and confidence) are not required; they may be missing as
  // well as null.
  return ok && keys.has_all({0, 1, 2, 3, 4, 5, 6, 7, 10});
}

const std::array<std::string_view, 4> kStreetKeys{"name", "cards", "acts", "kinds"};

// An unknown word reads as no kind, as a file's verdict letters are not checked.
ActKind act_kind_of(std::string_view word) {
  // Starts at 1 because slot 0 holds the empty word of no kind. The index is cast back to the
  // enum, the reverse of the lookup in Writer::street_log.
  for (size_t i = 1; i < std::size(kActKindWords); ++i)
    if (kActKindWords[i] == word) return static_cast<ActKind>(i);
  return ActKind::None;
}

// "kinds" is optional (files written before have none) and, when given, has
// one entry per act.
bool read_street_log(Reader& r, StreetLog& s) {
  Keys<4> keys{kStreetKeys};
  // Kept aside until the object is closed, because "kinds" may come before "acts" in the file,
  // when there are no entries yet to receive them.
  std::optional<std::vector<ActKind>> kinds;
  bool ok = r.object([&](const std::string& k) {
    switch (keys.take(k)) {
      case -2: return false;
      case -1: return r.skip();
      case 0: return r.string(s.name);
      case 1: return read_cards(r, s.cards);
      case 2:
        s.acts.clear();
        return r.array([&] {
          ActEntry a;
          if (!r.tuple([&] { return r.string(a.actor); }, [&] { return r.string(a.text); },
                       [&] { return r.boolean(a.is_user); }))
            return false;
          s.acts.push_back(std::move(a));
          return true;
        });
      default:
        // Null is accepted at two levels: in place of the whole array, which then counts as
        // missing, and for a single entry, which marks an act without a kind.
        return opt(r, kinds, [&](std::vector<ActKind>& list) {
          return r.array([&] {
            std::optional<std::string> word;
            if (!opt(r, word, [&](std::string& w) { return r.string(w); })) return false;
            list.push_back(word ? act_kind_of(*word) : ActKind::None);
            return true;
          });
        });
    }
  });
  if (!ok || !keys.has_all({0, 1, 2})) return false;
  // The sizes are compared before copying because the loop indexes acts by the length of kinds.
  // Three acts with two kinds reject the file.
  if (kinds) {
    if (kinds->size() != s.acts.size()) return false;
    for (size_t i = 0; i < kinds->size(); ++i) s.acts[i].kind = (*kinds)[i];
  }
  return true;
}

const std::array<std::string_view, 10> kHandKeys{"hand_no",   "pos",   "hole",    "streets", "pot_bb",
                                                 "result_bb", "worst", "verdict", "ev",      "result_chips"};

bool read_hand(Reader& r, HandRec& h) {
  Keys<10> keys{kHandKeys};
  bool ok = r.object([&](const std::string& k) {
    switch (keys.take(k)) {
      case -2: return false;
      case -1: return r.skip();
      case 0: return r.uint(h.hand_no);
      case 1: return r.string(h.pos);
      case 2: return read_cards(r, h.hole);
      case 3:
        h.streets.clear();
        return r.array([&] {
          StreetLog s;
          if (!read_street_log(r, s)) return false;
          h.streets.push_back(std::move(s));
          return true;
        });
      case 4: return r.floating(h.pot_bb);
      case 5: return r.opt_floating(h.result_bb);
      case 6: return opt(r, h.worst, [&](DecisionRec& d) { return read_decision(r, d); });
      case 7: return r.character(h.verdict);
      case 8: return r.floating(h.ev);
      default: return opt(r, h.result_chips, [&](int64_t& v) { return r.int64(v); });
    }
  });
  // Positions 5, 6 and 9 (result_bb, worst and result_chips) may be missing. A hand with result_bb
  // but no result_chips still loads, and session_bb100 in summary.cpp then sums big blinds for the
  // session.
  return ok && keys.has_all({0, 1, 2, 3, 4, 7, 8});
}

const std::array<std::string_view, 4> kRangeKeys{"pos", "n", "vpip", "pfr"};

bool read_range_row(Reader& r, RangeRow& row) {
  Keys<4> keys{kRangeKeys};
  bool ok = r.object([&](const std::string& k) {
    switch (keys.take(k)) {
      case -2: return false;
      case -1: return r.skip();
      case 0: return r.string(row.pos);
      case 1: return r.uint(row.n);
      case 2: return r.uint(row.vpip);
      default: return r.uint(row.pfr);
    }
  });
  return ok && keys.has_all({0, 1, 2, 3});
}

// The last name is the constant the writer also uses, so the two sides cannot drift apart on its
// spelling.
const std::array<std::string_view, 13> kSummaryKeys{"hands", "bb100",     "cnt_g", "cnt_y", "cnt_r",
                                                    "ev_total", "has_ev", "top", "street_ev", "range",
                                                    "leaks", "exam",  kGradesIncompleteKey};

bool read_summary(Reader& r, SessionSummary& s) {
  Keys<13> keys{kSummaryKeys};
  bool ok = r.object([&](const std::string& k) {
    switch (keys.take(k)) {
      case -2: return false;
      case -1: return r.skip();
      case 0: return r.uint(s.hands);
      case 1: return r.floating(s.bb100);
      case 2: return r.uint(s.cnt_g);
      case 3: return r.uint(s.cnt_y);
      case 4: return r.uint(s.cnt_r);
      case 5: return r.floating(s.ev_total);
      case 6: return r.boolean(s.has_ev);
      case 7:
        s.top.clear();
        return r.array([&] {
          DecisionRec d;
          if (!read_decision(r, d)) return false;
          s.top.push_back(std::move(d));
          return true;
        });
      case 8:
        s.street_ev.clear();
        return r.array([&] {
          std::pair<std::string, double> e;
          if (!r.tuple([&] { return r.string(e.first); }, [&] { return r.floating(e.second); })) return false;
          s.street_ev.push_back(std::move(e));
          return true;
        });
      case 9:
        s.range.clear();
        return r.array([&] {
          RangeRow row;
          if (!read_range_row(r, row)) return false;
          s.range.push_back(std::move(row));
          return true;
        });
      case 10:
        s.leaks.clear();
        return r.array([&] {
          LeakFinding l;
          // The elements are read by position, so a mark longer than one character or a missing
          // detail fails the whole summary.
          if (!r.tuple([&] { return r.character(l.mark); }, [&] { return r.string(l.title); },
                       [&] { return r.string(l.detail); }))
            return false;
          s.leaks.push_back(std::move(l));
          return true;
        });
      case 11: return r.boolean(s.exam);
      default:
        // Optional: missing or null reads as unmarked.
        s.grades_incomplete = false;
        // A failed null() moves past white space only, so boolean can still read the same word. On
        // null, the false set just before stands.
        return r.null() || r.boolean(s.grades_incomplete);
    }
  });
  // Position 12, the incomplete-grades mark, is absent from this list because the writer leaves
  // that key out when the flag is false.
  return ok && keys.has_all({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
}

const std::array<std::string_view, 3> kSessionKeys{"saved_at", "summary", "hand_log"};

}  // namespace

std::optional<SavedSession> read_saved_session(std::string_view bytes) {
  // Checked once for the whole input, because Reader::string copies non-ASCII bytes as they stand
  // and Reader::character decodes them.
  if (util::starts_with_bom(bytes) || !util::is_valid_utf8(bytes)) return std::nullopt;
  Reader r(bytes);
  SavedSession s;
  Keys<3> keys{kSessionKeys};
  bool ok = r.object([&](const std::string& k) {
    switch (keys.take(k)) {
      case -2: return false;
      case -1: return r.skip();
      case 0: return r.uint(s.saved_at);
      case 1: return read_summary(r, s.summary);
      default:
        s.hand_log.clear();
        return r.array([&] {
          HandRec h;
          if (!read_hand(r, h)) return false;
          s.hand_log.push_back(std::move(h));
          return true;
        });
    }
  });
  // The end check runs last, once the outer object is closed, and refuses a file with anything but
  // white space after it, such as a second object.
  if (!ok || !keys.has_all({0, 1, 2}) || !r.at_end()) return std::nullopt;
  return s;
}

}  // namespace game
