#!/usr/bin/python3
# AT-SPI clients and measurements for the accessibility fault test
# (access_faults_test.sh), each a mode:
#   access_faults.py keys                     a client that listens to every key, as a screen reader
#                                             does; prints "listening" once registered, then a
#                                             "key" line for each
#   access_faults.py latency REPORT N         N rounds of Return (hub to detail) and BackSpace (back),
#                                             each timed from the key to the program's report of the
#                                             screen; prints "key MS" lines
#   access_faults.py find SECONDS             a fresh client looking for the program; prints "found MS"
#   access_faults.py walk                     walks the whole tree with no cache, again and again
import subprocess
import sys
import time

MODE = sys.argv[1]
APP_NAME = "Quenlo Application"


def report_has(path, start, text):
    with open(path, "rb") as f:
        f.seek(start)
        return text in f.read()


def report_size(path):
    with open(path, "rb") as f:
        f.seek(0, 2)
        return f.tell()


def latency(path, rounds):
    """Key to the report's line for the screen it brings, in ms."""
    steps = [("Return", b"\nshown 2 GridForm DetailForm\n"), ("BackSpace", b"\nshown 1 GridForm\n")]
    for _ in range(rounds):
        for key, want in steps:
            start = report_size(path) - 1
            began = time.monotonic()
            subprocess.run(["xdotool", "key", key], check=True, timeout=10)
            while not report_has(path, start, want):
                if time.monotonic() - began > 20:
                    print("key %s timeout" % key, flush=True)
                    sys.exit(1)
                time.sleep(0.001)
            print("key %s %.1f" % (key, (time.monotonic() - began) * 1000), flush=True)


if MODE == "latency":
    latency(sys.argv[2], int(sys.argv[3]))
    sys.exit(0)

import pyatspi  # noqa: E402  (the latency mode needs no bus)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name == APP_NAME:
            return child
    return None


if MODE == "keys":
    def on_key(event):
        print("key %s %d" % (event.event_string, event.type), flush=True)
        return False
    pyatspi.Registry.registerKeystrokeListener(on_key, mask=pyatspi.allModifiers(),
                                               kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                               synchronous=True, preemptive=True)
    print("listening", flush=True)
    pyatspi.Registry.start()
elif MODE == "find":
    began = time.monotonic()
    end = began + float(sys.argv[2])
    while time.monotonic() < end:
        try:
            if find_app() is not None:
                print("found %.0f" % ((time.monotonic() - began) * 1000), flush=True)
                sys.exit(0)
        except Exception:
            pass
        time.sleep(0.05)
    print("not found", flush=True)
    sys.exit(1)
elif MODE == "walk":
    import signal

    walks = [0, 0]

    def done(*_):
        print("walks %d, objects %d" % (walks[0], walks[1]), flush=True)
        sys.exit(0)
    signal.signal(signal.SIGTERM, done)

    def walk(node):
        """Everything a tool reads of an object, then its children."""
        n = 1
        node.name, node.description, node.getRoleName(), node.getState(), node.getRelationSet()
        try:
            node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except NotImplementedError:
            pass
        try:
            t = node.queryText()
            t.characterCount, t.caretOffset, t.getText(0, 100)
        except NotImplementedError:
            pass
        try:
            node.queryAction().nActions
        except NotImplementedError:
            pass
        for i in range(node.childCount):
            c = node.getChildAtIndex(i)
            if c is not None:
                n += walk(c)
        return n
    while True:
        try:
            app = find_app()
            if app is not None:
                # Everything is asked of the program again. (With no cache
                # at all, libatspi's own handling of an event that comes
                # during a call asks the bus from inside its dispatch and
                # deadlocks the client.)
                app.clear_cache()
                walks[1] += walk(app)
                walks[0] += 1
                if walks[0] % 10 == 1:
                    print("walk %d: %d objects" % (walks[0], walks[1]), flush=True)
        except Exception as e:
            print("walk failed: %s" % e, flush=True)
            time.sleep(0.01)
