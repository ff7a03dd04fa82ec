#!/usr/bin/env bash
# Builds the demo site's module packages into OUT_DIR:
#   NAME.pkg  a tar package whose members are relative to the target "/" (what the installer
#             stand-in takes), holding Library/Internet Plug-Ins/<bundle>
#   NAME.dmg  for "dmg" modules: a squashfs disk image holding NAME.pkg
# Prints one line per module: name, file, SHA-1, SHA-256.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make_modules.sh OUT_DIR}
mkdir -p "$out"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
while IFS='|' read -r name bundle mime version delivery description; do
  case "$name" in ''|'#'*) continue ;; esac
  stage="$work/$name/stage"
  contents="$stage/Library/Internet Plug-Ins/$bundle/Contents"
  mkdir -p "$contents/MacOS"
  sed -e "s|@NAME@|$name|g" -e "s|@VERSION@|$version|g" -e "s|@MIME@|$mime|g" \
      -e "s|@DESCRIPTION@|$description|g" "$here/Info.plist.in" > "$contents/Info.plist"
  printf 'Quillmar demo module %s %s\n' "$name" "$version" > "$contents/MacOS/$name"
  # Fixed owner and times keep the packages, and so their digests, the same from run to run.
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
