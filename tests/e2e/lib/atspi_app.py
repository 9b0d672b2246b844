# The accessible application of a process, as AT-SPI's desktop lists it.
import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None
