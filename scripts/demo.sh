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
# The build's progress on one line (on a terminal) or every tenth of the way (in a log), and on
# failure what the compiler said: a first build takes several minutes, and a silent one looks
# hung.
show_progress() {
  local line done total last=-1 step
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      if [ -t 1 ]; then
        printf '\r  built %d of %d steps (%d%%)' "$done" "$total" $((100 * done / total))
      else
        step=$((10 * done / total))
        [ "$step" != "$last" ] && echo "  built $done of $total steps" && last=$step
      fi
    fi
  done
  [ -t 1 ] && printf '\n'
  return 0
}
echo "Building (the first time takes several minutes)..."
build_log=$(mktemp); trap 'rm -f "$build_log"' EXIT
if ! bash "$top/scripts/build.sh" default 2>&1 | tee "$build_log" | show_progress; then
  echo "The build failed. What the build said:" >&2
  # From the first failed step on, without the compiler's own command line (one long line).
  if grep -q '^FAILED: ' "$build_log"; then
    sed -n '/^FAILED: /,$p' "$build_log" | awk 'prev ~ /^FAILED: / { prev = $0; next } { print; prev = $0 }' |
      grep -v '^\[[0-9]*/[0-9]*\] ' | head -n 60 >&2
  else
    tail -n 40 "$build_log" >&2
  fi
  echo "(the whole build output: $build_log)" >&2
  trap - EXIT
  exit 1
fi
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
