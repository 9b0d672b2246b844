# The context menu that an application shows, as assistive technology sees
# it (AT-SPI): prints the labels of its items as a JSON list of
# [label, sensitive], and with --choose LABEL activates that item.
#   menu.py PID [--choose LABEL]
import json
import sys
import time

from atspi_app import Atspi, application


# The menu is a window of the application's own process. The page's tree
# (behind the web view) is served by WebKit's web process and is never read:
# the menu needs none of it, and a walk of a whole page is slow (a screen
# reader's reading of it is tested by screen-reader.test.mjs, with
# read_tree.py). A node's process is asked of the bus, not of the node's owner.
def showing_menu(node, pid, depth=0):
    if node is None or depth > 12:
        return None
    try:
        if node.get_process_id() != pid:
            return None
        role = node.get_role()
        states = node.get_state_set()
    except Exception:
        return None
    if role == Atspi.Role.MENU and states.contains(Atspi.StateType.SHOWING):
        return node
    for i in range(node.get_child_count()):
        found = showing_menu(node.get_child_at_index(i), pid, depth + 1)
        if found is not None:
            return found
    return None


def items(menu):
    result = []
    for i in range(menu.get_child_count()):
        item = menu.get_child_at_index(i)
        if item.get_role() == Atspi.Role.SEPARATOR:
            result.append((item, '-', False))
        else:
            result.append((item, item.get_name(), item.get_state_set().contains(Atspi.StateType.SENSITIVE)))
    return result


def main():
    pid = int(sys.argv[1])
    choose = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == '--choose' else None
    menu = None
    for _ in range(100):
        app = application(pid)
        menu = showing_menu(app, pid)
        if menu is not None and menu.get_child_count() > 0:
            break
        time.sleep(0.1)
    if menu is None:
        sys.exit('no menu shows')
    listed = items(menu)
    print(json.dumps([[name, sensitive] for _, name, sensitive in listed], ensure_ascii=False))
    if choose is not None:
        for item, name, _ in listed:
            if name == choose:
                item.get_action_iface().do_action(0)
                return
        sys.exit('no item ' + choose)


main()
