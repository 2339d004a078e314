"""The real program in a real window, used the way a person uses it.

    cases.py CASE --program PATH --close-window PATH --report-clicks PATH --count-swaps PATH
             --record-texture-binds PATH --pin-spin PATH --max-texture-size PATH --no-max-texture-size PATH
             --pacing-faults PATH --out DIR
    cases.py --list

runs one case against the executable at PATH on the X display in $DISPLAY (a private Xvfb, from
testing/with_xvfb). The cases live in a file each by what they test, each listing its own in CASES
(name: function) and SCREENS; --list prints them all for the build, which makes a test of each. The
harness that they share is harness.py, over desktop.py."""

import argparse
import sys

import box_cases
import desktop
import harness
import menu_cases
import pacing_cases
import startup_cases
import window_cases

GROUPS = (window_cases, menu_cases, pacing_cases, startup_cases, box_cases)

CASES = {}
# The X server each case runs against, where it is not a private Xvfb with the default screen: the
# screen Xvfb gets (XVFB_SCREEN of testing/with_xvfb), or None for no server at all.
SCREENS = {}
for _group in GROUPS:
    for _name in _group.CASES:
        if _name in CASES:
            raise SystemExit(f"the case {_name} is listed twice")
    CASES.update(_group.CASES)
    SCREENS.update(_group.SCREENS)


def list_cases():
    """One line a case for the build, which makes a test of each: its name, and the screen of its
    Xvfb ("default"), or "none" where it runs without an X server."""
    for name in sorted(CASES):
        screen = SCREENS.get(name, "default")
        print(name, screen or "none")


def main():
    if sys.argv[1:] == ["--list"]:
        list_cases()
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--report-clicks", required=True)
    parser.add_argument("--count-swaps", required=True)
    parser.add_argument("--record-texture-binds", required=True)
    parser.add_argument("--pin-spin", required=True)
    parser.add_argument("--max-texture-size", required=True)
    parser.add_argument("--no-max-texture-size", required=True)
    parser.add_argument("--pacing-faults", required=True)
    parser.add_argument("--out", required=True)
    vars(harness.built).update(vars(parser.parse_args()))
    return desktop.run_case(harness.built.case, CASES[harness.built.case], harness.built.out)


if __name__ == "__main__":
    sys.exit(main())
