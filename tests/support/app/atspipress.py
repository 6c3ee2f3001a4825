#!/usr/bin/python3
# atspipress.py <pid> <role> <name>: runs the "Press" action (else the first) of the first showing
# accessible object with that role and name in the application with that process id. Exit status
# 0 when it was pressed, 1 when there is no such object or it has no action.
import sys

from atspifind import application, find


def main():
    pid, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    app = application(pid)
    target = find(app, role, name) if app is not None else None
    if target is None:
        return 1
    action = target.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        return 1
    names = [action.get_action_name(i).lower() for i in range(action.get_n_actions())]
    index = names.index("press") if "press" in names else 0
    return 0 if action.do_action(index) else 1


sys.exit(main())
