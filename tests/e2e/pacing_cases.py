"""Frame pacing: the frames follow the display's refresh, pass by pass of the program's loop."""

import os
import struct
import types

import desktop
from desktop import fail
from harness import (built, expect_drawing, start_and_wait_for_drawing)


# Frame pacing is checked by what the program decides, pass by pass of its loop, as count_swaps.cpp
# records it: each pass waits until its frame's time is up, one period after the pass before
# ended, or after that pass's own deadline where it was on time; a pass that ends late does not
# wait. The checks hold exactly however loaded the machine is; load only delays the passes that a
# case waits for.
PACED_PASSES = 60  # that waited, at each rate

UNPACED_PASSES = 300  # that drew a frame

UNKNOWN_REFRESH_HZ = 60

# The dot clock of a display's mode is whole hertz: a period can be a few nanoseconds off the rate's.
PERIOD_TOLERANCE_NS = 1000

# Name: the environment, and the display's refresh rates in turn, each with the rate the program
# paces to (None: unpaced). The first is set before the program starts (None: the mode that Xvfb
# starts with, which has no timings), each further one while it runs.
FRAME_PACING = {
    "refresh_unknown": ({}, [(None, UNKNOWN_REFRESH_HZ)]),
    "display_at_40_hz": ({}, [(40, 40)]),
    "display_switched_from_40_to_75_hz": ({}, [(40, 40), (75, 75)]),
    "off_with_vblank_mode_0": ({"vblank_mode": "0"}, [(None, None)]),
}

PASS, READ, WAIT, SWAP = range(1, 5)  # the kinds of count_swaps.cpp's records


def frame_pacing(extra_env, rates, preloads=()):
    record = os.path.join(built.out, "passes")
    program = None
    changes = []  # (first pass, period) in turn
    for refresh_hz, paced_hz in rates:
        # The passes ended before the display changes know nothing of it.
        since = len(loop_passes(record)) if program else 0
        if refresh_hz:
            desktop.set_refresh_rate(refresh_hz)
        program = program or start_and_wait_for_drawing(recording_passes(record, extra_env, preloads))[0]
        if paced_hz is None:
            desktop.wait_for(f"{UNPACED_PASSES} unpaced frames", lambda: unpaced_frames(program, record) >= UNPACED_PASSES)
            continue
        changes.append((since, round(1e9 / paced_hz)))
        desktop.wait_for(f"{PACED_PASSES} passes paced to {paced_hz} Hz",
                         lambda: paced_at_latest_rate(checked_passes(program, record, changes)[1], changes) >= PACED_PASSES)
        passes, _ = checked_passes(program, record, changes)
        frames = [p.swaps[0] for p in passes[since:] if p.swaps]
        desktop.step(f"{len(passes) - since} passes, {len(frames)} frames, "
                     f"{(len(frames) - 1) / ((frames[-1] - frames[0]) / 1e9):.1f} a second")


def recording_passes(record, extra_env=None, preloads=()):
    """The environment in which count_swaps.cpp records the program's passes in `record`, with the
    libraries `preloads` loaded too."""
    env = dict(os.environ, COUNT_SWAPS_FILE=record, **(extra_env or {}))
    env["LD_PRELOAD"] = " ".join(filter(None, (os.environ.get("LD_PRELOAD"), built.count_swaps, *preloads)))
    return env


def loop_passes(record):
    """The passes of the program's loop that count_swaps.cpp has recorded in `record` and that have
    ended, in turn: when its frame ended (`end`, None where it did not read the clock), the times it
    waited until (`waits`), and when it presented frames (`swaps`)."""
    with open(record, "rb") as f:
        data = f.read()
    passes = []
    for kind, ns in struct.iter_unpack("=QQ", data[:len(data) // 16 * 16]):
        if kind == PASS:
            passes.append(types.SimpleNamespace(end=None, waits=[], swaps=[]))
        elif not passes:
            continue  # a frame drawn before the first pass
        elif kind == READ:
            passes[-1].end = ns
        elif kind == WAIT:
            passes[-1].waits.append(ns)
        elif kind == SWAP:
            passes[-1].swaps.append(ns)
    return passes[:-1]  # the last goes on


def checked_passes(program, record, changes):
    """The passes ended so far, checked against the rule of frame pacing and the periods of `changes`
    (see expect_periods), and their decisions (see decisions)."""
    desktop.expect_running(program, "pacing its frames")
    passes = loop_passes(record)
    decided = decisions(passes)
    expect_periods(decided, changes)
    for index, p in enumerate(passes):
        if len(p.swaps) > 1:
            fail(f"pass {index} presented {len(p.swaps)} frames")
    return passes, decided


def decisions(passes):
    """When each pass after the first decided its frame's time to be up, counted from the end of
    the pass before, or from that pass's deadline where it was later: (pass, ns, waited). Where the
    pass waited, that is the period exactly; where it ended late and did not wait, the longest that
    the period can have been. Fails where a pass broke the rule."""
    decided = []
    since = None  # when the pass before ended, or its deadline where that was later
    for index, p in enumerate(passes):
        if p.end is None:
            fail(f"pass {index} did not look at the clock: it did not wait for its frame's time")
        if len(set(p.waits)) > 1:
            fail(f"pass {index} waited until {len(set(p.waits))} different times")
        deadline = p.waits[0] if p.waits else None
        if since is None and deadline is not None:
            fail("the first pass waited, before any frame's time was set")
        if since is not None:
            decided.append((index, (p.end if deadline is None else deadline) - since, deadline is not None))
        since = p.end if deadline is None else deadline
    return decided


def same_period(ns, period):
    return abs(ns - period) <= PERIOD_TOLERANCE_NS


def expect_periods(decided, changes):
    """Fails unless the periods that the passes `decided` follow `changes`, (first pass, period) in
    turn: each holds from its first pass until the program takes up the next one, at a pass after
    that one's first (once it has heard of the change)."""
    current = 0
    for index, ns, waited in decided:
        coming = changes[current + 1] if current + 1 < len(changes) and index >= changes[current + 1][0] else None
        if coming and waited and same_period(ns, coming[1]):
            current, coming = current + 1, None
        period = changes[current][1]
        if waited and not same_period(ns, period):
            fail(f"pass {index} waited until {ns / 1e6:.3f} ms after the pass before, not one period, {period / 1e6:.3f} ms")
        shortest = min(period, coming[1]) if coming else period
        if not waited and ns < shortest - PERIOD_TOLERANCE_NS:
            fail(f"pass {index} did not wait, though its frame ended {ns / 1e6:.3f} ms after the pass before, "
                 f"within a period of {shortest / 1e6:.3f} ms")


def paced_at_latest_rate(decided, changes):
    """How many passes have waited one period of the latest rate since it was asked for."""
    since, period = changes[-1]
    return sum(1 for index, ns, waited in decided if index >= since and waited and same_period(ns, period))


def unpaced_frames(program, record):
    """How many passes have drawn a frame; fails where one waited."""
    desktop.expect_running(program, "drawing unpaced")
    passes = loop_passes(record)
    waited = [index for index, p in enumerate(passes) if p.waits]
    if waited:
        fail(f"unpaced, passes {waited[:5]} of {len(passes)} waited")
    return sum(1 for p in passes if p.swaps)


def hidden_window_rests():
    """With its window unmapped (minimised, on a desktop) nothing is drawn, and the program still
    waits out each pass of its loop rather than spinning; shown again, it draws on."""
    record = os.path.join(built.out, "passes")
    program, window = start_and_wait_for_drawing(recording_passes(record))
    desktop.run("xdotool", "windowunmap", "--sync", str(window))
    changes = [(0, round(1e9 / UNKNOWN_REFRESH_HZ))]

    def waited_undrawn():
        passes, decided = checked_passes(program, record, changes)
        drawn = max((index for index, p in enumerate(passes) if p.swaps), default=-1)
        return sum(1 for index, _, waited in decided if index > drawn and waited)
    desktop.wait_for(f"{PACED_PASSES} passes that wait with nothing drawn", lambda: waited_undrawn() >= PACED_PASSES)
    desktop.run("xdotool", "windowmap", "--sync", str(window))
    expect_drawing(program, window, "showing the window again")


def frame_pacing_with_fault(fault, refresh_hz, paced_hz):
    """With pacing_faults' PACING_FAULT, on a display at `refresh_hz` (None: Xvfb's first mode), the
    program paces to `paced_hz`, checked pass by pass as frame_pacing checks it: where its own
    connection cannot be opened, it reads the rate on the toolkit's; where the display is switched
    while it reads the rate, it reads it again."""
    frame_pacing({"PACING_FAULT": fault}, [(refresh_hz, paced_hz)], preloads=(built.pacing_faults,))


CASES = {
    "frame_pacing.hidden_window_rests": hidden_window_rests,
    "frame_pacing.rate_read_where_its_own_connection_fails": lambda: frame_pacing_with_fault("second_connection", 30, 30),
    "frame_pacing.rate_switched_during_its_round_trips": lambda: frame_pacing_with_fault("switch_during_round_trips:30", None, 30),
}
for _name, _pacing in FRAME_PACING.items():
    CASES["frame_pacing." + _name] = lambda p=_pacing: frame_pacing(*p)

SCREENS = {}
