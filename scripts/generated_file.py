"""What the scripts that make the committed tables share: where a table goes in the source tree,
and writing it or checking that it is what the script makes."""
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def source_path(*parts):
    return os.path.join(ROOT, *parts)


def write_or_check(path, lines, check):
    """Writes the lines to the file, or with `check` only compares them: 1 when it differs."""
    text = "\n".join(lines) + "\n"
    if check:
        with open(path, encoding="utf-8") as f:
            if f.read() != text:
                print(f"{path} differs from what the script makes", file=sys.stderr)
                return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0
