#!/usr/bin/env bash
# Runs the tests of the sanitizer build (cmake --preset sanitize) with the
# given ctest options. A report fails the run wherever it went:
# - AddressSanitizer and LeakSanitizer write into build-sanitize/
#   sanitizer-reports (the test preset's log_path), for every process;
# - UndefinedBehaviorSanitizer of a GCC build writes to the standard error of
#   the process whatever log_path says: a test's own reports stop it (exit
#   status), the stand-in's and the program's are read by the end-to-end
#   harness and the GUI scripts, which also require their exit statuses; the
#   GUI tests' logs and ctest's log are searched here once more.
# Every report found is printed and counted.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=build-sanitize
reports=$build/sanitizer-reports
rm -rf "$reports" "$build/tests/gui/work"
mkdir -p "$reports"
ctest --preset sanitize "$@"
status=$?

pattern='Sanitizer:| runtime error: '
found=0
for f in "$reports"/*; do
  [ -f "$f" ] || continue
  echo "--- $f"
  cat "$f"
  found=$((found + 1))
done
while IFS= read -r f; do
  echo "--- $f"
  grep -E -B2 -A20 "$pattern" "$f" | head -80
  found=$((found + 1))
done < <(grep -rlE "$pattern" "$build/tests/gui/work" "$build/Testing/Temporary" 2>/dev/null)
if [ "$found" -ne 0 ]; then
  echo "sanitizer reports: $found file(s) (in $reports and the logs above)"
  status=1
fi
exit $status
