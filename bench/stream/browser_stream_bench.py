#!/usr/bin/env python3
"""The stream path in the real browser: a large response downloaded by the plug-in inside
quillmar-browser (QtWebKit, through the bridge) into its temporary file, against `curl -o FILE`
of the same URL from the same quillmar-site. Timed as stream_bench.py times quillmar-host: the
plug-in from its "DownloadStart" trace line to "DownloadComplete Succeed", curl by time_total -
time_starttransfer. Repetitions alternate in random order; the figures are medians. Prints a
"ROW|..." line for scripts/bench.sh.

  browser_stream_bench.py BUILD_DIR [--size-mib 512] [--repetitions 3]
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


def run_browser(build, url, work):
    """Runs the page in quillmar-browser; returns [(seconds, line)] of its standard output."""
    env = dict(os.environ, QUILLMAR_LOG="stdout", TMPDIR=os.path.join(work, "tmp"), DISPLAY="")
    return stream_bench.run_traced(
        [os.path.join(build, "tools/browser/quillmar-browser"), url,
         "--user-agent", stream_bench.USER_AGENT, "--confirm", "yes", "--timeout", "600"],
        env, os.path.join(work, "last-browser-trace.txt"), "browser_stream_bench")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.join(build, "bench-logs", "browser-stream-work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "tmp"))
    root = os.path.join(work, "site")
    os.makedirs(os.path.join(root, "large"))
    package = os.path.join(root, "large", "Large.pkg")
    size = args.size_mib << 20
    digest = hashlib.sha1()
    block = os.urandom(1 << 20)
    with open(package, "wb") as out:
        for _ in range(args.size_mib):
            out.write(block)
            digest.update(block)
    site = stream_bench.Site(build, root, work)
    try:
        # As in stream_bench.py: "must" with the digest outside the list, so the plug-in
        # reads its download once and stops before the installer.
        catalogue = os.path.join(work, "stream-catalog.xml")
        stream_bench.write_catalogue(catalogue, [stream_bench.object_element(
            "BenchLarge", "application/x-quillmar-bench-large", "1,0,0,1", "/large/Large.pkg",
            digest.hexdigest(), "must", "ignore")], ["0" * 40])
        with open(os.path.join(root, "page.html"), "w") as page:
            page.write(PAGE % {"site": json.dumps(site.url),
                               "axinfo": json.dumps(stream_bench.sign(build, catalogue))})
        curl_out = os.path.join(work, "tmp", "curl.out")
        browser_times, curl_times = [], []
        for _ in range(args.repetitions):
            sides = ["browser", "curl"]
            random.shuffle(sides)
            for side in sides:
                os.sync()
                if side == "browser":
                    lines = run_browser(build, site.url + "/page.html", work)
                    start = stream_bench.first(lines, "DownloadStart:" + site.url + "/large/")
                    browser_times.append(
                        stream_bench.first(lines, "DownloadComplete Succeed", start) - start)
                    stream_bench.remove_downloads(work)
                else:
                    seconds = subprocess.run(
                        ["curl", "-s", "-f", "-o", curl_out, "-w",
                         "%{time_starttransfer} %{time_total}", site.url + "/large/Large.pkg"],
                        check=True, capture_output=True, text=True).stdout
                    if os.path.getsize(curl_out) != size:
                        raise SystemExit("browser_stream_bench: curl got a short file")
                    os.unlink(curl_out)
                    first_byte, last_byte = (float(t) for t in seconds.split())
                    curl_times.append(last_byte - first_byte)
                print("stream %s %.3f s" % (side, (browser_times if side == "browser" else
                                                    curl_times)[-1]), file=sys.stderr)
    finally:
        site.stop()
        os.unlink(package)
    browser_median = statistics.median(browser_times)
    curl_median = statistics.median(curl_times)
    ratio = curl_median / browser_median
    stream_bench.row(
        "stream path, %d MiB through quillmar-browser into the plug-in's file, vs curl -o" %
        args.size_mib, stream_bench.rate(size, browser_median), stream_bench.rate(size, curl_median),
        ratio, ">= 0.8", ratio >= 0.8)


if __name__ == "__main__":
    main()
