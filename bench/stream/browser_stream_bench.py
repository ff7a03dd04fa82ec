#!/usr/bin/env python3
"""The stream path in the real browser: a large response downloaded by the plug-in inside
quillmar-browser (QtWebKit, through the bridge) into its temporary file, against the browser's
own download of the same URL into the same folder (`quillmar-browser --download-to FILE URL`:
the page's network stack, each piece written as it is read) and against `curl -o FILE`, all
from the same quillmar-site, the site's folder and every output file on one tmpfs.

Wall-clock: the plug-in from its "DownloadStart" trace line to "DownloadComplete Succeed", the
browser's download from its "download: first byte" line to its own figure, curl by
time_total - time_starttransfer. CPU time: the browser process's (every thread) between the same
two lines, read from /proc as each line arrives; curl's from wait4, less the median of curl -o of
a 4 KiB file (start-up, connection, exit). Repetitions alternate in random order; the figures are
medians, each with its spread over the repetitions ((max - min) / median). Prints "ROW|..."
lines for scripts/bench.sh.

  browser_stream_bench.py BUILD_DIR [--size-mib 512] [--repetitions 5] [--tmpfs /dev/shm]
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stream_bench  # noqa: E402  (shares the site, signing and catalogue helpers)

PAGE = """<!DOCTYPE html>
<html><body>
<embed id="qm" type="application/x-quillmar20-plugin" width="1" height="1">
<script>
var quillmar = document.getElementById("qm");
function pluginInfo2JSON() { return "[]"; }
function QM_setInstallList(json) {}
function QM_setInstallMessage(message) {}
function QM_setInstallStage(stage) {}
function QM_setInstallProgress(percent) {}
function QM_updated() {}
function QM_complete() {
  console.log("[page] QM_complete");
  setTimeout(function () { window.close(); }, 0);
}
quillmar.SetConfigure("browser", "safari/9.1.3");
quillmar.SetConfigure("domain", %(site)s + "/index.html");
quillmar.SetConfigure("clientinfosendurl", %(site)s + "/clientinfo");
quillmar.SetConfigure("installlogsendurl", %(site)s + "/installlog");
quillmar.SetConfigure("selectobject", "all");
if (quillmar.SetConfigure("axinfo", %(axinfo)s) !== 0) { console.log("[page] refused"); window.close(); }
console.log("[page] Show");
quillmar.Show();
</script></body></html>
"""

TICK = float(os.sysconf("SC_CLK_TCK"))


def cpu_seconds(pid):
    """User and system time of a process so far, every thread."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except (OSError, IndexError, ValueError):
        return None


def run_browser(build, arguments, work, marks):
    """Runs quillmar-browser; returns {mark: (seconds, cpu seconds)} for the first line starting
    with each of `marks`, each found after the one before it, and every line."""
    env = dict(os.environ, QUILLMAR_LOG="stdout", TMPDIR=os.path.join(work, "tmp"), DISPLAY="")
    process = subprocess.Popen([os.path.join(build, "testbed/browser/quillmar-browser")] + arguments,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    seen, lines = {}, []
    for raw in process.stdout:
        now = time.monotonic()
        text = raw.decode("utf-8", "replace").rstrip("\n")
        lines.append(text)
        if len(seen) < len(marks) and text.startswith(marks[len(seen)]):
            seen[marks[len(seen)]] = (now, cpu_seconds(process.pid))
    status = process.wait()
    with open(os.path.join(work, "last-browser-trace.txt"), "w") as trace:
        trace.write("\n".join(lines) + "\n")
    missing = [m for m in marks if m not in seen or seen[m][1] is None]
    if status != 0 or missing:
        raise SystemExit("browser_stream_bench: the browser run failed (status %d, no %s), see %s"
                         % (status, missing, os.path.join(work, "last-browser-trace.txt")))
    return seen, lines


def spread(values):
    middle = statistics.median(values)
    return (max(values) - min(values)) / middle if middle else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--tmpfs", default="/dev/shm")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if stream_bench.filesystem_type(args.tmpfs) != "tmpfs":
        raise SystemExit("browser_stream_bench: %s is not a tmpfs" % args.tmpfs)
    work = os.path.join(build, "bench-logs", "browser-stream-work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # Everything that holds the body is on the tmpfs: the site's folder, the plug-in's TMPDIR,
    # the browser's and curl's output files.
    scratch = os.path.join(args.tmpfs, "quillmar-browser-stream-%d" % os.getpid())
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(os.path.join(scratch, "site", "large"))
    os.makedirs(os.path.join(scratch, "tmp"))
    os.symlink(os.path.join(scratch, "tmp"), os.path.join(work, "tmp"))
    root = os.path.join(scratch, "site")
    package = os.path.join(root, "large", "Large.pkg")
    size = args.size_mib << 20
    sha1 = stream_bench.write_package(package, args.size_mib)
    with open(os.path.join(root, "small.bin"), "wb") as small:
        small.write(os.urandom(4096))
    site = stream_bench.Site(build, root, work)
    times = {"plugin": [], "webkit": [], "curl": []}
    cpus = {"plugin": [], "webkit": [], "curl": []}
    curl_start = []
    try:
        # As in stream_bench.py: "must" with the digest outside the list, so the plug-in
        # reads its download once and stops before the installer.
        catalogue = os.path.join(work, "stream-catalog.xml")
        stream_bench.write_catalogue(catalogue, [stream_bench.object_element(
            "BenchLarge", "application/x-quillmar-bench-large", "1,0,0,1", "/large/Large.pkg",
            sha1, "must", "ignore")], ["0" * 40])
        with open(os.path.join(root, "page.html"), "w") as page:
            page.write(PAGE % {"site": json.dumps(site.url),
                               "axinfo": json.dumps(stream_bench.sign(build, catalogue))})
        out = os.path.join(scratch, "tmp", "peer.out")
        for _ in range(args.repetitions):
            sides = ["plugin", "webkit", "curl", "curl-start"]
            random.shuffle(sides)
            for side in sides:
                if side == "plugin":
                    start, complete = "DownloadStart:" + site.url + "/large/", "DownloadComplete Succeed"
                    seen, _ = run_browser(build, [site.url + "/page.html", "--user-agent",
                                                  stream_bench.USER_AGENT, "--confirm", "yes",
                                                  "--timeout", "600"], work, [start, complete])
                    times[side].append(seen[complete][0] - seen[start][0])
                    cpus[side].append(seen[complete][1] - seen[start][1])
                    stream_bench.remove_downloads(os.path.join(scratch, "tmp"))
                elif side == "webkit":
                    seen, lines = run_browser(build, [site.url + "/large/Large.pkg", "--download-to",
                                                      out], work, ["download: first byte",
                                                                   "download: %d bytes" % size])
                    times[side].append(float(next(l for l in lines if " bytes in " in l).split()[4]))
                    cpus[side].append(seen["download: %d bytes" % size][1] -
                                      seen["download: first byte"][1])
                    os.unlink(out)
                elif side == "curl":
                    seconds, cpu = stream_bench.run_curl(site.url + "/large/Large.pkg", out)
                    if os.path.getsize(out) != size:
                        raise SystemExit("browser_stream_bench: curl got a short file")
                    os.unlink(out)
                    times[side].append(seconds)
                    cpus[side].append(cpu)
                else:
                    curl_start.append(stream_bench.run_curl(site.url + "/small.bin", out)[1])
                    os.unlink(out)
                if side != "curl-start":
                    print("stream %s %.3f s, %.2f s CPU" % (side, times[side][-1], cpus[side][-1]),
                          file=sys.stderr)
    finally:
        site.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    baseline = statistics.median(curl_start)
    cpus["curl"] = [c - baseline for c in cpus["curl"]]
    gib = size / stream_bench.GIB
    ours_time, ours_cpu = statistics.median(times["plugin"]), statistics.median(cpus["plugin"])
    for peer, goal, name in (("webkit", 0.9, "QtWebKit's own download (--download-to)"),
                             ("curl", 0.8, "curl -o")):
        peer_time, peer_cpu = statistics.median(times[peer]), statistics.median(cpus[peer])
        ratio = peer_time / ours_time
        stream_bench.row(
            "stream path wall-clock, %d MiB through quillmar-browser into the plug-in's file, vs "
            "%s (spread %.0f%% / %.0f%%)" % (args.size_mib, name, 100 * spread(times["plugin"]),
                                              100 * spread(times[peer])),
            stream_bench.rate(size, ours_time), stream_bench.rate(size, peer_time), ratio,
            ">= %s" % goal, ratio >= goal)
        ratio = peer_cpu / ours_cpu
        stream_bench.row(
            "stream path CPU per GiB, %d MiB through quillmar-browser, vs %s; ratio: the peer's "
            "over ours (spread %.0f%% / %.0f%%)" % (args.size_mib, name,
                                                     100 * spread(cpus["plugin"]),
                                                     100 * spread(cpus[peer])),
            "%.3f s/GiB" % (ours_cpu / gib), "%.3f s/GiB" % (peer_cpu / gib), ratio,
            ">= %s" % goal, ratio >= goal)


if __name__ == "__main__":
    main()
