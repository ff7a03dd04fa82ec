#!/usr/bin/env bash
# Formats our C and C++ sources with the tree's .clang-format.
#   scripts/format.sh           rewrite every file that is not formatted
#   scripts/format.sh --check   change nothing; list what is not formatted and fail (CI)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cd "$top"
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
case "${1:-}" in
  "") clang-format -i "${sources[@]}" ;;
  --check) clang-format --dry-run -Werror "${sources[@]}" ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
