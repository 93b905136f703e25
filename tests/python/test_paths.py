"""Reading by path: what is not a regular file, and files too large to hold in memory.

Each call runs in a child interpreter with a timeout and a 4 GiB address-space
limit, so that a reader that opened a FIFO (waiting for a writer) or read
/dev/zero to its end fails the test instead of hanging it or eating memory.
"""

import os
import subprocess
import sys

import pytest

CHILD = """
import resource, sys
resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
from tessel_core import BibDocument, Library, Style
try:
    {call}(sys.argv[1])
except BaseException as error:
    print(type(error).__name__, error, sep=": ", end="")
else:
    print("no error", end="")
"""

TOO_LARGE = 64 << 30  # sparse, so it takes no disk space


def outcome(call, path):
    done = subprocess.run(
        [sys.executable, "-c", CHILD.format(call=call), str(path)], capture_output=True, text=True, timeout=60
    )
    assert (done.returncode, done.stderr) == (0, "")
    return done.stdout


def make(tmp_path, kind, name):
    """A path to `kind` ("/dev/zero" itself, or a thing named `name` made in tmp_path)."""
    if kind == "/dev/zero":
        return kind
    path = tmp_path / name
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "directory":
        path.mkdir()
    elif kind == "device":
        path.symlink_to("/dev/zero")
    elif kind == "too-large":
        with open(path, "wb") as file:
            try:
                file.truncate(TOO_LARGE)
            except OSError:
                pytest.skip("the file system holds no sparse file this large")
    return path


NOT_REGULAR = "TesselError: failed to read {path}: not a regular file"
STYLE_NOT_REGULAR = "TesselError: failed to read style: {path} is not a regular file"

CASES = [
    # Library.read decides the format by the path before it reads anything.
    ("Library.read", "fifo", "pipe.bib", NOT_REGULAR),
    ("Library.read", "fifo", "pipe.txt", 'TesselError: unsupported bibliography extension "txt"'),
    ("Library.read", "fifo", "pipe", "TesselError: bibliography path has no extension"),
    ("Library.read", "/dev/zero", None, "TesselError: bibliography path has no extension"),
    ("Library.read", "device", "zero.bib", NOT_REGULAR),
    ("Library.read", "directory", "dir.bib", NOT_REGULAR),
    ("Library.read", "directory", "dir.txt", 'TesselError: unsupported bibliography extension "txt"'),
    ("Library.read", "missing", "gone.txt", 'TesselError: unsupported bibliography extension "txt"'),
    ("Library.read", "too-large", "big.bib",
     f"TesselError: failed to read {{path}}: not enough memory for its {TOO_LARGE} bytes"),
    ("Style.from_path", "fifo", "pipe.csl", STYLE_NOT_REGULAR),
    ("Style.from_path", "/dev/zero", None, STYLE_NOT_REGULAR),
    ("Style.from_path", "directory", "dir.csl", STYLE_NOT_REGULAR),
    ("Style.from_path", "too-large", "big.csl",
     f"TesselError: failed to read style: not enough memory for the {TOO_LARGE} bytes of {{path}}"),
    ("BibDocument.read", "fifo", "pipe.bib", NOT_REGULAR),
    ("BibDocument.read", "/dev/zero", None, NOT_REGULAR),
    ("BibDocument.read", "directory", "dir.bib", NOT_REGULAR),
    ("BibDocument.read", "too-large", "big.bib",
     f"TesselError: failed to read {{path}}: not enough memory for its {TOO_LARGE} bytes"),
]


@pytest.mark.parametrize(
    "call,kind,name,expected", CASES, ids=[f"{c[0]}-{c[1]}-{c[2]}" for c in CASES]
)
def test_reading_by_path(tmp_path, call, kind, name, expected):
    path = make(tmp_path, kind, name)
    assert outcome(call, path) == expected.format(path=path)
