#pragma once
// Diagnostic lines on the standard error stream. Each line goes out in one
// write, so lines from several threads never interleave.
#include <string_view>

namespace util {
void log_line(std::string_view line);
}
