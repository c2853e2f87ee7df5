#!/usr/bin/python3
"""The window as a screen reader meets it, over AT-SPI: the prefecture drop-down's value and
selected row after choosing by keyboard and the events that tell the change, the result of a
search told without the focus moving, names for every part, and the About box's version.

Run under an X server and a session bus with the accessibility bus:
    xvfb-run -a dbus-run-session -- python3 atspi_test.py PORTABLE_FOLDER
"""
import os
import shutil
import subprocess
import sys
import time
import unittest

import pyatspi
from gi.repository import GLib

import program_process

PORTABLE = None
ROLES_WITHOUT_NAMES = {
    # Parts that are only their children, or only what they show.
    "list item", "table cell", "separator", "image", "application",
}


def pump(seconds=0.0):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(predicate, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        pump()
        try:
            value = predicate()
            if value:
                return value
        except Exception:  # the tree may change while it is read
            pass
        time.sleep(0.1)
    return None


def keys(*names):
    for name in names:
        subprocess.run(["xdotool", "key", name], check=True)
        pump(0.15)


class Program:
    """The program started from a copy of its portable folder, seen over AT-SPI."""

    def __init__(self):
        self.folder = program_process.copy_portable(PORTABLE)
        with open(os.path.join(self.folder, "Sorvinda", "data", "about.dat"), "wb") as f:
            f.write("バージョン 9.8.7\r\n見本のデータベース\r\n".encode("cp932"))
        # The accessibility bus starts with the first program that asks for it, which may
        # then miss it: a second start is the usual remedy.
        for _ in range(2):
            self.process = program_process.start(self.folder)
            self.app = wait_for(self._find_app, 40)
            if self.app is not None:
                break
            self.process.kill()
            self.process.wait()
        self.frame = wait_for(lambda: self.find(self.app, "frame", "Sorvinda"))
        # Keys go to the window once its first radio button has the focus.
        wait_for(lambda: self.focused().getRoleName() == "radio button")

    def _find_app(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the program ended with {self.process.returncode}")
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.process.pid and app.childCount:
                return app
        return None

    @staticmethod
    def find(root, role, name):
        return pyatspi.findDescendant(
            root, lambda o: o is not None and o.getRoleName() == role and o.name == name)

    def focused(self):
        return pyatspi.findDescendant(
            self.app, lambda o: o is not None and o.getState().contains(pyatspi.STATE_FOCUSED)
            and o.getState().contains(pyatspi.STATE_SHOWING))

    def close(self):
        program_process.end(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)


class Events:
    def __init__(self, *kinds):
        self.seen = []
        self.kinds = kinds
        pyatspi.Registry.registerEventListener(self._on, *kinds)

    def _on(self, event):
        try:
            self.seen.append((event.type, event.source.name, event.source.getRoleName(),
                              event.any_data, event.source.description))
        except Exception:
            pass

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._on, *self.kinds)


class ScreenReaderTest(unittest.TestCase):
    def setUp(self):
        self.program = Program()
        self.assertIsNotNone(self.program.app, "the program never appeared on the bus")

    def tearDown(self):
        self.program.close()

    def test_dropDownTellsItsValueItsRowAndEachChange(self):
        p = self.program
        box = p.find(p.frame, "combo box", "都道府県：")
        self.assertIsNotNone(box)
        self.assertEqual(box.queryText().getText(0, -1), "（なし）")
        events = Events("object:text-changed")
        # The first radio button has the focus at the start; Tab reaches the drop-down.
        keys("Tab")
        self.assertTrue(wait_for(lambda: p.focused().name == "都道府県："))
        names = []
        for _ in range(3):  # 北海道, 宮城県, 東京都
            keys("Down")
            names.append(wait_for(lambda: box.queryText().getText(0, -1)))
        self.assertEqual(names, ["北海道", "宮城県", "東京都"])
        self.assertEqual(box.name, "都道府県：")
        # Its list's row for the value is the selected one, and only that.
        rows = box.getChildAtIndex(0)
        selected = [rows.getChildAtIndex(i).name for i in range(rows.childCount)
                    if rows.getChildAtIndex(i).getState().contains(pyatspi.STATE_SELECTED)]
        self.assertEqual(selected, ["東京都"])
        # Each change was told by the drop-down itself.
        pump(0.5)
        inserted = [e[3] for e in events.seen
                    if e[0].startswith("object:text-changed:insert") and e[1] == "都道府県："]
        self.assertEqual(inserted, ["北海道", "宮城県", "東京都"])
        events.close()

    def test_searchResultIsToldWhereTheFocusStays(self):
        p = self.program
        events = Events("object:property-change:accessible-description")
        # Down chooses the code search and puts the focus in the code field.
        field = p.find(p.frame, "text", "郵便番号：")
        keys("Down")
        self.assertTrue(wait_for(lambda: field.getState().contains(pyatspi.STATE_FOCUSED)))
        keys("1", "0", "0", "8", "7", "9", "1", "Return")
        told = wait_for(lambda: [e for e in events.seen
                                 if e[1] == "郵便番号：" and "検索結果" in (e[4] or "")])
        self.assertTrue(told, events.seen)
        self.assertIn("3 件", told[-1][4])
        self.assertIn("見本銀行", told[-1][4])
        self.assertTrue(field.getState().contains(pyatspi.STATE_FOCUSED))
        memo = p.find(p.frame, "text", "検索結果：")
        self.assertIn("見本銀行", memo.queryText().getText(0, -1))
        events.close()

    def test_everyPartHasANameAndLabelsGiveTheirText(self):
        p = self.program
        unnamed = []

        def walk(o, path):
            if o is None:
                return
            here = path + "/" + o.getRoleName()
            if not o.name and o.getRoleName() not in ROLES_WITHOUT_NAMES:
                unnamed.append(here)
            for child in o:
                walk(child, here)

        walk(p.frame, "")
        self.assertEqual(unnamed, [])
        label = p.find(p.frame, "label", "※ハイフンを入れずに7桁の数字を入力")
        self.assertEqual(label.queryText().getText(0, -1), "※ハイフンを入れずに7桁の数字を入力")

    def test_aboutBoxIsReadWithItsVersion(self):
        p = self.program
        keys("ctrl+a")
        dialog = wait_for(lambda: p.find(p.app, "dialog", "本アプリケーションについて"))
        self.assertIsNotNone(dialog)
        self.assertIn("バージョン 9.8.7", dialog.description)
        self.assertIn("見本のデータベース", dialog.description)
        self.assertTrue(dialog.description.startswith("Sorvinda"))
        version = p.find(dialog, "label", "バージョン 9.8.7")
        self.assertEqual(version.queryText().getText(0, -1), "バージョン 9.8.7")
        keys("Return")


if __name__ == "__main__":
    PORTABLE = sys.argv.pop(1)
    unittest.main(verbosity=2)
