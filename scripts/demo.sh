#!/usr/bin/env bash
# The demo: installs what is needed, builds everything, then plays a site that requires two
# security modules: quillmar-site serves it, quillmar-host plays the browser, and the Quillmar
# plug-in checks the signed catalogue, installs what is missing and reports every step. The
# page is loaded twice; the second load finds nothing left to install. See demo/README.md.
#   scripts/demo.sh [--check]     (--check: non-interactive, asserts the summary)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
echo "Building (the first time takes several minutes)..."
bash "$top/scripts/build.sh" default >/dev/null
exec bash "$top/demo/run_demo.sh" "$top/build" "$@"
