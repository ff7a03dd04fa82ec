#!/usr/bin/env bash
# The demo page's states as a customer sees them, in quillmar-browser (a real WebKit, headless):
#   refused          a catalogue signed by a signer the plug-in does not trust
#   failed-download  one module's package missing from the site and from its mirror
#   installed        the run that installs what is left
#   nothing-to-do    the next load, with everything required installed and the optional
#                    module not chosen
# Each load is pictured (WORK/states-NAME.png, WORK being BUILD_DIR/demo-states) and what the
# page told the customer is checked against what happened.
#
#   demo/page_states.sh BUILD_DIR
set -euo pipefail
demo=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: page_states.sh BUILD_DIR}" && pwd)
sysroot=$(sed -n 's/^QUILLMAR_SYSTEM_ROOT:[A-Z]*=//p' "$build/CMakeCache.txt")
plugins="$sysroot/Library/Internet Plug-Ins"
pki="$build/pki"
work="$build/demo-states"
rm -rf "$work"
mkdir -p "$work/site/modules" "$work/site/mirror" "$work/tmp"
export TMPDIR="$work/tmp"
unset DISPLAY

while IFS='|' read -r name bundle _; do
  case "$name" in ''|'#'*) continue ;; esac
  rm -rf "${plugins:?}/$bundle"
done < "$demo/modules/modules.txt"

bash "$demo/modules/make_modules.sh" "$build/demo/bundles" "$work/site/modules" > /dev/null
cp "$work/site/modules/"* "$work/site/mirror/"
"$build/tools/catalog/quillmar-catalog" make "$work/site/modules" --base-url /modules \
    --backup-url /mirror --allow-domains "127.0.0.1;localhost" \
    --settings "$demo/modules/settings.json" > "$work/catalog.xml"
"$build/tools/sign/quillmar-sign" sign --oneline --key "$pki/signer-key.pem" \
    --cert "$pki/signer-cert.pem" "$work/catalog.xml" > "$work/axinfo.txt"
# A signer of its own, whom the plug-in's root never vouched for.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Someone Else" -keyout "$work/stranger-key.pem" -out "$work/stranger.pem" \
    -addext extendedKeyUsage=emailProtection 2> /dev/null
"$build/tools/sign/quillmar-sign" sign --oneline --key "$work/stranger-key.pem" \
    --cert "$work/stranger.pem" "$work/catalog.xml" > "$work/stranger-axinfo.txt"
cp "$demo/site/index.html" "$demo/site/site.js" "$demo/site/site.css" "$work/site/"

site_pid=
stop_site() { [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null; wait "$site_pid" 2>/dev/null || true; site_pid=; }
trap stop_site EXIT

# load NAME AXINFO_FILE [quillmar-site fault options...]: one page load, pictured.
load() {
  local name=$1 axinfo=$2
  shift 2
  "$build/testbed/site/quillmar-site" --root "$work/site" --reports "$work/reports-$name.jsonl" \
      "$@" > "$work/site-url.txt" 2> "$work/site.log" &
  site_pid=$!
  for _ in $(seq 100); do [ -s "$work/site-url.txt" ] && break; sleep 0.05; done
  local site; site=$(head -n 1 "$work/site-url.txt"); site=${site%/}
  printf 'var SITE = "%s";\nvar AXINFO = "%s";\n' "$site" "$(cat "$axinfo")" > "$work/site/config.js"
  "$build/testbed/browser/quillmar-browser" "$site/index.html?close" --confirm yes --timeout 120 \
      --screenshot "$work/states-$name.png" 2> "$work/browser-$name.txt" |
      grep '^\[page\]' > "$work/page-$name.txt" || true
  stop_site
  rm -f "$work/site-url.txt"
  echo "== $name: $work/states-$name.png"
  cat "$work/page-$name.txt"
}

failures=()
expect() {  # NAME TEXT: the page told the customer TEXT
  grep -qF -- "$2" "$work/page-$1.txt" || failures+=("$1: the page did not say \"$2\"")
}

load refused "$work/stranger-axinfo.txt"
expect refused "The site's list of security modules was refused: it is not signed by a signer this plug-in trusts."
expect refused "Reloading will not help"

load failed-download "$work/axinfo.txt" --status /modules/DemoSign.pkg=404 \
    --status /mirror/DemoSign.pkg=404
expect failed-download "1 of 2 required modules could not be installed"
expect failed-download "Press Install to try again"
expect failed-download "the download failed from the site and from its mirror"

load installed "$work/axinfo.txt"
expect installed "Done: 2 of 2 required modules are installed. The optional"

load nothing-to-do "$work/axinfo.txt"
expect nothing-to-do "Nothing to install: the 2 required modules are already installed. The optional 인쇄 보안 모듈 (Demo Print) is not installed: tick it to install it."

for name in refused failed-download installed nothing-to-do; do
  [ -s "$work/states-$name.png" ] || failures+=("$name: no picture")
done
if [ ${#failures[@]} -gt 0 ]; then
  printf 'PAGE STATES CHECK FAILED:\n' >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "the page told the truth in every state"
