#!/usr/bin/python3
# atspitree.py <pid>: one line per accessible object of the application with that process id,
# "<depth> <role>\t<name>\t<states>", read from the accessibility bus of the session.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth, out):
    try:
        role = node.get_role_name()
        name = node.get_name() or ""
        states = node.get_state_set()
        flags = [s for s in ("active", "showing", "visible", "focused", "selected")
                 if states.contains(getattr(Atspi.StateType, s.upper()))]
        out.append("%d %s\t%s\t%s" % (depth, role, name, ",".join(flags)))
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                walk(child, depth + 1, out)
    except Exception as error:  # an object that vanished while walking
        out.append("%d error\t%s\t" % (depth, error))


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            walk(app, 0, out)
    print("\n".join(out))


main()
