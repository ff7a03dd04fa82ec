#!/usr/bin/env bash
# Runs the lifetime hazard table (tests/e2e/lifetime_hazard_browser_test) in quillmar-browser
# under valgrind memcheck and prints every error whose stack has a frame of our own code: the
# plug-in, the bridge, the stand-ins. Qt, Mesa and the loader report errors of their own, which
# are counted but not shown. QtWebKit opens plug-ins with RTLD_DEEPBIND, which AddressSanitizer
# refuses, so this is the memory check of the real-browser path.
#
#   scripts/valgrind-hazards.sh [GTEST_FILTER]     (default: the whole table; default build)
#
# Exit status: 0 when no error has a frame of ours, 1 when one has, 2 when the table could not
# be run. Each browser process's full valgrind log is kept in the folder it names.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
table="$top/build/tests/e2e/lifetime_hazard_browser_test"
if [ ! -x "$table" ]; then
  echo "no $table: build the default tree first (scripts/build.sh)" >&2
  exit 2
fi
command -v valgrind > /dev/null || { echo "valgrind is missing (Debian package valgrind)" >&2; exit 2; }
logs=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-valgrind.XXXXXX")

# JavaScriptCore's JIT writes code valgrind cannot follow; the interpreter runs the same pages.
export JSC_useJIT=false
export QUILLMAR_BROWSER_WRAPPER="$(command -v valgrind) --tool=memcheck --error-limit=no --num-callers=50
  --leak-check=full --show-leak-kinds=definite --fullpath-after= --log-file=$logs/memcheck.%p.log"
status=0
"$table" --gtest_filter="${1:-*}" > "$logs/table.txt" 2>&1 || status=$?
grep -E '^\[ +(OK|FAILED) +\]' "$logs/table.txt" || true

found=0
python3 - "$top" "$logs" <<'PY' || found=$?
import glob, os, re, sys
top, logs = sys.argv[1].rstrip("/") + "/", sys.argv[2]
ours_total = others = 0
frame = re.compile(r"^==\d+==\s+(at|by) 0x")
# The plug-in and everything it runs on: product code, the bridge and the macOS stand-ins. The
# browser's own main loop is at the root of every stack, so its frames say nothing.
ours = re.compile(re.escape(top) + r"(build/\.\./)?(plugin|manager|npapi|objectinfo|platform|common|"
                  r"xmlparser|installer|testbed/macos|testbed/bundles|testbed/bridge)/")
for log in sorted(glob.glob(os.path.join(logs, "memcheck.*.log"))):
    block = []
    def judge(block):
        global ours_total, others
        frames = [line for line in block if frame.match(line)]
        if not frames:
            return
        if any(ours.search(line) for line in frames):
            ours_total += 1
            print("".join(block))
        else:
            others += 1
    for line in open(log, errors="replace"):
        if re.match(r"^==\d+== ?$", line.rstrip("\n")):
            judge(block)
            block = []
        else:
            block.append(line)
    judge(block)
print(f"memcheck: {ours_total} error(s) with a frame of ours, {others} elsewhere; logs in {logs}")
sys.exit(1 if ours_total else 0)
PY
[ "$status" -eq 0 ] || { echo "the table itself failed (status $status): see $logs/table.txt" >&2; exit 1; }
exit "$found"
