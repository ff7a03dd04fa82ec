#!/usr/bin/env python3
"""quillmar-catalog make on a folder of 1,000 packages: wall-clock time and peak memory.

The packages are real tar packages, each holding one plug-in bundle (Info.plist and a 16 KiB
executable), as an operator's folder holds them. The peer is the least any catalogue maker
must do with the same folder: read every byte once for its two digests (sha1sum and
sha256sum); the goal is that make, which also reads every package's members and Info.plist and
writes the catalogue, stays within 3x of that. Its peak memory must not grow with the folder:
at most 64 MiB for 1,000 packages (it holds one Info.plist at a time, never a package).

Prints ROW| lines for scripts/bench.sh.
    make_bench.py BUILD_DIR [--packages N] [--repetitions N]
"""
import argparse
import io
import os
import random
import shutil
import statistics
import subprocess
import sys
import tarfile
import tempfile
import time

PLIST = """<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleExecutable</key><string>Module{n}</string>
<key>WebPluginName</key><string>Module{n}</string>
<key>CFBundleShortVersionString</key><string>1.{n}.0.0</string>
<key>WebPluginDescription</key><string>Module {n} version:1.{n}.0.0</string>
<key>WebPluginMIMETypes</key><dict><key>application/x-bench-{n}</key>
<dict><key>WebPluginTypeDescription</key><string>Module {n}</string></dict></dict>
</dict></plist>
"""


def add_member(archive, name, data, mode=0o644):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = mode
    info.mtime = 1704067200
    archive.addfile(info, io.BytesIO(data))


def make_folder(folder, count):
    rng = random.Random(7)
    for n in range(count):
        bundle = "Library/Internet Plug-Ins/Module%d.plugin/Contents/" % n
        with tarfile.open(os.path.join(folder, "Module%04d.pkg" % n), "w",
                          format=tarfile.USTAR_FORMAT) as archive:
            add_member(archive, bundle + "Info.plist", PLIST.format(n=n).encode())
            add_member(archive, bundle + "MacOS/Module%d" % n, rng.randbytes(16384), 0o755)


def timed(argv):
    """Wall-clock seconds of one run, its output discarded."""
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def peak_rss_mib(argv):
    """Peak resident memory of one run, in MiB (getrusage of the waited child)."""
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execv(argv[0], argv)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit("make_bench: %s failed" % argv[0])
    return usage.ru_maxrss / 1024.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--packages", type=int, default=1000)
    ap.add_argument("--repetitions", type=int, default=5)
    args = ap.parse_args()
    tool = os.path.join(os.path.abspath(args.build), "tools", "catalog", "quillmar-catalog")
    work = tempfile.mkdtemp(prefix="make-bench-")
    try:
        folder = os.path.join(work, "packages")
        os.makedirs(folder)
        make_folder(folder, args.packages)
        files = sorted(os.path.join(folder, f) for f in os.listdir(folder))
        make = [tool, "make", folder, "--base-url", "https://bank.example/modules"]
        digests = ["/bin/sh", "-c", 'sha1sum "$@" && sha256sum "$@"', "digests"] + files
        timed(make)  # the folder in the page cache for both sides
        ours, theirs = [], []
        for _ in range(args.repetitions):
            # Interleaved, so a busy moment of a shared machine falls on both sides.
            ours.append(timed(make))
            theirs.append(timed(digests))
        mine, peer = statistics.median(ours), statistics.median(theirs)
        ratio = mine / peer if peer > 0 else 0
        print("ROW|catalogue made from %d packages (quillmar-catalog make), wall-clock, vs "
              "sha1sum + sha256sum of the folder|%.3f s|%.3f s|%.3f|<= 3|%s"
              % (args.packages, mine, peer, ratio, "yes" if ratio <= 3 else "NO"))
        rss = peak_rss_mib(make)
        print("ROW|peak memory of make on %d packages|%.1f MiB|64 MiB|%.3f|<= 1|%s"
              % (args.packages, rss, rss / 64, "yes" if rss <= 64 else "NO"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
