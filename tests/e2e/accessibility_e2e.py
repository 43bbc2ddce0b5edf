# SPDX-License-Identifier: MIT
"""Reads the running program's window as a screen reader does, through the accessibility bus
(AT-SPI): every control with its role, name and label, in the tab order that real Tab presses
follow, and the error dialog as an alert whose message is text and whose OK button has the
focus. Runs inside a session bus of its own (accessibility_e2e.sh starts it), with its own X
server. Exits 77 (a skip) where the accessibility bus cannot start.

Usage: accessibility_e2e.py PROGRAM
"""
import os
import subprocess
import sys
import tempfile
import time

SKIP = 77
TITLE = "KT517- read data, create new file. example.org 9jan11e"
# Role, name and the name of the label it is labelled by, in the written tab order.
TAB_ORDER = [
    ("text", "Source", None),
    ("push button", "Quit", None),
    ("text", "Load from: Path. Leave blank for .exe's directory",
     "Load from: Path. Leave blank for .exe's directory"),
    ("text", "Load from filename", "Load from filename"),
    ("push button", "Do it", None),
    ("text", "Document", None),
    ("text", "Save to: Path. Leave blank for .exe's directory",
     "Save to: Path. Leave blank for .exe's directory"),
    ("text", "Save to filename", "Save to filename"),
]

started = []


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def within(seconds, probe):
    """The first true answer of `probe` within `seconds`, else None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        answer = probe()
        if answer:
            return answer
        time.sleep(0.1)
    return None


def start(command, **options):
    process = subprocess.Popen(command, **options)
    started.append(process)
    return process


def start_x_server(work):
    read_end, write_end = os.pipe()
    start(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1024x768x24",
           "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
          stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(write_end)
    with os.fdopen(read_end) as display:
        number = display.readline().strip()
    if not number:
        fail("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number


def start_accessibility_bus(work):
    launcher = start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                     stdout=subprocess.DEVNULL,
                     stderr=open(os.path.join(work, "launcher.log"), "w"))

    def answers():
        if launcher.poll() is not None:
            return "ended"
        asked = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], capture_output=True, text=True)
        return "up" if asked.returncode == 0 else None

    if within(10, answers) != "up":
        print("the accessibility bus could not start: " +
              open(os.path.join(work, "launcher.log")).read().strip())
        sys.exit(SKIP)


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True,
                          timeout=20).stdout.split()


def window(title):
    found = xdotool("search", "--onlyvisible", "--name", title)
    return found[0] if len(found) == 1 else None


def descendants(accessible):
    for child in accessible:
        if child is not None:
            yield child
            yield from descendants(child)


def labelled_by(accessible, pyatspi):
    names = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def main():
    program = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        try:
            run(program, work)
        finally:
            for process in reversed(started):
                if process.poll() is None:
                    process.terminate()
                    process.wait(10)


def run(program, work):
    start_x_server(work)
    start_accessibility_bus(work)
    # The default paths are relative names; a folder in the document's place makes the run
    # fail with an error dialog.
    folder = os.path.join(work, "C:", "wamp", "www")
    os.makedirs(os.path.join(folder, "kt517.xml"))
    with open(os.path.join(folder, "index.htm"), "w") as page:
        page.write("".join(f"<p>line {n}</p>\n" for n in range(1, 23)))
    log = open(os.path.join(work, "program.log"), "w")
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program_process = start([program], cwd=work, env=environment, stdout=log, stderr=log)

    import pyatspi  # after the bus is there: it connects when first imported

    def application():
        for candidate in pyatspi.Registry.getDesktop(0):
            if candidate is not None and candidate.name == "kt517" and candidate.childCount:
                return candidate
        return None

    app = within(20, application)
    if app is None:
        fail("the program did not appear on the accessibility bus")
    frame = app[0]
    if frame.name != TITLE:
        fail(f"the window is named {frame.name!r}, not {TITLE!r}")

    # Every control once, with its role, name and label.
    controls = [a for a in descendants(frame)
                if a.getState().contains(pyatspi.STATE_FOCUSABLE)]
    seen = sorted((a.getRoleName(), a.name, tuple(labelled_by(a, pyatspi))) for a in controls)
    expected = sorted((role, name, (label,) if label else ()) for role, name, label in TAB_ORDER)
    if seen != expected:
        fail(f"the controls read as {seen}, not {expected}")

    # The keyboard focus, as real Tab presses move it; the window takes it first, as a window
    # manager would give it.
    main_window = within(20, lambda: window("^KT517- read data"))
    if main_window is None:
        fail("no window titled KT517- read data appeared")
    subprocess.run(["xdotool", "windowfocus", "--sync", main_window], check=True, timeout=20)

    def focused():
        return [a for a in descendants(frame) if a.getState().contains(pyatspi.STATE_FOCUSED)]

    for step, (role, name, _) in enumerate(TAB_ORDER + TAB_ORDER[:1]):
        now = within(5, lambda: [a for a in focused() if a.name == name])
        if not now or now[0].getRoleName() != role:
            fail(f"tab stop {step} is {[(a.getRoleName(), a.name) for a in focused()]}, "
                 f"not the {role} {name!r}")
        xdotool("key", "Tab")

    # A run that fails: an alert whose message is text, its OK button focused.
    xdotool("key", "alt+d")
    dialog_window = within(20, lambda: window("^kt517$"))
    if dialog_window is None:
        fail("Alt+D showed no error dialog")
    subprocess.run(["xdotool", "windowfocus", "--sync", dialog_window], check=True, timeout=20)
    alert = within(10, lambda: next((a for a in app if a.getRoleName() == "alert"), None))
    if alert is None:
        fail(f"the error dialog is no alert: {[(a.getRoleName(), a.name) for a in app]}")
    texts = [a.name for a in descendants(alert) if a.getRoleName() == "label"]
    if not any(text.startswith("Cannot create file ") for text in texts):
        fail(f"the alert's texts are {texts}, with no message")
    ok = within(5, lambda: [a for a in descendants(alert) if a.getRoleName() == "push button"
                            and a.getState().contains(pyatspi.STATE_FOCUSED)])
    if not ok or ok[0].name != "OK":
        fail("the alert's OK button does not have the focus")
    xdotool("key", "Return")
    if within(20, lambda: window("^kt517$") is None) is None:
        fail("Return did not close the error dialog")
    subprocess.run(["xdotool", "windowfocus", "--sync", main_window], check=True, timeout=20)
    xdotool("key", "alt+q")
    try:
        status = program_process.wait(20)
    except subprocess.TimeoutExpired:
        fail("Alt+Q did not end the program")
    if status != 0:
        fail(f"the program ended with exit code {status}:\n" +
             open(os.path.join(work, "program.log")).read())
    print("PASS")


if __name__ == "__main__":
    main()
