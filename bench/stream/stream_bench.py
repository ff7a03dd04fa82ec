#!/usr/bin/env python3
"""Benchmarks that span processes: the real plug-in in quillmar-host against quillmar-site.

  stream  A large response downloaded by the plug-in (NewStream, Write with a flush per piece,
          DestroyStream) into its temporary file, against `curl -o FILE` of the same URL from the
          same site. Both are timed from the response's first byte to its last on disk (the
          site reads the whole file before it answers, which is neither side's work): the
          plug-in by the timestamps of its own trace lines ("DownloadStart" at NewStream,
          "DownloadComplete" at DestroyStream), curl by time_total - time_starttransfer.
  demo    The demo's three modules from "Show" to QM_complete, split into network, verification,
          installation and the plug-in's own work by the timestamps of the trace lines.

Trace lines are timestamped as they arrive: the host runs with line-buffered standard output
(stdbuf -oL) and the plug-in's log going there too, so a line arrives when it is written.
Repetitions alternate in random order; the figures are medians. Prints "ROW|..." lines for
scripts/bench.sh.

  stream_bench.py BUILD_DIR [--size-mib 512] [--repetitions 5] [--only stream|demo]
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
USER_AGENT = ("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) AppleWebKit/601.7.8 "
              "(KHTML, like Gecko) Version/9.1.3 Safari/601.7.8")

PAGE = r"""
var quillmar = document.embed("application/x-quillmar20-plugin");
if (!quillmar) { console.log("[page] no plug-in"); host.exit(2); }
function pluginInfo2JSON() { return "[]"; }
function QM_setInstallList(json) {}
function QM_setInstallMessage(message) {}
function QM_setInstallStage(stage) {}
function QM_setInstallProgress(percent) {}
function QM_updated() {}
function QM_complete() { console.log("[page] QM_complete"); host.exit(0); }
quillmar.SetConfigure("browser", BROWSER);
quillmar.SetConfigure("domain", SITE + "/index.html");
quillmar.SetConfigure("clientinfosendurl", SITE + "/clientinfo");
quillmar.SetConfigure("installlogsendurl", SITE + "/installlog");
quillmar.SetConfigure("selectobject", "all");
if (quillmar.SetConfigure("axinfo", AXINFO) !== 0) { console.log("[page] refused"); host.exit(3); }
console.log("[page] Show");
quillmar.Show();
"""


def cache_value(build, key):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(key + ":"):
                return line.split("=", 1)[1].strip()
    raise SystemExit("stream_bench: %s not in the build's cache" % key)


class Site:
    def __init__(self, build, root, work):
        self.log = open(os.path.join(work, "site.log"), "w")
        self.process = subprocess.Popen(
            [os.path.join(build, "tools/site/quillmar-site"), "--root", root, "--reports",
             os.path.join(work, "reports.jsonl")],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.url = self.process.stdout.readline().strip().rstrip("/")
        if not self.url:
            raise SystemExit("stream_bench: quillmar-site did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


def sign(build, catalogue_file):
    pki = os.path.join(build, "pki")
    return subprocess.run(
        [os.path.join(build, "tools/sign/quillmar-sign"), "sign", "--key",
         os.path.join(pki, "signer-key.pem"), "--cert", os.path.join(pki, "signer-cert.pem"),
         catalogue_file], check=True, capture_output=True, text=True).stdout


def object_element(name, mime, version, url, sha1, hash_check, sign_verify, optional=False):
    return """  <object%s>
    <objectMIMEType>%s</objectMIMEType>
    <objectName>%s</objectName>
    <displayName>%s</displayName>
    <description>bench</description>
    <downloadURL>%s</downloadURL>
    <backupURL></backupURL>
    <objectVersion>%s</objectVersion>
    <platformMajor>-1</platformMajor>
    <platformMinor>-1</platformMinor>
    <systemType>-1</systemType>
    <browserType>safari|chrome|firefox|opera</browserType>
    <browserVersion>-1</browserVersion>
    <uninstallKey>none</uninstallKey>
    <hashCheck>%s</hashCheck>
    <signVerify>%s</signVerify>
    <objectHash>%s</objectHash>
  </object>
""" % (' type="Option"' if optional else "", mime, name, name, url, version, hash_check,
       sign_verify, sha1)


def write_catalogue(path, objects, hashes):
    with open(path, "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<MacPluginInstallInfo>\n'
                  '  <version>2.2</version>\n  <allowDomains>127.0.0.1;localhost</allowDomains>\n'
                  '  <createDate>2026-12-12</createDate>\n  <hashes>\n')
        for sha1 in hashes:
            out.write("    <hash>%s</hash>\n" % sha1)
        out.write("  </hashes>\n" + "".join(objects) + "</MacPluginInstallInfo>\n")


def write_page(path, site, axinfo):
    with open(path, "w") as out:
        out.write("var SITE = %s;\nvar AXINFO = %s;\nvar BROWSER = %s;\n" %
                  (json.dumps(site), json.dumps(axinfo), json.dumps("safari/9.1.3")))
        out.write(PAGE)


def run_page(build, page, work):
    """Runs the page in quillmar-host; returns [(seconds, line)] of its standard output."""
    env = dict(os.environ, QUILLMAR_LOG="stdout", TMPDIR=os.path.join(work, "tmp"))
    process = subprocess.Popen(
        ["stdbuf", "-oL", os.path.join(build, "host/quillmar-host"), "--page", page,
         "--user-agent", USER_AGENT, "--confirm", "yes", "--timeout", "600"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    lines = []
    for raw in process.stdout:
        lines.append((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\n")))
    status = process.wait()
    with open(os.path.join(work, "last-trace.txt"), "w") as trace:
        trace.writelines("%.6f %s\n" % line for line in lines)
    if status != 0 or not any(text == "[page] QM_complete" for _, text in lines):
        raise SystemExit("stream_bench: the page run failed (status %d), see %s" %
                         (status, os.path.join(work, "last-trace.txt")))
    return lines


def remove_downloads(work):
    tmp = os.path.join(work, "tmp")
    for name in os.listdir(tmp):
        if name.startswith("QM."):
            shutil.rmtree(os.path.join(tmp, name), ignore_errors=True)


def first(lines, prefix, start=0.0):
    for stamp, text in lines:
        if stamp >= start and text.startswith(prefix):
            return stamp
    raise SystemExit("stream_bench: no trace line %r" % prefix)


def row(path, ours, peer, ratio, goal, holds):
    if isinstance(holds, bool):
        holds = "yes" if holds else "NO"
    print("ROW|%s|%s|%s|%.3f|%s|%s" % (path, ours, peer, ratio, goal, holds))
    sys.stdout.flush()


def rate(size, seconds):
    return "%.0f MB/s" % (size / seconds / 1e6)


def bench_stream(build, work, size_mib, repetitions):
    root = os.path.join(work, "site")
    os.makedirs(os.path.join(root, "large"), exist_ok=True)
    package = os.path.join(root, "large", "Large.pkg")
    size = size_mib << 20
    digest = hashlib.sha1()
    block = os.urandom(1 << 20)
    with open(package, "wb") as out:
        for _ in range(size_mib):
            out.write(block)
            digest.update(block)
    site = Site(build, root, work)
    try:
        # The document's hash list does not hold the file's digest and the object's policy is
        # "must", so the plug-in reads its download once for the digest and stops before the
        # installer: a run writes no more than curl's does (the installer would first make
        # its own copy of the 512 MiB).
        catalogue = os.path.join(work, "stream-catalog.xml")
        write_catalogue(catalogue, [object_element(
            "BenchLarge", "application/x-quillmar-bench-large", "1,0,0,1", "/large/Large.pkg",
            digest.hexdigest(), "must", "ignore")], ["0" * 40])
        page = os.path.join(work, "stream-page.js")
        write_page(page, site.url, sign(build, catalogue))
        curl_out = os.path.join(work, "tmp", "curl.out")
        host_times, curl_times = [], []
        for _ in range(repetitions):
            sides = ["host", "curl"]
            random.shuffle(sides)
            for side in sides:
                # Each side starts with nothing waiting to be written back: the files of
                # earlier runs and benchmarks would otherwise be flushed in the middle of
                # whichever transfer came next.
                os.sync()
                if side == "host":
                    lines = run_page(build, page, work)
                    start = first(lines, "DownloadStart:" + site.url + "/large/")
                    host_times.append(first(lines, "DownloadComplete Succeed", start) - start)
                    # The plug-in leaves each download in a folder of its own under TMPDIR.
                    # Removed here as curl's file is: left, every run adds its size in dirty
                    # pages, and later host runs took up to five times as long.
                    remove_downloads(work)
                else:
                    seconds = subprocess.run(
                        ["curl", "-s", "-f", "-o", curl_out, "-w", "%{time_starttransfer} %{time_total}",
                         site.url + "/large/Large.pkg"],
                        check=True, capture_output=True, text=True).stdout
                    if os.path.getsize(curl_out) != size:
                        raise SystemExit("stream_bench: curl got a short file")
                    os.unlink(curl_out)
                    first_byte, last_byte = (float(t) for t in seconds.split())
                    curl_times.append(last_byte - first_byte)
                print("stream %s %.3f s" % (side, (host_times if side == "host" else
                                                    curl_times)[-1]), file=sys.stderr)
    finally:
        site.stop()
        os.unlink(package)
    host_median = statistics.median(host_times)
    curl_median = statistics.median(curl_times)
    ratio = curl_median / host_median
    row("stream path, %d MiB through quillmar-host into the plug-in's file, vs curl -o" % size_mib,
        rate(size, host_median), rate(size, curl_median), ratio, ">= 0.8", ratio >= 0.8)


def demo_modules(build, work):
    modules_dir = os.path.join(work, "demo-site", "modules")
    os.makedirs(modules_dir, exist_ok=True)
    listing = subprocess.run(["bash", os.path.join(TOP, "demo/modules/make_modules.sh"),
                              os.path.join(build, "demo", "bundles"), modules_dir],
                             check=True, capture_output=True, text=True).stdout
    return {name: sha1 for name, _, sha1, *_ in (line.split() for line in listing.splitlines())}


def split_demo_run(lines):
    """Seconds of each share of one run from "Show" to QM_complete."""
    show = first(lines, "[page] Show")
    complete = first(lines, "[page] QM_complete", show)
    shares = {"network": 0.0, "verification": 0.0, "installation": 0.0}
    # Each interval opens at one trace line and closes at the next line of the closing kind.
    intervals = [("Download : ", "DownloadComplete", "network"),
                 ("Log:", "EntryPoint", "network"),
                 ("axInstall : ", "installWithPrivilege", "verification"),
                 ("installWithPrivilege", ("Install Compelted", "TODO: install fail"),
                  "installation")]
    window = [(stamp, text) for stamp, text in lines if show <= stamp <= complete]
    for opening, closing, share in intervals:
        closing = closing if isinstance(closing, tuple) else (closing,)
        opened = None
        for stamp, text in window:
            if opened is None and text.startswith(opening):
                opened = stamp
            elif opened is not None and text.startswith(closing):
                shares[share] += stamp - opened
                opened = None
    total = complete - show
    shares["plug-in's own work"] = total - sum(shares.values())
    return total, shares


def bench_demo(build, work, repetitions):
    plugins = os.path.join(cache_value(build, "QUILLMAR_SYSTEM_ROOT"), "Library",
                           "Internet Plug-Ins")
    bundles = []
    with open(os.path.join(TOP, "demo/modules/modules.txt")) as listing:
        for line in listing:
            if line.strip() and not line.startswith("#"):
                bundles.append(line.split("|")[1])
    sha1 = demo_modules(build, work)
    root = os.path.join(work, "demo-site")
    # The same objects as the demo's catalogue, the print module selected too ("all").
    objects = [
        object_element("DemoSign", "application/x-quillmar-demo-sign", "1,0,0,2",
                       "/modules/DemoSign.pkg", sha1["DemoSign"], "must", "must"),
        object_element("DemoKeyboard", "application/x-quillmar-demo-keyboard", "2,1,0,0",
                       "/modules/DemoKeyboard.dmg#DemoKeyboard.pkg", sha1["DemoKeyboard"],
                       "must", "must"),
        object_element("DemoPrint", "application/x-quillmar-demo-print", "1,2,0,0",
                       "/modules/DemoPrint.pkg", sha1["DemoPrint"], "must", "must", True)]
    catalogue = os.path.join(work, "demo-catalog.xml")
    write_catalogue(catalogue, objects, [sha1[n] for n in ("DemoSign", "DemoKeyboard",
                                                           "DemoPrint")])
    site = Site(build, root, work)
    runs = []
    try:
        page = os.path.join(work, "demo-page.js")
        write_page(page, site.url, sign(build, catalogue))
        for _ in range(repetitions):
            for bundle in bundles:
                shutil.rmtree(os.path.join(plugins, bundle), ignore_errors=True)
            lines = run_page(build, page, work)
            if sum(text.startswith("Install Compelted") for _, text in lines) != 3:
                raise SystemExit("stream_bench: the demo run did not install three modules")
            runs.append(split_demo_run(lines))
            print("demo %.3f s %s" % (runs[-1][0], runs[-1][1]), file=sys.stderr)
    finally:
        site.stop()
        for bundle in bundles:
            shutil.rmtree(os.path.join(plugins, bundle), ignore_errors=True)
    # A split, not a race: the ratio is the share's part of the whole run, and there is no goal.
    total = statistics.median(run[0] for run in runs)
    row("demo run, 3 modules from Show to QM_complete", "%.1f ms" % (total * 1e3), "-", 1.0,
        "-", "split below")
    for share in ("network", "verification", "installation", "plug-in's own work"):
        seconds = statistics.median(run[1][share] for run in runs)
        row("demo run share: %s" % share, "%.1f ms" % (seconds * 1e3),
            "%.1f ms whole run" % (total * 1e3), seconds / total, "-", "share")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--only", choices=("stream", "demo"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.join(build, "bench-logs", "stream-work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "tmp"))
    if args.only in (None, "stream"):
        bench_stream(build, work, args.size_mib, args.repetitions)
    if args.only in (None, "demo"):
        bench_demo(build, work, args.repetitions)


if __name__ == "__main__":
    main()
