"""A syntax check of udev rule files, for the udev of Debian 12 (systemd 252,
which has no `udevadm verify`), and `evaluate`, which plays rule files on a
device's properties the way udev matches them, for what needs a real device
under `udevadm test`. It follows udev's own rule grammar: one rule
a line (a backslash at the end continues it), comma-separated KEY[{attr}]
OP "value" pairs, the operators each key accepts, GOTO targets that have a
LABEL after them, and the % and $ substitutions udev knows.

    python3 udevrules.py FILE...      prints the problems, exit 1 when any
"""

from __future__ import annotations

import re
import sys

MATCH, ASSIGN = "match", "assign"
# key: (takes an {attribute}, what it is: match / assign / both)
KEYS = {
    "ACTION": (False, MATCH), "DEVPATH": (False, MATCH), "KERNEL": (False, MATCH),
    "SUBSYSTEM": (False, MATCH), "DRIVER": (False, MATCH), "KERNELS": (False, MATCH),
    "SUBSYSTEMS": (False, MATCH), "DRIVERS": (False, MATCH), "ATTRS": (True, MATCH),
    "TAGS": (False, MATCH), "CONST": (True, MATCH), "TEST": (None, MATCH),
    "PROGRAM": (False, MATCH), "RESULT": (False, MATCH),
    "NAME": (False, "both"), "SYMLINK": (False, "both"), "TAG": (False, "both"),
    "ATTR": (True, "both"), "SYSCTL": (True, "both"), "ENV": (True, "both"),
    "OWNER": (False, ASSIGN), "GROUP": (False, ASSIGN), "MODE": (False, ASSIGN),
    "SECLABEL": (True, ASSIGN), "RUN": (None, ASSIGN), "LABEL": (False, ASSIGN),
    "GOTO": (False, ASSIGN), "IMPORT": (True, "both"), "OPTIONS": (False, ASSIGN),
}
MATCH_OPS = {"==", "!="}
ASSIGN_OPS = {"=", "+=", "-=", ":="}
ONE_ASSIGN = {"LABEL", "GOTO", "OWNER", "GROUP", "MODE", "NAME"}  # only "=" (":=" for the last four)
PAIR = re.compile(r'\s*([A-Z]+)(\{([^{}]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*')
PERCENT = set("knpbMmscPNrS%")
DOLLAR = {"kernel", "number", "devpath", "id", "driver", "attr", "sysfs", "env", "major",
          "minor", "result", "parent", "name", "links", "root", "sys", "devnode", "tempnode"}


def _check_substitutions(value: str, where: str, problems: list[str]) -> None:
    i = 0
    while i < len(value):
        c = value[i]
        if c == "%":
            if i + 1 >= len(value) or value[i + 1] not in PERCENT:
                problems.append(f"{where}: unknown substitution {value[i:i + 2]!r}")
            i += 2
            continue
        if c == "$":
            m = re.match(r"\$(\$|[a-z]+)(\{[^{}]*\})?", value[i:])
            if not m or (m.group(1) != "$" and m.group(1) not in DOLLAR):
                problems.append(f"{where}: unknown substitution {value[i:i + 12]!r}")
                i += 1
                continue
            i += len(m.group(0))
            continue
        i += 1


def _rules(text: str):
    """(line number, rule text) of every rule, continuations joined."""
    pending, start = "", 0
    for number, line in enumerate(text.split("\n"), 1):
        if not pending:
            start = number
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        yield start, pending + line
        pending = ""
    if pending:
        yield start, pending


def check(text: str, name: str = "rules") -> list[str]:
    problems: list[str] = []
    labels: dict[str, int] = {}
    gotos: list[tuple[int, str]] = []
    for number, rule in _rules(text):
        where = f"{name}:{number}"
        pos, keys, has_match, has_action = 0, [], False, False
        while pos < len(rule):
            m = PAIR.match(rule, pos)
            if not m:
                problems.append(f"{where}: cannot parse at {rule[pos:pos + 30]!r}")
                break
            key, _, attr, op, value = m.groups()
            pos = m.end()
            if pos < len(rule):
                if rule[pos] != ",":
                    problems.append(f"{where}: expected ',' after {key}")
                    break
                pos += 1
                if not rule[pos:].strip():
                    problems.append(f"{where}: trailing ','")
            if key not in KEYS:
                problems.append(f"{where}: unknown key {key}")
                continue
            takes_attr, kind = KEYS[key]
            if takes_attr is True and attr is None:
                problems.append(f"{where}: {key} needs an {{attribute}}")
            if takes_attr is False and attr is not None:
                problems.append(f"{where}: {key} takes no {{attribute}}")
            is_match = op in MATCH_OPS
            if key == "PROGRAM" and op == "=":
                is_match = True  # udev reads PROGRAM="..." as a match
            if kind == MATCH and not is_match:
                problems.append(f"{where}: {key} is a match key, {op} is not a match")
            if kind == ASSIGN and is_match:
                problems.append(f"{where}: {key} cannot be matched with {op}")
            if key in ONE_ASSIGN and op not in ("=", ":="):
                problems.append(f"{where}: {key} takes only '=' or ':='")
            if key in ("LABEL", "GOTO") and op != "=":
                problems.append(f"{where}: {key} takes only '='")
            if key in ("LABEL", "GOTO") and not value:
                problems.append(f"{where}: empty {key}")
            if key == "LABEL":
                labels.setdefault(value, number)
            if key == "GOTO":
                gotos.append((number, value))
            if key not in ("LABEL", "GOTO"):
                _check_substitutions(value, where, problems)
            keys.append(key)
            has_match |= is_match
            has_action |= not is_match
        if keys and not has_action:
            problems.append(f"{where}: a rule of matches only does nothing")
    for number, target in gotos:
        if target not in labels:
            problems.append(f"{name}:{number}: GOTO {target!r} has no LABEL")
        elif labels[target] < number:
            problems.append(f"{name}:{number}: GOTO {target!r} jumps back")
    return problems


def _pattern_matches(pattern: str, value: str) -> bool:
    """udev's value match: shell globs, alternatives split by '|'."""
    import fnmatch
    return any(fnmatch.fnmatchcase(value, alt) for alt in pattern.split("|"))


def _substitute(value: str, env: dict, result: str) -> str:
    value = re.sub(r"\$env\{([^{}]*)\}", lambda m: env.get(m.group(1), ""), value)
    return value.replace("%c", result).replace("$result", result)


def evaluate(files: list[tuple[str, str]], env: dict, program=None):
    """Plays the rules of `files` ((name, text), in the order udev reads
    them) on one event's properties `env` (ACTION, SUBSYSTEM, KERNEL and the
    ENV properties, private ones such as .ID_PORT included) as udev does:
    a rule applies when all its matches do; ENV{} assignments change the
    properties the later rules see; GOTO skips to its LABEL. PROGRAM runs
    `program(command, env)` -> (exit code, output). Returns the properties
    and the symlinks. Keys it does not know raise ValueError."""
    env = dict(env)
    links: list[str] = []
    result = ""
    for name, text in files:
        rules = list(_rules(text))
        skip_to = None
        for number, rule in rules:
            pairs = [m.groups() for m in PAIR.finditer(rule)]
            if skip_to is not None:
                if any(k == "LABEL" and v == skip_to for k, _, _, _, v in pairs):
                    skip_to = None
                continue
            applies = True
            for key, _, attr, op, value in pairs:
                if not applies:
                    break
                if key in ("ACTION", "SUBSYSTEM", "KERNEL") and op in MATCH_OPS:
                    hit = _pattern_matches(value, env.get(key, ""))
                    applies = hit if op == "==" else not hit
                elif key == "ENV" and op in MATCH_OPS:
                    hit = _pattern_matches(value, env.get(attr, ""))
                    applies = hit if op == "==" else not hit
                elif key == "PROGRAM":
                    code, out = program(_substitute(value, env, result), env)
                    applies = code == 0
                    result = out.strip()
                elif key in ("ENV", "SYMLINK", "GOTO", "LABEL"):
                    continue
                else:
                    raise ValueError(f"{name}:{number}: {key} is not played")
            if not applies:
                continue
            for key, _, attr, op, value in pairs:
                if key == "ENV" and op in ASSIGN_OPS:
                    env[attr] = _substitute(value, env, result)
                elif key == "SYMLINK" and op in ASSIGN_OPS:
                    links.append(_substitute(value, env, result))
                elif key == "GOTO":
                    skip_to = value
    return env, links


def main(paths: list[str]) -> int:
    bad = 0
    for path in paths:
        with open(path) as f:
            for problem in check(f.read(), path):
                print(problem)
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
