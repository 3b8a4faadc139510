#!/usr/bin/python3
# A file manager that only records: owns org.freedesktop.FileManager1 on the
# session bus of DBUS_SESSION_BUS_ADDRESS, appends each ShowItems call to the
# file named by its argument as one JSON line {"uris": [...], "startupId": ""}
# and answers it. Prints "ready" once it owns the name. Ends on SIGTERM.
import json
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """<node><interface name='org.freedesktop.FileManager1'>
<method name='ShowItems'><arg type='as' name='uris' direction='in'/><arg type='s' name='startup_id' direction='in'/></method>
<method name='ShowFolders'><arg type='as' name='uris' direction='in'/><arg type='s' name='startup_id' direction='in'/></method>
<method name='ShowItemProperties'><arg type='as' name='uris' direction='in'/><arg type='s' name='startup_id' direction='in'/></method>
</interface></node>"""

out_path = sys.argv[1]
loop = GLib.MainLoop()


def on_call(_conn, _sender, _path, _iface, method, params, invocation):
    uris, startup_id = params.unpack()
    with open(out_path, "a", encoding="utf-8") as out:
        out.write(json.dumps({"method": method, "uris": uris, "startupId": startup_id}) + "\n")
    invocation.return_value(None)


def on_bus(conn, _name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object("/org/freedesktop/FileManager1", node.interfaces[0], on_call, None, None)


def on_name(_conn, _name):
    print("ready", flush=True)


def on_lost(_conn, _name):
    print("name lost", flush=True)
    loop.quit()


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                 on_bus, on_name, on_lost)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
loop.run()
