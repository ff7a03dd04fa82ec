#!/usr/bin/env bash
# The demo: installs what is needed, builds everything, then plays a site that requires two
# security modules: quillmar-site serves it, a browser loads its page, and the Quillmar
# plug-in checks the signed catalogue, installs what is missing and reports every step. The
# page is loaded twice; the second load finds nothing left to install. See demo/README.md.
#   scripts/demo.sh            the page in quillmar-browser (a real WebKit): a window with a
#                              display, else headless with pictures in build/demo-run/
#   scripts/demo.sh --host     the same site script in quillmar-host, shown on the terminal
#   scripts/demo.sh --check    non-interactive: both of the above, each summary asserted
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=browser
check=0
for arg in "$@"; do
  case "$arg" in
    --host) mode=host ;;
    --check) check=1 ;;
    *) echo "usage: scripts/demo.sh [--host] [--check]" >&2; exit 2 ;;
  esac
done
echo "Building (the first time takes several minutes)..."
bash "$top/scripts/build.sh" default >/dev/null
run() { bash "$top/demo/run_demo.sh" "$top/build" "$@"; }
if [ $check = 1 ] && [ $mode = browser ]; then
  status=0
  run --check || status=1
  run --host --check || status=1
  exit $status
fi
args=()
[ $mode = host ] && args+=(--host)
[ $check = 1 ] && args+=(--check)
run "${args[@]}"
