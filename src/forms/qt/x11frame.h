#pragma once
// What the X window manager says about a form's top-level window, read
// straight from the X server rather than from Qt's copy of it (which lags
// behind while the manager frames or unframes a window).
//
// - HasWindowManager(): a manager that follows the desktop standards runs
//   (_NET_SUPPORTING_WM_CHECK on the root window).
// - RequestFrame(): the frame the manager will put around the window, asked
//   before the window is mapped (_NET_REQUEST_FRAME_EXTENTS); waits a short,
//   bounded time for the answer and returns nothing without one.
// - ReportedFrame(): the frame the manager has put around the window now
//   (_NET_FRAME_EXTENTS), nothing while it reports none.
// - ClientOrigin(): the window's own top-left corner in root coordinates,
//   nothing while the window is not viewable.
// - SetTransientFor(): WM_TRANSIENT_FOR, which Qt sets only for windows of
//   its dialog types, for any window (before it is mapped).
// All return nothing (and do nothing) off the xcb platform. Internal to
// src/forms/qt.

#include "forms/geometry.h"

#include <optional>

class QWidget;

namespace quorvel::forms::qt {

bool OnX11();
bool HasWindowManager();
std::optional<TMargins> RequestFrame(QWidget* window);
std::optional<TMargins> ReportedFrame(const QWidget* window);
std::optional<TPoint> ClientOrigin(const QWidget* window);
void SetTransientFor(QWidget* window, QWidget* owner);

}  // namespace quorvel::forms::qt
