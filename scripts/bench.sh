#!/usr/bin/env bash
# Builds the benchmarks in release mode (build-bench/), runs them and prints one table: each
# hot path with Quillmar's median, the peer's median (or the limit), their ratio, the goal and
# whether it holds. Medians are of several repetitions, interleaved at random so that a busy
# moment of a shared machine falls on both sides of a ratio.
#   scripts/bench.sh                 every benchmark
#   scripts/bench.sh catalogue xml   only those (the folder names under bench/)
#   scripts/bench.sh stream          the stream path and the demo run (bench/stream/)
#   scripts/bench.sh make            quillmar-catalog make on 1,000 packages (bench/make/)
#   scripts/bench.sh reports         quillmar-reports' ingestion (bench/reports/)
# BENCH_REPETITIONS (default 5) sets the repetitions; BENCH_REPORTS (default 50000) the
# reports sent to quillmar-reports per database; BENCH_CALLGRIND=0 skips the instruction
# counts under callgrind; BENCH_STREAM_MIB (default 64,256,1024) sets the stream path's response
# sizes and BENCH_STREAM_TMPFS (default /dev/shm) the tmpfs it writes into; the stream path
# runs at least 9 repetitions. Each program's full output is kept in build-bench/bench-logs/,
# the table in build-bench/bench-logs/table.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
logs="$build/bench-logs"
repetitions=${BENCH_REPETITIONS:-5}

bash "$top/scripts/build.sh" bench >/dev/null
mkdir -p "$logs"
rows="$logs/rows.txt"
: >"$rows"

selected=("$@")
if [ ${#selected[@]} -eq 0 ]; then
  for dir in "$top"/bench/*/; do
    name=$(basename "$dir")
    [ -x "$build/bench/$name/${name}_bench" ] && selected+=("$name")
  done
  selected+=(stream make)
fi

for name in "${selected[@]}"; do
  if [ "$name" = stream ]; then
    # Spans processes (quillmar-site, quillmar-host with the plug-in, curl): a driver script
    # times them from the plug-in's trace lines and curl's own figures.
    echo "running stream (the stream path and a demo run) ..." >&2
    if ! python3 "$top/bench/stream/stream_bench.py" "$build" --repetitions "$repetitions" \
        ${BENCH_STREAM_MIB:+--sizes-mib "$BENCH_STREAM_MIB"} \
        ${BENCH_STREAM_TMPFS:+--tmpfs "$BENCH_STREAM_TMPFS"} >"$logs/stream.log" 2>&1; then
      echo "bench.sh: stream failed, see $logs/stream.log" >&2
      tail -5 "$logs/stream.log" >&2
    fi
    grep -o 'ROW|.*' "$logs/stream.log" >>"$rows" || true
    continue
  fi
  if [ "$name" = make ]; then
    # A program of its own run on a folder of real packages: timed as a process.
    echo "running make (a catalogue from 1,000 packages) ..." >&2
    if ! python3 "$top/bench/make/make_bench.py" "$build" --repetitions "$repetitions" \
        >"$logs/make.log" 2>&1; then
      echo "bench.sh: make failed, see $logs/make.log" >&2
      tail -5 "$logs/make.log" >&2
    fi
    grep -o 'ROW|.*' "$logs/make.log" >>"$rows" || true
    continue
  fi
  if [ "$name" = reports ]; then
    # Spans processes too: quillmar-reports under load over HTTP, and a PostgreSQL server.
    echo "running reports (quillmar-reports ingestion, SQLite and PostgreSQL) ..." >&2
    if ! "$build/bench/reports/reports_bench" --reports "${BENCH_REPORTS:-50000}" \
        >"$logs/reports.log" 2>&1; then
      echo "bench.sh: reports failed, see $logs/reports.log" >&2
      tail -5 "$logs/reports.log" >&2
    fi
    grep -o 'ROW|.*' "$logs/reports.log" >>"$rows" || true
    continue
  fi
  program="$build/bench/$name/${name}_bench"
  if [ ! -x "$program" ]; then
    echo "bench.sh: no benchmark $name" >&2
    exit 2
  fi
  echo "running $name ..." >&2
  if ! "$program" --benchmark_repetitions="$repetitions" \
      --benchmark_enable_random_interleaving=true --benchmark_color=false \
      --benchmark_report_aggregates_only=true >"$logs/$name.log" 2>&1; then
    echo "bench.sh: $name failed, see $logs/$name.log" >&2
    tail -5 "$logs/$name.log" >&2
  fi
  grep -o 'ROW|.*' "$logs/$name.log" >>"$rows" || true
done

# Instructions per byte of the XML readers under callgrind: a figure the neighbours cannot
# disturb. Only the parse itself is counted (the program reads the document first).
xml_instructions() {  # document reader
  local out
  out=$(mktemp)
  local bytes
  bytes=$(valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
          --toggle-collect=xml_bench_parse_once "$build/bench/xml/xml_bench" \
          --parse-once="$1/$2" 2>/dev/null)
  awk -v bytes="$bytes" '/^totals:/ { printf "%.2f\n", $2 / bytes }' "$out"
  rm -f "$out"
}
if [[ " ${selected[*]} " == *" xml "* ]] && [ "${BENCH_CALLGRIND:-1}" != 0 ] &&
   command -v valgrind >/dev/null; then
  echo "counting XML instructions under callgrind ..." >&2
  for document_shape in "large 20 MB catalogue" "small 20-object catalogue"; do
    read -r document shape <<<"$document_shape"
    ours=$(xml_instructions "$document" quillmar)
    for peer_goal in "libxml2 1" "tinyxml2 1" "pugixml 0.5"; do
      read -r peer goal <<<"$peer_goal"
      theirs=$(xml_instructions "$document" "$peer")
      # Fewer instructions is better: the ratio is the peer's count over ours.
      awk -v ours="$ours" -v theirs="$theirs" -v peer="$peer" -v goal="$goal" -v shape="$shape" 'BEGIN {
        ratio = (ours > 0) ? theirs / ours : 0
        holds = (ratio >= goal) ? "yes" : "NO"
        printf "ROW|XML reader instructions per byte (callgrind), %s, vs %s|%s instr/B|%s instr/B|%.3f|>= %s|%s\n",
               shape, peer, ours, theirs, ratio, goal, holds }' >>"$rows"
    done
  done
fi

# The catalogue's instructions under callgrind: the work itself, free of the cache misses and
# the neighbours that make its times grow a little faster than the document.
catalogue_instructions() {  # records
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect=catalogue_bench_pass_once "$build/bench/catalogue/catalogue_bench" \
    --pass-once="$1" >/dev/null 2>&1
  awk '/^totals:/ { print $2 }' "$out"
  rm -f "$out"
}
if [[ " ${selected[*]} " == *" catalogue "* ]] && [ "${BENCH_CALLGRIND:-1}" != 0 ] &&
   command -v valgrind >/dev/null; then
  echo "counting catalogue instructions under callgrind ..." >&2
  middle=$(catalogue_instructions 1000)
  large=$(catalogue_instructions 10000)
  awk -v middle="$middle" -v large="$large" 'BEGIN {
    ratio = (middle > 0) ? large / middle : 0
    holds = (ratio > 0 && ratio <= 12) ? "yes" : "NO"
    printf "ROW|catalogue growth 1,000 -> 10,000 records, instructions (callgrind)|%.1f M instr|%.1f M instr|%.3f|<= 12|%s\n",
           large / 1e6, middle / 1e6, ratio, holds }' >>"$rows"
fi

{
  echo "| Path | Quillmar (median) | Peer or limit (median) | Ratio | Goal | Holds |"
  echo "|---|---|---|---|---|---|"
  awk -F'|' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7 }' "$rows"
} | tee "$logs/table.md"
