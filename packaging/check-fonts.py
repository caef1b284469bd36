"""Checks which face the windows' bold text (the main window's NOTE, every
bold caption: the form layer's default font made bold) is drawn with on a
clean Debian system that installed the package with its Recommends.

Such a system has the fonts its dependencies pull (fonts-dejavu-core, the
first choice of fontconfig-config) and those of the packages the .deb
recommends. The check gives fontconfig only those files (taken from the
installed packages, dpkg -L), with the system's configuration rules
(aliases, substitutions), and asks the form layer's demo program
(tests/forms/forms_demo, offscreen) which family its bold font resolved to.
That family's bold file must come from a recommended package: were it
missing, DejaVu Sans Bold would stand in, wider, and the NOTE would wrap
differently from the pictures.

  check-fonts.py <quorvel .deb> <forms_demo>"""

import os
import re
import subprocess
import sys
import tempfile

CLEAN_SYSTEM_FONTS = ["fonts-dejavu-core"]
FONT_FILE = re.compile(r"\.(ttf|otf|ttc|pfb)$")


def recommends(deb):
    field = subprocess.run(["dpkg-deb", "-f", deb, "Recommends"], capture_output=True, text=True,
                           check=True).stdout
    return [alt.split()[0] for part in field.split(",") for alt in part.split("|")[:1] if alt.strip()]


def font_files(package):
    listing = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True)
    if listing.returncode != 0:
        sys.exit(f"{package} is not installed here (scripts/install-deps.sh installs it)")
    return [p for p in listing.stdout.splitlines() if FONT_FILE.search(p) and os.path.isfile(p)]


def owner(path):
    out = subprocess.run(["dpkg", "-S", os.path.realpath(path)], capture_output=True, text=True).stdout
    return out.split(":")[0] if out else "(no package)"


class Fonts:
    """A fontconfig setup that sees only the given packages' font files."""

    def __init__(self, tmp, name, packages):
        self.root = os.path.join(tmp, name)
        folder = os.path.join(self.root, "fonts")
        os.makedirs(folder)
        for package in packages:
            for path in font_files(package):
                os.symlink(path, os.path.join(folder, f"{package}-{os.path.basename(path)}"))
        self.conf = os.path.join(self.root, "fonts.conf")
        with open(self.conf, "w") as f:
            f.write(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>{folder}</dir>
  <cachedir>{self.root}/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
""")
        # No user configuration or font folder of the one who runs the check.
        self.env = dict(os.environ, FONTCONFIG_FILE=self.conf, HOME=self.root,
                        XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                        XDG_DATA_HOME=os.path.join(self.root, "data"),
                        XDG_CACHE_HOME=os.path.join(self.root, "cache"), QT_QPA_PLATFORM="offscreen")
        seen = subprocess.run(["fc-list", "-f", "%{file}\n"], env=self.env, capture_output=True, text=True,
                              check=True).stdout.split()
        stray = [p for p in seen if not p.startswith(folder)]
        if stray or not seen:
            sys.exit(f"the font setup sees other fonts than its own: {stray[:3] or 'none at all'}")

    def bold_family(self, demo):
        out = subprocess.run([demo, "--seconds", "2"], env=self.env, capture_output=True, text=True,
                             timeout=60)
        found = re.search(r", bold (.+)$", out.stderr, re.M)
        if not found:
            sys.exit(f"forms_demo printed no bold family:\n{out.stderr}")
        return found.group(1)

    def file_of(self, family):
        return subprocess.run(["fc-match", "-f", "%{file}", f"{family}:bold"], env=self.env, capture_output=True,
                              text=True, check=True).stdout


def main():
    deb, demo = sys.argv[1:3]
    wanted = [p for p in recommends(deb) if font_files(p)]
    print("font packages among the Recommends:", ", ".join(wanted) or "none")
    with tempfile.TemporaryDirectory() as tmp:
        bare = Fonts(tmp, "bare", CLEAN_SYSTEM_FONTS)
        family = bare.bold_family(demo)
        print(f"without the Recommends the bold text is {family} ({owner(bare.file_of(family))})")

        full = Fonts(tmp, "full", CLEAN_SYSTEM_FONTS + wanted)
        family = full.bold_family(demo)
        path = full.file_of(family)
        package = owner(path)
        print(f"with the Recommends the bold text is {family}: {os.path.realpath(path)} ({package})")
        if package not in wanted:
            print(f"the bold text is drawn with a stand-in from {package}, not a recommended face",
                  file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
