#!/usr/bin/env python3
"""Writes what quillmar-reports stored as the demo's report lines, in the order received: one
JSON object a line, a client-information report as {"report": "clientinfo", "fields": {...},
"assignedClientSeq": N}, an install report as {"report": "installlog", "fields": {...},
"message": TEXT}, the fields under the names the plug-in sent them with.

  python3 demo/reports_jsonl.py DASHBOARD_URL > reports.jsonl
"""
import json
import sys
import urllib.request


def table(base, name):
    with urllib.request.urlopen(base.rstrip("/") + "/api/" + name, timeout=30) as answer:
        return json.load(answer)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: reports_jsonl.py DASHBOARD_URL")
    base = sys.argv[1]
    lines = []
    for c in table(base, "clients"):
        fields = {"browserName": c["browser_name"], "browserInfo": c["browser_info"],
                  "browserVersion": c["browser_version"], "osInfo": c["os"],
                  "systemType": c["system_type"], "userAddr": c["user_addr"],
                  "userSerial": c["user_serial"], "platformMajor": c["platform_major"],
                  "platformMinor": c["platform_minor"]}
        lines.append(((c["received_at_ms"], 0, c["client_seq"]),
                      {"report": "clientinfo", "fields": fields,
                       "assignedClientSeq": str(c["client_seq"])}))
    for r in table(base, "reports"):
        seq = r["client_seq"]
        fields = {"clientSeq": "" if seq is None else str(seq), "objectCLSID": r["object_clsid"],
                  "objectName": r["object_name"], "resultCode": str(r["result_code"])}
        lines.append(((r["received_at_ms"], 1, r["report_id"]),
                      {"report": "installlog", "fields": fields, "message": r["message"]}))
    for _, line in sorted(lines, key=lambda entry: entry[0]):
        print(json.dumps(line, ensure_ascii=False))


if __name__ == "__main__":
    main()
