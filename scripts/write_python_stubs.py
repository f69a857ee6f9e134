"""Writes the package's type stubs _filter.pyi and _response.pyi from its sources and the
setting keywords (brimvale_xf/_keywords.py), for type checkers, which cannot see the
signatures the keywords are compiled into. Run it, with the build's package on the path,
after changing a signature or a keyword:

    PYTHONPATH=build/native/python python3 scripts/write_python_stubs.py

The Python tests fail while a stub differs from what this writes.
"""

import pathlib

from brimvale_xf import _keywords

PACKAGE = pathlib.Path(__file__).resolve().parent.parent / "python" / "brimvale_xf"
STUBBED = ("_filter", "_response")


def stubs():
    """{stub path: its text} for every stubbed module of the package."""
    header = "# Written from {}.py and the setting keywords by scripts/write_python_stubs.py."
    return {PACKAGE / f"{name}.pyi":
            _keywords.stub_text((PACKAGE / f"{name}.py").read_text(), header.format(name))
            for name in STUBBED}


if __name__ == "__main__":
    for path, text in stubs().items():
        path.write_text(text)
        print(f"wrote {path}")
