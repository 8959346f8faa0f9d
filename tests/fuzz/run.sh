#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, one after another.
#   tests/fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# Each target starts from its seeds and the inputs earlier runs kept
# (BUILD_DIR/tests/fuzz/corpus/<name>); a crash is saved as
# BUILD_DIR/tests/fuzz/crashes/<name>-crash-<hash> and fails the run.
set -uo pipefail
build="$1"
seconds="$2"
shift 2
here="$build/tests/fuzz"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$here"/fuzz_*; do
    name="$(basename "$bin")"
    [ -x "$bin" ] && [ "$name" != fuzz_seeds ] && targets+=("${name#fuzz_}")
  done
fi
mkdir -p "$here/crashes" "$here/logs"
failed=()
for name in "${targets[@]}"; do
  mkdir -p "$here/corpus/$name"
  log="$here/logs/$name.log"
  printf '%-20s %ss ... ' "$name" "$seconds"
  # Readers' own diagnostic lines go nowhere (close_fd_mask=2); libFuzzer's
  # and the sanitizers' reports still reach the log.
  if "$here/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
      -artifact_prefix="$here/crashes/$name-" "$here/corpus/$name" "$here/seeds/$name" >"$log" 2>&1; then
    grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -1
  else
    echo "FAILED (see $log)"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets with findings: ${failed[*]}"
  echo "replay one input: $here/fuzz_<name> <file>"
  exit 1
fi
