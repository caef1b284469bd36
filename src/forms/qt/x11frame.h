#pragma once
// What the X window manager says about a form's top-level window, read
// straight from the X server rather than from Qt's copy of it (which lags
// behind while the manager frames or unframes a window), and the one place
// that writes a window's position to the server.
//
// The X server counts device pixels; the widgets count logical pixels (96-dpi
// pixels, times the scale Xft.dpi and QT_SCALE_FACTOR give, Scale()). Every
// value goes in and out of here in logical pixels, with the fraction that a
// scale such as 1.5 leaves (one device pixel is 0.667 logical ones), so that
// a place read back and asked for again is the same device pixel.
//
// - HasWindowManager(): a manager that follows the desktop standards runs
//   (_NET_SUPPORTING_WM_CHECK on the root window).
// - RequestFrame(): the frame the manager will put around the window, asked
//   before the window is mapped (_NET_REQUEST_FRAME_EXTENTS); waits a short,
//   bounded time for the answer and returns nothing without one.
// - ReportedFrame(): the frame the manager has put around the window now
//   (_NET_FRAME_EXTENTS), nothing while it reports none.
// - AwaitFrame(): ReportedFrame() once the manager has framed the window just
//   mapped, waiting a bounded time for it.
// - ClientOrigin(): the window's own top-left corner in root coordinates,
//   nothing while the window is not viewable.
// - ClientSize(): the size the window has on the server.
// - ScreenArea(): the screen the window is on, as the server has it.
// - MoveClient(): puts the window's own top-left corner at a root position
//   (rounded to the device pixel once, here).
// - ResizeClient(): gives the window its size on the server to the device
//   pixel. Under a scale factor Qt asks the manager for a resize step of
//   whole logical pixels (2 device pixels at 1.5, from a base of -2), which
//   the manager would round a size down to: the step is taken back first.
// - SetTransientFor(): WM_TRANSIENT_FOR, which Qt sets only for windows of
//   its dialog types, for any window (before it is mapped).
// - SetSkipTaskbar(): _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER
//   on a window about to be mapped, so the task bar shows only its owner.
// All return nothing (and do nothing) off the xcb platform. Internal to
// src/forms/qt.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <optional>

class QWidget;

namespace quorvel::forms::qt {

bool OnX11();
bool HasWindowManager();
double Scale(const QWidget* window);
std::optional<QMarginsF> RequestFrame(QWidget* window);
std::optional<QMarginsF> ReportedFrame(const QWidget* window);
std::optional<QMarginsF> AwaitFrame(const QWidget* window);
std::optional<QPointF> ClientOrigin(const QWidget* window);
std::optional<QSizeF> ClientSize(const QWidget* window);
std::optional<QRectF> ScreenArea(const QWidget* window);
void MoveClient(QWidget* window, QPointF at);
void ResizeClient(QWidget* window, QSizeF size);
void SetTransientFor(QWidget* window, QWidget* owner);
void SetSkipTaskbar(QWidget* window);

}  // namespace quorvel::forms::qt
