#!/usr/bin/env python3
"""Turns the reports of a Quorvel crash log into function and file:line,
with the debug information that matches each module's build id.

    scripts/symbolize-crash.py [--dir PLACE]... [LOG]

LOG (default: standard input) is a crash log or a part of it, from Linux or
from Windows: exception reports (a "Call stack" section, frames ending in
"(module+0xOFFSET)", a "Modules" section with build ids) and fatal reports
(frames "0x...  [3]+0x1234" and a "Modules (index, ...)" list).

Each module's debug information is looked up by its build id first:
  1. the --dir places: folders (a copy of the build, an unpacked quorvel-dbg
     package, the folder holding quorvel.exe.debug) and zip files (the
     download quorvel-<version>-windows-x64-debug.zip), searched for ELF and
     PE files with that build id;
  2. /usr/lib/debug/.build-id/xx/yyyy.debug;
  3. the file the report names, when its build id is the same;
the first of them with debug sections is taken. A file without debug sections gives exported symbols only: the frames keep
their offsets and the nearest exported name is shown as such, since it is a
guess (a program's own functions are not exported and get a wrong name).
The script says so for each such module, and says when no file matches.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

SEPARATOR = "##### Quorvel crash report #####"
# Fatal reports.
FATAL_FRAME = re.compile(r"^  (0x[0-9a-f]+)  \[(\d+)\]\+0x([0-9a-f]+)$")
FATAL_MODULE = re.compile(r"^  \[(\d+)\] (0x[0-9a-f]+) build id (\S+) (.*)$")
# Exception reports.
EXC_FRAME = re.compile(r"^ ?#(\d+)\s+(0x[0-9a-f]+) ")
EXC_PLACE = re.compile(r" \((.+)\+0x([0-9a-f]+)\)$")
EXC_MODULE = re.compile(r"^(0x[0-9a-f]+)  (.+)  build id (\S+)$")
DEBUG_ROOT = "/usr/lib/debug/.build-id"


# --- Build ids and debug sections of ELF and PE files ---

def _elf_build_id(data, path):
    if data[4] != 2 or data[5] != 1:  # 64-bit little-endian only
        return None
    phoff, = struct.unpack_from("<Q", data, 0x20)
    shoff, = struct.unpack_from("<Q", data, 0x28)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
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
            if i * shentsize + 40 > len(table):
                break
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


def _pe_headers(data):
    """(image base, data directories offset, number, sections) of a PE32+ file."""
    if len(data) < 0x40:
        return None
    pe, = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\x00\x00":
        return None
    sections_count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:  # PE32+
        return None
    image_base, = struct.unpack_from("<Q", data, optional + 24)
    directories_count, = struct.unpack_from("<I", data, optional + 108)
    sections = []
    table = optional + optional_size
    for i in range(sections_count):
        at = table + 40 * i
        name = data[at:at + 8].rstrip(b"\x00").decode("latin-1")
        _, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, at + 8)
        sections.append((name, rva, raw_size, raw_offset))
    return image_base, optional + 112, directories_count, sections


def _pe_build_id(data):
    """The CodeView record's GUID, printed as objdump and the report do."""
    headers = _pe_headers(data)
    if headers is None:
        return None
    _, directories, count, _ = headers
    if count <= 6:
        return None
    rva, size = struct.unpack_from("<II", data, directories + 8 * 6)
    if rva == 0:
        return None
    for _, section_rva, raw_size, raw_offset in headers[3]:
        if section_rva <= rva < section_rva + raw_size:
            at = raw_offset + rva - section_rva
            break
    else:
        return None
    for i in range(size // 28):
        entry = at + 28 * i
        kind, data_size, _, file_offset = struct.unpack_from("<IIII", data, entry + 12)
        record = data[file_offset:file_offset + data_size]
        if kind == 2 and record[:4] == b"RSDS" and len(record) >= 24:
            guid = record[4:20]
            return (guid[3::-1] + guid[5:3:-1] + guid[7:5:-1] + guid[8:16]).hex()
    return None


def read_head(path, size=64 << 20):
    try:
        with open(path, "rb") as f:
            return f.read(size)
    except OSError:
        return b""


def build_id(path):
    """The build id of an ELF or PE file, as hex, or None."""
    data = read_head(path, 1 << 20)
    if data[:4] == b"\x7fELF":
        return _elf_build_id(data, path)
    if data[:2] == b"MZ":
        return _pe_build_id(read_head(path))
    return None


def section_names(path):
    # objdump reads ELF and PE alike, long PE section names included.
    out = subprocess.run(["objdump", "-h", path], capture_output=True, text=True, check=False).stdout
    return {fields[1] for fields in (line.split() for line in out.splitlines()) if len(fields) > 1
            and fields[0].isdigit()}


def has_debug_info(path):
    return bool({".debug_info", ".debug_line"} & section_names(path))


def image_base(path):
    headers = _pe_headers(read_head(path))
    return headers[0] if headers else 0


# --- Where the debug information is ---

class Places:
    """Build id -> file, from the --dir folders and zip files."""

    def __init__(self, places):
        self.found = {}
        self.temp = None
        for place in places:
            if os.path.isfile(place) and zipfile.is_zipfile(place):
                if self.temp is None:
                    self.temp = tempfile.TemporaryDirectory(prefix="symbolize-")
                target = os.path.join(self.temp.name, str(len(os.listdir(self.temp.name))))
                with zipfile.ZipFile(place) as z:
                    z.extractall(target)
                self._index(target)
            elif os.path.isdir(place):
                self._index(place)
            else:
                print(f"symbolize-crash.py: {place}: no folder or zip file", file=sys.stderr)

    def _index(self, folder):
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    bid = build_id(path)
                    if not bid:
                        continue
                    # A file with debug sections wins over a stripped one.
                    if bid not in self.found or (not has_debug_info(self.found[bid]) and has_debug_info(path)):
                        self.found[bid] = path

    def lookup(self, bid):
        return self.found.get(bid)


def local_path(path):
    """A Windows path of a program run under Wine (Z:\\...) as a local one."""
    if re.match(r"^[Zz]:\\", path):
        return path[2:].replace("\\", "/")
    return path


def debug_file(path, bid, places):
    """(file, has debug sections) for a module, or (None, False): the first
    file with that build id and debug sections, else the first without."""
    if bid in (None, "(none)", ""):
        return None, False
    candidates = [places.lookup(bid), os.path.join(DEBUG_ROOT, bid[:2], bid[2:] + ".debug")]
    local = local_path(path)
    if os.path.isfile(local) and build_id(local) == bid:
        candidates.append(local)
    found = [c for c in candidates if c and os.path.isfile(c)]
    for candidate in found:
        if has_debug_info(candidate):
            return candidate, True
    return (found[0], False) if found else (None, False)


def addr2line(binary, addresses):
    """address -> [(function, file:line)], innermost inlined call first."""
    if not addresses:
        return {}
    args = ["addr2line", "-e", binary, "-f", "-C", "-i", "-a"] + [hex(a) for a in addresses]
    out = subprocess.run(args, capture_output=True, text=True, check=False).stdout.splitlines()
    result, current, lines = {}, None, iter(out)
    for line in lines:
        if line.startswith("0x"):
            current = int(line, 16)
            result.setdefault(current, [])
            continue
        where = next(lines, "??:0")
        result.setdefault(current, []).append((line, where))
    return result


# --- Reading the reports ---

class Frame:
    def __init__(self, address, module_key, offset):
        self.address = address
        self.module_key = module_key  # an index (fatal) or a path (exception)
        self.offset = offset


def parse_fatal(lines):
    frames = [Frame(m.group(1), int(m.group(2)), int(m.group(3), 16)) for m in map(FATAL_FRAME.match, lines) if m]
    modules = {int(m.group(1)): (m.group(4), m.group(3)) for m in map(FATAL_MODULE.match, lines) if m}
    return frames, modules


def parse_exception(lines):
    frames, current = [], None
    in_stack = in_modules = False
    modules = {}
    for line in lines:
        if line.startswith("Call stack"):
            in_stack, in_modules = True, False
            continue
        if line == "Modules":
            in_stack, in_modules = False, True
            continue
        if not line.strip():
            in_stack = in_modules = False
            current = None
            continue
        if in_stack:
            start = EXC_FRAME.match(line)
            if start:
                current = Frame(start.group(2), None, None)
                frames.append(current)
            place = EXC_PLACE.search(line)
            if current is not None and place and not line.endswith("(inlined)"):
                current.module_key, current.offset = place.group(1), int(place.group(2), 16)
        elif in_modules:
            m = EXC_MODULE.match(line)
            if m:
                modules[m.group(2)] = (m.group(2), m.group(3))
    # A frame names its module by the path the system gave (on Linux the
    # executable's as it was started): matched by its file name otherwise.
    by_name = {}
    for path in modules:
        by_name.setdefault(re.split(r"[\\/]", path)[-1].lower(), path)
    for frame in frames:
        if frame.module_key is not None and frame.module_key not in modules:
            name = re.split(r"[\\/]", frame.module_key)[-1].lower()
            if name in by_name:
                frame.module_key = by_name[name]
    return frames, modules


def entries(text):
    chunks = text.replace("\r\n", "\n").split(SEPARATOR + "\n")
    return [c for c in chunks[1:] if "Modules" in c]


def symbolise_entry(entry, places, out):
    lines = entry.splitlines()
    fatal = any(line.startswith("Modules (index") for line in lines)
    frames, modules = parse_fatal(lines) if fatal else parse_exception(lines)
    stack_start = next((i for i, line in enumerate(lines) if line.startswith(("Raw call stack", "Call stack"))),
                       len(lines))
    out.write(SEPARATOR + "\n")
    for line in lines[:stack_start]:
        out.write(line + "\n")

    # Per module: its file and the lookups of its frames.
    resolved, notes = {}, []
    wanted = {}
    for frame in frames:
        if frame.module_key is not None and frame.module_key in modules:
            wanted.setdefault(frame.module_key, set()).add(frame.offset)
    for key, offsets in wanted.items():
        path, bid = modules[key]
        binary, debug = debug_file(path, bid, places)
        if binary is None:
            notes.append(f"{path}: no file with build id {bid} found; its frames keep their offsets")
            resolved[key] = (None, False, {}, 0)
            continue
        if not debug:
            notes.append(f"{path}: only exported symbols ({binary} has no debug information for build id "
                         f"{bid}); names marked \"nearest exported symbol\" may be wrong")
        base = image_base(binary)
        # A return address points past its call: look up the call itself.
        lookups = {o: base + max(o - 1, 0) for o in offsets}
        names = addr2line(binary, sorted(set(lookups.values())))
        resolved[key] = (binary, debug, {o: names.get(a, []) for o, a in lookups.items()}, base)

    out.write("Call stack (symbolised):\n")
    for number, frame in enumerate(frames):
        head = f"#{number:<2} {frame.address} "
        if frame.module_key is None or frame.module_key not in modules:
            out.write(f"{head}?? (no module)\n")
            continue
        path = modules[frame.module_key][0]
        place = f" ({path}+0x{frame.offset:x})"
        _, debug, names, _ = resolved[frame.module_key]
        calls = names.get(frame.offset) or []
        if not debug:
            function = calls[-1][0] if calls else "??"
            guess = f" (nearest exported symbol: {function})" if function != "??" else ""
            out.write(f"{head}??{guess}{place}\n")
            continue
        if not calls:
            calls = [("??", "??:0")]
        for k, (function, where) in enumerate(calls):
            start = head if k == 0 else " " * len(head)
            at = "" if where.startswith(("??", ":")) else f" at {where}"
            tail = place if k == len(calls) - 1 else " (inlined)"
            out.write(f"{start}{function}{at}{tail}\n")
    for note in notes:
        out.write(f"Note: {note}\n")
    out.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", action="append", default=[],
                        help="a folder or zip file holding binaries or debug files (repeatable)")
    parser.add_argument("log", nargs="?", help="the crash log (default: standard input)")
    args = parser.parse_args()
    if args.log:
        with open(args.log, encoding="latin-1") as f:
            text = f.read()
    else:
        text = sys.stdin.read()
    found = entries(text)
    if not found:
        print("symbolize-crash.py: no report with a module list found", file=sys.stderr)
        return 1
    places = Places(args.dir)
    for entry in found:
        symbolise_entry(entry, places, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
