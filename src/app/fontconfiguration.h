#pragma once
// The font configuration the program starts with, where the window system's
// fonts come from fontconfig (Linux).
//
// fontconfig's own start reads the whole system configuration (about fifty
// XML files of aliases, substitutions and font folders) although the windows
// draw with three faces only: Wine's MS Sans Serif, which the form layer
// registers from its file, Liberation Sans (its bold, and its regular where
// Wine's face is missing) and DejaVu Sans Mono, the "monospace" of the crash
// report's details. The private configuration names the folders of those
// faces and keeps every setting that decides which face a name means and how
// it is drawn: the system's rendering files (hinting, anti-aliasing,
// sub-pixel order, LCD filter, synthesis), its generic names, its local file
// and the user's own configuration and font folders, in the system's order.
// The font caches are the system's and the user's, so nothing is scanned
// anew.
//
// It does not touch a configuration the user chose (FONTCONFIG_FILE or
// FONTCONFIG_PATH set), and it keeps the system configuration where the
// faces it names are missing. Other systems have nothing to set up.

#include <string>

namespace quorvel::app {

// Makes the private configuration fontconfig's current one. Call before the
// application object exists (its font database reads the configuration once);
// later calls do nothing. Returns whether the private configuration is in use.
bool UsePrivateFontConfiguration();

// The private configuration's XML, or empty where it is not used (see above).
std::string PrivateFontConfigurationText();

}  // namespace quorvel::app
