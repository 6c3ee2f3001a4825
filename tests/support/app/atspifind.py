# What the AT-SPI helper scripts beside this file share: finding an application by process id and
# a showing object in it by role and name. Run with /usr/bin/python3 (the one with python3-gi).
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, role, name):
    """The first showing object below node (itself included) of that role and name, or None."""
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


def application(pid):
    """The accessible application with that process id, or None."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None
