#!/usr/bin/env python3
"""What the user waits for and what a long session costs, in the real browser.

The demo's page with every module installed ("Nothing to install"), served by quillmar-site and
loaded in quillmar-browser (QtWebKit through the bridge, headless), beside the same page without
the plug-in's element (the limit: what the page costs the browser anyway).

  * long session: the page loaded LOADS times in one browser process, in a frame of a small
    driver page, alternately reloaded and navigated to anew (each load a new plug-in instance);
    at 10, 100 and LOADS loads the browser writes its heap in use (mallinfo2), resident size and
    open descriptors. The same loop without the plug-in beside it.
  * leak check: the same loop for a few loads under valgrind memcheck (JIT off); the definite
    and indirect losses whose stacks pass through our code (the plug-in, the bridge).
  * time to ready: from the frame's navigation start to the plug-in's QM_complete (the check
    done: catalogue verified and read, plug-in list asked, nothing to install), against the
    same page's load event without the plug-in. Warm: the loads after the first in one browser;
    cold: a fresh browser process, from its start to the first page ready.

Prints "ROW|..." lines for scripts/bench.sh.

  session_bench.py BUILD_DIR [--loads 1000] [--leak-loads 50] [--cold 5] [--skip-valgrind]
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stream"))
import stream_bench  # noqa: E402  (the site, signing and row helpers)

TOP = stream_bench.TOP

# Wraps the demo page's own functions to say when the plug-in's check is done and when the page
# shows its result, in the frame's own clock (milliseconds from its navigation start), and tells
# the driver page.
PROBE = r"""
(function () {
  var marks = {};
  function mark(name) { if (!(name in marks)) marks[name] = performance.now(); }
  function tell() { if (window.parent && window.parent.frameReady) window.parent.frameReady(marks); }
  window.addEventListener("load", function () {
    mark("load");
    if (!window.SITE_STARTS) tell();
  });
  if (typeof startSite === "function" && window.SITE_STARTS) {
    var start = startSite;
    startSite = function () { mark("start"); return start.apply(this, arguments); };
  }
  if (typeof QM_complete === "function" && window.SITE_STARTS) {
    var complete = QM_complete;
    QM_complete = function () {
      mark("complete");
      console.log("[session] complete");
      return complete.apply(this, arguments);
    };
    var result = showResult;
    showResult = function (kind, text) {
      var r = result.apply(this, arguments);
      if (/^Nothing to install/.test(text)) { mark("ready"); tell(); }
      else console.log("[session] not ready: " + text);
      return r;
    };
  }
})();
"""

DRIVER = r"""<!DOCTYPE html>
<html><body>
<iframe id="f" width="1000" height="700"></iframe>
<script>
var args = location.search;
var loads = +(/loads=(\d+)/.exec(args) || [0, 1])[1];
var bare = /bare/.test(args);
// Time to ready: the page with the plug-in and without it, one after the other in one browser.
var alternate = /alternate/.test(args);
function page(n) { return (alternate ? n % 2 === 1 : bare) ? "index-bare.html" : "index.html"; }
var reports = {10: 1, 100: 1, 1000: 1};
var frame = document.getElementById("f");
var n = 0;
function frameReady(marks) {
  n += 1;
  console.log("[session] ready " + n + " " + JSON.stringify(marks));
  if (reports[n] || n === loads) console.log("quillmar-browser:memory " + n);
  if (n >= loads) { setTimeout(function () { window.close(); }, 0); return; }
  // Off the frame's own call stack: the next load replaces the document that called us.
  setTimeout(next, 0);
}
function next() {
  if (n % 2 === 1 && !alternate) frame.contentWindow.location.reload();
  else frame.src = page(n) + "?n=" + n;
}
next();
</script></body></html>
"""


def prepare(build, work):
    """The demo site with every module installed; returns the site's root folder."""
    root = os.path.join(work, "site")
    os.makedirs(os.path.join(root, "modules"))
    listing = subprocess.run(["bash", os.path.join(TOP, "demo/modules/make_modules.sh"),
                              os.path.join(build, "demo", "bundles"),
                              os.path.join(root, "modules")],
                             check=True, capture_output=True, text=True).stdout
    with open(os.path.join(TOP, "demo/site/catalog.xml.in")) as template:
        catalogue = template.read()
    for name, _, sha1, sha256 in (line.split() for line in listing.splitlines()):
        catalogue = catalogue.replace("@SHA1_%s@" % name, sha1)
        catalogue = catalogue.replace("@SHA256_%s@" % name, sha256)
    with open(os.path.join(work, "catalog.xml"), "w") as out:
        out.write(catalogue)
    axinfo = stream_bench.sign(build, os.path.join(work, "catalog.xml"))
    # Every module installed: the bundles in the system root's plug-in folder.
    plugins = os.path.join(stream_bench.cache_value(build, "QUILLMAR_SYSTEM_ROOT"),
                           "Library", "Internet Plug-Ins")
    bundles = os.path.join(build, "demo", "bundles")
    for bundle in os.listdir(bundles):
        shutil.rmtree(os.path.join(plugins, bundle), ignore_errors=True)
        shutil.copytree(os.path.join(bundles, bundle), os.path.join(plugins, bundle))
    for name in ("index.html", "site.js", "site.css"):
        shutil.copy(os.path.join(TOP, "demo/site", name), root)
    with open(os.path.join(root, "probe.js"), "w") as out:
        out.write(PROBE)
    with open(os.path.join(root, "session.html"), "w") as out:
        out.write(DRIVER)
    with open(os.path.join(root, "index.html")) as page:
        html = page.read()
    with_probe = html.replace(
        "</body>", '<script>var SITE_STARTS = true;</script><script src="probe.js"></script>\n</body>')
    with open(os.path.join(root, "index.html"), "w") as out:
        out.write(with_probe)
    # The same page without the plug-in: no element, and the site script never started.
    bare = re.sub(r'\s*<embed id="quillmar"[^>]*>', "", with_probe).replace(
        "var SITE_STARTS = true;", "")
    bare = bare.replace(' onload="startSite()"', "")
    with open(os.path.join(root, "index-bare.html"), "w") as out:
        out.write(bare)
    return root, axinfo


def write_config(root, site_url, axinfo):
    with open(os.path.join(root, "config.js"), "w") as out:
        out.write("var SITE = %s;\nvar AXINFO = %s;\n" % (json.dumps(site_url), json.dumps(axinfo)))


def browser_command(build, url, timeout):
    return [os.path.join(build, "testbed/browser/quillmar-browser"), url, "--user-agent",
            stream_bench.USER_AGENT, "--confirm", "yes", "--timeout", str(timeout)]


def cpu_milliseconds(pid):
    """CPU time of every thread of a process so far, from the scheduler's nanosecond counts."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                    total += int(stat.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    except OSError:
        return float("nan")
    return total / 1e6


def cpu_marks(lines, point="ready"):
    return [float(text.split()[3]) for _, text in lines
            if text.startswith("[session] cpu %s " % point)]


def run_session(build, work, url, timeout, prefix=(), env_extra=None):
    """Runs the driver page; returns (start time, [(seconds, line)]) of its standard output."""
    env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"), DISPLAY="")
    env.update(env_extra or {})
    start = time.monotonic()
    process = subprocess.Popen(["stdbuf", "-oL"] + list(prefix) +
                               browser_command(build, url, timeout),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    lines = []
    for raw in process.stdout:
        text = raw.decode("utf-8", "replace").rstrip("\n")
        lines.append((time.monotonic(), text))
        if text.startswith("[session] ready ") or text == "[session] complete":
            # The browser's CPU time so far, every thread: load does not move it as it moves
            # the wall-clock.
            lines.append((lines[-1][0], "[session] cpu %s %.3f" % (
                "complete" if text == "[session] complete" else "ready",
                cpu_milliseconds(process.pid))))
    status = process.wait()
    with open(os.path.join(work, "last-session.txt"), "w") as trace:
        trace.writelines("%.6f %s\n" % line for line in lines)
    if status != 0:
        raise SystemExit("session_bench: the browser ended with status %d, see %s" %
                         (status, os.path.join(work, "last-session.txt")))
    return start, lines


def ready_marks(lines):
    marks = []
    for _, text in lines:
        match = re.match(r"\[session\] ready (\d+) (.*)", text)
        if match:
            marks.append(json.loads(match.group(2)))
    return marks


def memory_figures(lines):
    figures = {}
    for _, text in lines:
        match = re.match(r"quillmar-browser:memory (\d+) heap=(-?\d+) rss=(-?\d+) fds=(-?\d+) "
                         r"sockets=(-?\d+)", text)
        if match:
            n, heap, rss, fds, sockets = (int(v) for v in match.groups())
            figures[n] = {"heap": heap, "rss": rss, "fds": fds, "sockets": sockets}
    return figures


def kib(value):
    return "%.0f KiB" % (value / 1024.0)


def long_session(build, work, site_url, loads):
    results = {}
    for side in ("plugin", "bare"):
        url = "%s/session.html?loads=%d%s" % (site_url, loads, "&bare" if side == "bare" else "")
        _, lines = run_session(build, work, url, 3600)
        figures = memory_figures(lines)
        if len(ready_marks(lines)) != loads or loads not in figures:
            raise SystemExit("session_bench: the %s loop did not finish its loads" % side)
        results[side] = figures
        for n in sorted(figures):
            print("session %s after %d loads: %s" % (side, n, figures[n]), file=sys.stderr)
    marks = sorted(n for n in results["plugin"] if n >= 100)
    first, last = marks[0], marks[-1]
    ours, bare = results["plugin"], results["bare"]
    heap_growth = ours[last]["heap"] - ours[first]["heap"]
    bare_heap_growth = bare[last]["heap"] - bare[first]["heap"]
    # The browser's own heap moves a little from load to load with or without the plug-in; what
    # the loop with it grew beyond the loop without it is the plug-in's.
    beyond = heap_growth - bare_heap_growth
    stream_bench.row("long session, heap in use (mallinfo2) from %d to %d loads, with the "
                     "plug-in vs without; ratio: the difference over 64 KiB" % (first, last),
                     kib(heap_growth), kib(bare_heap_growth), beyond / 65536.0, "<= 1",
                     beyond <= 65536)
    rss_growth = ours[last]["rss"] - ours[10]["rss"]
    bare_rss_growth = bare[last]["rss"] - bare[10]["rss"]
    stream_bench.row("long session, resident size from 10 to %d loads, with the plug-in vs "
                     "without" % last, kib(rss_growth), kib(bare_rss_growth),
                     rss_growth / float(max(bare_rss_growth, 1)), "<= 1 (or no growth)",
                     rss_growth <= max(bare_rss_growth, 0))
    # Sockets are the browser's connections to the site, opened and closed with the pages in
    # either loop; every other descriptor (files, pipes, event descriptors) must stay put.
    def other(figures, n):
        return figures[n]["fds"] - figures[n]["sockets"]
    marks = sorted(ours)
    fds = [other(ours, n) for n in marks]
    stream_bench.row("long session, open descriptors other than sockets at %s loads with the "
                     "plug-in (sockets %s; without the plug-in %s, sockets %s)" % (
                         ", ".join(str(n) for n in marks),
                         " / ".join(str(ours[n]["sockets"]) for n in marks),
                         " / ".join(str(other(bare, n)) for n in marks),
                         " / ".join(str(bare[n]["sockets"]) for n in marks)),
                     " / ".join(str(f) for f in fds), "no growth", fds[-1] - fds[0],
                     "<= 0", fds[-1] <= fds[0])


# Frames of our own code, as valgrind names them with --fullpath-after=TOP/: the plug-in and
# the product's libraries, the bridge and stand-ins (testbed/), the demo's modules.
OURS = re.compile(r"\((?:plugin|manager|objectinfo|platform|npapi|xmlparser|common|demo|"
                  r"testbed/macos|testbed/bundles|testbed/bridge)/")


def valgrind_records(log):
    """The records of one valgrind log: lists of lines, the first naming the error or loss."""
    records, block = [], []
    with open(log, errors="replace") as text:
        for line in text:
            line = re.sub(r"^==\d+== ?", "", line.rstrip("\n"))
            if line:
                block.append(line)
            elif block:
                records.append(block)
                block = []
    return records


def is_loss(record):
    return re.search(r"are (definitely|indirectly) lost", record[0]) is not None


def is_error(record):
    return re.match(r"(Invalid|Conditional jump|Use of uninitialised|Syscall param|"
                    r"Mismatched free|Source and destination overlap)", record[0]) is not None


def leak_check(build, work, site_url, loads):
    url = "%s/session.html?loads=%d" % (site_url, loads)
    run_session(build, work, url, 3600,
                prefix=["valgrind", "--tool=memcheck", "--leak-check=full",
                        "--show-leak-kinds=definite,indirect", "--num-callers=40",
                        "--fullpath-after=%s/" % TOP,
                        "--log-file=" + os.path.join(work, "valgrind.%p.log")],
                env_extra={"JSC_useJIT": "false"})
    ours, lost_bytes, everyone, our_errors, errors = [], 0, 0, [], 0
    for name in os.listdir(work):
        if not re.match(r"valgrind\.\d+\.log$", name):
            continue
        for record in valgrind_records(os.path.join(work, name)):
            mine = any(OURS.search(frame) for frame in record[1:])
            if is_loss(record):
                everyone += 1
                if mine:
                    ours.append(record)
                    lost_bytes += int(re.match(r"([\d,]+)", record[0]).group(1).replace(",", ""))
            elif is_error(record):
                errors += 1
                if mine:
                    our_errors.append(record)
    with open(os.path.join(work, "valgrind-ours.txt"), "w") as out:
        for record in ours + our_errors:
            out.write("\n".join(record) + "\n\n")
    stream_bench.row("leak check, %d loads under valgrind memcheck: memory errors whose stack "
                     "passes through our code (of %d in all)" % (loads, errors),
                     "%d" % len(our_errors), "-", float(len(our_errors)), "0", not our_errors)
    stream_bench.row("leak check, %d loads under valgrind memcheck: bytes lost whose stack "
                     "passes through our code (of %d loss records in all)" % (loads, everyone),
                     "%d B in %d records" % (lost_bytes, len(ours)), "-", float(lost_bytes),
                     "0", lost_bytes == 0)


# Where one check's time goes, from the plug-in's trace lines as they reach the driver: the
# first script call (the instance made), the catalogue handed over, its signature verified
# (the XML is printed), the document read, the page's plug-in list asked, the run completed.
STEPS = (("GetScriptableObject", "instance ready to the catalogue handed over (page script)"),
         (" key:axinfo", "signature check"),
         ("xml:", "XML and catalogue"),
         ("defaultDomain:", "judge and the page's plug-in list"),
         ("browser's plugins count", "classify, install list and Show"),
         ("[page] message: Completed...", None))


def step_split(lines):
    """Milliseconds of each step of STEPS, one dict per check in `lines`."""
    checks, current, index = [], {}, 0
    for stamp, text in lines:
        if text.startswith(STEPS[0][0]):
            current, index = {STEPS[0][0]: stamp}, 1
        elif 0 < index < len(STEPS) and text.startswith(STEPS[index][0]):
            current[STEPS[index][0]] = stamp
            index += 1
            if index == len(STEPS):
                checks.append({STEPS[i][1]: (current[STEPS[i + 1][0]] - current[STEPS[i][0]]) * 1000
                               for i in range(len(STEPS) - 1)})
                index = 0
    return checks


def print_split(name, checks):
    if not checks:
        return
    print("%s check, median ms per step: %s" % (name, "; ".join(
        "%s %.2f" % (step, statistics.median(c[step] for c in checks))
        for _, step in STEPS[:-1])), file=sys.stderr)


def time_to_ready(build, work, site_url, warm_loads, cold_runs):
    # Warm: the page with the plug-in and without it, alternately in one browser; the first
    # two loads (the plug-in's first instance among them) left out. The frame's clock ticks in
    # whole milliseconds in this WebKit, so the wall-clock figures are means of many loads.
    url = "%s/session.html?loads=%d&alternate" % (site_url, 2 * warm_loads + 2)
    _, lines = run_session(build, work, url, 900)
    marks, cpu, complete_cpu = ready_marks(lines), cpu_marks(lines), cpu_marks(lines, "complete")
    if len(cpu) != len(marks) or len(complete_cpu) != (len(marks) + 1) // 2:
        raise SystemExit("session_bench: CPU figures missing from the warm loop")
    ours = [m["complete"] for m in marks[2::2]]
    bare = [m["load"] for m in marks[3::2]]
    # With the plug-in: the previous page's end to QM_complete; without: to the load event.
    ours_cpu = [complete_cpu[i // 2] - cpu[i - 1] for i in range(2, len(cpu), 2)]
    bare_cpu = [cpu[i] - cpu[i - 1] for i in range(3, len(cpu), 2)]
    check = statistics.mean(m["complete"] - m["start"] for m in marks[2::2])
    site_work = statistics.mean(m["ready"] - m["complete"] for m in marks[2::2])
    print_split("warm", step_split(lines)[1:])
    print("warm: the site script's check (startSite to QM_complete) %.2f ms, then the site's "
          "own probes of the modules %.2f ms (means)" % (check, site_work), file=sys.stderr)
    above = statistics.mean(ours) - statistics.mean(bare)
    stream_bench.row("time to ready, warm (%d pages each, alternately in one browser, mean): "
                     "navigation to QM_complete with the plug-in vs to the load event without it "
                     "(the check, startSite to QM_complete: %.2f ms)" % (warm_loads, check),
                     "%.2f ms" % statistics.mean(ours), "%.2f ms" % statistics.mean(bare), above,
                     "<= 1 ms above", above <= 1.0)
    above = statistics.median(ours_cpu) - statistics.median(bare_cpu)
    stream_bench.row("time to ready, warm, CPU time of the browser per page (median): the "
                     "previous page's end to QM_complete with the plug-in vs to the load event "
                     "without it",
                     "%.2f ms" % statistics.median(ours_cpu),
                     "%.2f ms" % statistics.median(bare_cpu), above, "<= 1 ms above", above <= 1.0)

    # Cold: a fresh browser for one page, with the plug-in and without, alternately.
    cold = {"plugin": [], "bare": []}
    cold_cpu = {"plugin": [], "bare": []}
    first_checks, cold_splits, to_start = [], [], {"plugin": [], "bare": []}
    for _ in range(cold_runs):
        for side in ("plugin", "bare"):
            url = "%s/session.html?loads=1%s" % (site_url, "&bare" if side == "bare" else "")
            start, lines = run_session(build, work, url, 600)
            ready = next(t for t, text in lines if text.startswith("[session] ready 1 "))
            marks = ready_marks(lines)[0]
            # The frame's own clock says how long before the driver heard of it the point came.
            key = "complete" if side == "plugin" else "load"
            last = max(marks.values())
            cold[side].append((ready - start) * 1000.0 - (last - marks[key]))
            cold_cpu[side].append(cpu_marks(lines, "complete" if side == "plugin" else "ready")[0])
            # The frame's navigation start to its script's start (with the plug-in: the
            # element's plug-in found, its bundle loaded through the bridge, NP_Initialize,
            # NPP_New) or to its load event (without).
            to_start[side].append(marks["start" if side == "plugin" else "load"])
            if side == "plugin":
                first_checks.append(marks["complete"] - marks["start"])
                cold_splits += step_split(lines)
    print_split("cold", cold_splits)
    print("cold: the frame's navigation to the site script's start %.1f ms with the plug-in, to "
          "the load event without it %.1f ms (medians)" % (statistics.median(to_start["plugin"]),
                                                          statistics.median(to_start["bare"])),
          file=sys.stderr)
    print("cold runs, ms from the browser's start to ready: with %s, without %s; CPU ms with %s, "
          "without %s; first check %s ms" % (
              ["%.1f" % v for v in cold["plugin"]], ["%.1f" % v for v in cold["bare"]],
              ["%.1f" % v for v in cold_cpu["plugin"]], ["%.1f" % v for v in cold_cpu["bare"]],
              first_checks), file=sys.stderr)
    ours, bare = statistics.median(cold["plugin"]), statistics.median(cold["bare"])
    stream_bench.row("time to ready, cold (%d fresh browser processes each, median): its start to "
                     "QM_complete with the plug-in vs to the load event without it (the first "
                     "check, startSite to QM_complete: %.1f ms)" %
                     (cold_runs, statistics.median(first_checks)),
                     "%.1f ms" % ours, "%.1f ms" % bare, ours - bare, "<= 16 ms above",
                     ours - bare <= 16.0)
    ours, bare = statistics.median(cold_cpu["plugin"]), statistics.median(cold_cpu["bare"])
    stream_bench.row("time to ready, cold, CPU time of the browser from its start to "
                     "QM_complete with the plug-in vs to the load event without it (median)", "%.1f ms" % ours, "%.1f ms" % bare, ours - bare,
                     "<= 16 ms above", ours - bare <= 16.0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--loads", type=int, default=1000)
    parser.add_argument("--leak-loads", type=int, default=50)
    parser.add_argument("--warm-loads", type=int, default=50)
    parser.add_argument("--cold", type=int, default=9)
    parser.add_argument("--skip-valgrind", action="store_true")
    parser.add_argument("--only", default="ready,session,leaks")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.join(build, "bench-logs", "session-work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "tmp"))
    root, axinfo = prepare(build, work)
    site = stream_bench.Site(build, root, work)
    try:
        write_config(root, site.url, axinfo)
        parts = args.only.split(",")
        if "ready" in parts:
            time_to_ready(build, work, site.url, args.warm_loads, args.cold)
        if "session" in parts:
            long_session(build, work, site.url, args.loads)
        if "leaks" in parts and not args.skip_valgrind and shutil.which("valgrind"):
            leak_check(build, work, site.url, args.leak_loads)
    finally:
        site.stop()


if __name__ == "__main__":
    main()
