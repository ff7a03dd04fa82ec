#!/usr/bin/env bash
# Runs the sh blocks of the operator's guide, in order, as one script in an empty folder, with
# the build's tools on PATH, then checks that the guide did what it says: the modules are
# installed in the build's system root and the site received their reports.
#   run_operator_guide.sh BUILD_DIR GUIDE.md
set -euo pipefail
build=$(cd "${1:?usage: run_operator_guide.sh BUILD_DIR GUIDE.md}" && pwd)
guide=${2:?usage: run_operator_guide.sh BUILD_DIR GUIDE.md}
sysroot=$(sed -n 's/^QUILLMAR_SYSTEM_ROOT:[A-Z]*=//p' "$build/CMakeCache.txt")
plugins="$sysroot/Library/Internet Plug-Ins"
# The guide names the system root as the default build lays it out.
[ "$sysroot" = "$build/sysroot" ] || { echo "the guide assumes build/sysroot" >&2; exit 1; }

work=$(mktemp -d)
finish() {
  [ -s "$work/site.pid" ] && kill "$(cat "$work/site.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
# The guide installs the demo's modules: take them out first, so it really installs them.
rm -rf "${plugins:?}/QuillmarDemoSign.plugin" "${plugins:?}/QuillmarDemoKeyboard.plugin"

awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$guide" > "$work/guide.sh"
[ -s "$work/guide.sh" ] || { echo "no sh blocks in $guide" >&2; exit 1; }
export QUILLMAR_BUILD="$build" TMPDIR="$work"
export PATH="$build/tools/catalog:$build/tools/sign:$build/testbed/site:$build/testbed/browser:$PATH"
unset DISPLAY
(cd "$work" && bash -euo pipefail guide.sh) | tee "$work/output.txt"

status=0
for bundle in QuillmarDemoSign.plugin QuillmarDemoKeyboard.plugin; do
  [ -d "$plugins/$bundle" ] || { echo "the guide did not install $bundle" >&2; status=1; }
done
grep -q '^\[page\] 0 required module(s) missing$' "$work/output.txt" ||
  { echo "the guide's page did not end with nothing missing" >&2; status=1; }
[ "$(grep -c '설치성공' "$work/reports.jsonl")" = 2 ] ||
  { echo "the site did not receive two successful install reports" >&2; status=1; }
exit $status
