#include "forms/qt/x11frame.h"

#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

namespace quorvel::forms::qt {
namespace {

// How long the first showing of a window waits for the manager to say what
// frame it will get; a manager that has not answered by then gets the
// classic frame sizes planned instead.
constexpr std::chrono::milliseconds kFrameAnswerWait{250};
constexpr std::chrono::milliseconds kFrameAnswerPoll{1};

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> Owned(T* reply) {
  return XcbReply<T>(reply, &std::free);
}

xcb_connection_t* Connection() {
  auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
  auto reply = Owned(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The four CARDINALs of _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<TMargins> ReadExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
  auto reply = Owned(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
    return std::nullopt;
  }
  std::uint32_t v[4];
  std::memcpy(v, xcb_get_property_value(reply.get()), sizeof v);
  return TMargins{static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                  static_cast<int>(v[3])};
}

xcb_window_t NativeId(const QWidget* window) {
  return window != nullptr && window->internalWinId() != 0
             ? static_cast<xcb_window_t>(window->internalWinId())
             : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

}  // namespace

bool OnX11() { return QGuiApplication::platformName() == QStringLiteral("xcb") && Connection() != nullptr; }

bool HasWindowManager() {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  if (c == nullptr) return false;
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  auto reply = Owned(xcb_get_property_reply(
      c, xcb_get_property(c, 0, Root(c), check, XCB_ATOM_WINDOW, 0, 1), nullptr));
  return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4;
}

namespace {

// Whether the running manager answers _NET_REQUEST_FRAME_EXTENTS (it lists
// the atom in _NET_SUPPORTED): one that does not is not waited for.
bool AnswersFrameRequests(xcb_connection_t* c, xcb_atom_t request) {
  auto reply = Owned(xcb_get_property_reply(
      c, xcb_get_property(c, 0, Root(c), Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 1024), nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, request) != atoms + count;
}

}  // namespace

std::optional<TMargins> RequestFrame(QWidget* window) {
  if (!HasWindowManager() || window == nullptr) return std::nullopt;
  xcb_connection_t* c = Connection();
  const xcb_atom_t request_atom = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  window->winId();  // the native window, with the hints the manager reads
  const xcb_window_t id = NativeId(window);
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  if (auto known = ReadExtents(c, id, extents)) return known;
  if (!AnswersFrameRequests(c, request_atom)) return std::nullopt;
  xcb_client_message_event_t request;
  std::memset(&request, 0, sizeof request);
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = id;
  request.type = request_atom;
  xcb_send_event(c, 0, Root(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(c);
  // The manager answers by setting the property; Qt's event thread takes
  // the notification, so the property itself is looked at.
  const auto deadline = std::chrono::steady_clock::now() + kFrameAnswerWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto answer = ReadExtents(c, id, extents)) return answer;
    std::this_thread::sleep_for(kFrameAnswerPoll);
  }
  return std::nullopt;
}

std::optional<TMargins> ReportedFrame(const QWidget* window) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  const xcb_window_t id = NativeId(window);
  if (c == nullptr || id == XCB_WINDOW_NONE) return std::nullopt;
  return ReadExtents(c, id, Atom(c, "_NET_FRAME_EXTENTS"));
}

std::optional<TPoint> ClientOrigin(const QWidget* window) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  const xcb_window_t id = NativeId(window);
  if (c == nullptr || id == XCB_WINDOW_NONE) return std::nullopt;
  auto attributes = Owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  auto at = Owned(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, Root(c), 0, 0),
                                                  nullptr));
  if (!at) return std::nullopt;
  return TPoint{at->dst_x, at->dst_y};
}

void SetTransientFor(QWidget* window, QWidget* owner) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  if (c == nullptr || window == nullptr || owner == nullptr) return;
  window->winId();
  owner->winId();
  const xcb_window_t parent = NativeId(owner);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, NativeId(window), XCB_ATOM_WM_TRANSIENT_FOR,
                      XCB_ATOM_WINDOW, 32, 1, &parent);
  xcb_flush(c);
}

}  // namespace quorvel::forms::qt
