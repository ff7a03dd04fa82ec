#!/usr/bin/env bash
# The demo: installs what is needed, builds everything, and shows what the plug-in reports about
# this computer (read through the macOS stand-ins, with the build's system root as the Mac's /).
#   scripts/demo.sh [--trace]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh" default >/dev/null
echo "What Quillmar reports about this computer:"
"$top/build/tools/sysinfo/quillmar-sysinfo" "$@"
