"""``python -m brimvale_xf``: the package's version, and the module it loads."""

import argparse
import sys

from . import ModuleLoadError, __version__, info, module_path


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python -m brimvale_xf",
        description="Brimvale-XF from Python: shows the package's version, the module it "
                    "loads and the module's description.")
    parser.add_argument("--version", action="version", version=f"brimvale_xf {__version__}")
    parser.add_argument("--info", action="store_true",
                        help="load the module and print its pins and property table")
    arguments = parser.parse_args(argv)
    if not arguments.info:
        print(f"brimvale_xf {__version__}, module {module_path()}")
        return 0
    try:
        print(info(), end="")
    except ModuleLoadError as error:
        print(f"python -m brimvale_xf: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
