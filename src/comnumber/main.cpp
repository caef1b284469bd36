// quorvel-com-number: gives USB serial adapters their COM numbers for the
// udev rule, and lets a technician see and drop them. See its man page.
//
//   quorvel-com-number --assign [ID]   print the adapter's number (udev)
//   quorvel-com-number --list          every assignment
//   quorvel-com-number --forget ID     drop one
//
// --assign without ID takes the identity from the udev properties in the
// environment (ID_SERIAL, ID_SERIAL_SHORT, ID_USB_INTERFACE_NUM, .ID_PORT,
// ID_PATH; DEVPATH for telling twins apart) and a fixed number from
// QUORVEL_COM when a local rule set one. --list prints with each
// assignment the local rule line that fixes it (for one of twins, by its
// USB socket, with a comment saying so). What it
// has to say goes to the journal (syslog) and to standard error.
// --root DIR looks for sys/, var/lib/quorvel/ and run/quorvel/ under DIR instead of /
// and says things on standard error only (for tests).

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "comnumber/adapteridentity.h"
#include "comnumber/comnumbers.h"

namespace {

using quorvel::comnumber::ComNumbers;

bool g_journal = true;

void Say(int priority, const std::string& text) {
  std::fprintf(stderr, "quorvel-com-number: %s\n", text.c_str());
  if (g_journal) ::syslog(priority, "%s", text.c_str());
}

int Usage() {
  std::fputs("usage: quorvel-com-number --assign [ID] | --list | --forget ID\n", stderr);
  return 2;
}

std::string Env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  quorvel::comnumber::Roots roots;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--root") continue;
    if (i + 1 >= args.size()) return Usage();
    roots.sys = args[i + 1] + "/sys";
    roots.state = args[i + 1] + "/var/lib/quorvel";
    roots.run = args[i + 1] + "/run/quorvel";
    g_journal = false;
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    break;
  }
  if (args.empty()) return Usage();
  if (g_journal) ::openlog("quorvel-com-number", LOG_PID, LOG_DAEMON);
  ComNumbers numbers(roots);
  const std::string& command = args[0];
  try {
    if (command == "--list" && args.size() == 1) {
      // Each with the line that fixes its number in a local rule file; a
      // twin's (the line by ID_SERIAL would match both) with a comment and
      // the line by its USB socket, or only the comment while no adapter
      // plugged in holds the assignment.
      for (const auto& listing : numbers.Listings()) {
        const auto& a = listing.assignment;
        std::printf("COM%d %s\n", a.com, a.id.c_str());
        if (listing.shared.empty()) {
          std::printf("  %s\n", quorvel::comnumber::RuleLine(a.id, a.com).c_str());
        } else if (!listing.socket.empty()) {
          std::printf("  # twin: shares its serial number with another adapter, so matched by its USB socket\n"
                      "  %s\n",
                      quorvel::comnumber::RuleLine(listing.shared, a.com, listing.socket).c_str());
        } else {
          std::printf("  # twin: shares its serial number with another adapter; its line, by USB socket, is "
                      "shown while it is plugged in\n");
        }
      }
      return 0;
    }
    if (command == "--forget" && args.size() == 2) {
      if (numbers.Forget(args[1])) return 0;
      std::fprintf(stderr, "quorvel-com-number: no adapter %s is known\n", args[1].c_str());
      return 1;
    }
    if (command == "--assign" && args.size() <= 2) {
      const std::string id = args.size() == 2 ? args[1]
                                              : quorvel::comnumber::AdapterIdentity(
                                                    [](const std::string& name) { return Env(name); });
      if (id.empty()) {
        Say(LOG_WARNING, "no COM number for " + Env("DEVNAME") + ": it has neither ID_SERIAL nor ID_PATH");
        return 1;
      }
      int fixed = 0;
      if (const std::string wanted = Env("QUORVEL_COM"); !wanted.empty()) {
        if (wanted.size() == 1 && wanted[0] >= '1' && wanted[0] <= '8') {
          fixed = wanted[0] - '0';
        } else {
          Say(LOG_WARNING, "QUORVEL_COM=" + wanted + " for " + id + " ignored: not one of 1 to 8");
        }
      }
      const auto outcome = numbers.Assign(
          id, fixed, quorvel::comnumber::PathIdentity([](const std::string& name) { return Env(name); }),
          Env("DEVPATH"));
      for (const std::string& message : outcome.messages) {
        Say(outcome.com == 0 ? LOG_WARNING : LOG_NOTICE, message);
      }
      if (outcome.com == 0) return 1;
      std::printf("%d\n", outcome.com);
      return 0;
    }
  } catch (const std::exception& e) {
    Say(LOG_ERR, e.what());
    return 1;
  }
  return Usage();
}
