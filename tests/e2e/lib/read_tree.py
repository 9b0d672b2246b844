# Reads an application's whole accessibility tree (AT-SPI) as a screen
# reader does: every node's role, name, states and attributes, and its text,
# value and image where it has them, the page's nodes served by the web
# process included. Prints the number of nodes read.
#   read_tree.py PID
import sys
import time

from atspi_app import Atspi, application


def read(node, depth=0):
    if node is None or depth > 64:
        return 0
    try:
        node.get_role()
        node.get_name()
        node.get_state_set()
        node.get_attributes()
        text = Atspi.Accessible.get_text_iface(node)
        if text is not None:
            Atspi.Text.get_text(text, 0, -1)
        value = Atspi.Accessible.get_value_iface(node)
        if value is not None:
            Atspi.Value.get_current_value(value)
        image = Atspi.Accessible.get_image_iface(node)
        if image is not None:
            Atspi.Image.get_image_description(image)
        count = node.get_child_count()
    except Exception:
        return 0
    return 1 + sum(read(node.get_child_at_index(i), depth + 1) for i in range(count))


def main():
    pid = int(sys.argv[1])
    for _ in range(100):
        app = application(pid)
        if app is not None:
            print(read(app))
            return
        time.sleep(0.1)
    sys.exit('no application ' + str(pid))


main()
