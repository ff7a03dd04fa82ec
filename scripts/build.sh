#!/usr/bin/env bash
# Configures and builds one flavour of the tree:
#   scripts/build.sh            default build in build/
#   scripts/build.sh asan       AddressSanitizer + UBSan build in build-asan/
#   scripts/build.sh fuzz       clang libFuzzer targets in build-fuzz/
#   scripts/build.sh bench      release benchmarks in build-bench/
# Further arguments are passed to the build tool (for example a target name).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-default}
[ $# -gt 0 ] && shift
bash "$top/scripts/setup.sh"
# The flavours are CMakePresets.json's configure presets; each builds in its own folder.
case "$flavour" in
  default) dir=build ;;
  asan)    dir=build-asan ;;
  fuzz)    dir=build-fuzz ;;
  bench)   dir=build-bench ;;
  *) echo "usage: $0 [default|asan|fuzz|bench] [build-tool arguments]" >&2; exit 2 ;;
esac
if [ ! -f "$top/$dir/build.ninja" ]; then
  (cd "$top" && cmake --preset "$flavour" >/dev/null)
fi
cmake --build "$top/$dir" -- "$@"
