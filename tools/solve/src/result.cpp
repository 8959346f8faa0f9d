// Result rows, the result id and the CSV text.
#include <openssl/evp.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "solve/workbench.h"

namespace solve {
namespace {

// Turns an average strategy into the numbers and texts shown to the user: row frequencies,
// single-action probabilities, CSV text and a result id. The id hashes the JSON text of the
// strategy, so number formatting, escaping and key order all feed into it, and a change in one
// byte there gives a different id. Weight sums at or below the constant here count as no strategy,
// and both lookup functions then answer with equal shares.
constexpr double kZeroSum = 0x1p-52;

const char* street_word(StreetScope s) {
  switch (s) {
    case StreetScope::River: return "river";
    case StreetScope::TurnRiver: return "turnriver";
    case StreetScope::FlopTurnRiver: return "ftr";
  }
  // Reached only by a value outside the three enumerators, which then reads like the full scope.
  return "ftr";
}

void append_fixed4(std::string& out, double v) {
  // The largest finite double has 309 integer digits; sign, point and four decimals make 315
  // characters, so 400 leave room.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 4);
  out.append(buf, r.ptr);
}

void append_json_string(std::string& out, const std::string& s) {
  out += '"';
  // The unsigned type matters: as negative chars, UTF-8 bytes from 0x80 up would pass the c < 0x20
  // test and be escaped.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char* kHex = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

}  // namespace

// Takes the shortest digits that read back to the same double, then places the point by magnitude.
// 12.5 arrives as 1.25e+01, so digits is "125", kk is 2 and k is -1, which gives 12.5.
std::string format_json_double(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
  const std::string sci(buf, r.ptr);  // "-d.ddde-07"
  std::string out;
  std::size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
    i = 1;
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t j = i; j < e; ++j)
    if (sci[j] != '.') digits += sci[j];
  const int exp10 = std::atoi(sci.c_str() + e + 1);
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // 10^(kk-1) <= |v| < 10^kk
  const int k = kk - length;
  // Whole numbers are padded with zeros and keep a ".0": 1500 has digits "15", kk 4 and k 2,
  // giving 1500.0. Zero also lands here, as 0.0.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // For 0.00123 kk is -2, so two zeros go between the point and "123".
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

void append_hex_bytes(std::string& text, const unsigned char* bytes, std::size_t n) {
  static const char* kHex = "0123456789abcdef";
  for (std::size_t i = 0; i < n; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
}

std::string strategy_json(const StrategyMap& average) {
  std::string out = "{";
  bool first_key = true;
  for (const auto& [key, table] : average) {
    if (!first_key) out += ',';
    first_key = false;
    append_json_string(out, key);
    out += ":{";
    bool first_label = true;
    for (const auto& [label, p] : table) {
      if (!first_label) out += ',';
      first_label = false;
      append_json_string(out, label);
      out += ':';
      out += format_json_double(p);
    }
    out += '}';
  }
  out += '}';
  return out;
}

// Scope, bucket count and algorithm stand in clear before the first 12 hex digits of the hash, as
// in wb-river8-esdcfr- plus digits. Other settings affect the id only through the strategy they
// lead to.
std::string build_result_id(const StrategyMap& average, StreetScope scope, std::uint64_t buckets, bool algo_es) {
  const std::string text = strategy_json(average);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1 || len != 32)
    throw std::runtime_error("SHA-256 failed");
  std::string hex;
  append_hex_bytes(hex, digest, len);
  return std::string("wb-") + street_word(scope) + std::to_string(buckets) + "-" + (algo_es ? "esdcfr" : "cfrp") + "-" +
         hex.substr(0, 12);
}

std::vector<std::pair<std::string, double>> build_row_action_freqs(const std::vector<TreeAction>& actions,
                                                                   const std::map<std::string, double>* table,
                                                                   double total) {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& a : actions) {
    const std::string label = format_tree_action(a);
    double f = 1.0 / 3.0;
    // The negated test sends a NaN total to the table lookup instead of to equal thirds. Table
    // values are returned as stored, not divided by total.
    if (!(total <= kZeroSum)) {
      f = 0.0;
      if (table) {
        const auto it = table->find(label);
        if (it != table->end()) f = it->second;
      }
    }
    out.emplace_back(label, f);
  }
  return out;
}

std::string format_result_csv(const WorkbenchResult& result) {
  // The leading three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
  // the encoding of the Chinese header.
  std::string out = "\xEF\xBB\xBF桶,动作,频率,EV\n";
  for (const auto& row : result.rows) {
    for (const auto& [label, freq] : row.actions) {
      out += std::to_string(row.bucket);
      out += ',';
      out += label;
      out += ',';
      append_fixed4(out, freq);
      out += ',';
      append_fixed4(out, row.ev);
      out += '\n';
    }
  }
  return out;
}

double strategy_action_probability(const StrategyMap& strategy, const std::string& key, const std::string& label,
                                   std::size_t actions) {
  const auto it = strategy.find(key);
  double sum = 0.0;
  if (it != strategy.end())
    for (const auto& [l, p] : it->second) sum += p;
  if (it == strategy.end() || sum <= kZeroSum) return 1.0 / static_cast<double>(actions);
  const auto f = it->second.find(label);
  if (f == it->second.end() || !(f->second > 0.0)) return 0.0;
  return f->second / sum;
}

}  // namespace solve
