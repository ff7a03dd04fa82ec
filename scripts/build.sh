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
case "$flavour" in
  default) dir=build; opts=() ;;
  asan)    dir=build-asan; opts=(-DQUILLMAR_SANITIZE=ON) ;;
  fuzz)    dir=build-fuzz; opts=(-DQUILLMAR_FUZZ=ON -DQUILLMAR_TESTS=OFF
                                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  bench)   dir=build-bench; opts=(-DQUILLMAR_BENCH=ON -DQUILLMAR_TESTS=OFF
                                  -DCMAKE_BUILD_TYPE=Release) ;;
  *) echo "usage: $0 [default|asan|fuzz|bench] [build-tool arguments]" >&2; exit 2 ;;
esac
if [ ! -f "$top/$dir/build.ninja" ]; then
  cmake -S "$top" -B "$top/$dir" -G Ninja "${opts[@]}" >/dev/null
fi
cmake --build "$top/$dir" -- "$@"
