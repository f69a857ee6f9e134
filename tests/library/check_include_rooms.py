#!/usr/bin/env python3
"""Fails when an include inside the module runs back up: each of the module's rooms may
include its own files and those of the rooms below it, never a room above it or a sibling.
Usage: check_include_rooms.py MODULE_DIR"""
import os
import re
import sys

# Lowest first. Rooms of equal rank are siblings and share nothing but what lies below.
RANKS = {
    "vector": 0,
    "filter": 1,  # the types the filter's rooms share: SectionTypes.h, FilterParameters.h
    "filter/design": 2,
    "filter/cascade": 2,
    "params": 3,
    "filter/channels": 3,  # the bank of channels, on the design; shares nothing with params
    "filter/block": 4,
    "host": 5,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main(module):
    faults = []
    for directory, _, files in os.walk(module):
        room = os.path.relpath(directory, module)
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            if room not in RANKS:
                faults.append(f"{room}/{name}: in no known room")
                continue
            with open(os.path.join(directory, name), encoding="utf-8") as source:
                text = source.read()
            for include in INCLUDE.findall(text):
                target = os.path.normpath(os.path.join(directory, include))
                if not os.path.exists(target):
                    continue  # generated (Version.h) or outside the module's sources
                target_room = os.path.relpath(os.path.dirname(target), module)
                if target_room == room:
                    continue
                if target_room not in RANKS or RANKS[target_room] >= RANKS[room]:
                    faults.append(f"{room}/{name} includes {include}, in {target_room}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
