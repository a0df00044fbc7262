#!/usr/bin/env python3
"""What a screen reader finds of the velmora dialog on the AT-SPI bus, checked against what it
should find. Prints the tree it walked.

    atspi_tree.py controls   every control of the dialog: role, name, description, in order
    atspi_tree.py alert      the warning box: a modal alert whose icon is named by its severity
    atspi_tree.py choice X   the window-state box reads X: as its text, and as the item selected
                             in its list
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

APP = "velmora"
WAIT_SECONDS = 15

# The dialog's children as (role, name, description), in the dialog's order.
CONTROLS = [
    ("label", "起動するプログラム", ""),
    ("combo box", "起動するプログラム", "Alt+P"),
    ("push button", "起動するプログラムを参照", ""),
    ("label", "開くファイル名", ""),
    ("combo box", "開くファイル名", "Alt+F"),
    ("push button", "開くファイル名を参照", ""),
    ("label", "最大記憶履歴数（0で制限なし）", ""),
    ("text", "最大記憶履歴数（0で制限なし）", "Alt+M"),
    ("label", "ウインドウの大きさ", ""),
    ("combo box", "ウインドウの大きさ", "Alt+S"),
    ("check box", "短いファイル名を使う", "Alt+D"),
    ("check box", "COMMAND.COMで起動", "Alt+O"),
    ("check box", "終了時に閉じる", "Alt+C"),
    ("push button", "OK", "Enter"),
    ("push button", "キャンセル", "Esc"),
    ("separator", "", ""),
    ("separator", "", ""),
]


def describe(node):
    states = node.get_state_set()
    marks = [nick for nick, state in (("modal", Atspi.StateType.MODAL),
                                      ("focused", Atspi.StateType.FOCUSED))
             if states.contains(state)]
    return (node.get_role_name(), node.get_name() or "", node.get_description() or "", marks)


def dump(node, depth=0):
    role, name, description, marks = describe(node)
    print(f"{'  ' * depth}{role} | {name} | {description} | {','.join(marks)}")
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            dump(child, depth + 1)


def find_window(role):
    """The application's top-level window of a role, waiting for it to appear."""
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_name() != APP:
                continue
            for j in range(app.get_child_count()):
                window = app.get_child_at_index(j)
                if window is not None and window.get_role_name() == role:
                    return window
        time.sleep(0.1)
    return None


def check_controls():
    started = time.monotonic()
    dialog = find_window("dialog")
    if dialog is None:
        print(f"no dialog of {APP} on the accessibility bus within {WAIT_SECONDS} s")
        return 1
    print(f"dialog found after {time.monotonic() - started:.2f} s")
    dump(dialog)
    found = []
    for i in range(dialog.get_child_count()):
        role, name, description, _ = describe(dialog.get_child_at_index(i))
        found.append((role, name, description))
    if found != CONTROLS:
        print("the dialog's children differ:")
        for want, got in zip(CONTROLS + [None] * len(found), found + [None] * len(CONTROLS)):
            if want != got:
                print(f"  wanted {want}, found {got}")
        return 1
    names = [name for role, name, _ in found if role not in ("label", "separator")]
    if len(set(names)) != len(names):
        print("two controls share a name")
        return 1
    print(f"{len(found)} controls as wanted")
    return 0


def check_alert():
    alert = find_window("alert")
    if alert is None:
        print(f"no alert of {APP} on the accessibility bus within {WAIT_SECONDS} s")
        return 1
    dump(alert)
    role, name, _, marks = describe(alert)
    failures = []
    if "modal" not in marks:
        failures.append("the alert is not modal")
    if name != "Velmora":
        failures.append(f"the alert's name is {name!r}")
    children = [describe(alert.get_child_at_index(i)) for i in range(alert.get_child_count())]
    icons = [child for child in children if child[0] in ("image", "icon")]
    if [icon[1] for icon in icons] != ["警告"]:
        failures.append(f"the alert's icons are {icons}")
    texts = [child[1] for child in children if child[0] == "label"]
    if "起動するプログラムが指定されていません。" not in texts:
        failures.append(f"the alert's texts are {texts}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def check_choice(wanted):
    dialog = find_window("dialog")
    if dialog is None:
        print(f"no dialog of {APP} on the accessibility bus within {WAIT_SECONDS} s")
        return 1
    box = None
    for i in range(dialog.get_child_count()):
        child = dialog.get_child_at_index(i)
        if child is not None and describe(child)[:2] == ("combo box", "ウインドウの大きさ"):
            box = child
    if box is None:
        print("no window-state box")
        return 1
    failures = []
    # The text follows the choice as the key press reaches the dialog.
    text = None
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        text = Atspi.Text.get_text(box, 0, -1) if "Text" in box.get_interfaces() else None
        if text == wanted:
            break
        time.sleep(0.1)
    if text != wanted:
        failures.append(f"the box's text is {text!r}, not {wanted!r}")
    selected = []
    for i in range(box.get_child_count()):
        part = box.get_child_at_index(i)
        if part is None or part.get_role_name() != "list":
            continue
        for j in range(part.get_child_count()):
            item = part.get_child_at_index(j)
            if item is not None and item.get_state_set().contains(Atspi.StateType.SELECTED):
                selected.append(item.get_name())
    if selected != [wanted]:
        failures.append(f"the list's selected items are {selected}, not [{wanted!r}]")
    for failure in failures:
        print(failure)
    if not failures:
        print(f"the window-state box reads {wanted}")
    return 1 if failures else 0


if __name__ == "__main__":
    checks = {"controls": check_controls, "alert": check_alert}
    if len(sys.argv) == 3 and sys.argv[1] == "choice":
        sys.exit(check_choice(sys.argv[2]))
    if len(sys.argv) != 2 or sys.argv[1] not in checks:
        print(__doc__)
        sys.exit(2)
    sys.exit(checks[sys.argv[1]]())
