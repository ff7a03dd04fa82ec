#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS (default 60) on a copy of its seeds
# and of its kept corpus (<target>_corpus/ beside the seeds, when there is one).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in "$top"/fuzz/*/; do
    [ -f "$d/CMakeLists.txt" ] || continue
    for s in "$d"*_seeds; do [ -d "$s" ] && targets+=("$(basename "$s" _seeds)"); done
  done
fi
[ ${#targets[@]} -eq 0 ] && { echo "fuzz: no targets yet"; exit 0; }
# Only the fuzz targets and what they link: the rest of the tree is built and tested elsewhere.
bash "$top/scripts/build.sh" fuzz "${targets[@]}"
for t in "${targets[@]}"; do
  seeds=$(ls -d "$top"/fuzz/*/"${t}_seeds")
  dict=$(ls "$top"/fuzz/*/"${t}.dict" 2>/dev/null || true)
  work=$(mktemp -d); cp -r "$seeds/." "$work/"
  # The corpus a longer campaign grew and minimised, kept beside the seeds.
  corpus="${seeds%_seeds}_corpus"
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
  echo "fuzz: $t for ${seconds}s"
  "$top/build-fuzz/fuzz/$(basename "$(dirname "$seeds")")/$t" ${dict:+-dict="$dict"} \
      -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 "$work" 2>&1 | tail -n 12
  rm -rf "$work"
done
