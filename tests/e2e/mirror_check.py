#!/usr/bin/python3
"""Steps a person takes on the Gogo options tab, as a screen reader and the keyboard take them:

    mirror_check.py PID set-text TITLE LABEL TEXT   puts TEXT in the field read as LABEL
    mirror_check.py PID keep-folders TITLE          chooses, from the keyboard, to keep the sources'
                                                    folders in the output directory
"""
import subprocess
import sys
import time

import pyatspi

DEADLINE = 120
pyatspi.setTimeout(60000, 60000)
PLACE = "Where MP3s go:"
KEPT = "Into the output directory, in folders, as the sources' folders are"


def fail(message):
    print("mirror_check: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(condition, seconds=DEADLINE):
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


def application(pid):
    def find():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        return None
    return wait_for(find) or fail("the program is not on the accessibility bus")


def walk(node, found):
    for child in node:
        if child is not None:
            found.append((child.getRoleName(), child.name, child))
            walk(child, found)
    return found


def control(pid, title, role, name):
    def find():
        for window in application(pid):
            if window is not None and window.name.startswith(title):
                for found_role, found_name, node in walk(window, []):
                    if found_role == role and found_name == name:
                        return node
        return None
    return wait_for(find) or fail("no %s named %r in %r" % (role, name, title))


def set_text(pid, title, label, text):
    field = control(pid, title, "text", label)
    field.queryEditableText().setTextContents(text)
    if not wait_for(lambda: field.queryText().getText(0, -1) == text):
        fail("the field %r does not hold %r" % (label, text))


def shown_windows(pid):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", ""],
                          capture_output=True, text=True, check=False).stdout.split()


def keep_folders(pid, title):
    # Its menu opens in a loop of its own, which would hold a screen reader's press until it closes:
    # the keyboard opens it and takes the last item.
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "^" + title],
                             capture_output=True, text=True, check=False).stdout.split()
    if not windows:
        fail("no window titled %r on the screen" % title)
    subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], check=True)
    button = control(pid, title, "push button", PLACE)
    if not wait_for(lambda: button.queryAction().doAction(1) is not None and
                    button.getState().contains(pyatspi.STATE_FOCUSED)):
        fail("%r did not take the focus" % PLACE)
    before = len(shown_windows(pid))
    subprocess.run(["xdotool", "key", "space"], check=True)
    if not wait_for(lambda: len(shown_windows(pid)) > before):
        fail("the menu of %r did not open" % PLACE)
    subprocess.run(["xdotool", "key", "Up", "Return"], check=True)
    if not wait_for(lambda: button.description == KEPT):
        fail("%r says %r" % (PLACE, button.description))


COMMANDS = {"set-text": set_text, "keep-folders": keep_folders}
COMMANDS[sys.argv[2]](int(sys.argv[1]), *sys.argv[3:])
