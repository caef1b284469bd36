#include "forms/qt/fontfaces.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace quorvel::forms::qt {
namespace {

constexpr const char* kWineFonts = "/usr/share/wine/fonts/";
constexpr const char* kFallbackFamily = "Liberation Sans";

struct Faces {
  bool registered = false;
  QString regular;  // family of ms_sans_serif.ttf, empty when missing
};

Faces& TheFaces() {
  static Faces faces;
  return faces;
}

QString AddFace(const QString& file) {
  if (!QFileInfo::exists(file)) return {};
  const int id = QFontDatabase::addApplicationFont(file);
  if (id < 0) return {};
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  return families.isEmpty() ? QString() : families.front();
}

}  // namespace

bool RegisterFontFaces() {
  Faces& faces = TheFaces();
  if (!faces.registered) {
    faces.registered = true;
    // Only the TrueType file: Qt draws the .fon bitmap faces fixed-pitch.
    faces.regular = AddFace(QString::fromLatin1(kWineFonts) + "ms_sans_serif.ttf");
  }
  return !faces.regular.isEmpty();
}

QString ResolveFamily(const std::string& name, bool bold) {
  const QString requested = QString::fromStdString(name);
  if (requested.compare("MS Sans Serif", Qt::CaseInsensitive) != 0) return requested;
  // The face has no bold, and fonts-wine's tahomabd.ttf draws with regular
  // strokes under Qt 6.4 (wider, but not heavier): bold text takes Liberation
  // Sans Bold, a true bold of about the same widths.
  // The fonts-wine face holds bitmap strikes only: under high-dpi scaling it
  // stays at its 96-dpi size while everything around it grows, so a scaled
  // display takes the scalable Liberation Sans.
  const Faces& faces = TheFaces();
  if (bold || faces.regular.isEmpty() || qApp == nullptr || qApp->devicePixelRatio() != 1.0) {
    return QString::fromLatin1(kFallbackFamily);
  }
  return faces.regular;
}

}  // namespace quorvel::forms::qt
