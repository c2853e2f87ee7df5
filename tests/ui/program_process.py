"""What the tests that drive the program from outside (over AT-SPI, through Orca) share: a copy
of its portable folder, its start with accessibility on, and its end."""
import os
import shutil
import subprocess
import tempfile


def copy_portable(portable):
    """A copy of the portable folder as Sorvinda/ in a new temporary folder; returns that folder."""
    folder = tempfile.mkdtemp()
    shutil.copytree(portable, os.path.join(folder, "Sorvinda"))
    return folder


def start(folder):
    """Starts the copy in `folder` on the X server, its accessibility on."""
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    return subprocess.Popen([os.path.join(folder, "Sorvinda", "Sorvinda")], env=env)


def end(process):
    """Asks a process to end, and ends it when it does not within 10 s."""
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
