// The private font configuration against the system's: for every face the
// windows draw with, both must pick the same file and draw it the same way,
// with and without a configuration of the user's own.
#include "app/fontconfiguration.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;

// What the windows ask for: the form layer's families and sizes, and the
// report details' fixed font.
constexpr const char* kRequests[] = {
    "Liberation Sans:pixelsize=11",
    "Liberation Sans:pixelsize=13:weight=bold",
    "Liberation Sans:pixelsize=19:weight=bold",
    "monospace:pixelsize=12",
};

// How a match is drawn: file and face, and every rendering property Qt reads.
struct Drawn {
  std::string file;
  // Every number starts at -1, which stays when the match lacks the property. A missing property
  // therefore differs from one that is set to 0 or false.
  int index = -1;
  int hint_style = -1, rgba = -1, lcd_filter = -1;
  int hinting = -1, antialias = -1, autohint = -1, embolden = -1, embedded_bitmap = -1;
  // The defaulted comparison covers every field, so a property added to the struct is compared
  // without further code. The output operator and Match need it added by hand.
  bool operator==(const Drawn&) const = default;
};

// Lets a failed comparison print both sides by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Drawn& d) {
  return out << d.file << "#" << d.index << " hintstyle " << d.hint_style << " rgba " << d.rgba
             << " lcdfilter " << d.lcd_filter << " hinting " << d.hinting << " antialias "
             << d.antialias << " autohint " << d.autohint << " embolden " << d.embolden
             << " embeddedbitmap " << d.embedded_bitmap;
}

// Looks a request up as a fontconfig client does: the configuration's rules are applied first,
// then the defaults for what is still unset, then the match is made. Another order could let
// defaults take the place of configured values. Without a match the result is a Drawn with an
// empty file.
Drawn Match(FcConfig* config, const char* request) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  Drawn d;
  if (match != nullptr) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      // The string belongs to the match pattern, so it is copied before the pattern is destroyed.
      d.file = reinterpret_cast<const char*>(file);
    }
    // The results of these calls are not checked because a failed lookup leaves the -1 in place.
    FcPatternGetInteger(match, FC_INDEX, 0, &d.index);
    FcPatternGetInteger(match, FC_HINT_STYLE, 0, &d.hint_style);
    FcPatternGetInteger(match, FC_RGBA, 0, &d.rgba);
    FcPatternGetInteger(match, FC_LCD_FILTER, 0, &d.lcd_filter);
    for (auto [object, value] : {std::pair{FC_HINTING, &d.hinting}, {FC_ANTIALIAS, &d.antialias},
                                 {FC_AUTOHINT, &d.autohint}, {FC_EMBOLDEN, &d.embolden},
                                 {FC_EMBEDDED_BITMAP, &d.embedded_bitmap}}) {
      FcBool b = FcFalse;
      // Written only when the property was found, so a missing one stays -1 and is not recorded as
      // false.
      if (FcPatternGetBool(match, object, 0, &b) == FcResultMatch) *value = b ? 1 : 0;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return d;
}

// The caller owns the result and must destroy it. Null means that there was no text or that
// fontconfig could not parse it or build its fonts.
FcConfig* PrivateConfig() {
  const std::string text = PrivateFontConfigurationText();
  if (text.empty()) return nullptr;
  // Starts from an empty configuration, so only what the text names gets in. Parsing has to come
  // before FcConfigBuildFonts, which scans the folders the text has named.
  FcConfig* config = FcConfigCreate();
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()),
                                      FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

// Lists only fonts the configuration really holds. Match could not answer this, since fontconfig
// falls back to the nearest font when the family is missing.
bool Lists(FcConfig* config, const char* family) {
  // The argument list is variadic and ends at a null pointer, which is cast so that it is passed
  // with pointer type.
  FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, static_cast<char*>(nullptr));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
  FcFontSet* found = FcFontList(config, pattern, objects);
  const bool listed = found != nullptr && found->nfont > 0;
  if (found != nullptr) FcFontSetDestroy(found);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return listed;
}

// A home of the test's own: XDG_CONFIG_HOME and HOME point into it.
class FontConfigurationTest : public ::testing::Test {
protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the folder's final name into
    // it.
    char name[] = "/tmp/quorvel-fonts-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    home_ = name;
    // Has to follow the assignment of home_, from which both new values are built.
    Save("XDG_CONFIG_HOME", (home_ / ".config").c_str());
    Save("HOME", home_.c_str());
    ::unsetenv("FONTCONFIG_FILE");
    ::unsetenv("FONTCONFIG_PATH");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      // An empty optional stands for a variable that was not set before, which is removed again
      // instead of being set to an empty value.
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    fs::remove_all(home_);
  }
  // Call this once per variable in a test. TearDown restores in the order saved, so a second entry
  // for the same name would bring back the test's value and not the original one.
  void Save(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied because the setenv that follows may invalidate the pointer getenv
    // returned.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value, 1);
  }
  // The body goes inside the root element, so it must consist of complete fontconfig elements.
  // Write it before a configuration is loaded, as one loaded earlier does not pick it up.
  void WriteUserConfiguration(const std::string& body) {
    fs::create_directories(home_ / ".config" / "fontconfig");
    std::ofstream(home_ / ".config" / "fontconfig" / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
           "<fontconfig>\n"
        << body << "</fontconfig>\n";
  }
  // Both configurations read now, from the environment as it is.
  void ExpectSameAsSystem() {
    // Loads a separate configuration without making it fontconfig's current one, so it is
    // destroyed below like the private one.
    FcConfig* system = FcInitLoadConfigAndFonts();
    FcConfig* mine = PrivateConfig();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(mine, nullptr) << "the faces the private configuration names are missing";
    for (const char* request : kRequests) {
      SCOPED_TRACE(request);
      const Drawn expected = Match(system, request);
      // Two failed matches would compare equal, so the system's match must name a file before the
      // comparison means anything.
      EXPECT_FALSE(expected.file.empty());
      EXPECT_EQ(Match(mine, request), expected);
    }
    FcConfigDestroy(mine);
    FcConfigDestroy(system);
  }

  fs::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(FontConfigurationTest, DrawsEveryFaceAsTheSystemConfigurationDoes) { ExpectSameAsSystem(); }

TEST_F(FontConfigurationTest, KeepsTheUsersOwnRenderingAndFamilyChoices) {
  // Full hinting, sub-pixel order and no anti-aliasing for everything, and
  // Liberation Mono as the user's monospace.
  WriteUserConfiguration(
      "<match target=\"font\">\n"
      "  <edit name=\"hintstyle\" mode=\"assign\"><const>hintfull</const></edit>\n"
      "  <edit name=\"rgba\" mode=\"assign\"><const>bgr</const></edit>\n"
      "  <edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>\n"
      "</match>\n"
      "<alias><family>monospace</family><prefer><family>Liberation Mono</family></prefer></alias>\n");
  // Agreement alone would also hold if both sides ignored the user's file, so the checks after
  // this look for the chosen values themselves.
  ExpectSameAsSystem();
  FcConfig* mine = PrivateConfig();
  // A failed ASSERT in ExpectSameAsSystem leaves only that method and this test runs on, so the
  // pointer is checked again here.
  ASSERT_NE(mine, nullptr);
  const Drawn mono = Match(mine, "monospace:pixelsize=12");
  EXPECT_EQ(mono.hint_style, FC_HINT_FULL);
  EXPECT_EQ(mono.rgba, FC_RGBA_BGR);
  EXPECT_EQ(mono.antialias, 0);
  EXPECT_NE(mono.file.find("LiberationMono"), std::string::npos) << mono.file;
  FcConfigDestroy(mine);
}

TEST_F(FontConfigurationTest, NamesOnlyTheFoldersOfTheFacesItUses) {
  FcConfig* mine = PrivateConfig();
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(Lists(mine, "Liberation Sans"));
  EXPECT_TRUE(Lists(mine, "DejaVu Sans Mono"));
  // The URW faces of the system (fonts-urw-base35, Ghostscript's) are not
  // read, where they are installed at all.
  EXPECT_FALSE(Lists(mine, "Nimbus Sans"));
  FcConfigDestroy(mine);
}

TEST_F(FontConfigurationTest, LeavesAConfigurationTheUserChoseAlone) {
  for (const char* variable : {"FONTCONFIG_FILE", "FONTCONFIG_PATH"}) {
    SCOPED_TRACE(variable);
    // One variable is set per round and removed at its end, so each has to be enough on its own.
    Save(variable, "/etc/fonts");
    EXPECT_EQ(PrivateFontConfigurationText(), "");
    ::unsetenv(variable);
  }
}

TEST_F(FontConfigurationTest, BecomesFontconfigsCurrentConfiguration) {
  // This replaces the current configuration of the whole process, and TearDown restores only the
  // environment. The other tests hand their own FcConfig to Match and Lists.
  ASSERT_TRUE(UsePrivateFontConfiguration());
  EXPECT_TRUE(UsePrivateFontConfiguration());  // once; the second call changes nothing
  // Fontconfig keeps ownership of its current configuration, so this one is not destroyed here.
  FcConfig* current = FcConfigGetCurrent();
  EXPECT_TRUE(Lists(current, "Liberation Sans"));
  EXPECT_FALSE(Lists(current, "Nimbus Sans"));
}

}  // namespace
}  // namespace quorvel::app
