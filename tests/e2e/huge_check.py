#!/usr/bin/python3
"""Drives the program on a huge list over AT-SPI:

    huge_check.py PID encode TITLE FILES
    huge_check.py PID press TITLE ROLE NAME

encode presses "Encode!" and reads the window, as a screen reader waiting for the run does, until
the progress window shows "File 1 of FILES", and a little longer; every call over the bus is timed.
A window that froze while it checked the list or started the run answers one of them late. The
longest is judged against the longest of the same calls over two seconds before the press, in the
same run, so that a machine with every core busy slows both alike. The checks' progress, where they take long enough
to show it, must only move on. Prints what it measured.

Controls are looked for as atspi_check.py does, but never among a list's entries: a screen reader
does not read a million of them to find a button.
"""
import sys
import time

import pyatspi

from atspi_check import application, fail, wait_for, window_named

# Below this the window answers as soon as anyone can tell; above it, it must be within a few times
# of what a call takes before the press.
GOAL_MS = 100
SLOWER = 3
CHECKING = "Checking the files"
PROGRESS = "Encoding progress"


def walk(node, found):
    for child in node:
        if child is None:
            continue
        found.append((child.getRoleName(), child.name, child))
        if found[-1][0] != "list":
            walk(child, found)
    return found


def control(window, role, name):
    def find():
        return next((node for r, n, node in walk(window, []) if r == role and n == name), None)
    return wait_for(find) or fail("no %s named %r in %r" % (role, name, window.name))


def press(pid, title, role, name):
    window = window_named(application(pid), title)
    if not wait_for(lambda: control(window, role, name).queryAction().doAction(0) or True):
        fail("could not press the %s %r" % (role, name))


class Timer:
    """Times each call it makes; the longest is kept."""

    def __init__(self):
        self.longest = 0.0
        self.stage = ""   # what the window showed then
        self.longest_stage = ""

    def __call__(self, call, *args):
        start = time.monotonic()
        value = call(*args)
        took = 1000 * (time.monotonic() - start)
        if took > self.longest:
            self.longest, self.longest_stage = took, self.stage
        return value

    def children(self, node):
        return [self(node.getChildAtIndex, i) for i in range(self(lambda: node.childCount))]

    def walk(self, node, found):
        for child in self.children(node):
            if child is not None:
                found.append((self(child.getRoleName), self(lambda: child.name), child))
                if found[-1][0] != "list":
                    self.walk(child, found)
        return found

    def shown(self, app, title):
        for window in self.children(app):
            if window is not None and self(lambda: window.name) == title and \
                    self(window.getState).contains(pyatspi.STATE_SHOWING):
                return window
        return None


def encode(pid, title, files):
    app = application(pid)
    encode_button = control(window_named(app, title), "push button", "Encode!")
    number = "File 1 of %s" % files
    checked = []

    def look(timer):
        """Where the button is (never cached on this side, so the program itself answers), the
        checks' progress if shown, and whether the run shows its first file."""
        timer(encode_button.queryComponent().getExtents, pyatspi.DESKTOP_COORDS)
        checking = timer.shown(app, CHECKING)
        timer.stage = "while the checks showed %s" % checked[-1:] if checking is not None else timer.stage
        if checking is not None:
            bar = next((n for r, _, n in timer.walk(checking, []) if r == "progress bar"), None)
            if bar is not None:
                value = timer(lambda: bar.queryValue().currentValue)
                if not checked or checked[-1] != value:
                    checked.append(value)
        progress = timer.shown(app, PROGRESS)
        if progress is not None:
            timer.stage = "once the run was shown"
        return progress is not None and any(name == number for _, name, _ in timer.walk(progress, []))

    # As long as the run takes to start on a busy machine, so that what the machine does to any
    # program's answers shows before the press as after it.
    before = Timer()
    end = time.monotonic() + 2
    while time.monotonic() < end:
        look(before)
    encode_button.queryAction().doAction(0)
    after = Timer()
    after.stage = "before the checks showed"
    end = time.monotonic() + 120
    while not look(after):
        if time.monotonic() > end:
            fail("the run did not start: no %r in the progress window" % number)
    # A few more looks once the first file is shown: its encoder is being started.
    for _ in range(20):
        look(after)
    allowed = max(GOAL_MS, SLOWER * before.longest)
    print("huge_check: the longest answer took %.0f ms after Encode! (%s), %.0f ms before it (allowed %.0f); "
          "the checks' progress shown: %s" % (after.longest, after.longest_stage, before.longest, allowed,
                                              checked or "never"))
    if after.longest > allowed:
        fail("the window did not answer for %.0f ms after Encode!" % after.longest)
    if checked != sorted(checked):
        fail("the checks' progress went back: %s" % checked)


if __name__ == "__main__":
    pyatspi.setTimeout(60000, 60000)
    {"encode": encode, "press": press}[sys.argv[2]](int(sys.argv[1]), *sys.argv[3:])
