#!/usr/bin/python3
# atspipress.py <pid> <role> <name>: runs the "Press" action (else the first) of the first showing
# accessible object with that role and name in the application with that process id. Exit status
# 0 when it was pressed, 1 when there is no such object or it has no action.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, role, name):
    try:
        if (node.get_role_name() == role and (node.get_name() or "") == name
                and node.get_state_set().contains(Atspi.StateType.SHOWING)):
            return node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = find(child, role, name) if child is not None else None
            if found is not None:
                return found
    except Exception:  # an object that vanished while walking
        pass
    return None


def main():
    pid, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        target = find(app, role, name)
        if target is not None:
            action = target.get_action_iface()
            if action is None or action.get_n_actions() == 0:
                return 1
            names = [action.get_action_name(i).lower() for i in range(action.get_n_actions())]
            index = names.index("press") if "press" in names else 0
            return 0 if action.do_action(index) else 1
    return 1


sys.exit(main())
