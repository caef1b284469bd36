#pragma once
// The faces registered at start-up and the family a requested name maps to.
// Internal to the form layer.

#include <QString>

#include <string>

namespace quorvel::forms::qt {

// Registers the fonts-wine face (once); returns whether MS Sans Serif was
// found. Needs the QGuiApplication.
bool RegisterFontFaces();

// "MS Sans Serif" regular: the fonts-wine face, Liberation Sans where it is
// missing; bold: Liberation Sans Bold. Other names are passed through.
QString ResolveFamily(const std::string& name, bool bold);

}  // namespace quorvel::forms::qt
