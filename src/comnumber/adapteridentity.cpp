/*
 * Builds a one-word identity from udev properties, and turns such a word back into a rule line.
 * AdapterIdentity appends "-if" and then "-port" to the serial text, and RuleLine cuts them off
 * again from the end, so the two have to change together.
 */
#include "comnumber/adapteridentity.h"

namespace quorvel::comnumber {

std::string CleanIdentity(const std::string& text) {
  std::string clean = text;
  for (char& c : clean) {
    // As unsigned char, bytes from 0x80 up stay above ' '; as signed char they would be negative
    // and turn into '_' as well.
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f) c = '_';
  }
  return clean;
}

std::string AdapterIdentity(const Properties& property) {
  const std::string serial = property("ID_SERIAL");
  const std::string path = property("ID_PATH");
  const bool own_serial_number = !property("ID_SERIAL_SHORT").empty();
  // Without a serial number of its own, ID_SERIAL is used only when there is no ID_PATH to go by.
  if (!serial.empty() && (own_serial_number || path.empty())) {
    std::string id = serial;
    if (const std::string interface = property("ID_USB_INTERFACE_NUM"); !interface.empty()) {
      id += "-if" + interface;
    }
    if (const std::string port = property(".ID_PORT"); !port.empty()) id += "-port" + port;
    return CleanIdentity(id);
  }
  return CleanIdentity(path);
}

std::string PathIdentity(const Properties& property) { return CleanIdentity(property("ID_PATH")); }

namespace {

// Cuts "<tag><digits or hex>" off the end of `text`; the part cut, or empty.
std::string CutSuffix(std::string& text, const std::string& tag, bool hex) {
  const std::size_t at = text.rfind(tag);
  if (at == std::string::npos || at == 0 || at + tag.size() == text.size()) return {};
  const std::string value = text.substr(at + tag.size());
  for (const char c : value) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex_digit = hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    if (!digit && !hex_digit) return {};
  }
  text.resize(at);
  return value;
}

// An ID_PATH: "pci-0000:00:14.0-usb-0:2:1.0", "platform-...-usb-...".
bool LooksLikePath(const std::string& id) {
  return id.find("-usb-") != std::string::npos &&
         (id.rfind("pci-", 0) == 0 || id.rfind("platform-", 0) == 0 || id.rfind("acpi-", 0) == 0);
}

}  // namespace

std::string RuleLine(const std::string& id, int com, const std::string& socket) {
  std::string line = "SUBSYSTEM==\"tty\", ";
  if (socket.empty() && LooksLikePath(id)) {
    line += "ENV{ID_PATH}==\"" + id + "\", ";
  } else {
    std::string serial = id;
    // The port was appended last, so it comes off first: "X_12-if01-port0" gives "0", then "01",
    // and leaves "X_12". The other way round, "01-port0" is not hex and the interface would stay
    // in the serial.
    const std::string port = CutSuffix(serial, "-port", false);
    const std::string interface = CutSuffix(serial, "-if", true);
    line += socket.empty() ? "ENV{ID_SERIAL}==\"" + serial + "\", " : "ENV{ID_PATH}==\"" + socket + "\", ";
    if (!interface.empty()) line += "ENV{ID_USB_INTERFACE_NUM}==\"" + interface + "\", ";
    if (!port.empty()) line += "ENV{.ID_PORT}==\"" + port + "\", ";
  }
  return line + "ENV{QUORVEL_COM}=\"" + std::to_string(com) + "\"";
}

}  // namespace quorvel::comnumber
