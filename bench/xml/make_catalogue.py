#!/usr/bin/env python3
"""Writes a catalogue-shaped XML document for the reader benchmark: a version 2.2 root with
its header, a hash list, and object elements with every child element, some Korean text and
entities.

  make_catalogue.py --objects 20 OUT        about 20 objects
  make_catalogue.py --megabytes 20 OUT      objects until the document is about 20 MB
  make_catalogue.py --objects 1000 --judge-mix OUT
      records as the judge meets them on Mac OS X 10.9 with Safari: each object comes in two
      records (any platform, and 10.9 exactly, which is the best one), for any system type; one object in eight is
      for Firefox only
"""
import argparse
import hashlib
import sys

KOREAN = ["보안 모듈", "키보드 보안", "공인인증서 관리", "전자서명 & 암호화", "개인 방화벽"]


def object_element(i, judge_mix=False):
    name = f"QuillmarModule{i:06d}"
    korean = KOREAN[i % len(KOREAN)]
    major, minor, browsers = 10, i % 16, "safari;chrome;firefox"
    mime = f"application/x-quillmar-module-{i}"
    system_type = "ANY"
    if judge_mix:
        name = f"QuillmarModule{i // 2:06d}"
        mime = f"application/x-{name.lower()}"
        system_type = "-1"
        major, minor = (-1, -1) if i % 2 == 0 else (10, 9)
        if (i // 2) % 8 == 7:
            browsers = "firefox"
    return (
        f'  <object type="{"Option" if i % 3 == 0 else "Required"}">\n'
        f"    <objectMIMEType>{mime}</objectMIMEType>\n"
        f"    <objectName>{name}</objectName>\n"
        f"    <downloadURL>https://download.example.com/mac/{name}.pkg?v=1&amp;os=mac</downloadURL>\n"
        f"    <backupURL>https://backup.example.com/mac/{name}.pkg</backupURL>\n"
        f"    <objectVersion>1,0,{i % 100},{i % 7}</objectVersion>\n"
        f"    <platformMajor>{major}</platformMajor>\n"
        f"    <platformMinor>{minor}</platformMinor>\n"
        f"    <description>{korean.replace('&', '&amp;')} &lt;{name}&gt; module</description>\n"
        f"    <systemType>{system_type}</systemType>\n"
        f"    <uninstallKey>/Library/Internet Plug-Ins/{name}.plugin</uninstallKey>\n"
        f"    <displayName>{korean.replace('&', '&amp;')} {i}</displayName>\n"
        f"    <hashCheck>must</hashCheck>\n"
        f"    <policyInfo>{name}.plugin;{name}.conf</policyInfo>\n"
        f"    <browserVersion>ALL</browserVersion>\n"
        f"    <browserType>{browsers}</browserType>\n"
        f"    <signVerify>confirm</signVerify>\n"
        f"    <objectHash>{digest(i)}</objectHash>\n"
        f"  </object>\n"
    )


def digest(i):
    return hashlib.sha1(f"module-{i}".encode()).hexdigest()


def document(count, judge_mix=False):
    head = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        "<MacPluginInstallInfo>\n"
        "  <version>2.2</version>\n"
        "  <allowDomains>www.example.com;download.example.com;</allowDomains>\n"
        "  <createDate>2026-12-12 09:00:00</createDate>\n"
        "  <!-- generated for the reader benchmark -->\n"
        "  <hashes>\n"
    )
    hashes = "".join(
        f'    <hash file="QuillmarModule{i:06d}.pkg">{digest(i)}</hash>\n' for i in range(count)
    )
    objects = "".join(object_element(i, judge_mix) for i in range(count))
    return head + hashes + "  </hashes>\n" + objects + "</MacPluginInstallInfo>\n"


def main():
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--objects", type=int)
    group.add_argument("--megabytes", type=float)
    parser.add_argument("--judge-mix", action="store_true")
    parser.add_argument("out")
    args = parser.parse_args()
    count = args.objects
    if count is None:
        per_object = len(document(100).encode()) / 100
        count = max(1, int(args.megabytes * 1024 * 1024 / per_object))
    with open(args.out, "w", encoding="utf-8") as out:
        out.write(document(count, args.judge_mix))
    return 0


if __name__ == "__main__":
    sys.exit(main())
