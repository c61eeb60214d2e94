#!/usr/bin/env python3
"""Counts the test cases of one ctest run: prints "PASSED FAILED".

  test-counts.py CTEST_JUNIT_XML GTEST_XML_FOLDER

ctest runs a GoogleTest suite as one test, which writes its own report to the folder as
<program>.<suite>.xml (cmake/VistrelTestSuites.cmake); there each case counts. A suite that
failed without a report (a crash, a time-out) or with every case passed (a leak found at exit)
counts as one failure. A test that is not a suite counts once.
"""

import glob
import os
import sys
import xml.etree.ElementTree as ElementTree


def suite_counts(path):
    root = ElementTree.parse(path).getroot()
    number = lambda name: int(root.get(name, "0") or 0)
    failed = number("failures") + number("errors")
    return number("tests") - failed - number("disabled") - number("skipped"), failed


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: test-counts.py CTEST_JUNIT_XML GTEST_XML_FOLDER")
    junit, folder = sys.argv[1], sys.argv[2]
    passed = failed = 0
    used = set()
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        status = case.get("status", "run")
        if status == "disabled":
            continue
        test_failed = status in ("fail", "notrun") or case.find("failure") is not None
        reports = [
            p for p in sorted(glob.glob(os.path.join(folder, "*." + case.get("name", "").replace("/", "_") + ".xml")))
            if p not in used
        ]
        if not reports:
            passed, failed = (passed, failed + 1) if test_failed else (passed + 1, failed)
            continue
        used.add(reports[0])
        try:
            case_passed, case_failed = suite_counts(reports[0])
        except (ElementTree.ParseError, ValueError):
            case_passed, case_failed = 0, 1
        if test_failed and case_failed == 0:
            case_failed = 1
        passed += case_passed
        failed += case_failed
    print(passed, failed)


if __name__ == "__main__":
    main()
