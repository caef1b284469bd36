/*
 * Loads two font files into Qt's font database and maps a requested family name to what they
 * provide. RegisterFontFaces fills one shared record, and ResolveFamily only reads it.
 * Registration therefore has to come first, or "MS Sans Serif" resolves to the fallback family.
 */
#include "forms/fontfaces.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>

namespace quorvel::forms {
namespace {

constexpr const char* kWineFonts = "/usr/share/wine/fonts/";
constexpr const char* kFallbackFamily = "Liberation Sans";

struct Faces {
  bool registered = false;
  QString regular;  // family of ms_sans_serif.ttf, empty when missing
  QString bold;     // family of tahomabd.ttf, empty when missing
};

Faces& TheFaces() {
  static Faces faces;
  return faces;
}

QString AddFace(const QString& file) {
  if (!QFileInfo::exists(file)) return {};
  const int id = QFontDatabase::addApplicationFont(file);
  // Qt returns -1 for a file it cannot load; the empty result then reads the same as a missing
  // file.
  if (id < 0) return {};
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  return families.isEmpty() ? QString() : families.front();
}

}  // namespace

bool RegisterFontFaces() {
  Faces& faces = TheFaces();
  if (!faces.registered) {
    // Set before loading, so a failed attempt is not repeated by later calls.
    faces.registered = true;
    // Only the TrueType files: Qt draws the .fon bitmap faces fixed-pitch.
    faces.regular = AddFace(QString::fromLatin1(kWineFonts) + "ms_sans_serif.ttf");
    faces.bold = AddFace(QString::fromLatin1(kWineFonts) + "tahomabd.ttf");
  }
  return !faces.regular.isEmpty();
}

QString ResolveFamily(const std::string& name, bool bold) {
  const QString requested = QString::fromStdString(name);
  // The comparison ignores case; any other name goes back unchanged, whether or not such a family
  // is installed.
  if (requested.compare("MS Sans Serif", Qt::CaseInsensitive) != 0) return requested;
  const Faces& faces = TheFaces();
  const QString& face = bold ? faces.bold : faces.regular;
  return face.isEmpty() ? QString::fromLatin1(kFallbackFamily) : face;
}

}  // namespace quorvel::forms
