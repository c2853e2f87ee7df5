#!/usr/bin/python3
"""What Orca, the screen reader of the GNOME desktop, says while the program is used by keyboard:
the results the windows tell without moving the focus. Orca runs with its speech and braille
output off and its debug log on; every utterance it makes is logged as a SPEECH OUTPUT line, and
the tests wait for the lines they expect.

Run under an X server and a session bus:
    xvfb-run -a dbus-run-session -- python3 orca_test.py PORTABLE_FOLDER
Exits with 77 (skipped) only when Orca cannot be started at all.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import program_process

PORTABLE = None
ORCA = None
SKIPPED = 77

# The area list in its stored form: one area whose code no office carries.
AREA_LIST = (
    '13103,"105  ","1050011","トウキョウト","ミナトク","シバコウエン","東京都","港区","芝公園",'
    "0,0,0,0,0,0\r\n"
)


class Orca:
    """Orca started with its own settings folder, logging what it says."""

    SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)' ?\{")

    def __init__(self):
        self.home = tempfile.mkdtemp()
        settings = os.path.join(self.home, "orca")
        os.makedirs(settings)
        # Orca writes its log through a buffer of its own; each line is wanted as it comes.
        with open(os.path.join(settings, "orca-customizations.py"), "w") as f:
            f.write("import orca.debug\n"
                    "if orca.debug.debugFile:\n"
                    "    orca.debug.debugFile.reconfigure(line_buffering=True)\n")
        self.log = os.path.join(self.home, "orca.log")
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"))
        self.process = subprocess.Popen(
            ["orca", "-u", settings, "-d", "speech", "-d", "braille", "--debug-file", self.log],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.heard = 0

    def started(self, timeout=40.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.process.poll() is not None:
                return False
            if "ORCA: Startup complete" in self._text():
                return True
            time.sleep(0.1)
        return False

    def _text(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def spoken(self):
        return [m.group(1) for m in map(self.SPOKEN.search, self._text().splitlines()) if m]

    def mark(self):
        """What is said from now on is what the next wait looks at."""
        self.heard = len(self.spoken())

    def wait_for(self, *pieces, timeout=25.0):
        """The first utterance since the mark that holds every piece; None when none came."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for line in self.spoken()[self.heard:]:
                if all(p in line for p in pieces):
                    return line
            time.sleep(0.1)
        return None

    def settle(self, quiet=1.0, timeout=30.0):
        """Waits until Orca's queue of events is short again: with more than 50 waiting, Orca
        drops what is shown meanwhile, and typing a path alone makes that many here."""
        end = time.monotonic() + timeout
        last = None
        since = time.monotonic()
        while time.monotonic() < end:
            floods = self._text().count("FLOOD?")
            if floods != last:
                last, since = floods, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.1)

    def idle(self, quiet=1.5, timeout=90.0):
        """Waits until Orca has logged nothing for `quiet` seconds: every event it was given is
        dealt with, so what is shown next is not dropped from a flooded queue. True when it
        came to rest within the timeout."""
        end = time.monotonic() + timeout
        last = -1
        since = time.monotonic()
        while time.monotonic() < end:
            try:
                size = os.path.getsize(self.log)
            except FileNotFoundError:
                size = 0
            if size != last:
                last, since = size, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return True
            time.sleep(0.1)
        return False

    def since_mark(self):
        return self.spoken()[self.heard:]

    def close(self):
        program_process.end(self.process)
        kept = os.environ.get("SORVINDA_ORCA_LOG")
        if kept:
            shutil.copy(self.log, kept)
        shutil.rmtree(self.home, ignore_errors=True)


def keys(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
        time.sleep(0.1)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)
    time.sleep(0.1)


class Program:
    """The program started from a copy of its portable folder."""

    def __init__(self, areas):
        self.folder = program_process.copy_portable(PORTABLE)
        self.root = os.path.join(self.folder, "Sorvinda")
        if areas:
            with open(os.path.join(self.root, "data", "utf_ken_all.csv"), "w",
                      encoding="utf-8", newline="") as f:
                f.write(AREA_LIST)
        ORCA.mark()
        self.process = program_process.start(self.folder)
        # Orca has met the window once it says the button that has the focus at the start.
        self.met = ORCA.wait_for("所在地および事業所名から郵便番号を探す", timeout=40)

    def path(self, name):
        return os.path.join(self.folder, name)

    def close(self):
        program_process.end(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)


def write_address_list(path, rows):
    """An address list as people keep one: a row of names, then company, address and code."""
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("会社名,住所,郵便番号\r\n")
        for i in range(rows):
            if i % 2:
                f.write("芝公園%d,東京都港区芝公園,1050011\r\n" % i)
            else:
                f.write("見本物産%d,東京都千代田区大手町１丁目,1008791\r\n" % i)


class HeardTest(unittest.TestCase):
    def heard(self, *pieces, timeout=25.0):
        line = ORCA.wait_for(*pieces, timeout=timeout)
        self.assertIsNotNone(line, "not heard: %s\nheard: %s" % (pieces, ORCA.since_mark()))
        return line

    def start(self, areas):
        program = Program(areas)
        self.addCleanup(program.close)
        self.assertIsNotNone(program.met, "Orca never met the window: %s" % ORCA.since_mark())
        return program

    def open_check(self):
        # ファイル, then its item once the menu is there.
        for _ in range(3):
            ORCA.mark()
            keys("alt+f")
            # A window just given the focus may take the key before it is active: again.
            if ORCA.wait_for("事業所・地域の郵便番号データを読み込む", timeout=8):
                break
            keys("Escape")
        else:
            self.fail("the menu never opened: %s" % ORCA.since_mark())
        ORCA.mark()
        keys("k")
        self.heard("住所録の郵便番号を確かめる")

    def choose_list(self, path):
        """Types the address list's path into 住所録 and Enter; then the columns are picked."""
        # The field may have the focus already, when nothing new is said.
        keys("alt+l")
        self.assertTrue(ORCA.idle(), "Orca never came to rest")
        keys("ctrl+a")
        type_text(path)
        keys("Return")

    def test_addressCheckOutcome(self):
        program = self.start(areas=True)
        small = program.path("list.csv")
        write_address_list(small, 4)
        # Seconds of work, to be stopped at once.
        large = program.path("large.csv")
        write_address_list(large, 800000)
        self.open_check()

        # A whole run: the counts and where the result went, said as one line.
        self.choose_list(small)
        self.assertTrue(ORCA.idle(), "Orca never came to rest")
        ORCA.mark()
        keys("alt+r")
        line = self.heard("保存しました：", "list_確認済み.csv", timeout=90)
        self.assertIn("一致 ", line)
        self.assertIn("付与 ", line)
        self.assertTrue(os.path.exists(program.path("list_確認済み.csv")))

        # A run stopped as soon as it starts, far sooner than it could end.
        self.choose_list(large)
        self.assertTrue(ORCA.idle(), "Orca never came to rest")
        ORCA.mark()
        keys("alt+r", "alt+c")
        self.heard("中止しました。何も保存していません。", timeout=90)
        self.assertFalse(os.path.exists(program.path("large_確認済み.csv")))
        del program

    def test_withoutTheAreaList(self):
        program = self.start(areas=False)
        # A code typed and Enter: the result is said while the focus stays in the field.
        keys("Down")
        self.heard("郵便番号：")
        ORCA.mark()
        type_text("1008791")
        keys("Return")
        self.heard("検索結果 3 件：東京都千代田区大手町")
        # The address check says that the area list is missing.
        self.open_check()
        self.heard("地域の郵便番号データがありません")
        del program

    def test_withTheAreaList(self):
        program = self.start(areas=True)
        # A code that only an area carries: both lines of the result.
        keys("Down")
        self.heard("郵便番号：")
        ORCA.mark()
        type_text("1050011")
        keys("Return")
        line = self.heard("この番号は地域の郵便番号です：東京都港区芝公園")
        self.assertIn("該当するデータが見つかりませんでした", line)

        # The search window: the count as it changes, the first row when Down enters the hits,
        # the copy of an area, and no hit.
        ORCA.mark()
        keys("ctrl+f")
        self.heard("名前、読み、住所、郵便番号の一部")
        ORCA.mark()
        type_text("1050011")
        self.heard("1 件")
        ORCA.mark()
        keys("Down")
        self.heard("105-0011")
        ORCA.mark()
        keys("Return")
        self.heard("〒105-0011 をコピーしました")
        ORCA.mark()
        keys("alt+k")
        type_text("9999999")
        self.heard("見つかりません")
        keys("Escape")


def main():
    global PORTABLE, ORCA
    PORTABLE = sys.argv.pop(1)
    if shutil.which("orca") is None:
        print("orca is not installed: skipped")
        return SKIPPED
    ORCA = Orca()
    try:
        if not ORCA.started():
            print("orca did not start: skipped")
            return SKIPPED
        result = unittest.main(verbosity=2, exit=False).result
        return 0 if result.wasSuccessful() else 1
    finally:
        ORCA.close()


if __name__ == "__main__":
    sys.exit(main())
