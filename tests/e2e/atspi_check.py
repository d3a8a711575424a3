#!/usr/bin/python3
"""Reads the running program as a screen reader does, over AT-SPI: every control is heard by what
the user sees (a button's text, a field's label), never by its internal view name.

    atspi_check.py PID
"""
import sys
import time

import pyatspi

# What the user sees, as (role, name); each must be there.
SEEN = {
    "Files": [("push button", "Encode!"), ("push button", "Exit"), ("push button", "Move up"),
              ("push button", "Move down"), ("push button", "Add..."), ("push button", "Remove"),
              ("page tab", "Files"), ("page tab", "Gogo options"), ("page tab", "Program options"),
              ("list", "Files")],
    "Gogo options": [("push button", "Bit rate:"), ("push button", "Quality:"), ("push button", "Output mode:"),
                     ("text", "Output directory:"), ("push button", "Browse..."),
                     ("check box", "Disable psycho-acoustic"),
                     ("check box", "Delete wave file after encoding")],
    "Program options": [("text", "Gogo location:"), ("push button", "Browse..."),
                        ("check box", "Self-install MIME type on startup"),
                        ("push button", "Install MIME type now"), ("push button", "Delete MIME type now")],
}
# The view names, which only tests and the program itself use.
VIEW_NAMES = {"EncodeButton", "CloseButton", "RemoveFiles", "AddFiles", "MoveUp", "MoveDown",
              "GogoLocationLabel", "GogoLocation", "SetGogoLocation", "OutputDirText", "OutputDirButton",
              "BitRateField", "QualityField", "OutputModeField", "TabView", "FilesList", "FilesScroll", "BackView"}


# Every wait is for what it names; the deadline only bounds a fault, so it is generous even for a
# machine with every core busy.
DEADLINE = 120
# A call over the bus gives up after 0.8 s by default, which a busy machine can take to answer; a
# program that froze does not answer within a minute either.
pyatspi.setTimeout(60000, 60000)


def fail(message):
    print("atspi_check: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(condition, seconds=DEADLINE):
    """The first true value of condition(), looked for again every tenth of a second; None once
    `seconds` have gone by without one. An object the program has just replaced may raise: that
    is looked at again too."""
    end = time.monotonic() + seconds
    while True:
        try:
            value = condition()
        except Exception:  # pylint: disable=broad-except
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(0.1)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid, encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def application(pid, seconds=DEADLINE):
    def find():
        if not alive(pid):
            fail("the program ended before it appeared on the accessibility bus")
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        return None
    return wait_for(find, seconds) or fail("the program did not appear on the accessibility bus")


def walk(node, found):
    for child in node:
        if child is None:
            continue
        found.append((child.getRoleName(), child.name, child))
        walk(child, found)
    return found


def main():
    app = application(int(sys.argv[1]))
    # The title names the list that is open, if any.
    main_window = next((w for w in app if w is not None and w.name.startswith("Tarnwick 1.2")), None)
    if main_window is None:
        fail("no main window titled \"Tarnwick 1.2...\" among " + repr([w.name for w in app]))
    for tab, expected in SEEN.items():
        found = walk(main_window, [])
        tabs = next((node for role, _, node in found if role == "page tab list"), None)
        if tabs is None:
            fail("no page tab list")
        # A screen reader brings a tab to the front by pressing it.
        page = next(child for child in tabs if child.name == tab)
        page.queryAction().doAction(0)
        # The tab comes to the front in the program's own time: wait until all it shows is heard.
        found = []

        def all_heard():
            found[:] = walk(main_window, [])
            heard = {(role, name) for role, name, _ in found}
            return all(item in heard for item in expected)

        if not wait_for(all_heard):
            heard = {(role, name) for role, name, _ in found}
            missing = [item for item in expected if item not in heard]
            fail("on the %s tab, no %s named %r; heard: %s" % (tab, missing[0][0], missing[0][1], sorted(heard)))
        internal = sorted({name for _, name, _ in found if name in VIEW_NAMES})
        if internal:
            fail("on the %s tab, controls are heard by their view names: %s" % (tab, internal))
    print("atspi_check: every control is heard by what it shows")


# Single steps for scripts that drive the program as a user would: atspi_check.py PID COMMAND ARGS...

def window_named(app, title, seconds=DEADLINE):
    """The program's window whose accessible name (its title) is `title`."""
    def find():
        for window in app:
            # The main window's title may go on with the list's name.
            if window is not None and (window.name == title or window.name.startswith(title + " ")):
                return window
        return None
    return wait_for(find, seconds) or fail("no window titled %r among %r" %
                                           (title, [w.name for w in app if w is not None]))


def find_control(window, role, name):
    for found_role, found_name, node in walk(window, []):
        if found_role == role and found_name == name:
            return node
    return None


def control(window, role, name):
    """The control, once the window shows it (a window just shown may still be filling)."""
    return wait_for(lambda: find_control(window, role, name)) or fail("no %s named %r in %r" %
                                                                     (role, name, window.name))


def press(pid, title, role, name):
    """Presses the control as a screen reader does."""
    window = window_named(application(pid), title)
    # The bus may still hand out an object the program has just replaced: look it up again.
    if not wait_for(lambda: control(window, role, name).queryAction().doAction(0) or True):
        fail("could not press the %s %r" % (role, name))


def set_check(pid, title, name, state):
    box = control(window_named(application(pid), title), "check box", name)
    want = state == "on"
    if box.getState().contains(pyatspi.STATE_CHECKED) != want:
        box.queryAction().doAction(0)
    if not wait_for(lambda: box.getState().contains(pyatspi.STATE_CHECKED) == want):
        fail("%r did not turn %s" % (name, state))


def show_check(pid, title, name):
    box = control(window_named(application(pid), title), "check box", name)
    print("on" if box.getState().contains(pyatspi.STATE_CHECKED) else "off")


def texts(pid, title):
    """Every name and description heard in the window, one a line."""
    for _, name, node in walk(window_named(application(pid), title), []):
        for text in (name, node.description):
            if text:
                print(text)


def answers(pid, title, times):
    """The window answers a screen reader `times` times over. A window that froze would not answer
    at all: each call of the bus gives up after its own timeout and fails."""
    app = application(pid)
    for _ in range(int(times)):
        try:
            heard = len(walk(window_named(app, title), []))
        except Exception as error:  # pylint: disable=broad-except
            fail("the window did not answer: %s" % error)
        if heard == 0:
            fail("the window answered with no controls")


def entries(node):
    return [child for child in node if child is not None and child.getRoleName() == "list item"]


def focus(pid, title, role, name):
    """Gives the control the keyboard focus, as a screen reader does."""
    node = control(window_named(application(pid), title), role, name)
    node.queryComponent().grabFocus()
    if not wait_for(lambda: node.getState().contains(pyatspi.STATE_FOCUSED)):
        fail("the %s %r did not take the focus" % (role, name))


def describe(pid, title, role, name):
    """What the control says beside its name (a menu button: its marked item)."""
    print(control(window_named(application(pid), title), role, name).description)


def focused(pid, title):
    """The role and name of the control in the window that has the keyboard focus, once one has."""
    window = window_named(application(pid), title)
    node = wait_for(lambda: next((n for _, _, n in walk(window, []) if n.getState().contains(pyatspi.STATE_FOCUSED)),
                                 None)) or fail("nothing in %r has the focus" % title)
    print("%s: %s" % (node.getRoleName(), node.name))


def selected(pid, title, name):
    """The list's entries, one a line, each selected one marked with "* "."""
    view = control(window_named(application(pid), title), "list", name)
    for entry in entries(view):
        print(("* " if entry.getState().contains(pyatspi.STATE_SELECTED) else "  ") + entry.name)


COMMANDS = {"press": press, "set-check": set_check, "show-check": show_check, "texts": texts,
            "answers": answers, "focus": focus, "describe": describe, "focused": focused, "selected": selected}

if __name__ == "__main__":
    if len(sys.argv) > 2:
        COMMANDS[sys.argv[2]](int(sys.argv[1]), *sys.argv[3:])
    else:
        main()
