#!/usr/bin/python3
# An AT-SPI client of the program under test, as an assistive tool sees it:
# walks the tree, checks roles, names, states and extents, presses a tile,
# reads a memo and follows the focus and caret events that keys cause.
# Prints "PASS ..."/"FAIL ..." lines and the trees; exits 1 on a failure.
# usage: access_client.py SCALE KEY_COMMAND...   (the key's name is appended)
#        access_client.py --walk ROUNDS            (times walks of the whole tree)
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

SCALE = float(sys.argv[1]) if sys.argv[1] != "--walk" else 1
KEY_COMMAND = sys.argv[2:]
APP_NAME = "Quenlo Application"
failures = 0
events = []


def check(what, ok, seen=""):
    global failures
    if ok:
        print("PASS " + what)
    else:
        failures += 1
        print("FAIL %s%s" % (what, (": saw " + str(seen)) if seen != "" else ""))


def pump(seconds):
    """Runs the event loop for a while, so that events arrive."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def wait_for(what, test, seconds=15):
    end = time.monotonic() + seconds
    while True:
        try:
            value = test()
        except Exception:  # the tree is changing under us
            value = None
        if value or time.monotonic() >= end:
            return value
        pump(0.05)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name == APP_NAME:
            return child
    return None


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def role(node):
    return node.getRoleName()


def extents(node):
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)
    except NotImplementedError:
        return None


def walk(node, depth=0, lines=None, nodes=None):
    """Every object: role, name, states; the lines of the dump."""
    if lines is None:
        lines, nodes = [], []
    nodes.append(node)
    text = ""
    desc = node.description
    line = "%s%s '%s'" % ("  " * depth, role(node), node.name)
    if desc:
        line += " desc='%s'" % desc
    wanted = sorted(s for s in states(node) if s in
                    ("active", "focusable", "focused", "showing", "visible", "multi line", "read only", "editable"))
    line += " [" + ",".join(wanted) + "]"
    ext = extents(node) if depth > 0 else None
    if ext:
        line += " %dx%d+%d+%d" % (ext[2], ext[3], ext[0], ext[1])
    try:
        t = node.queryText()
        text = " text=%d chars, caret %d" % (t.characterCount, t.caretOffset)
    except NotImplementedError:
        pass
    try:
        a = node.queryAction()
        text += " actions=" + ",".join(a.getName(i) for i in range(a.nActions))
    except NotImplementedError:
        pass
    lines.append(line + text)
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1, lines, nodes)
    return lines, nodes


def frame(app, name):
    for i in range(app.childCount):
        f = app.getChildAtIndex(i)
        if f is not None and f.name == name:
            return f
    return None


def listen(event):
    events.append((event.type, event.source.name if event.source else None, role(event.source) if event.source
                   else None, event.detail1))


def key(name):
    subprocess.run(KEY_COMMAND + [name], check=False, timeout=10)


def press_tile(app, name):
    hub = frame(app, "GridForm")
    _, nodes = walk(hub)
    tile = [n for n in nodes if role(n) == "push button" and n.name == name][0]
    tile.queryAction().doAction(0)


if sys.argv[1] == "--walk":
    app = wait_for("application", find_app, 30)
    wait_for("hub", lambda: frame(app, "GridForm"))
    times = []
    for _ in range(int(sys.argv[2])):
        start = time.monotonic()
        _, nodes = walk(app)
        times.append((time.monotonic() - start) * 1000)
    times.sort()
    print("walk of %d objects: median %.1f ms, min %.1f ms, max %.1f ms over %d walks"
          % (len(nodes), times[len(times) // 2], times[0], times[-1], len(times)))
    sys.exit(0)

app = wait_for("application", find_app, 30)
check("the application is on the bus, named by its title", app is not None)
if app is None:
    sys.exit(1)
check("the application's role", role(app) == "application", role(app))
check("the toolkit", app.get_toolkit_name() == "Quenlo", app.get_toolkit_name())

# The hub.
hub = wait_for("hub frame", lambda: frame(app, "GridForm"))
check("the hub is a frame named GridForm", hub is not None and role(hub) == "frame")
check("the hub frame is active and showing", wait_for("active", lambda: {"active", "showing"} <= states(hub)),
      states(hub))
start = time.monotonic()
lines, nodes = walk(app)
walk_ms = (time.monotonic() - start) * 1000
print("TREE hub (%d objects, walked in %.1f ms)" % (len(nodes), walk_ms))
for line in lines:
    print("  " + line)
labels = [n.name for n in nodes if role(n) == "label"]
for name in ["Title", "Group Title: 1", "Group Title: 2", "Group Title: 3", "Item Title: 1", "Item subtitle: 1"]:
    check("a label '%s'" % name, name in labels, labels)
panels = [n.name for n in nodes if role(n) == "panel"]
check("a panel per group, named by its title", panels == ["Group Title: 1", "Group Title: 2", "Group Title: 3"],
      panels)
tiles = [n for n in nodes if role(n) == "push button"]
titles = sorted((n.name, n.description) for n in tiles)
# The layout's captions: each group numbers its own items.
want = sorted(("Item Title: %d" % i, "Item subtitle: %d" % i) for i in [1, 2, 3, 1, 2, 1, 3, 5, 2, 4])
check("ten tiles, push buttons named by title and described by subtitle", titles == want, titles)
check("each tile clicks", all(n.queryAction().nActions == 1 and n.queryAction().getName(0) == "click"
                              for n in tiles))
tile1 = [n for n in tiles if n.name == "Item Title: 1"][0]
e = extents(tile1)
side = round(250 * SCALE)
check("a tile's extents at the screen's scale", e is not None and abs(e[2] - side) <= 1 and abs(e[3] - side) <= 1, e)
check("the first tile lies in the band", e is not None and e[0] >= 0 and e[1] >= round(140 * SCALE) - 1, e)
relations = {(r.getRelationType(), r.getTarget(0).name, role(r.getTarget(0))) for r in tile1.getRelationSet()}
check("a tile is labelled and described by its labels",
      {(pyatspi.RELATION_LABELLED_BY, "Item Title: 1", "label"),
       (pyatspi.RELATION_DESCRIBED_BY, "Item subtitle: 1", "label")} <= relations, relations)
group = [n for n in nodes if role(n) == "panel"][0]
title = [r.getTarget(0) for r in group.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
check("a group is labelled by its title", [t.name for t in title] == ["Group Title: 1"], [t.name for t in title])
check("the title says so back", title and any(r.getRelationType() == pyatspi.RELATION_LABEL_FOR
                                              for r in title[0].getRelationSet()))
check("no tool bar while the app bar is hidden", not any(role(n) == "tool bar" for n in nodes))
check("the hub shows no memo", not any(role(n) == "text" for n in nodes))

pyatspi.Registry.registerEventListener(listen, "object:state-changed:focused", "object:text-caret-moved",
                                       "window:activate", "window:deactivate", "object:children-changed",
                                       "object:property-change:accessible-name", "object:text-changed:insert")

# The app bar: Esc shows it as a tool bar holding its close button.
key("Escape")
bar = wait_for("tool bar", lambda: [n for n in walk(hub)[1] if role(n) == "tool bar"])
check("Esc shows the app bar as a tool bar", bool(bar))
if bar:
    close = [bar[0].getChildAtIndex(i) for i in range(bar[0].childCount)]
    check("the tool bar holds the Close button", [(role(c), c.name) for c in close] == [("push button", "Close")],
          [(role(c), c.name) for c in close])
check("its showing came as a children-changed event",
      wait_for("children", lambda: any(t.startswith("object:children-changed:add") for t, *_ in events)), events)
key("Escape")
check("Esc again hides the tool bar", wait_for("no bar", lambda: not [n for n in walk(hub)[1] if role(n) == "tool bar"]))

# The keyboard focus on the tiles: the first has it, Tab takes it to the
# next, Down to the one below that.
check("the first tile is focusable and focused", {"focusable", "focused"} <= states(tile1), states(tile1))
del events[:]
key("Tab")
check("Tab: a focus event for the next tile",
      wait_for("focus", lambda: ("object:state-changed:focused", "Item Title: 2", "push button", 1) in events), events)
check("the first tile lost the focus", "focused" not in states(tile1), states(tile1))
del events[:]
key("Down")
check("Down: the focus goes to the tile below",
      wait_for("focus", lambda: ("object:state-changed:focused", "Item Title: 3", "push button", 1) in events), events)

# A tile's click opens the detail screen of its item.
del events[:]
press_tile(app, "Item Title: 1")
detail = wait_for("detail frame", lambda: frame(app, "DetailForm"))
check("the tile's click shows the DetailForm frame", detail is not None and role(detail) == "frame")
check("the DetailForm frame becomes active", wait_for("active", lambda: "active" in states(detail)), states(detail))
check("a window:activate event for it", wait_for("activate", lambda: ("window:activate", "DetailForm", "frame", 0)
                                                  in [(t, n, r, 0) for t, n, r, d in events]), events)
check("the hub is no longer active", "active" not in states(hub), states(hub))
lines, nodes = walk(detail)
print("TREE detail (%d objects)" % len(nodes))
for line in lines:
    print("  " + line)
labels = [n.name for n in nodes if role(n) == "label"]
for name in ["Title: GroupPanel1", "Item Title: 1", "Item subtitle"]:
    check("the detail caption '%s'" % name, name in labels, labels)
buttons = [n.name for n in nodes if role(n) == "push button"]
check("the back picture is a push button named Back", buttons == ["Back"], buttons)
memos = [n for n in nodes if role(n) == "text"]
check("four memos", len(memos) == 4, len(memos))
for m in memos:
    s = states(m)
    check("memo '%s' is multi-line, read-only, focusable, not editable" % m.name,
          {"multi line", "read only", "focusable"} <= s and "editable" not in s, s)
memo = memos[0]
text = memo.queryText()
check("the first memo has the focus", "focused" in states(memo), states(memo))
check("its text", text.getText(0, 19) == "Sed ut perspiciatis" and text.characterCount > 5000,
      (text.getText(0, 19), text.characterCount))
check("its caret", text.caretOffset == 0, text.caretOffset)
word = text.getTextAtOffset(4, pyatspi.TEXT_BOUNDARY_WORD_START)
check("the word at offset 4", (word[0], word[1], word[2]) == ("ut ", 4, 7), word)
line = text.getTextAtOffset(10, pyatspi.TEXT_BOUNDARY_LINE_START)
check("the line at offset 10 is the first line as shown", line[1] == 0 and line[0].startswith("Sed ut") and
      10 < line[2] < 200 and "\n" not in line[0], line)
after = text.getTextAfterOffset(10, pyatspi.TEXT_BOUNDARY_LINE_START)
check("the next line starts where it ends", after[1] == line[2] and after[2] > after[1], (line[1:], after[1:]))
para = text.getStringAtOffset(10, pyatspi.TEXT_GRANULARITY_PARAGRAPH)
check("the paragraph at offset 10", para[1] == 0 and para[0].endswith("pariatur?\n"), para[1:])
ce = text.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
me = extents(memo)
check("the first character lies inside the memo", me[0] <= ce[0] < me[0] + me[2] and me[1] <= ce[1] < me[1] + me[3],
      (ce, me))
attrs = text.getAttributeRun(100, False)
check("text attributes answer at an offset", attrs[1] <= 100 <= attrs[2], attrs)

# Keys: Tab moves the focus to the next memo, Down moves its caret.
del events[:]
key("Tab")
check("Tab: a focus event for the second memo",
      wait_for("focus", lambda: ("object:state-changed:focused", memos[1].name, "text", 1) in events
               and "focused" in states(memos[1])), events)
del events[:]
key("Down")
check("Down: a caret event in the focused memo",
      wait_for("caret", lambda: any(t == "object:text-caret-moved" and r == "text" and d > 0 for t, n, r, d in events)),
      events)
check("the caret moved", memos[1].queryText().caretOffset > 0, memos[1].queryText().caretOffset)

# Back to the hub through the Back button.
del events[:]
back = [n for n in nodes if role(n) == "push button" and n.name == "Back"][0]
back.queryAction().doAction(0)
check("Back hides the DetailForm frame", wait_for("gone", lambda: frame(app, "DetailForm") is None))
check("the hub is active again", wait_for("active", lambda: "active" in states(hub)), states(hub))

# Another tile: the detail screen's captions change their names, and each
# memo's text grows by another copy.
del events[:]
count = memos[0].queryText().characterCount
press_tile(app, "Item Title: 4")
check("the detail screen again", wait_for("detail", lambda: frame(app, "DetailForm") is not None and
                                          "active" in states(frame(app, "DetailForm"))))
check("a name-changed event for the header",
      wait_for("name", lambda: ("object:property-change:accessible-name", "Title: GroupPanel3", "label", 0)
               in [(t, n, r, 0) for t, n, r, d in events]), events)
check("a text-inserted event per memo, at the old end",
      wait_for("insert", lambda: sum(1 for t, n, r, d in events
                                     if t.startswith("object:text-changed:insert") and r == "text" and d == count) == 4),
      events)
check("the memo's text grew", memos[0].queryText().characterCount > count, memos[0].queryText().characterCount)

print("walk-ms %.1f" % walk_ms)
sys.exit(1 if failures else 0)
