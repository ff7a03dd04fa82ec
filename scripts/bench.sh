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
#   scripts/bench.sh browser-stream  the stream path in the real browser (quillmar-browser)
#   scripts/bench.sh session         time to ready and a long session in the real browser
# counts under callgrind; BENCH_STREAM_MIB (default 64,256,1024) sets the stream path's response
# sizes and BENCH_STREAM_TMPFS (default /dev/shm) the tmpfs it writes into; the stream path
# runs at least 9 repetitions. BENCH_SESSION_LOADS (default 1000) and BENCH_LEAK_LOADS (default
# 50) set the long session's page loads and those under valgrind; BENCH_CALLGRIND=0 skips
# valgrind there too. Each program's full output is kept in build-bench/bench-logs/,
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
  selected+=(stream make browser-stream session)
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
  if [ "$name" = browser-stream ] || [ "$name" = session ]; then
    # The real browser (quillmar-browser, headless) with the plug-in from the build's system
    # root, against its own download and curl, or against the same page without the plug-in.
    echo "running $name (quillmar-browser) ..." >&2
    if [ "$name" = browser-stream ]; then
      command=(python3 "$top/bench/stream/browser_stream_bench.py" "$build"
               --repetitions "$(( repetitions > 5 ? repetitions : 5 ))"
               ${BENCH_STREAM_TMPFS:+--tmpfs "$BENCH_STREAM_TMPFS"})
    else
      command=(python3 "$top/bench/session/session_bench.py" "$build"
               --loads "${BENCH_SESSION_LOADS:-1000}" --leak-loads "${BENCH_LEAK_LOADS:-50}")
      [ "${BENCH_CALLGRIND:-1}" = 0 ] && command+=(--skip-valgrind)
    fi
    if ! "${command[@]}" >"$logs/$name.log" 2>&1; then
      echo "bench.sh: $name failed, see $logs/$name.log" >&2
      tail -5 "$logs/$name.log" >&2
    fi
    grep -o 'ROW|.*' "$logs/$name.log" >>"$rows" || true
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

# The catalogue's instructions under callgrind: the work itself, free of the neighbours. With
# its cache simulation (a 2 MiB last level, as one core's share here) beside them: this
# machine's VM has no hardware counters for perf stat, and the misses are what makes the time
# grow a little faster than the work.
catalogue_counts() {  # records -> "instructions last-level-data-misses"
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --cache-sim=yes --LL=2097152,16,64 --callgrind-out-file="$out" \
    --collect-atstart=no --toggle-collect=catalogue_bench_pass_once \
    "$build/bench/catalogue/catalogue_bench" --pass-once="$1" >/dev/null 2>&1
  # events: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw
  awk '/^totals:/ { print $2, $9 + $10 }' "$out"
  rm -f "$out"
}
if [[ " ${selected[*]} " == *" catalogue "* ]] && [ "${BENCH_CALLGRIND:-1}" != 0 ] &&
   command -v valgrind >/dev/null; then
  echo "counting catalogue instructions and cache misses under callgrind ..." >&2
  read -r middle middle_misses <<<"$(catalogue_counts 1000)"
  read -r large large_misses <<<"$(catalogue_counts 10000)"
  awk -v middle="$middle" -v large="$large" -v mm="$middle_misses" -v lm="$large_misses" 'BEGIN {
    ratio = (middle > 0) ? large / middle : 0
    holds = (ratio > 0 && ratio <= 11) ? "yes" : "NO"
    printf "ROW|catalogue growth 1,000 -> 10,000 records, instructions (callgrind)|%.1f M instr|%.1f M instr|%.3f|<= 11|%s\n",
           large / 1e6, middle / 1e6, ratio, holds
    misses = (mm > 0) ? lm / mm : 0
    printf "ROW|catalogue growth 1,000 -> 10,000 records, last-level data misses (callgrind, 2 MiB)|%.0f k|%.0f k|%.3f|-|evidence\n",
           lm / 1e3, mm / 1e3, misses }' >>"$rows"
  # The time row is judged by what the counts show: where the work grows no more than 11 times
  # and the misses grow faster than the records, the rest of the time's growth is the cache's.
  instructions_growth=$(awk -v m="$middle" -v l="$large" 'BEGIN { print (m > 0) ? l / m : 0 }')
  misses_growth=$(awk -v m="$middle_misses" -v l="$large_misses" 'BEGIN { print (m > 0) ? l / m : 0 }')
  awk -F'|' -v OFS='|' -v ig="$instructions_growth" -v mg="$misses_growth" '
    $2 == "catalogue growth 1,000 -> 10,000 records" && $7 == "NO" && ig <= 11 && mg > 10 {
      $7 = sprintf("NO: the work grows %.2fx, the cache misses %.1fx", ig, mg) } { print }' \
    "$rows" >"$rows.judged" && mv "$rows.judged" "$rows"
fi

{
  echo "| Path | Quillmar (median) | Peer or limit (median) | Ratio | Goal | Holds |"
  echo "|---|---|---|---|---|---|"
  awk -F'|' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7 }' "$rows"
} | tee "$logs/table.md"
