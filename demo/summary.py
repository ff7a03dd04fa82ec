#!/usr/bin/env python3
"""Prints the demo's summary: each module with its state, and the reports the site's log
server received with their messages decoded. With --check, also asserts what the demo must
show and exits 1 when it does not."""
import argparse
import json
import os
import plistlib
import sys

RESULT_WORDS = {"0": "installed", "1": "failed", "2": "download requested",
                "3": "downloaded", "4": "download failed"}


def read_modules(path):
    modules = []
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, bundle, mime, version, delivery, description = line.split("|")
        modules.append(dict(name=name, bundle=bundle, mime=mime, version=version,
                            delivery=delivery, description=description))
    return modules


def installed_version(plugins, bundle):
    info = os.path.join(plugins, bundle, "Contents", "Info.plist")
    try:
        with open(info, "rb") as f:
            return plistlib.load(f).get("CFBundleShortVersionString", "?")
    except OSError:
        return None


def read_reports(path):
    try:
        return [json.loads(line) for line in open(path, encoding="utf-8") if line.strip()]
    except OSError:
        return []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--modules", required=True)
    ap.add_argument("--plugins", required=True)
    ap.add_argument("--reports", required=True)
    ap.add_argument("--first-run-reports", type=int, default=0)
    ap.add_argument("--page1", required=True)
    ap.add_argument("--page2", required=True)
    ap.add_argument("--check", action="store_true")
    # The folder of the headless browser's pictures (page-N-*.png), checked to be there.
    ap.add_argument("--pictures")
    args = ap.parse_args()

    modules = read_modules(args.modules)
    reports = read_reports(args.reports)

    print("Modules in the browser's plug-in folder:")
    for m in modules:
        version = installed_version(args.plugins, m["bundle"])
        state = "installed, version %s" % version if version else "not installed"
        print("  %-13s %-8s %s" % (m["name"], m["delivery"], state))

    print("\nReports received by the site's log server:")
    for i, r in enumerate(reports):
        if i == args.first_run_reports:
            print("  -- second page load --")
        f = r.get("fields", {})
        if r.get("report") == "clientinfo":
            print("  client info: %s %s, OS code %s.%s, %s-bit, address %s, serial %s,"
                  " kernel \"%s\" -> clientSeq %s" % (
                      f.get("browserName"), f.get("browserInfo"), f.get("platformMajor"),
                      f.get("platformMinor"), f.get("systemType"), f.get("userAddr"),
                      f.get("userSerial"), f.get("osInfo"), r.get("assignedClientSeq")))
        else:
            code = f.get("resultCode", "")
            print("  %-13s code %s (%s): %s" % (f.get("objectName"), code,
                                               RESULT_WORDS.get(code, "?"), r.get("message")))
    if len(reports) == args.first_run_reports:
        print("  -- second page load: no reports, nothing was left to install --")

    if not args.check:
        return 0

    failures = []
    first, second = reports[:args.first_run_reports], reports[args.first_run_reports:]
    expected_names = [m["name"] for m in modules if m["name"] != "DemoPrint"]
    if not first or first[0].get("report") != "clientinfo":
        failures.append("the first run did not begin with the client-information report")
    install = [(r["fields"].get("objectName"), r["fields"].get("resultCode"), r.get("message"))
               for r in first if r.get("report") == "installlog"]
    # The modules are installed in the catalogue's order; each one's three reports follow
    # each other.
    seen = list(dict.fromkeys(name for name, _, _ in install))
    wanted = []
    for name in (seen if sorted(seen) == sorted(expected_names) else expected_names):
        wanted += [(name, "2", "다운로드 요청"), (name, "3", "다운로드 성공"), (name, "0", "설치성공")]
    if install != wanted:
        failures.append("install reports of the first run were %r, expected %r" % (install, wanted))
    if second:
        failures.append("the second run sent reports: %r" % second)
    for m in modules:
        present = installed_version(args.plugins, m["bundle"]) is not None
        if present != (m["name"] in expected_names):
            failures.append("%s is %s" % (m["name"], "installed" if present else "missing"))
    page1 = open(args.page1, encoding="utf-8", errors="replace").read()
    page2 = open(args.page2, encoding="utf-8", errors="replace").read()
    if "nothing to install" not in page2:
        failures.append("the second page load did not find everything installed")
    # After each run the page embeds the modules the browser now lists and asks their version.
    for m in modules:
        if m["name"] not in expected_names:
            continue
        answer = "[page] %s answers GetVersion(): %s" % (m["name"], m["version"])
        for number, text in ((1, page1), (2, page2)):
            if answer not in text:
                failures.append("page load %d did not show %s answering its version"
                                % (number, m["name"]))
    if args.pictures:
        for number in (1, 2):
            final = os.path.join(args.pictures, "page-%d-final.png" % number)
            if not os.path.isfile(final) or os.path.getsize(final) == 0:
                failures.append("page load %d left no picture of its end (%s)" % (number, final))
        if not os.path.isfile(os.path.join(args.pictures, "page-1-1.png")):
            failures.append("the first page load left no picture taken during the run")
        if not os.path.isfile(os.path.join(args.pictures, "dashboard.png")):
            failures.append("the log server's dashboard left no picture")
    if failures:
        print("\nDEMO CHECK FAILED:\n  " + "\n  ".join(failures))
        return 1
    print("\nDemo check passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
