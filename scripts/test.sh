#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
#   scripts/test.sh          the default build
#   scripts/test.sh asan     the AddressSanitizer + UBSan build
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-default}
bash "$top/scripts/build.sh" "$flavour"
dir=build; [ "$flavour" = asan ] && dir=build-asan
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$top/$dir"
# No test is run again: one that fails has a cause to find, and a retry would hide the next.
# A build that registered no test at all is a failure, never a pass.
ctest --output-on-failure -j "$(nproc)" --timeout 600 --no-tests=error
