#!/usr/bin/env python3
"""The tests of one stage of tools/setup.sh test that were skipped, each with the reason it gave,
one line each: from the JUnit files that the stage's ctest runs wrote into FOLDER, and from the
TAP lines ("ok N - name # SKIP reason") of its node --test runs in FOLDER/*.tap."""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    """The reason a test printed for its skip: GoogleTest's message after its "Skipped" line, the
    scripts' "SKIPPED: ..." or the scenarios' "SKIP name: ..."; else its last line."""
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    for i, line in enumerate(lines):
        if re.search(r":\d+: Skipped$", line) and i + 1 < len(lines) and not lines[i + 1].startswith("["):
            return lines[i + 1]
        found = re.match(r"SKIP(?:PED)?(?: \S+)?: (.+)", line)
        if found:
            return found.group(1)
    return lines[-1] if lines else "it printed no reason"


def skipped(folder):
    found = []
    for path in sorted(glob.glob(os.path.join(folder, "*.xml"))):
        try:
            cases = ElementTree.parse(path).getroot().iter("testcase")
        except ElementTree.ParseError:
            continue  # a ctest run that ended before writing its results, which its stage reports
        for case in cases:
            if case.get("status") == "notrun" or case.find("skipped") is not None:
                found.append((case.get("name"), reason(case.findtext("system-out") or "")))
    for path in sorted(glob.glob(os.path.join(folder, "*.tap"))):
        with open(path, errors="replace") as f:
            for line in f:
                tap = re.match(r"\s*ok \d+ - (.*?) # SKIP\s*(.*)", line)
                if tap:
                    found.append((tap.group(1), tap.group(2) or "it gave no reason"))
    return found


if __name__ == "__main__":
    for name, why in skipped(sys.argv[1]):
        print(f"          skipped {name}: {why}")
