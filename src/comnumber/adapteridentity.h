#pragma once
// The identity by which a USB serial adapter keeps its COM number, from the
// udev properties of its tty device.
//
// An adapter with a serial number of its own is known by ID_SERIAL (vendor,
// model and serial number), with the interface and port number added for
// the several ports of a multi-port adapter. One without a serial number
// (ID_SERIAL_SHORT empty: two adapters of one model look the same) is known
// by where it is plugged in, ID_PATH, as Windows does for such devices. An
// identity never holds white space or control characters (the state file
// is one line per adapter); those become '_'.

#include <functional>
#include <string>

namespace quorvel::comnumber {

// A udev property by name; empty when the device has none.
using Properties = std::function<std::string(const std::string& name)>;

// Empty when the properties name no identity at all.
std::string AdapterIdentity(const Properties& property);

// The identity by where the adapter is plugged in (ID_PATH) alone: the one
// an adapter falls back to when its serial-number identity is held by
// another adapter plugged in at the same time (two of a cheap model that
// share one serial number). Empty without ID_PATH.
std::string PathIdentity(const Properties& property);

// A line for a local udev rule file that gives the adapter known by `id`
// the fixed number `com`: it matches the properties the identity was made
// of, by their own keys (ENV{ID_SERIAL}, ENV{ID_USB_INTERFACE_NUM},
// ENV{.ID_PORT}; or ENV{ID_PATH}), so it works as it stands.
//
// With `socket` (an ID_PATH), `id` is a serial-number identity that twins
// share, and the line is for the one in that USB socket alone: ENV{ID_PATH}
// in place of ENV{ID_SERIAL}, the interface and port kept.
std::string RuleLine(const std::string& id, int com, const std::string& socket = "");

// `text` with white space and control characters turned into '_'.
std::string CleanIdentity(const std::string& text);

}  // namespace quorvel::comnumber
