#!/usr/bin/env python3
"""The layout's rules, read off the includes: nothing in platform/ reaches up into the academy's
folders; the grid, the sound and the dialogs know no database; the database and the sound know no
widget; and every include of the project's own headers names its folder (but a unit's own header,
which its _unix and _win twins share)."""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sources = ("platform", "data", "notice", "app", "tuition", "report", "statistics", "tests", "bench")
widgets = re.compile(r"#include <Q(tWidgets|Widget|Application|Label|PushButton|LineEdit|MessageBox|Dialog|TableView)\b")
own = re.compile(r'#include "([^"]+)"')

# Headers that live in a folder and so must be named with it.
foldered = set()
for folder in ("data", "notice", "app", "tuition", "report", "statistics"):
    foldered |= {f for f in os.listdir(os.path.join(root, folder)) if f.endswith(".h")}
for dirpath, _, files in os.walk(os.path.join(root, "platform")):
    foldered |= {f for f in files if f.endswith(".h")}

faults = []
for top in sources:
    for dirpath, _, files in os.walk(os.path.join(root, top)):
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(dirpath, name)
            where = os.path.relpath(path, root)
            folder = os.path.relpath(dirpath, os.path.join(root, "platform")).split(os.sep)[0]
            with open(path, encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    match = own.match(line)
                    included = match.group(1) if match else ""
                    def fault(why):
                        faults.append(f"{where}:{number}: {why}: {line.strip()}")
                    if top == "platform" and re.match(r"(data|notice|app|tuition|report|statistics)/", included):
                        fault("platform/ includes the academy's folders")
                    if top == "platform" and folder in ("grid", "sound", "dialogs") and included.startswith("db/"):
                        fault(f"platform/{folder} includes the database")
                    if top == "platform" and folder in ("db", "sound") and widgets.match(line):
                        fault(f"platform/{folder} includes widgets")
                    # A unit's _unix and _win twins share its header.
                    unit = re.sub(r"_(unix|win)$", "", os.path.splitext(name)[0])
                    if included in foldered and included != unit + ".h":
                        fault("an include without its folder")

print("\n".join(faults) if faults else "layout: every include runs the right way and names its folder")
sys.exit(1 if faults else 0)
