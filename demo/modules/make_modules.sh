#!/usr/bin/env bash
# Packs the demo site's modules, as the build laid them out in BUNDLES_DIR (one Mac plug-in
# bundle each, see demo/CMakeLists.txt), into OUT_DIR:
#   NAME.pkg  a tar package whose members are relative to the target "/" (what the installer
#             stand-in takes), holding Library/Internet Plug-Ins/<bundle>
#   NAME.dmg  for "dmg" modules: a squashfs disk image holding NAME.pkg
# Prints one line per module: name, file, SHA-1, SHA-256.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundles=${1:?usage: make_modules.sh BUNDLES_DIR OUT_DIR}
out=${2:?usage: make_modules.sh BUNDLES_DIR OUT_DIR}
mkdir -p "$out"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
while IFS='|' read -r name bundle _ _ delivery _; do
  case "$name" in ''|'#'*) continue ;; esac
  [ -x "$bundles/$bundle/Contents/MacOS/$name" ] || {
    echo "make_modules: $bundles/$bundle has no executable: build the tree first" >&2; exit 2; }
  stage="$work/$name/stage"
  mkdir -p "$stage/Library/Internet Plug-Ins"
  cp -R "$bundles/$bundle" "$stage/Library/Internet Plug-Ins/"
  # Fixed owner and times keep the packages, and so their digests, the same from run to run
  # of one build.
  tar --owner=0 --group=0 --numeric-owner --mtime='2024-01-01 00:00:00Z' --sort=name \
      -cf "$work/$name/$name.pkg" -C "$stage" Library
  if [ "$delivery" = dmg ]; then
    mkdir -p "$work/$name/image"
    cp "$work/$name/$name.pkg" "$work/$name/image/"
    rm -f "$out/$name.dmg"
    mksquashfs "$work/$name/image" "$out/$name.dmg" -quiet -noappend -all-root \
        -mkfs-time 1704067200 -all-time 1704067200 >/dev/null
    file="$name.dmg"
  else
    cp "$work/$name/$name.pkg" "$out/$name.pkg"
    file="$name.pkg"
  fi
  printf '%s %s %s %s\n' "$name" "$file" "$(sha1sum "$out/$file" | cut -d' ' -f1)" \
      "$(sha256sum "$out/$file" | cut -d' ' -f1)"
done < "$here/modules.txt"
