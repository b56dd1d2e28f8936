#!/usr/bin/env python3
"""The layout's rules, read off the sources: nothing in platform/ reaches up into the academy's
folders; the grid, the sound and the dialogs know no database; the database and the sound know no
widget, nor does the academy's data layer (data/), which reports and lets the shell show; every
include of the project's own headers names its folder (but a unit's own header, which its _unix and
_win twins share); a class's functions are defined in the unit of the header declaring it; every
public function of the database API (TdmDBFunction) has a caller in the program, not only in the
tests or the bench; and names that did not say what they held stay gone."""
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

# Headers of platform/ folders whose libraries are widgets.
widget_folders = ("dialogs/", "grid/", "charts/", "print/", "workbook/")
qt_widget = re.compile(r"#include <(QtWidgets/)?Q(tWidgets|Widget|Application|MainWindow|Dialog|MessageBox|"
                       r"FileDialog|Label|PushButton|LineEdit|ComboBox|CheckBox|TableView|TableWidget|"
                       r"AbstractItemView|HeaderView|Layout|BoxLayout|GridLayout|FormLayout|Frame|GroupBox|"
                       r"SystemTrayIcon|Menu|Style|ScrollArea|TabWidget|SpinBox|DateEdit|CalendarWidget)\b")


def header_path(included):
    for base in (root, os.path.join(root, "platform")):
        path = os.path.join(base, included)
        if os.path.isfile(path):
            return path
    return None


def shows_widgets(included, seen):
    """Whether a project header, or one it includes, includes a widget header."""
    if included.startswith(widget_folders):
        return True
    path = header_path(included)
    if not path or path in seen:
        return False
    seen.add(path)
    with open(path, encoding="utf-8") as text:
        for line in text:
            match = own.match(line)
            if qt_widget.match(line) or (match and shows_widgets(match.group(1), seen)):
                return True
    return False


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
                    if top == "data" and (qt_widget.match(line) or (included and shows_widgets(included, set()))):
                        fault("data/ includes widgets")
                    # A unit's _unix and _win twins share its header.
                    unit = re.sub(r"_(unix|win)$", "", os.path.splitext(name)[0])
                    if included in foldered and included != unit + ".h":
                        fault("an include without its folder")


def sources_of(folders, suffixes=(".cpp", ".h")):
    for top in folders:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(suffixes):
                    path = os.path.join(dirpath, name)
                    with open(path, encoding="utf-8") as text:
                        yield os.path.relpath(path, root), text.read()


program = ("platform", "data", "notice", "app", "tuition", "report", "statistics")

# One unit, one file: a class's functions are defined in the unit of the header that declares it
# (or its _unix and _win twins).
declared = re.compile(r"^(?:class|struct) (\w+)(?: final)?(?: :[^;{]*)? \{", re.M)
defined = re.compile(r"^[^\s/#][^(;]*?\b(\w+)::~?\w+\(", re.M)
homes = {}
for where, text in sources_of(program, (".h",)):
    for name in declared.findall(text):
        homes.setdefault(name, set()).add(where[:-2])
for where, text in sources_of(program, (".cpp",)):
    unit = re.sub(r"_(unix|win)$", "", where[:-4])
    for name in sorted(set(defined.findall(text))):
        if name in homes and unit not in homes[name]:
            faults.append(f"{where}: defines {name}'s functions outside {', '.join(sorted(homes[name]))}.cpp")

# The database API shows what the program uses: each public function of TdmDBFunction is called
# outside its own unit somewhere in the program; one only the tests or the bench call belongs in
# their own support code.
with open(os.path.join(root, "data", "uDBFunction.h"), encoding="utf-8") as text:
    api = text.read()
public = api[api.index("public:"):]
public = public[:public.index("private:")] if "private:" in public else public
callers = "\n".join(text for where, text in sources_of(program) if not where.startswith("data/uDBFunction."))
for name in re.findall(r"^\s*static (?!constexpr)[^;(=]*?\b(\w+)\(", public, re.M):
    if not re.search(r"\b" + name + r"\b", callers):
        faults.append(f"data/uDBFunction.h: TdmDBFunction::{name} has no caller in the program")

# Names that say what they hold: the file-permission rule is the shell's (app/DataPermissions), the
# log writer, the grid's rows and the stored forms each a unit of their own, the module loader in a
# folder of its own; and the data layer does not link the widget libraries.
for gone in ("data/DataFolder.h", "data/uFunction.h", "platform/LoadableModule.h", "platform/ModuleFileCheck.h"):
    if os.path.exists(os.path.join(root, gone)):
        faults.append(f"{gone}: its parts have homes of their own now")
for unit in ("platform/module/LoadableModule.h", "platform/module/ModuleFileCheck.h", "app/DataPermissions.h"):
    if not os.path.exists(os.path.join(root, unit)):
        faults.append(f"{unit}: missing")
with open(os.path.join(root, "data", "CMakeLists.txt"), encoding="utf-8") as text:
    for library in re.findall(r"platform_(?:grid|dialogs|charts|print|workbook)\b", text.read()):
        faults.append(f"data/CMakeLists.txt: the data layer links {library}")

print("\n".join(faults) if faults else "layout: every include runs the right way and names its folder, "
      "each unit keeps to its file, and the database API is the program's")
sys.exit(1 if faults else 0)
