#!/usr/bin/env bash
# Runs the tests of the sanitizer build (cmake --preset sanitize) with the
# given ctest options. Every process reports into build-sanitize/
# sanitizer-reports (the test preset's log_path): the program and the
# stand-in too, whose exit status the GUI scripts do not look at. Any report
# fails the run and is printed.
set -uo pipefail
cd "$(dirname "$0")/../.."
reports=build-sanitize/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
ctest --preset sanitize "$@"
status=$?
if compgen -G "$reports/*" >/dev/null; then
  for f in "$reports"/*; do
    echo "--- $f"
    cat "$f"
  done
  echo "sanitizer reports: $(ls "$reports" | wc -l) (in $reports)"
  status=1
fi
exit $status
