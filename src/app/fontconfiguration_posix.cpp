#include "app/fontconfiguration.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;

// The faces the windows draw with, by fontconfig's names, and the folders
// Debian's packages put them in (fonts-liberation, fonts-liberation2,
// fonts-dejavu-core). Wine's MS Sans Serif is registered from its file.
struct Face {
  const char* family;
  int weight;
};
constexpr Face kFaces[] = {
    {"Liberation Sans", FC_WEIGHT_REGULAR},  // where Wine's face is missing
    {"Liberation Sans", FC_WEIGHT_BOLD},     // every bold caption
    {"DejaVu Sans Mono", FC_WEIGHT_REGULAR}, // "monospace": the report's details
};
constexpr const char* kFaceFolders[] = {
    "/usr/share/fonts/truetype/liberation",
    "/usr/share/fonts/truetype/liberation2",
    "/usr/share/fonts/truetype/dejavu",
};
constexpr const char* kSystemConfD = "/etc/fonts/conf.d";

// The system's configuration files that decide which of those faces a name
// means and how it is drawn, by fontconfig's numbering: 10-29 rendering
// defaults and options, 50-59 the user's and the local configuration (and
// the DejaVu faces' own aliases), 60-latin the generic names (monospace),
// 90-99 synthetic bold and italic. The others (font folders, aliases of
// other families, non-Latin preferences, font selection, scan rules) concern
// faces the program does not use.
bool DecidesRendering(const std::string& name) {
  if (name == "60-latin.conf") return true;
  if (name.size() < 8 || name.compare(name.size() - 5, 5, ".conf") != 0) return false;
  if (name[0] < '0' || name[0] > '9' || name[1] < '0' || name[1] > '9' || name[2] != '-') return false;
  const int number = (name[0] - '0') * 10 + (name[1] - '0');
  return (number >= 10 && number <= 29) || (number >= 50 && number <= 59) || number >= 90;
}

std::vector<std::string> RenderingFiles() {
  std::vector<std::string> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(kSystemConfD, error)) {
    const std::string name = entry.path().filename().string();
    if (DecidesRendering(name)) files.push_back(entry.path().string());
  }
  // fontconfig reads a conf.d folder in the order of the names.
  std::sort(files.begin(), files.end());
  return files;
}

std::string EscapedForXml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// $XDG_DATA_HOME, or ~/.local/share where it is not set.
std::string UserDataHome() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') return data_home;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/share";
}

bool UserChoseConfiguration() {
  return std::getenv("FONTCONFIG_FILE") != nullptr || std::getenv("FONTCONFIG_PATH") != nullptr;
}

// Whether `config` offers the face.
bool Offers(FcConfig* config, const Face& face) {
  FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, face.family, FC_WEIGHT,
                                      FcTypeInteger, face.weight, static_cast<char*>(nullptr));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
  FcFontSet* found = FcFontList(config, pattern, objects);
  const bool offered = found != nullptr && found->nfont > 0;
  if (found != nullptr) FcFontSetDestroy(found);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return offered;
}

}  // namespace

std::string PrivateFontConfigurationText() {
  if (UserChoseConfiguration()) return {};
  std::string folders;
  for (const char* folder : kFaceFolders) {
    std::error_code error;
    if (fs::is_directory(folder, error)) folders += std::string("  <dir>") + folder + "</dir>\n";
  }
  if (folders.empty()) return {};
  // The administrator's and the user's own font folders: a family the
  // user's configuration prefers may live there. (The system configuration's
  // <dir prefix="xdg"> would name every XDG data folder, /usr/share/fonts
  // with all its faces among them; only the user's own is meant here.)
  folders += "  <dir>/usr/local/share/fonts</dir>\n";
  if (const std::string data_home = UserDataHome(); !data_home.empty()) {
    folders += "  <dir>" + EscapedForXml(data_home) + "/fonts</dir>\n";
  }
  folders += "  <dir>~/.fonts</dir>\n";
  std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n" +
      folders;
  for (const std::string& file : RenderingFiles()) {
    text += "  <include ignore_missing=\"yes\">" + EscapedForXml(file) + "</include>\n";
  }
  // The caches the system configuration names, in its order.
  text +=
      "  <cachedir>/var/cache/fontconfig</cachedir>\n"
      "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
      "  <cachedir>~/.fontconfig</cachedir>\n"
      "</fontconfig>\n";
  return text;
}

bool UsePrivateFontConfiguration() {
  static const bool in_use = [] {
    const std::string text = PrivateFontConfigurationText();
    if (text.empty()) return false;
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return false;
    const auto* xml = reinterpret_cast<const FcChar8*>(text.c_str());
    // Every face must be there, or the windows would draw with a stand-in
    // the system configuration would not have chosen.
    const bool usable = FcConfigParseAndLoadFromMemory(config, xml, FcFalse) &&
                        FcConfigBuildFonts(config) &&
                        std::all_of(std::begin(kFaces), std::end(kFaces),
                                    [config](const Face& face) { return Offers(config, face); });
    // A configuration made by hand is never rescanned: a font installed
    // meanwhile would otherwise make fontconfig reload the system's.
    if (usable) {
      FcConfigSetRescanInterval(config, 0);
      FcConfigSetCurrent(config);  // takes its own reference
    }
    FcConfigDestroy(config);
    return usable;
  }();
  return in_use;
}

}  // namespace quorvel::app
