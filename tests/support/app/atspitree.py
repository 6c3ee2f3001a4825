#!/usr/bin/python3
# atspitree.py <pid> [--text | --extents]: one line per accessible object of the application with
# that process id, "<depth> <role>\t<name>\t<states>", read from the accessibility bus of the
# session. With --text, an object that holds text (a field, an editor) adds "\t<its text>"; with
# --extents, an object on the screen adds "\t<x> <y> <width> <height>" in screen coordinates.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def text_of(node):
    iface = node.get_text_iface()
    if iface is None:
        return None
    return Atspi.Text.get_text(iface, 0, Atspi.Text.get_character_count(iface))


def extents_of(node):
    try:
        box = node.get_extents(Atspi.CoordType.SCREEN)
    except Exception:  # no Component interface (the application itself)
        return None
    return "%d %d %d %d" % (box.x, box.y, box.width, box.height)


def walk(node, depth, out, with_text, with_extents):
    try:
        role = node.get_role_name()
        name = node.get_name() or ""
        states = node.get_state_set()
        flags = [s for s in ("active", "showing", "visible", "focused", "selected")
                 if states.contains(getattr(Atspi.StateType, s.upper()))]
        line = "%d %s\t%s\t%s" % (depth, role, name, ",".join(flags))
        text = text_of(node) if with_text else None
        if text is not None:
            line += "\t" + text.replace("\n", " ")
        box = extents_of(node) if with_extents else None
        if box is not None:
            line += "\t" + box
        out.append(line)
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                walk(child, depth + 1, out, with_text, with_extents)
    except Exception as error:  # an object that vanished while walking
        out.append("%d error\t%s\t" % (depth, error))


def main():
    pid = int(sys.argv[1])
    with_text = "--text" in sys.argv[2:]
    with_extents = "--extents" in sys.argv[2:]
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            walk(app, 0, out, with_text, with_extents)
    print("\n".join(out))


main()
