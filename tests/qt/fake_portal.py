#!/usr/bin/env python3
"""A desktop portal with a file chooser that nobody sees, on the session bus it is given.

Each OpenFile call is appended to the record file (one JSON object a line: the parent window,
the title and the options); the answer is what the control file says at that moment:
{"code": 0, "uris": [...], "filter": N} answers with those URIs and the call's filter N,
{"vanish": true} leaves the bus without answering, {"other_path": true} answers on a request
object other than the one the handle token names (as portals before the token did). The
chooser's version (3) is a property, as Qt's portal theme reads it.
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

record_path, control_path = sys.argv[1], sys.argv[2]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
loop = GLib.MainLoop()


def plain(value):
    """D-Bus values as JSON: byte arrays as lists of numbers."""
    if isinstance(value, (dbus.Array, list)):
        if getattr(value, "signature", None) == "y":
            return [int(b) for b in value]
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Struct, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.UInt32, dbus.Int32, dbus.Byte)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Portal(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss",
                         out_signature="v")
    def Get(self, interface, name):
        if interface == "org.freedesktop.portal.FileChooser" and name == "version":
            return dbus.UInt32(3, variant_level=1)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}",
                         out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        with open(control_path) as f:
            control = json.load(f)
        call = {"parent": str(parent), "title": str(title), "options": plain(options)}
        with open(record_path, "a") as f:
            f.write(json.dumps(call, ensure_ascii=False) + "\n")
        if control.get("vanish"):
            GLib.timeout_add(50, loop.quit)
            return dbus.ObjectPath("/org/freedesktop/portal/desktop/request/gone/1")
        token = str(options.get("handle_token", "t"))
        if control.get("other_path"):
            path = "/org/freedesktop/portal/desktop/request/legacy/%d" % id(call)
        else:
            path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
                sender[1:].replace(".", "_"), token)
        request = Request(bus, path)
        results = dbus.Dictionary(signature="sv")
        results["uris"] = dbus.Array(control.get("uris", []), signature="s")
        filters = options.get("filters", [])
        index = control.get("filter", -1)
        if 0 <= index < len(filters):
            results["current_filter"] = filters[index]

        def answer():
            request.Response(dbus.UInt32(control.get("code", 0)), results)
            request.remove_from_connection()
            return False

        # A chooser takes its time: the caller waits meanwhile.
        GLib.timeout_add(300, answer)
        return dbus.ObjectPath(path)


name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
Portal(bus, "/org/freedesktop/portal/desktop")
loop.run()
