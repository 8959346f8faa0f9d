#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, one after another.
#   tests/fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# Each target starts from its seeds and the inputs earlier runs kept
# (BUILD_DIR/tests/fuzz/corpus/<name>), with its dictionary and its own flags
# when it has them (seeds/<name>.dict, seeds/<name>.options) and with value
# profiling (comparisons guide the search); a crash is saved as
# BUILD_DIR/tests/fuzz/crashes/<name>-crash-<hash>, its report is shown and
# the run fails.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build="$1"
seconds="$2"
shift 2
here="$build/tests/fuzz"

known=()
for bin in "$here"/fuzz_*; do
  name="$(basename "$bin")"
  [ -f "$bin" ] && [ -x "$bin" ] && [ "$name" != fuzz_seeds ] && known+=("${name#fuzz_}")
done
if [ ${#known[@]} -eq 0 ]; then
  echo "no fuzz targets in $here: build them first (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
  exit 2
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${known[@]}")
for name in "${targets[@]}"; do
  if [[ " ${known[*]} " != *" $name "* ]]; then
    echo "unknown fuzz target: $name (known: ${known[*]})" >&2
    exit 2
  fi
done

mkdir -p "$here/crashes" "$here/logs"
failed=()
for name in "${targets[@]}"; do
  mkdir -p "$here/corpus/$name"
  log="$here/logs/$name.log"
  dict=()
  [ -f "$here/seeds/$name.dict" ] && dict=(-dict="$here/seeds/$name.dict")
  # The target's own flags (its CMakeLists entry), such as a cap on input size.
  options=()
  [ -f "$here/seeds/$name.options" ] && read -r -a options <"$here/seeds/$name.options"
  printf '%-20s %ss ... ' "$name" "$seconds"
  # The readers' own diagnostic lines go nowhere (close_fd_mask=2); the
  # targets' check failures (fuzz.h), libFuzzer's and the sanitizers'
  # reports still reach the log.
  if "$here/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
      -use_value_profile=1 "${dict[@]}" "${options[@]}" -artifact_prefix="$here/crashes/$name-" \
      "$here/corpus/$name" "$here/seeds/$name" >"$log" 2>&1; then
    grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -1
  else
    echo "FAILED (see $log)"
    grep -E -A12 'check failed:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log" | head -40 | sed 's/^/    /'
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets with findings: ${failed[*]}"
  echo "replay one input: $here/fuzz_<name> <file>"
  exit 1
fi
