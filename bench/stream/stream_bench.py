#!/usr/bin/env python3
"""Benchmarks that span processes: the real plug-in in quillmar-host against quillmar-site.

  stream  Responses of 64, 256 and 1024 MiB downloaded by the plug-in in quillmar-host (NewStream,
          Write with a flush per piece, DestroyStream) into its temporary file, against
          `curl -o FILE` of the same URL from the same site, host and curl runs interleaved in
          random order. Both sides write into one tmpfs (the host's TMPDIR and curl's output
          file) and the site serves from it, so neither measurement holds a disk or writeback.
          The main figure is CPU time (user + system) per GiB: the host's from its own
          --stream-costs lines (the whole process from NPP_NewStream to NPP_DestroyStream; the
          plug-in's part is the thread's CPU time inside NPP_NewStream, NPP_WriteReady and
          NPP_Write), curl's from wait4 less what curl spends on a 4 KiB response (start,
          connection, exit). Beside it the wall-clock rate of the same runs: the host's from
          NPP_NewStream to NPP_DestroyStream, curl's time_total - time_starttransfer (the site
          reads the whole file before it answers, which is neither side's work). The plug-in's
          digest pass over the finished file has a row of its own.
  demo    The demo's three modules from "Show" to QM_complete, split into network, verification,
          installation and the plug-in's own work by the timestamps of the trace lines.

Trace lines are timestamped as they arrive: the host runs with line-buffered standard output
(stdbuf -oL) and the plug-in's log going there too, so a line arrives when it is written.
Figures are medians of the repetitions (at least 9 for the stream path). Prints "ROW|..." lines
for scripts/bench.sh.

  stream_bench.py BUILD_DIR [--sizes-mib 64,256,1024] [--repetitions 9] [--tmpfs /dev/shm]
                  [--only stream|demo]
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
import tempfile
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
            [os.path.join(build, "testbed/site/quillmar-site"), "--root", root, "--reports",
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


def run_traced(command, env, trace_file, who):
    """Runs a browser on a page that ends with "[page] QM_complete"; returns [(seconds, line)]
    of its standard output, kept in trace_file as well."""
    process = subprocess.Popen(["stdbuf", "-oL"] + command, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env)
    lines = []
    for raw in process.stdout:
        lines.append((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\n")))
    status = process.wait()
    with open(trace_file, "w") as trace:
        trace.writelines("%.6f %s\n" % line for line in lines)
    if status != 0 or not any(text == "[page] QM_complete" for _, text in lines):
        raise SystemExit("%s: the page run failed (status %d), see %s" % (who, status, trace_file))
    return lines


def run_page(build, page, work, tmpdir=None, extra=()):
    """Runs the page in quillmar-host; returns [(seconds, line)] of its standard output."""
    env = dict(os.environ, QUILLMAR_LOG="stdout", TMPDIR=tmpdir or os.path.join(work, "tmp"))
    return run_traced([os.path.join(build, "testbed/host/quillmar-host"), "--page", page,
                       "--user-agent", USER_AGENT, "--confirm", "yes", "--timeout", "600"] +
                      list(extra), env, os.path.join(work, "last-trace.txt"), "stream_bench")


def remove_downloads(tmp):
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


GIB = float(1 << 30)


def filesystem_type(path):
    """The type of the file system that holds `path` (the longest mount point above it)."""
    path = os.path.realpath(path)
    best, kind = "", ""
    with open("/proc/self/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            point = fields[1].replace("\\040", " ")
            if (path == point or path.startswith(point.rstrip("/") + "/")) and len(point) > len(best):
                best, kind = point, fields[2]
    return kind


def run_curl(url, out):
    """curl -o OUT URL: (seconds from first byte to last, CPU seconds of the whole process)."""
    process = subprocess.Popen(
        ["curl", "-s", "-f", "-o", out, "-w", "%{time_starttransfer} %{time_total}", url],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    output = process.stdout.read()
    process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit("stream_bench: curl %s failed (%d)" % (url, process.returncode))
    first_byte, last_byte = (float(t) for t in output.split())
    return last_byte - first_byte, usage.ru_utime + usage.ru_stime


# What writing the bytes costs at least: one write(2) per MiB from a block already in memory,
# into a new file of the same tmpfs, timed inside a process of its own.
WRITE_LIMIT = r"""
import os, sys, time
path, size = sys.argv[1], int(sys.argv[2])
block = os.urandom(1 << 20)
descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
start = time.process_time()
for _ in range(size >> 20):
    os.write(descriptor, block)
os.close(descriptor)
print(time.process_time() - start)
"""


def write_limit(path, size):
    cpu = float(subprocess.run([sys.executable, "-c", WRITE_LIMIT, path, str(size)], check=True,
                               capture_output=True, text=True).stdout)
    if os.path.getsize(path) != size:
        raise SystemExit("stream_bench: the write limit wrote a short file")
    os.unlink(path)
    return cpu


def stream_costs(path, url_part):
    """The host's cost line of the stream whose URL holds `url_part`, with "digest_cpu_s": the
    CPU time of the NPP_DestroyStream calls of the streams after it. The plug-in verifies the
    download when the report of its arrival has been answered, so its digest pass runs inside
    the next stream's NPP_DestroyStream; the later ones only send the last reports."""
    with open(path) as lines:
        records = [json.loads(line) for line in lines]
    for index, record in enumerate(records):
        if url_part in record["url"]:
            record["own_destroy_cpu_s"] = record["destroy_cpu_s"]
            record["digest_cpu_s"] = sum(later["destroy_cpu_s"] for later in records[index + 1:])
            return record
    raise SystemExit("stream_bench: no stream cost line for %s in %s" % (url_part, path))


def write_package(path, size_mib):
    digest = hashlib.sha1()
    block = os.urandom(1 << 20)
    with open(path, "wb") as out:
        for _ in range(size_mib):
            out.write(block)
            digest.update(block)
    return digest.hexdigest()


def bench_stream_size(build, work, scratch, site, size_mib, repetitions):
    """Interleaved repetitions of the host and of curl for one response size."""
    size = size_mib << 20
    package = os.path.join(scratch, "site", "large", "Large.pkg")
    sha1 = write_package(package, size_mib)
    # The document's hash list does not hold the file's digest and the object's policy is
    # "must", so the plug-in reads its download once for the digest and stops before the
    # installer: a run writes no more than curl's does (the installer would first make its own
    # copy of the file).
    catalogue = os.path.join(work, "stream-catalog.xml")
    write_catalogue(catalogue, [object_element(
        "BenchLarge", "application/x-quillmar-bench-large", "1,0,0,1", "/large/Large.pkg",
        sha1, "must", "ignore")], ["0" * 40])
    page = os.path.join(work, "stream-page.js")
    write_page(page, site.url, sign(build, catalogue))
    tmp = os.path.join(scratch, "tmp")
    costs_file = os.path.join(work, "stream-costs.jsonl")
    curl_out = os.path.join(scratch, "curl.out")
    runs = {"host": [], "curl": [], "curl-tiny": [], "write-limit": []}
    for _ in range(repetitions):
        sides = list(runs)
        random.shuffle(sides)
        for side in sides:
            if side == "host":
                if os.path.exists(costs_file):
                    os.unlink(costs_file)
                run_page(build, page, work, tmp, ["--stream-costs", costs_file])
                record = stream_costs(costs_file, "/large/Large.pkg")
                downloads = [os.path.join(tmp, name, "Large.pkg") for name in os.listdir(tmp)
                             if os.path.exists(os.path.join(tmp, name, "Large.pkg"))]
                if record["bytes"] != size or [os.path.getsize(d) for d in downloads] != [size]:
                    raise SystemExit("stream_bench: the plug-in's file is not the response")
                # Removed as curl's file is: the folder holds only this run's files.
                remove_downloads(tmp)
                # The plug-in's own work on the download: its NPP_Write calls and the last
                # block, written when the stream ends (with the report that follows it).
                record["plugin_cpu_s"] += record["own_destroy_cpu_s"]
                record["process_cpu_s"] += record["own_destroy_cpu_s"]
                runs[side].append(record)
                print("stream %d MiB host %.3f s, CPU %.3f s (plug-in %.3f s), digest %.3f s, "
                      "%d writes, %d pauses" % (size_mib, record["wall_s"],
                                                record["process_cpu_s"], record["plugin_cpu_s"],
                                                record["digest_cpu_s"], record["writes"],
                                                record["pauses"]), file=sys.stderr)
            elif side == "write-limit":
                cpu = write_limit(os.path.join(tmp, "limit.out"), size)
                runs[side].append({"process_cpu_s": cpu})
                print("stream %d MiB write limit, CPU %.3f s" % (size_mib, cpu), file=sys.stderr)
            else:
                tiny = side == "curl-tiny"
                seconds, cpu = run_curl(site.url + ("/large/Tiny.pkg" if tiny else
                                                    "/large/Large.pkg"), curl_out)
                if not tiny and os.path.getsize(curl_out) != size:
                    raise SystemExit("stream_bench: curl got a short file")
                os.unlink(curl_out)
                runs[side].append({"wall_s": seconds, "process_cpu_s": cpu})
                print("stream %d MiB %s %.3f s, CPU %.3f s" % (size_mib, side, seconds, cpu),
                      file=sys.stderr)
    os.unlink(package)

    def median(side, key):
        return statistics.median(run[key] for run in runs[side])

    # curl's CPU time for the body alone: its whole process less what the same process
    # spends on a response of 4 KiB (start, connection, headers, exit). The host's figure is
    # measured from NPP_NewStream to NPP_DestroyStream inside the process, so it holds no
    # start-up of its own.
    curl_fixed = median("curl-tiny", "process_cpu_s")
    curl_cpu = statistics.median(max(0.0, run["process_cpu_s"] - curl_fixed)
                                 for run in runs["curl"]) * GIB / size
    host_cpu = median("host", "process_cpu_s") * GIB / size
    plugin_cpu = median("host", "plugin_cpu_s") * GIB / size
    digest_cpu = median("host", "digest_cpu_s") * GIB / size
    limit_cpu = median("write-limit", "process_cpu_s") * GIB / size
    host_wall = median("host", "wall_s")
    curl_wall = median("curl", "wall_s")
    return {"size_mib": size_mib, "host_cpu": host_cpu, "curl_cpu": curl_cpu,
            "plugin_cpu": plugin_cpu, "digest_cpu": digest_cpu, "limit_cpu": limit_cpu,
            "host_rate": size / host_wall, "curl_rate": size / curl_wall,
            "pauses": median("host", "pauses")}


def bench_stream(build, work, sizes_mib, repetitions, tmpfs):
    if filesystem_type(tmpfs) != "tmpfs":
        raise SystemExit("stream_bench: %s is not a tmpfs (BENCH_STREAM_TMPFS)" % tmpfs)
    # Both sides write into the same tmpfs (the host's TMPDIR and curl's output), and the site
    # serves from it: no disk and no writeback in either measurement.
    scratch = tempfile.mkdtemp(prefix="quillmar-stream-bench.", dir=tmpfs)
    results = []
    try:
        os.makedirs(os.path.join(scratch, "site", "large"))
        os.makedirs(os.path.join(scratch, "tmp"))
        with open(os.path.join(scratch, "site", "large", "Tiny.pkg"), "wb") as tiny:
            tiny.write(os.urandom(4096))
        site = Site(build, os.path.join(scratch, "site"), work)
        try:
            for size_mib in sizes_mib:
                results.append(bench_stream_size(build, work, scratch, site, size_mib,
                                                 repetitions))
        finally:
            site.stop()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for result in results:
        mib = result["size_mib"]
        cpu_ratio = result["host_cpu"] / result["curl_cpu"]
        result["cpu_ratio"] = cpu_ratio
        row("stream path CPU per GiB, %d MiB: quillmar-host with the plug-in vs curl -o" % mib,
            "%.3f s/GiB" % result["host_cpu"], "%.3f s/GiB" % result["curl_cpu"], cpu_ratio,
            "<= 1.25", cpu_ratio <= 1.25)
        wall_ratio = result["host_rate"] / result["curl_rate"]
        result["wall_ratio"] = wall_ratio
        row("stream path wall-clock, %d MiB: quillmar-host with the plug-in vs curl -o" % mib,
            "%.0f MB/s" % (result["host_rate"] / 1e6), "%.0f MB/s" % (result["curl_rate"] / 1e6),
            wall_ratio, ">= 0.8", wall_ratio >= 0.8)
        over_limit = result["plugin_cpu"] / result["limit_cpu"]
        row("stream path, %d MiB: the plug-in's CPU (NPP_Write, its file writes, the last block) "
            "vs one write(2) per MiB of the same bytes into the same tmpfs" % mib,
            "%.3f s/GiB" % result["plugin_cpu"], "%.3f s/GiB" % result["limit_cpu"], over_limit,
            "<= 1.2", over_limit <= 1.2)
        row("digest pass after the download, %d MiB: the plug-in reads its file again" % mib,
            "%.3f s/GiB" % result["digest_cpu"], "%.3f s/GiB the download" % result["host_cpu"],
            result["digest_cpu"] / result["host_cpu"], "-", "own row")
    if len(results) > 1:
        for key, name in (("cpu_ratio", "CPU"), ("wall_ratio", "wall-clock")):
            ratios = [result[key] for result in results]
            spread = max(ratios) / min(ratios)
            row("stream path %s ratio across sizes %s MiB: largest over smallest" %
                (name, ", ".join(str(result["size_mib"]) for result in results)),
                "%.3f" % max(ratios), "%.3f" % min(ratios), spread, "<= 1.15", spread <= 1.15)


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
    parser.add_argument("--sizes-mib", default="64,256,1024",
                        help="the stream path's response sizes, comma-separated")
    parser.add_argument("--repetitions", type=int, default=9)
    parser.add_argument("--tmpfs", default="/dev/shm",
                        help="a tmpfs folder for the stream path's files")
    parser.add_argument("--only", choices=("stream", "demo"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.join(build, "bench-logs", "stream-work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "tmp"))
    if args.only in (None, "stream"):
        sizes = [int(size) for size in args.sizes_mib.split(",") if size.strip()]
        # The stream path's wall-clock figures need more repetitions than the others to hold
        # still on a shared machine.
        bench_stream(build, work, sizes, max(args.repetitions, 9), args.tmpfs)
    if args.only in (None, "demo"):
        bench_demo(build, work, args.repetitions)


if __name__ == "__main__":
    main()
