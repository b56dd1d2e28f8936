#!/usr/bin/python3
"""Reads the program's windows through the accessibility bus (AT-SPI), as a screen reader does.

Usage: ui_probe.py PID COMMAND [ARGUMENTS]
  tree                                 every object, for reading a failure
  extents WINDOW ROLE NAME             "x y width height" of a showing object, in the program's units
                                       (a NAME ending in * matches names that begin so; of several
                                       showing windows of that title, the first holding the object)
  focus WINDOW ROLE NAME               gives the object the keyboard
  focused                              "role|name" of the object with the keyboard
  columns WINDOW TABLE                 the table's right edge, then each shown column header's
                                       "name left right"
  calendar                             the texts of a showing calendar's header, left to right
  showing WINDOW ROLE NAME             exits 0 when such an object shows
Exits 1 when what is asked for is not there.
"""
import sys

import pyatspi

SHOWING = pyatspi.STATE_SHOWING


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    sys.exit(1)


def extents(obj):
    try:
        obj.queryComponent()
    except NotImplementedError:
        return 0, 0, 0, 0
    e = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def showing(obj):
    return obj.getState().contains(SHOWING)


def walk(obj, depth=0):
    yield obj, depth
    if obj.getRoleName() == "table cell":
        return
    for child in obj:
        if child is not None:
            yield from walk(child, depth + 1)


def windows(app, title):
    return [child for child in app if child is not None and child.name == title and showing(child)]


def window(app, title):
    for child in windows(app, title):
        return child
    sys.exit(1)


def named(obj, name):
    return obj.name.startswith(name[:-1]) if name.endswith("*") else obj.name == name


def search(root, role, name):
    for obj, _ in walk(root):
        if obj.getRoleName() == role and named(obj, name) and showing(obj):
            return obj
    return None


def find(root, role, name):
    return search(root, role, name) or sys.exit(1)


def find_in_any(app, title, role, name):
    for root in windows(app, title):
        obj = search(root, role, name)
        if obj is not None:
            return obj
    sys.exit(1)


def main(pid, command, *args):
    app = application(int(pid))
    if command == "tree":
        for obj, depth in walk(app):
            flags = "".join(f for f, s in (("F", pyatspi.STATE_FOCUSED), ("S", SHOWING)) if obj.getState().contains(s))
            print("  " * depth, obj.getRoleName(), repr(obj.name), flags, extents(obj) if depth else "")
    elif command == "extents":
        print(*extents(find_in_any(app, *args)))
    elif command == "focus":
        find(window(app, args[0]), args[1], args[2]).queryComponent().grabFocus()
    elif command == "focused":
        for obj, _ in walk(app):
            if obj.getState().contains(pyatspi.STATE_FOCUSED) and showing(obj):
                print(f"{obj.getRoleName()}|{obj.name}")
                return
        sys.exit(1)
    elif command == "columns":
        table = find(window(app, args[0]), "table", args[1])
        x, _, width, _ = extents(table)
        print(x + width)
        for header in table:
            if header is not None and header.getRoleName() == "table column header" and showing(header):
                left, _, w, _ = extents(header)
                if w > 0:
                    print(header.name or "-", left, left + w)
    elif command == "calendar":
        # A calendar's header is the row of buttons above its days: month, year and the arrows.
        for table, _ in walk(app):
            if table.getRoleName() != "table" or not showing(table):
                continue
            for bar in table:
                if bar is not None and bar.getRoleName() == "filler" and showing(bar):
                    buttons = sorted((extents(b)[0], b.name) for b in bar
                                     if b is not None and showing(b) and b.name)
                    print(" ".join(name for _, name in buttons))
                    return
        sys.exit(1)
    elif command == "showing":
        find(window(app, args[0]), args[1], args[2])
    else:
        sys.exit(2)


if __name__ == "__main__":
    main(*sys.argv[1:])
