#!/usr/bin/env bash
# Runs the demo against a built tree: resets the demo modules in the build's system root, packs
# the module packages, makes the catalogue from them (quillmar-catalog make, with the site's
# settings in modules/settings.json) and signs it with the build's demo signing certificate, starts
# quillmar-site on a free loopback port and quillmar-reports as the site's log server on
# another, loads the page twice (the first load installs, the second finds nothing left to
# install), prints a summary and, headless, pictures the log server's dashboard.
#
#   demo/run_demo.sh BUILD_DIR [--host] [--check]
#
# The page is demo/site/index.html in quillmar-browser, a real WebKit. With a display each load
# opens a window that stays until it is closed; without one the browser runs headless and the
# page is pictured at each step and at the end (WORK/page-N-*.png, WORK being
# BUILD_DIR/demo-run). --host runs the same site script in quillmar-host instead (WORK is
# BUILD_DIR/demo-run-host), which shows the install on the terminal.
#
# --check is the non-interactive mode: headless, no colours or prompts, and the summary is
# asserted (exit status 1 when it is not what the demo must show).
set -euo pipefail
usage="usage: run_demo.sh BUILD_DIR [--host] [--check]"
demo=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?$usage}" && pwd)
shift
check=0
browser=webkit
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    --host) browser=host ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
sysroot=$(cache_value QUILLMAR_SYSTEM_ROOT)
plugins="$sysroot/Library/Internet Plug-Ins"
pki="$build/pki"
host_bin="$build/testbed/host/quillmar-host"
browser_bin="$build/testbed/browser/quillmar-browser"
site_bin="$build/testbed/site/quillmar-site"
reports_bin="$build/tools/reports/quillmar-reports"
sign_bin="$build/tools/sign/quillmar-sign"
catalog_bin="$build/tools/catalog/quillmar-catalog"
page_bin=$([ $browser = host ] && echo "$host_bin" || echo "$browser_bin")
for f in "$page_bin" "$site_bin" "$reports_bin" "$sign_bin" "$catalog_bin" "$pki/signer-key.pem" "$plugins/Quillmar.plugin"; do
  [ -e "$f" ] || { echo "demo: $f is missing: build the tree first (scripts/demo.sh does)" >&2; exit 2; }
done

# quillmar-host plays a Safari on a Mac; quillmar-browser is WebKit under its own name.
user_agent="Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) AppleWebKit/601.7.8 (KHTML, like Gecko) Version/9.1.3 Safari/601.7.8"

work="$build/demo-run$([ $browser = host ] && echo -host || true)"
rm -rf "$work"
mkdir -p "$work/site/modules" "$work/site/mirror" "$work/tmp"
# Downloads, the catalogue file and mount points go to the temporary directory: keep this
# run's in its own folder.
export TMPDIR="$work/tmp"

heading() { printf '\n== %s\n' "$*"; }

heading "Resetting the system root"
while IFS='|' read -r name bundle _; do
  case "$name" in ''|'#'*) continue ;; esac
  if [ -e "$plugins/$bundle" ]; then
    rm -rf "${plugins:?}/$bundle"
    echo "removed $bundle from the plug-in folder, so this run installs it again"
  fi
done < "$demo/modules/modules.txt"
echo "system root: $sysroot"

heading "Packing the site's modules"
bash "$demo/modules/make_modules.sh" "$build/demo/bundles" "$work/site/modules" | tee "$work/modules.txt"
cp "$work/site/modules/"* "$work/site/mirror/"

heading "Making the catalogue from the packages, and signing it with the build's demo certificate"
# As an operator does: the packages say what they are (MIME type, version, digests, size);
# settings.json says what they cannot (names, conditions, which module is optional).
"$catalog_bin" make "$work/site/modules" --base-url /modules --backup-url /mirror \
    --allow-domains "127.0.0.1;localhost" --settings "$demo/modules/settings.json" \
    > "$work/catalog.xml"
echo "catalogue: $(grep -c '<object' "$work/catalog.xml") objects, written to $work/catalog.xml"
"$sign_bin" sign --key "$pki/signer-key.pem" --cert "$pki/signer-cert.pem" \
    "$work/catalog.xml" > "$work/axinfo.txt"
echo "signed catalogue: $(wc -c < "$work/axinfo.txt") bytes of base64 PKCS#7"

heading "Starting the site and its log server"
"$site_bin" --root "$work/site" --reports "$work/site-reports.jsonl" > "$work/site-url.txt" \
    2> "$work/site.log" &
site_pid=$!
# QUILLMAR_DEMO_REPORTS_DATABASE puts the reports in another database (a PostgreSQL URI).
"$reports_bin" --database "${QUILLMAR_DEMO_REPORTS_DATABASE:-$work/reports.sqlite}" \
    > "$work/reports-url.txt" \
    2> "$work/reports.log" &
reports_pid=$!
stop_site() {
  kill "$site_pid" "$reports_pid" 2>/dev/null || true
  wait "$site_pid" "$reports_pid" 2>/dev/null || true
}
trap stop_site EXIT
wait_for_address() {  # $1: the file the program prints its address into, $2: its pid, $3: its log
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || { cat "$3" >&2; exit 1; }
    sleep 0.05
  done
}
wait_for_address "$work/site-url.txt" "$site_pid" "$work/site.log"
wait_for_address "$work/reports-url.txt" "$reports_pid" "$work/reports.log"
site=$(head -n 1 "$work/site-url.txt"); site=${site%/}
log_server=$(head -n 1 "$work/reports-url.txt"); log_server=${log_server%/}
echo "quillmar-site serves the demo site at $site"
echo "quillmar-reports takes the reports at $log_server (dashboard: $log_server/)"

# The page's files, and config.js: what the site's server writes into the page.
cp "$demo/site/index.html" "$demo/site/site.js" "$demo/site/site.css" "$work/site/"
python3 - "$site" "$work/axinfo.txt" "$log_server" > "$work/site/config.js" <<'PY'
import json, sys
site, axinfo_file, log_server = sys.argv[1:4]
print("var SITE = %s;" % json.dumps(site))
print("var LOG_SERVER = %s;" % json.dumps(log_server))
print("var AXINFO = %s;" % json.dumps(open(axinfo_file).read()))
PY
# quillmar-host runs one script without a document: the same files, and the call index.html
# makes when the page has loaded.
cat "$work/site/config.js" "$work/site/site.js" > "$work/page.js"
echo "startSite();" >> "$work/page.js"

# Without a display, or when checking, quillmar-browser makes its own (Xvfb) and the page
# closes itself when done (index.html?close); with one, the window stays until it is closed.
headless=0
if [ $check = 1 ] || [ -z "${DISPLAY:-}" ]; then headless=1; fi

load_in_host() {  # $1: run number
  heading "Page load $1: quillmar-host (plug-in trace in $work/trace-$1.txt)"
  local status=0
  # Standard output carries the plug-in's trace and the page's console; the page's own lines
  # ("[page] ...") are shown, the rest kept in the trace file. Standard error carries what the
  # host shows people: install list, stage, progress bar, messages.
  # The page is the site's index.html, as in the real browser: its relative addresses reach
  # the site.
  "$host_bin" --page "$work/page.js" --page-url "$site/index.html" --user-agent "$user_agent" \
      --confirm yes --timeout 120 \
      > >(tee "$work/trace-$1.txt" | grep --line-buffered '^\[page\]') \
      2> >(tee "$work/host-$1.txt" >&2) || status=$?
  sleep 0.2  # let the filters drain
  return $status
}

load_in_browser() {  # $1: run number
  local status=0 args=(--timeout 120)
  if [ $headless = 1 ]; then
    heading "Page load $1: quillmar-browser, headless (plug-in trace in $work/trace-$1.txt)"
    args+=(--confirm yes --screenshots "$work/page-$1" --screenshot "$work/page-$1-final.png")
    # The browser's own display, even when this terminal has one.
    env -u DISPLAY "$browser_bin" "$site/index.html?close" "${args[@]}" \
        > >(tee "$work/trace-$1.txt" | grep --line-buffered '^\[page\]') \
        2> "$work/browser-$1.txt" || status=$?
  else
    heading "Page load $1: quillmar-browser (close its window to go on)"
    "$browser_bin" "$site/index.html" \
        > >(tee "$work/trace-$1.txt" | grep --line-buffered '^\[page\]') \
        2> "$work/browser-$1.txt" || status=$?
  fi
  sleep 0.2  # let the filter drain
  if [ $status != 0 ]; then
    echo "quillmar-browser ended with status $status; its errors:" >&2
    tail -n 20 "$work/browser-$1.txt" >&2
  fi
  return $status
}

load_page() {
  if [ $browser = host ]; then load_in_host "$1"; else load_in_browser "$1"; fi
}

# What the log server stored, as report lines in the order received.
stored_reports() { python3 "$demo/reports_jsonl.py" "$log_server" > "$work/reports.jsonl"; }

load_page 1 || true
stored_reports
reports_after_first=$(wc -l < "$work/reports.jsonl")
load_page 2 || true
stored_reports

if [ $browser = webkit ] && [ $headless = 1 ]; then
  heading "The log server's dashboard"
  if command -v chromium >/dev/null; then
    # Chromium refuses its sandbox as root; the page is our own, on the loopback.
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
        --user-data-dir="$work/chromium" --window-size=1000,1800 \
        --screenshot="$work/dashboard.png" "$log_server/" > "$work/chromium.log" 2>&1 ||
      echo "chromium could not picture the dashboard; see $work/chromium.log" >&2
    [ -s "$work/dashboard.png" ] && echo "$work/dashboard.png"
  else
    echo "(chromium is not installed: no picture of the dashboard; scripts/setup.sh installs it)"
  fi
fi
stop_site
trap - EXIT

if [ $browser = webkit ] && [ $headless = 1 ]; then
  heading "Pictures of the page"
  ls "$work"/page-*.png 2>/dev/null | sort -V || echo "(none were written)"
fi

heading "Summary"
python3 "$demo/summary.py" --modules "$demo/modules/modules.txt" --plugins "$plugins" \
    --reports "$work/reports.jsonl" --first-run-reports "$reports_after_first" \
    --page1 "$work/trace-1.txt" --page2 "$work/trace-2.txt" $([ $check = 1 ] && echo --check) \
    $([ $browser = webkit ] && [ $headless = 1 ] && echo --pictures "$work")
