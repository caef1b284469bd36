#!/usr/bin/env python3
"""Turns the fatal-signal entries of a Quorvel crash log into function and
file:line, with the binaries that match the entry's build ids.

    scripts/symbolize-crash.py [--dir DIR]... [LOG]

LOG (default: standard input) is a crash log or a part of it. Each fatal
entry names its frames by module and offset ("0x...  [3]+0x1234") and lists
the modules with their build ids; for each module the binary is looked for,
in this order: the path the entry recorded, if that file has the same build
id; a file with that build id under one of the --dir folders (a copy of the
build, an unpacked package); the separate debug file
/usr/lib/debug/.build-id/xx/yyyy.debug. The frames are then symbolised with
addr2line (binutils); a frame whose module has no match keeps its offset.
"""

import argparse
import os
import re
import struct
import subprocess
import sys

SEPARATOR = "##### Quorvel crash report #####"
FRAME = re.compile(r"^  (0x[0-9a-f]+)  \[(\d+)\]\+0x([0-9a-f]+)$")
MODULE = re.compile(r"^  \[(\d+)\] (0x[0-9a-f]+) build id (\S+) (.*)$")
DEBUG_ROOT = "/usr/lib/debug/.build-id"


def build_id(path):
    """The GNU build id of an ELF file, as hex, or None."""
    try:
        with open(path, "rb") as f:
            data = f.read(1 << 20)
    except OSError:
        return None
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:  # 64-bit little-endian
        return None
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    regions = []
    for i in range(phnum):
        at = phoff + i * phentsize
        if at + 56 > len(data):
            break
        p_type, _, p_offset, _, _, p_filesz = struct.unpack_from("<IIQQQQ", data, at)
        if p_type == 4:  # PT_NOTE
            regions.append((p_offset, p_filesz))
    if not regions and shoff:
        # A separate debug file may keep its notes only as sections.
        with open(path, "rb") as f:
            f.seek(shoff)
            table = f.read(shentsize * shnum)
        for i in range(shnum):
            sh_type, = struct.unpack_from("<I", table, i * shentsize + 4)
            if sh_type == 7:  # SHT_NOTE
                offset, size = struct.unpack_from("<QQ", table, i * shentsize + 24)
                regions.append((offset, size))
    with open(path, "rb") as f:
        for offset, size in regions:
            f.seek(offset)
            notes = f.read(size)
            at = 0
            while at + 12 <= len(notes):
                namesz, descsz, kind = struct.unpack_from("<III", notes, at)
                name_end = at + 12 + ((namesz + 3) & ~3)
                desc = notes[name_end:name_end + descsz]
                if kind == 3 and notes[at + 12:at + 12 + namesz] == b"GNU\x00":
                    return desc.hex()
                at = name_end + ((descsz + 3) & ~3)
    return None


def index_folders(folders):
    """Build id -> path for every ELF file under the folders."""
    found = {}
    for folder in folders:
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    bid = build_id(path)
                    if bid and bid not in found:
                        found[bid] = path
    return found


def binary_for(path, bid, indexed):
    if bid in (None, "(none)"):
        return path if os.path.isfile(path) else None
    debug = os.path.join(DEBUG_ROOT, bid[:2], bid[2:] + ".debug")
    if os.path.isfile(debug):
        return debug  # the debug information itself
    if os.path.isfile(path) and build_id(path) == bid:
        return path
    return indexed.get(bid)


def symbolise(binary, offsets):
    """offset -> [(function, file:line)], innermost inlined call first."""
    if not offsets:
        return {}
    # A return address points past its call: look up the call itself.
    args = ["addr2line", "-e", binary, "-f", "-C", "-i", "-a"] + [hex(max(o - 1, 0)) for o in offsets]
    out = subprocess.run(args, capture_output=True, text=True, check=False).stdout.splitlines()
    result, current, lines = {}, None, iter(out)
    by_lookup = {max(o - 1, 0): o for o in offsets}
    for line in lines:
        if line.startswith("0x"):
            current = by_lookup.get(int(line, 16))
            result.setdefault(current, [])
            continue
        where = next(lines, "??:0")
        result.setdefault(current, []).append((line, where))
    return result


def entries(text):
    chunks = text.split(SEPARATOR + "\n")
    return [SEPARATOR + "\n" + c for c in chunks[1:] if "\nModules (index" in c]


def report(entry, indexed, out):
    lines = entry.replace("\r\n", "\n").splitlines()
    frames = [m.groups() for m in map(FRAME.match, lines) if m]
    modules = {int(m.group(1)): (m.group(4), m.group(3)) for m in map(MODULE.match, lines) if m}
    wanted = {}
    for _, index, offset in frames:
        wanted.setdefault(int(index), set()).add(int(offset, 16))
    names = {}
    for index, offsets in wanted.items():
        path, bid = modules.get(index, ("?", None))
        binary = binary_for(path, bid, indexed)
        if binary:
            names[index] = symbolise(binary, sorted(offsets))
    for line in lines:
        if line.startswith("Raw call stack"):
            break
        out.write(line + "\n")
    out.write("Call stack (symbolised):\n")
    for number, (address, index, offset) in enumerate(frames):
        index, offset = int(index), int(offset, 16)
        path = modules.get(index, ("?", None))[0]
        calls = names.get(index, {}).get(offset) or [("??", "??:0")]
        for k, (function, where) in enumerate(calls):
            head = f"#{number:<2} {address} " if k == 0 else " " * 23
            place = "" if where.startswith(("??", ":")) else f" at {where}"
            tail = f" ({path}+0x{offset:x})" if k == len(calls) - 1 else " (inlined)"
            out.write(f"{head}{function}{place}{tail}\n")
    out.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dir", action="append", default=[], help="a folder to search for binaries")
    parser.add_argument("log", nargs="?", help="the crash log (default: standard input)")
    args = parser.parse_args()
    if args.log:
        with open(args.log, encoding="latin-1") as f:
            text = f.read()
    else:
        text = sys.stdin.buffer.read().decode("latin-1")
    found = entries(text)
    if not found:
        print("no fatal entry with a module list found", file=sys.stderr)
        return 1
    indexed = index_folders(args.dir)
    for entry in found:
        report(entry, indexed, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
