"""The COM number helper as udev runs it (its properties in the environment,
the number on standard output), and the udev rule file's syntax.

    QUORVEL_COM_NUMBER=<helper> QUORVEL_COM_RULES=<rule file> \
    QUORVEL_COM_PROGRAM=<path the rule must run> python3 test_comnumber.py
"""

from __future__ import annotations

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import udevrules  # noqa: E402

HELPER = os.environ.get("QUORVEL_COM_NUMBER", "")
RULES = os.environ.get("QUORVEL_COM_RULES", "")
PROGRAM = os.environ.get("QUORVEL_COM_PROGRAM", "/usr/libexec/quorvel/quorvel-com-number")


class HelperBase(unittest.TestCase):
    def setUp(self):
        if not os.access(HELPER, os.X_OK):
            self.skipTest("QUORVEL_COM_NUMBER does not name the built helper")
        self.root = tempfile.mkdtemp(prefix="quorvel-com-helper-")
        os.makedirs(os.path.join(self.root, "sys/class/tty"))
        os.makedirs(os.path.join(self.root, "var/lib"))
        os.makedirs(os.path.join(self.root, "run"))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def run_helper(self, *args, **props):
        env = {"PATH": "/usr/bin:/bin", "ACTION": "add", "DEVNAME": "/dev/ttyUSB0", **props}
        return subprocess.run([HELPER, "--root", self.root, *args], env=env,
                              capture_output=True, text=True, timeout=30)

    def adapter(self, serial, **extra):
        props = {"ID_SERIAL": f"Vendor_Model_{serial}", "ID_SERIAL_SHORT": serial,
                 "ID_USB_INTERFACE_NUM": "00", "ID_PATH": "pci-0000:00:14.0-usb-0:1:1.0"}
        props.update(extra)
        return self.run_helper("--assign", **props)

    def built_in(self, n, uart_type):
        d = os.path.join(self.root, f"sys/class/tty/ttyS{n}")
        os.makedirs(d)
        with open(os.path.join(d, "type"), "w") as f:
            f.write(f"{uart_type}\n")


class HelperTest(HelperBase):
    def test_numbers_as_adapters_come_and_go(self):
        self.built_in(0, 4)  # a real UART: COM1 stays the built-in port's
        self.built_in(1, 0)  # no UART: COM2 is free
        steps = [("A1", "2"), ("B2", "3"), ("A1", "2"), ("C3", "4")]
        for serial, want in steps:
            with self.subTest(serial=serial):
                r = self.adapter(serial)
                self.assertEqual((r.returncode, r.stdout), (0, want + "\n"), r.stderr)
        r = self.run_helper("--list")
        rule = ('  SUBSYSTEM=="tty", ENV{{ID_SERIAL}}=="Vendor_Model_{0}", ENV{{ID_USB_INTERFACE_NUM}}=="00", '
                'ENV{{QUORVEL_COM}}="{1}"\n')
        self.assertEqual(r.stdout, "COM2 Vendor_Model_A1-if00\n" + rule.format("A1", 2) +
                                   "COM3 Vendor_Model_B2-if00\n" + rule.format("B2", 3) +
                                   "COM4 Vendor_Model_C3-if00\n" + rule.format("C3", 4))
        self.assertEqual(self.run_helper("--forget", "Vendor_Model_B2-if00").returncode, 0)
        self.assertEqual(self.run_helper("--forget", "Vendor_Model_B2-if00").returncode, 1)
        self.assertEqual(self.adapter("D4").stdout, "3\n")

    def test_all_taken_gives_no_number_and_says_so(self):
        for i in range(8):
            self.assertEqual(self.adapter(f"S{i}").stdout, f"{i + 1}\n")
        r = self.adapter("S8")
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertIn("no COM number for Vendor_Model_S8-if00: COM1 to COM8 are all taken", r.stderr)

    def test_fixed_number_from_a_local_rule(self):
        self.assertEqual(self.adapter("A1").stdout, "1\n")
        r = self.adapter("B2", QUORVEL_COM="1")
        self.assertEqual(r.stdout, "1\n")
        self.assertIn("COM1 taken from Vendor_Model_A1-if00", r.stderr)
        self.assertEqual(self.adapter("A1").stdout, "2\n")
        r = self.adapter("C3", QUORVEL_COM="9")
        self.assertEqual(r.stdout, "3\n")
        self.assertIn("QUORVEL_COM=9 for Vendor_Model_C3-if00 ignored", r.stderr)

    def test_adapter_without_any_identity(self):
        r = self.run_helper("--assign")
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertIn("neither ID_SERIAL nor ID_PATH", r.stderr)

    def test_usage(self):
        for args in ([], ["--bogus"], ["--forget"], ["--list", "x"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_helper(*args).returncode, 2)


class RulePlayTest(HelperBase):
    """The project's rule and a technician's local line, played on the
    properties udev hands a USB serial adapter's tty (.ID_PORT included, as
    60-serial.rules sets it for usb-serial ports) through the same matching
    udev does: the line --list prints fixes the number as it stands."""

    def device(self, serial, kernel, usb_port, **extra):
        props = {"ACTION": "add", "SUBSYSTEM": "tty", "KERNEL": kernel, "DEVNAME": f"/dev/{kernel}",
                 "DEVPATH": f"/devices/pci0000:00/usb1/1-{usb_port}/{kernel}",
                 "ID_SERIAL": f"FTDI_FT232R_USB_UART_{serial}", "ID_SERIAL_SHORT": serial,
                 "ID_USB_INTERFACE_NUM": "00", ".ID_PORT": "0",
                 "ID_PATH": f"pci-0000:00:14.0-usb-0:{usb_port}:1.0"}
        props.update(extra)
        os.makedirs(os.path.join(self.root, "sys" + props["DEVPATH"]), exist_ok=True)
        return props

    def play(self, props, local=""):
        if not os.path.isfile(RULES):
            self.skipTest("QUORVEL_COM_RULES does not name the rule file")
        with open(RULES) as f:
            project = f.read()

        def program(command, env):
            args = command.split()
            self.assertEqual(args[0], PROGRAM)
            r = subprocess.run([HELPER, "--root", self.root, *args[1:]], env={"PATH": "/usr/bin:/bin", **env},
                               capture_output=True, text=True, timeout=30)
            return r.returncode, r.stdout

        files = [("65-quorvel-local.rules", local), ("70-quorvel-com.rules", project)]
        return udevrules.evaluate(files, props, program)[1]

    def test_listed_line_fixes_the_number(self):
        a = self.device("A50285BI", "ttyUSB0", 1)
        b = self.device("B7", "ttyUSB1", 2)
        self.assertEqual(self.play(a), ["serial/by-com/COM1"])
        self.assertEqual(self.play(b), ["serial/by-com/COM2"])
        listed = self.run_helper("--list").stdout.splitlines()
        self.assertEqual(listed[0], "COM1 FTDI_FT232R_USB_UART_A50285BI-if00-port0")
        line = listed[1].strip()
        self.assertEqual(line, 'SUBSYSTEM=="tty", ENV{ID_SERIAL}=="FTDI_FT232R_USB_UART_A50285BI", '
                               'ENV{ID_USB_INTERFACE_NUM}=="00", ENV{.ID_PORT}=="0", ENV{QUORVEL_COM}="1"')
        self.assertEqual(udevrules.check(line), [])
        # Pasted with the number of one's choice, then replugged.
        local = line.replace('ENV{QUORVEL_COM}="1"', 'ENV{QUORVEL_COM}="5"') + "\n"
        self.assertEqual(self.play(a, local), ["serial/by-com/COM5"])
        self.assertEqual(self.play(b, local), ["serial/by-com/COM2"])
        # The identity itself as the value of ENV{ID_SERIAL} (the old advice) never matches.
        old = 'SUBSYSTEM=="tty", ENV{ID_SERIAL}=="FTDI_FT232R_USB_UART_A50285BI-if00-port0", ENV{QUORVEL_COM}="3"\n'
        self.assertEqual(self.play(a, old), ["serial/by-com/COM5"])

    def test_adapter_known_by_its_place_gets_an_id_path_line(self):
        c = self.device("", "ttyUSB2", 3, ID_SERIAL="1a86_USB_Serial", ID_SERIAL_SHORT="")
        self.assertEqual(self.play(c), ["serial/by-com/COM1"])
        listed = self.run_helper("--list").stdout.splitlines()
        line = listed[1].strip()
        self.assertEqual(line, 'SUBSYSTEM=="tty", ENV{ID_PATH}=="pci-0000:00:14.0-usb-0:3:1.0", ENV{QUORVEL_COM}="1"')
        local = line.replace('"1"', '"4"') + "\n"
        self.assertEqual(self.play(c, local), ["serial/by-com/COM4"])

    def test_twins_with_one_serial_number_each_get_a_number(self):
        first = self.device("SAME1", "ttyUSB0", 1)
        second = self.device("SAME1", "ttyUSB1", 2)
        self.assertEqual(self.play(first), ["serial/by-com/COM1"])
        self.assertEqual(self.play(second), ["serial/by-com/COM2"])
        # Each one's line by its USB socket: the one by ID_SERIAL would match both.
        why = "  # twin: shares its serial number with another adapter, so matched by its USB socket\n"
        line = ('  SUBSYSTEM=="tty", ENV{{ID_PATH}}=="pci-0000:00:14.0-usb-0:{0}:1.0", '
                'ENV{{ID_USB_INTERFACE_NUM}}=="00", ENV{{.ID_PORT}}=="0", ENV{{QUORVEL_COM}}="{0}"\n')
        self.assertEqual(self.run_helper("--list").stdout,
                         "COM1 FTDI_FT232R_USB_UART_SAME1-if00-port0\n" + why + line.format(1) +
                         "COM2 pci-0000:00:14.0-usb-0:2:1.0\n" + why + line.format(2))
        # The first unplugged: no socket to give for the serial number's.
        shutil.rmtree(os.path.join(self.root, "sys" + first["DEVPATH"]))
        self.assertEqual(self.run_helper("--list").stdout,
                         "COM1 FTDI_FT232R_USB_UART_SAME1-if00-port0\n"
                         "  # twin: shares its serial number with another adapter; its line, by USB socket, "
                         "is shown while it is plugged in\n"
                         "COM2 pci-0000:00:14.0-usb-0:2:1.0\n" + why + line.format(2))

    def dual_port(self, serial, interface, usb_port):
        """A port of a two-port adapter with a port an interface (an FT2232)."""
        return self.device(serial, f"ttyUSB{usb_port}{interface}", f"{usb_port}:1.{int(interface)}",
                           ID_SERIAL=f"FTDI_Dual_RS232_{serial}", ID_USB_INTERFACE_NUM=interface,
                           ID_PATH=f"pci-0000:00:14.0-usb-0:{usb_port}:1.{int(interface)}")

    def listed_blocks(self):
        """{number: the lines under "COM<number> <identity>"} of --list."""
        blocks = {}
        for line in self.run_helper("--list").stdout.splitlines():
            if line.startswith("COM"):
                block = blocks.setdefault(int(line[3]), [])
            else:
                block.append(line.strip())
        return blocks

    def test_the_listed_line_fixes_that_adapter_alone(self):
        """Several adapters plugged in together; what --list prints under one
        of them, pasted alone with another number, gives that adapter alone
        the number, when they are replugged and after a reboot in the other
        order: a twin's line too, which says why it is by USB socket."""
        no_serial = {"ID_SERIAL": "1a86_USB_Serial", "ID_SERIAL_SHORT": ""}
        cases = [
            ("ordinary adapters", False, [self.device("A1", "ttyUSB0", 1), self.device("B2", "ttyUSB1", 2)]),
            ("no serial number, known by the socket", False,
             [self.device("", "ttyUSB0", 1, **no_serial), self.device("", "ttyUSB1", 2, **no_serial)]),
            ("two ports on one interface", False,
             [self.device("M1", "ttyUSB0", 1), self.device("M1", "ttyUSB1", 1, **{".ID_PORT": "1"})]),
            ("twins", True, [self.device("SAME1", "ttyUSB0", 1), self.device("SAME1", "ttyUSB1", 2)]),
            ("twin two-port adapters", True,
             [self.dual_port("SAME2", "00", 1), self.dual_port("SAME2", "01", 1),
              self.dual_port("SAME2", "00", 2), self.dual_port("SAME2", "01", 2)]),
        ]
        present = os.path.join(self.root, "run/quorvel/com-present")
        for what, twins, devices in cases:
            for chosen in range(len(devices)):
                with self.subTest(what, adapter=chosen):
                    shutil.rmtree(os.path.join(self.root, "var/lib/quorvel"), ignore_errors=True)
                    shutil.rmtree(os.path.join(self.root, "run/quorvel"), ignore_errors=True)
                    links = [self.play(d) for d in devices]
                    self.assertEqual(links, [[f"serial/by-com/COM{i + 1}"] for i in range(len(devices))])
                    block = self.listed_blocks()[chosen + 1]
                    rules = [line for line in block if not line.startswith("#")]
                    self.assertEqual(len(rules), 1, block)
                    self.assertEqual(block[0].startswith("# twin: "), twins, block)
                    local = "\n".join(block).replace('ENV{QUORVEL_COM}="%d"' % (chosen + 1),
                                                      'ENV{QUORVEL_COM}="8"') + "\n"
                    self.assertIn('ENV{QUORVEL_COM}="8"', local)
                    self.assertEqual(udevrules.check(local), [])
                    for reboot in (False, True):
                        order = list(enumerate(devices))
                        if reboot:
                            os.unlink(present)
                            order.reverse()
                        links = {i: self.play(d, local) for i, d in order}
                        self.assertEqual(links[chosen], ["serial/by-com/COM8"], (reboot, links))
                        self.assertEqual(len({link[0] for link in links.values()}), len(devices), (reboot, links))

class RuleFileTest(unittest.TestCase):
    def rules(self) -> str:
        if not os.path.isfile(RULES):
            self.skipTest("QUORVEL_COM_RULES does not name the rule file")
        with open(RULES) as f:
            return f.read()

    def test_rule_file_is_valid(self):
        self.assertEqual(udevrules.check(self.rules(), RULES), [])

    def test_rule_runs_the_installed_helper_for_usb_adapters_only(self):
        text = self.rules()
        self.assertIn(f'PROGRAM="{PROGRAM} --assign"', text)
        self.assertIn('SYMLINK+="serial/by-com/COM%c"', text)
        self.assertIn('KERNEL!="ttyUSB[0-9]*|ttyACM[0-9]*", GOTO="quorvel_com_end"', text)
        self.assertIn('ACTION=="remove", GOTO="quorvel_com_end"', text)

    def test_checker_accepts_the_systems_own_rule_files(self):
        files = glob.glob("/lib/udev/rules.d/*.rules") + glob.glob("/usr/lib/udev/rules.d/*.rules")
        if not files:
            self.skipTest("no rule files on this system")
        for path in files:
            with self.subTest(path=path), open(path) as f:
                self.assertEqual(udevrules.check(f.read(), path), [])

    def test_checker_finds_each_kind_of_mistake(self):
        cases = [
            ('KERNEL=="ttyUSB*", SYMLINK+="x"', None),
            ('KERNAL=="ttyUSB*", SYMLINK+="x"', "unknown key KERNAL"),
            ('KERNEL="ttyUSB*", SYMLINK+="x"', "KERNEL is a match key"),
            ('KERNEL=="ttyUSB*", OWNER=="root"', "OWNER cannot be matched"),
            ('KERNEL=="ttyUSB*", SYMLINK+="x', "cannot parse"),
            ('KERNEL=="ttyUSB*" SYMLINK+="x"', "expected ','"),
            ('KERNEL=="ttyUSB*", SYMLINK+="x",', "trailing ','"),
            ('KERNEL=="ttyUSB*", SYMLINK+="COM%q"', "unknown substitution"),
            ('KERNEL=="ttyUSB*", SYMLINK+="COM$envv{X}"', "unknown substitution"),
            ('KERNEL=="ttyUSB*", GOTO="nowhere"', "has no LABEL"),
            ('LABEL="back"\nKERNEL=="x", GOTO="back"', "jumps back"),
            ('KERNEL=="ttyUSB*", ENV="x"', "ENV needs an {attribute}"),
            ('KERNEL{x}=="ttyUSB*", NAME="x"', "KERNEL takes no {attribute}"),
            ('KERNEL=="ttyUSB*"', "matches only does nothing"),
            ('KERNEL=="ttyUSB*", LABEL+="x"', "takes only '='"),
            ('KERNEL=="ttyUSB*", \\\n  SYMLINK+="x"', None),
        ]
        for text, problem in cases:
            with self.subTest(text=text):
                found = udevrules.check(text)
                if problem is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(any(problem in p for p in found), found)


if __name__ == "__main__":
    unittest.main()
