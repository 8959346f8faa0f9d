#pragma once
// Small helpers of the stand-in: gzip, URL pieces, HTML escaping, clocks.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// gzip member (RFC 1952) of data, compressed with zlib.
std::string gzip_compress(std::string_view data);
// Inflates a gzip member; nothing when the data is not gzip.
std::optional<std::string> gzip_decompress(std::string_view data);

// Percent-decoding ("+" as a blank in queries).
std::string url_decode(std::string_view s, bool plus_is_space);
std::string url_encode(std::string_view s);
// "a=1&b=2" into a map; a key given twice keeps its last value.
std::map<std::string, std::string> parse_query(std::string_view q);

std::string html_escape(std::string_view s);
std::string to_hex(std::string_view bytes);

// Wall clock in Unix milliseconds, and milliseconds since the process started.
int64_t unix_ms();
int64_t uptime_ms();
// "YYYY-MM-DD" of a Unix time in seconds (UTC).
std::string utc_date(int64_t unix_seconds);

bool ascii_iequals(std::string_view a, std::string_view b);
bool ascii_istarts_with(std::string_view s, std::string_view prefix);

}  // namespace standin
