#!/usr/bin/python3
# What a screen reader hears, through the real AT-SPI bus: qx84r --simulate
# runs with Qt's accessibility bridge on; this script finds the side panel's
# statement and the link label as an assistive technology does, records the
# change events they raise, presses Data Read and Data Clear through their
# accessible actions, types a port and presses Connect, and checks what the
# labels then say. The port and drive boxes are named by what they are for,
# not by the value they show. F1 opens the guide, whose About button opens
# the About box with the program's paths. A second run, opened by an
# inventory name whose controller has a golden file, says after a read how
# the controller stands against that file, and Compare with golden compares.
#
#   atspi_test.py QX84R_BINARY
#
# Runs inside dbus-run-session with a display (atspi_test.sh sets them up).
import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

BOUND_S = 60  # only catches a hang: every wait below ends on its condition

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, flush=True)


def wait_for(condition, what):
    """Runs the event loop until condition() holds; False after BOUND_S."""
    deadline = time.monotonic() + BOUND_S
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        if condition():
            return True
        context.iteration(False)
        time.sleep(0.02)
    failures.append("timed out waiting for " + what)
    print("FAIL: timed out waiting for " + what, flush=True)
    return False


def descendants(root):
    out = []
    stack = [root]
    while stack:
        node = stack.pop()
        out.append(node)
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                stack.append(child)
    return out


def find(root, role, name):
    for node in descendants(root):
        if node.getRole() == role and node.name == name:
            return node
    return None


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "Press"):
            return action.doAction(i)
    return action.doAction(0)


def main():
    binary = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="qx84r-atspi-")
    events = []  # (kind, source name, its description when the event came)

    def on_event(event):
        try:
            events.append((event.type, event.source.name, event.source.description))
        except Exception:  # the source may be gone already
            events.append((event.type, None, None))

    for kind in ("object:property-change:accessible-description",
                 "object:property-change:accessible-name"):
        pyatspi.Registry.registerEventListener(on_event, kind)

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home, LANG="C.UTF-8",
               LC_ALL="C.UTF-8")
    program = subprocess.Popen([binary, "--simulate", "--no-journal", "--lang", "en"],
                               cwd=home, env=env)
    try:
        app = [None]

        def app_found():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == "qx84r" and a.get_process_id() == program.pid:
                    app[0] = a
                    return find(a, pyatspi.ROLE_PUSH_BUTTON, "Data Read") is not None
            return False

        if not wait_for(app_found, "the window on the accessibility bus"):
            return
        app = app[0]
        changes = find(app, pyatspi.ROLE_LABEL, "Changes")
        link = find(app, pyatspi.ROLE_LABEL, "Connection")
        check(changes is not None, "a label named Changes")
        check(link is not None, "a label named Connection")
        if changes is None or link is None:
            return

        # The link label says the simulator's port is open, as a description.
        wait_for(lambda: ": open, 9600 8N1" in link.description, "the link described as open")

        # The statement before anything was read.
        wait_for(lambda: changes.description == "No baseline: read or verify first",
                 "the statement before a read")

        steps = [
            ("Data Read", "The grid matches the controller"),
            ("Data Clear", "176 cells differ from the controller"),
        ]
        for button_name, said in steps:
            button = find(app, pyatspi.ROLE_PUSH_BUTTON, button_name)
            check(button is not None, "a push button named " + button_name)
            if button is None:
                return
            del events[:]
            press(button)
            # The change is announced: an event from the label with the new text.
            heard = lambda: any(kind.endswith("accessible-description") and source == "Changes"
                                and data == said for kind, source, data in events)
            wait_for(heard, "a description-changed event saying %r after %s" % (said, button_name))
            changed = [e for e in events if e[0].endswith("accessible-description")
                       and e[1] == "Changes"]
            # Once, with the settled statement: not for every cell the read
            # or the clear set on the way.
            check([e[2] for e in changed] == [said],
                  "after %s the description events said %r" % (button_name,
                                                              [e[2] for e in changed][:5]))
            check(changes.description == said,
                  "after %s the statement reads %r, not %r" % (button_name, changes.description,
                                                               said))

        # The boxes by what they are for; their value is not their name.
        combos = [n for n in descendants(app) if n.getRole() == pyatspi.ROLE_COMBO_BOX]
        names = sorted(c.name for c in combos)
        check(names == ["Drive", "Port"], "the combo boxes are named %r" % names)
        port = find(app, pyatspi.ROLE_COMBO_BOX, "Port")
        if port is not None:
            labels = [r.getTarget(i).name for r in port.getRelationSet()
                      if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                      for i in range(r.getNTargets())]
            check("Controller port" in labels, "the port box is labelled by %r" % labels)

            # The link label announces its changes too: a port typed into the
            # box ("still on ..."), then Connect to it (not open).
            edit = [n for n in descendants(port) if n.getRole() == pyatspi.ROLE_TEXT]
            check(len(edit) == 1, "the port box has one text field, not %d" % len(edit))
            connect = find(app, pyatspi.ROLE_PUSH_BUTTON, "Connect")
            if edit and connect is not None:
                missing = "/nonexistent/qx84r-atspi"
                del events[:]
                edit[0].queryEditableText().setTextContents(missing)
                heard = lambda: any(kind.endswith("accessible-description") and
                                    source == "Connection" and (data or "").startswith("Still on ")
                                    and missing in (data or "") for kind, source, data in events)
                wait_for(heard, "the link label announcing the typed port")
                press(connect)
                said = missing + ": not open (no such device)"
                heard = lambda: any(kind.endswith("accessible-description") and
                                    source == "Connection" and (data or "").startswith(said)
                                    for kind, source, data in events)
                wait_for(heard, "the link label announcing %r" % said)
                check(link.description.startswith(said),
                      "the link label describes %r" % link.description)

        guide_and_about(app)
    finally:
        program.terminate()
        try:
            program.wait(timeout=BOUND_S)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()


def dialog_named(app, title):
    for node in descendants(app):
        if node.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME,
                              pyatspi.ROLE_WINDOW) and node.name == title:
            return node
    return None


def guide_and_about(app):
    """F1, as a key pressed on the display; then the guide's About button."""
    found = [None]
    # A click on the message list makes the window the active one, as a
    # user's would; then F1 goes to it.
    messages = find(app, pyatspi.ROLE_TEXT, "Messages")
    check(messages is not None, "a text named Messages")
    if messages is None:
        return
    x, y, w, h = messages.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")
    wait_for(lambda: messages.getState().contains(pyatspi.STATE_FOCUSED),
             "the message list focused by a click")
    pyatspi.Registry.generateKeyboardEvent(0xFFBE, None, pyatspi.KEY_SYM)  # F1

    def guide_open():
        found[0] = dialog_named(app, "The QX84R window")
        return found[0] is not None

    if not wait_for(guide_open, "the guide after F1"):
        return
    guide = found[0]
    body = ""
    for node in descendants(guide):
        try:
            text = node.queryText()
            body += text.getText(0, text.characterCount)
        except NotImplementedError:
            pass
    check("Ctrl+Shift+R" in body and "F5" in body, "the guide's text is heard: %r" % body[:80])
    about = find(guide, pyatspi.ROLE_PUSH_BUTTON, "About qx84r")
    check(about is not None, "the guide has a push button named About qx84r")
    if about is None:
        return
    press(about)
    if not wait_for(lambda: dialog_named(app, "About qx84r") is not None, "the About box"):
        return
    box = dialog_named(app, "About qx84r")
    lines = [n.name for n in descendants(box) if n.getRole() == pyatspi.ROLE_LABEL]
    check(any(line.startswith("Qt 6.") for line in lines), "the About box names Qt: %r" % lines)
    check(any(line.startswith("Settings: ") and line.endswith(".conf") for line in lines),
          "the About box names the settings file: %r" % lines)
    check("Journal: off for this run (--no-journal)" in lines,
          "the About box says the journal is off: %r" % lines)


def golden_run(binary):
    """qx84r --controller press-2, whose golden file is what the controller holds."""
    home = tempfile.mkdtemp(prefix="qx84r-atspi-golden-")
    here = os.path.dirname(binary)
    sim = subprocess.Popen([os.path.join(here, "qx84r-sim"), "--no-pacing"],
                           stdout=subprocess.PIPE, stdin=subprocess.PIPE, text=True)
    program = None
    try:
        port = sim.stdout.readline().strip()
        golden = os.path.join(home, "press-2.txt")
        subprocess.run([os.path.join(here, "qx84rctl"), "--port", port, "read",
                        "-o", golden], check=True, timeout=BOUND_S)
        inventory = os.path.join(home, "controllers.toml")
        with open(inventory, "w") as f:
            f.write('[controllers.press-2]\nport = "%s"\ngolden = "press-2.txt"\n' % port)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home, LANG="C.UTF-8",
                   LC_ALL="C.UTF-8")
        program = subprocess.Popen([binary, "--inventory", inventory, "--controller", "press-2",
                                    "--no-journal", "--lang", "en"], cwd=home, env=env)
        app = [None]

        def app_found():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == "qx84r" and a.get_process_id() == program.pid:
                    app[0] = a
                    return find(a, pyatspi.ROLE_PUSH_BUTTON, "Compare with golden") is not None
            return False

        if not wait_for(app_found, "the window with Compare with golden"):
            return
        app = app[0]
        line = find(app, pyatspi.ROLE_LABEL, "Golden file")
        check(line is not None, "a label named Golden file")
        if line is None:
            return
        wait_for(lambda: line.description ==
                 "Read the controller to hold it against the golden file press-2.txt",
                 "the golden line before a read")
        press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Data Read"))
        wait_for(lambda: line.description ==
                 "The controller matches the golden file press-2.txt",
                 "the golden line after the read")
        press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Compare with golden"))
        compare = find(app, pyatspi.ROLE_LABEL, "Compare")
        wait_for(lambda: compare is not None and compare.description == "press-2.txt holds the grid",
                 "Compare with golden said %r" % (compare.description if compare else None))
    finally:
        if program is not None:
            program.terminate()
            try:
                program.wait(timeout=BOUND_S)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        sim.terminate()
        sim.wait()


if __name__ == "__main__":
    main()
    golden_run(os.path.abspath(sys.argv[1]))
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("all passed")
