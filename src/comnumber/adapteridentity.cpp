#include "comnumber/adapteridentity.h"

namespace quorvel::comnumber {

std::string CleanIdentity(const std::string& text) {
  std::string clean = text;
  for (char& c : clean) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f) c = '_';
  }
  return clean;
}

std::string AdapterIdentity(const Properties& property) {
  const std::string serial = property("ID_SERIAL");
  const std::string path = property("ID_PATH");
  const bool own_serial_number = !property("ID_SERIAL_SHORT").empty();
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

}  // namespace quorvel::comnumber
