#!/usr/bin/env bash
# check_report.sh QUILLMAR_SYSINFO: the report has exactly its six lines, each in the form the
# plug-in sends, and the queries' own trace and system-log lines stay hidden.
set -euo pipefail
err=$(mktemp)
trap 'rm -f "$err"' EXIT
out=$("$1" 2>"$err")
expected=(
  '^OS name:     Mac OS X$'
  '^OS version:  10\.[0-9]+(\.[0-9]+)?$'
  '^System type: (32|64)$'
  '^Kernel:      .+$'
  '^Serial:      [0-9]{4}-[0-9]{4}-[0-9]{4}$'
  '^IP address:  [0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$'
)
[ "$(printf '%s\n' "$out" | wc -l)" -eq ${#expected[@]} ] || { echo "unexpected lines:"; echo "$out"; exit 1; }
i=1
for pattern in "${expected[@]}"; do
  line=$(printf '%s\n' "$out" | sed -n "${i}p")
  [[ "$line" =~ $pattern ]] || { echo "line $i: '$line' does not match $pattern"; exit 1; }
  i=$((i + 1))
done
[ ! -s "$err" ] || { echo "unexpected standard error:"; cat "$err"; exit 1; }
"$1" --bogus >/dev/null 2>&1 && { echo "--bogus accepted"; exit 1; }
echo "report ok"
