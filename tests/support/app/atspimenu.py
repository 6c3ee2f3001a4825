#!/usr/bin/python3
# atspimenu.py <pid> <role> <name> <timeout-ms>: clicks the showing accessible object of that role
# and name in the application with that process id at the centre of its screen extents, and waits
# for a pop-up menu of that application to show. Prints the menu's extents "<x> <y> <width>
# <height>", then one line per row, "<role>\t<name>\t<x> <y> <width> <height>". Qt leaves pop-ups
# out of the application's children, so the menu is found through its "showing" event, listened
# for before the click. Exit status 0 when a menu showed, 1 when there is no such object to click,
# 2 when no menu showed in time.
import subprocess
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from atspifind import application, find  # noqa: E402


def extents(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return "%d %d %d %d" % (box.x, box.y, box.width, box.height)


def main():
    pid, role, name, timeout_ms = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    loop = GLib.MainLoop()
    shown = []

    def on_showing(event):
        try:
            menu = event.source
            if (event.detail1 == 1 and menu.get_role_name() in ("popup menu", "menu")
                    and menu.get_process_id() == pid):
                shown.append(menu)
                loop.quit()
        except Exception:  # a menu that closed again
            pass

    listener = Atspi.EventListener.new(on_showing)
    listener.register("object:state-changed:showing")
    # The walk's calls go out after the registration on the same connection, so the bus applies
    # our match rule before anything the click sets off. (The app sends state changes at all once
    # anyone listens for them: its own focus tracking does from its start.)
    app = application(pid)
    target = find(app, role, name) if app is not None else None
    if target is None:
        return 1
    box = target.get_extents(Atspi.CoordType.SCREEN)
    centre = [str(box.x + box.width // 2), str(box.y + box.height // 2)]
    # No --sync: it waits for ever when the pointer is there already, and the server handles the
    # motion before the click anyway.
    if subprocess.run(["xdotool", "mousemove"] + centre + ["click", "1"]).returncode != 0:
        return 1
    GLib.timeout_add(timeout_ms, loop.quit)
    if not shown:
        loop.run()
    if not shown:
        return 2
    menu = shown[0]
    lines = [extents(menu)]
    for i in range(menu.get_child_count()):
        row = menu.get_child_at_index(i)
        if row is not None:
            lines.append("%s\t%s\t%s" % (row.get_role_name(), row.get_name() or "", extents(row)))
    print("\n".join(lines))
    return 0


sys.exit(main())
