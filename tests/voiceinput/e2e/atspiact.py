#!/usr/bin/python3
# atspiact.py <pid> <role> <name> click|press|focus|text: acts on the first accessible object of
# the application with that process id whose role and name match: runs its first action, clicks
# its centre with xdotool, gives it the focus, or prints its text. Exits 1 when there is no such object or the act fails.
import subprocess
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, role, name):
    try:
        if node.get_role_name() == role and (node.get_name() or "") == name:
            return node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = child is not None and find(child, role, name)
            if found:
                return found
    except Exception:  # an object that vanished while walking
        pass
    return None


def main():
    pid, role, name, verb = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        node = find(app, role, name)
        if node is None:
            continue
        if verb == "press":
            ok = node.get_action_iface().do_action(0)
        elif verb == "click":
            box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
            centre = [str(box.x + box.width // 2), str(box.y + box.height // 2)]
            ok = subprocess.run(["xdotool", "mousemove"] + centre + ["click", "1"]).returncode == 0
        elif verb == "focus":
            ok = node.get_component_iface().grab_focus()
        else:
            text = node.get_text_iface()
            sys.stdout.write(text.get_text(0, text.get_character_count()))
            ok = True
        sys.exit(0 if ok else 1)
    sys.exit(1)


main()
