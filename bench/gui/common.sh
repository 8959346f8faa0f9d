# The measuring scripts' start, sourced with their arguments: the script runs
# again inside Xvfb with Mesa's software OpenGL; OUT is a scratch folder
# removed at the end; GUI_LIB is the folder of the GUI tests' shared steps.
if [ -z "${VELMOR_BENCH_XVFB:-}" ]; then
  VELMOR_BENCH_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x900x24 -noreset" bash "$0" "$@"
fi
export LIBGL_ALWAYS_SOFTWARE=1
GUI_LIB="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests/gui" && pwd)"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
