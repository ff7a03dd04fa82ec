#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
#   scripts/test.sh          the default build
#   scripts/test.sh asan     the AddressSanitizer + UBSan build
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-default}
case "$flavour" in
  default|asan) ;;
  *) echo "usage: $0 [default|asan]" >&2; exit 2 ;;
esac
bash "$top/scripts/build.sh" "$flavour"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$top"
# The flavour's test preset (CMakePresets.json) shows a failing test's output, gives each test
# 600 s and fails a build that registered no test at all. No test is run again: one that fails
# has a cause to find, and a retry would hide the next.
ctest --preset "$flavour" -j "$(nproc)"
