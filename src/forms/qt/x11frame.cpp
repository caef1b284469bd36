/*
 * Asks the X server directly for a top-level window's frame, place and size, and changes its
 * place, size and some of its properties, over the connection Qt already holds. Queries block
 * until the server replies, while changes are queued and then pushed out with xcb_flush(). Device
 * pixels are divided by Scale() on the way in, and logical ones multiplied by it and rounded on
 * the way out. RequestFrame() belongs before the window is mapped and AwaitFrame() after it; both
 * poll the same property up to a deadline.
 */
#include "forms/qt/x11frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvel::forms::qt {
namespace {

// How long the first showing of a window waits for the manager to say what
// frame it will get; a manager that has not answered by then is asked again,
// by the frame it reports once it has framed the window (AwaitFrame), which
// is waited for as long at most.
constexpr std::chrono::milliseconds kFrameAnswerWait{250};
// The pause between two looks at the property; each look is a round trip to the server.
constexpr std::chrono::milliseconds kFrameAnswerPoll{1};

// xcb allocates replies with malloc() and leaves freeing them to the caller. A failed request
// gives a null reply, which is held as an empty pointer and tests false.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> Owned(T* reply) {
  return XcbReply<T>(reply, &std::free);
}

// The connection is borrowed from Qt and must not be closed here. It is null without an
// application object or on another platform.
xcb_connection_t* Connection() {
  auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The 0 is only_if_exists: an unknown name is created, so XCB_ATOM_NONE means that the request
// itself failed. Nothing is cached, so each call costs a round trip.
xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
  auto reply = Owned(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The four CARDINALs of _NET_FRAME_EXTENTS (left, right, top, bottom), in
// device pixels.
struct DeviceMargins {
  std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

// An absent property comes back with format 0 and gives nothing, whereas four zeros are a valid
// answer: a window without a frame.
std::optional<DeviceMargins> ReadExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
  // The requested length counts 32-bit units, but the reply's value length counts bytes: 4 values
  // are 16 bytes.
  auto reply = Owned(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
    return std::nullopt;
  }
  std::uint32_t v[4];
  std::memcpy(v, xcb_get_property_value(reply.get()), sizeof v);
  return DeviceMargins{v[0], v[1], v[2], v[3]};
}

std::optional<QMarginsF> Logical(std::optional<DeviceMargins> m, double scale) {
  if (!m) return std::nullopt;
  // The order changes here: X has left, right, top, bottom, QMarginsF has left, top, right,
  // bottom. At scale 1.5, {3, 3, 30, 3} becomes left 2, top 20, right 2, bottom 2.
  return QMarginsF(m->left / scale, m->top / scale, m->right / scale, m->bottom / scale);
}

// internalWinId() does not create a native window as winId() would, so a mere query leaves the
// widget as it is. Functions that need the window call winId() first.
xcb_window_t NativeId(const QWidget* window) {
  return window != nullptr && window->internalWinId() != 0
             ? static_cast<xcb_window_t>(window->internalWinId())
             : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

}  // namespace

// Always positive, since the callers divide by it. A null window takes the application's ratio, so
// qApp must exist then.
double Scale(const QWidget* window) {
  const double scale = window != nullptr ? window->devicePixelRatio() : qApp->devicePixelRatio();
  return scale > 0 ? scale : 1.0;
}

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
  // The length is in bytes and an atom takes four, so 240 bytes are 60 atoms.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, request) != atoms + count;
}

}  // namespace

std::optional<QMarginsF> RequestFrame(QWidget* window) {
  if (!HasWindowManager() || window == nullptr) return std::nullopt;
  xcb_connection_t* c = Connection();
  const xcb_atom_t request_atom = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  window->winId();  // the native window, with the hints the manager reads
  const xcb_window_t id = NativeId(window);
  const double scale = Scale(window);
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  // The property may already be there, which saves both the message and the wait.
  if (auto known = ReadExtents(c, id, extents)) return Logical(known, scale);
  if (!AnswersFrameRequests(c, request_atom)) return std::nullopt;
  xcb_client_message_event_t request;
  // The message has no arguments, so its data fields go out as zeros.
  std::memset(&request, 0, sizeof request);
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = id;
  request.type = request_atom;
  // Sent to the root window with the substructure masks, because that is where a window manager
  // listens for such requests.
  xcb_send_event(c, 0, Root(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(c);
  // The manager answers by setting the property; Qt's event thread takes
  // the notification, so the property itself is looked at.
  const auto deadline = std::chrono::steady_clock::now() + kFrameAnswerWait;
  // Blocks the calling thread. The steady clock keeps the limit right even if the system time is
  // changed meanwhile.
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto answer = ReadExtents(c, id, extents)) return Logical(answer, scale);
    std::this_thread::sleep_for(kFrameAnswerPoll);
  }
  return std::nullopt;
}

std::optional<QMarginsF> ReportedFrame(const QWidget* window) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  const xcb_window_t id = NativeId(window);
  if (c == nullptr || id == XCB_WINDOW_NONE) return std::nullopt;
  return Logical(ReadExtents(c, id, Atom(c, "_NET_FRAME_EXTENTS")), Scale(window));
}

std::optional<QMarginsF> AwaitFrame(const QWidget* window) {
  // Without a manager no frame will ever be reported, so the function returns at once instead of
  // using up the wait.
  xcb_connection_t* c = OnX11() && HasWindowManager() ? Connection() : nullptr;
  const xcb_window_t id = NativeId(window);
  if (c == nullptr || id == XCB_WINDOW_NONE) return std::nullopt;
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  const auto deadline = std::chrono::steady_clock::now() + kFrameAnswerWait;
  while (true) {
    // Read before the deadline is tested, so the property is looked at once more after the last
    // pause.
    if (auto frame = ReadExtents(c, id, extents)) return Logical(frame, Scale(window));
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kFrameAnswerPoll);
  }
}

std::optional<QPointF> ClientOrigin(const QWidget* window) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  const xcb_window_t id = NativeId(window);
  if (c == nullptr || id == XCB_WINDOW_NONE) return std::nullopt;
  auto attributes = Owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
  // Viewable means that the window and all its ancestors are mapped.
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  // The server translates the window's own (0, 0) to the root, which takes in the offset of any
  // frame window the manager has put around it. The result is signed and can be negative.
  auto at = Owned(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, Root(c), 0, 0),
                                                  nullptr));
  if (!at) return std::nullopt;
  const double scale = Scale(window);
  return QPointF(at->dst_x / scale, at->dst_y / scale);
}

std::optional<QSizeF> ClientSize(const QWidget* window) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  const xcb_window_t id = NativeId(window);
  if (c == nullptr || id == XCB_WINDOW_NONE) return std::nullopt;
  auto geometry = Owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
  if (!geometry) return std::nullopt;
  const double scale = Scale(window);
  return QSizeF(geometry->width / scale, geometry->height / scale);
}

// A null window stands for the primary screen when there are several.
std::optional<QRectF> ScreenArea(const QWidget* window) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  if (c == nullptr) return std::nullopt;
  const double scale = Scale(window);
  // One screen: the root window is it, to the device pixel (Qt's own
  // logical screen size is rounded to whole logical pixels).
  if (QGuiApplication::screens().size() == 1) {
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // A width of 1366 device pixels at scale 1.5 stays 910.667 here instead of becoming 911.
    return QRectF(0, 0, root->width_in_pixels / scale, root->height_in_pixels / scale);
  }
  const QScreen* screen = window != nullptr && window->screen() != nullptr ? window->screen()
                                                                           : QGuiApplication::primaryScreen();
  if (screen == nullptr) return std::nullopt;
  return QRectF(screen->geometry());
}

void MoveClient(QWidget* window, QPointF at) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  if (c == nullptr || window == nullptr) return;
  window->winId();
  const double scale = Scale(window);
  // Rounding undoes the division made by ClientOrigin(): device pixel 151 at 1.5 is read as
  // 100.667 and comes back as 151.
  const std::int32_t xy[2] = {static_cast<std::int32_t>(std::lround(at.x() * scale)),
                              static_cast<std::int32_t>(std::lround(at.y() * scale))};
  std::uint32_t values[2];
  // xcb takes configure values as unsigned words even for signed coordinates. Copying the bits
  // keeps a negative place intact: -5 travels as 0xFFFFFFFB.
  std::memcpy(values, xy, sizeof values);
  // The values must follow the order of the mask bits, x before y. For a top-level window under a
  // manager this is a request, which the manager may adjust.
  xcb_configure_window(c, NativeId(window), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  xcb_flush(c);
}

void SetTransientFor(QWidget* window, QWidget* owner) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  if (c == nullptr || window == nullptr || owner == nullptr) return;
  // Both windows need a native id before the property can name one and be set on the other.
  window->winId();
  owner->winId();
  const xcb_window_t parent = NativeId(owner);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, NativeId(window), XCB_ATOM_WM_TRANSIENT_FOR,
                      XCB_ATOM_WINDOW, 32, 1, &parent);
  xcb_flush(c);
}

void ResizeClient(QWidget* window, QSizeF size) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  if (c == nullptr || window == nullptr) return;
  window->winId();
  const xcb_window_t id = NativeId(window);
  // WM_NORMAL_HINTS: 18 CARDINALs, the flags first; PResizeInc (1 << 6)
  // and PBaseSize (1 << 8) are the resize step.
  constexpr std::uint32_t kStepFlags = (1u << 6) | (1u << 8);
  auto hints = Owned(xcb_get_property_reply(
      c, xcb_get_property(c, 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), nullptr));
  // Only a complete set of hints, 18 values in 72 bytes, is edited; anything else is left as it
  // is.
  if (hints && hints->format == 32 && xcb_get_property_value_length(hints.get()) == 18 * 4) {
    std::uint32_t v[18];
    std::memcpy(v, xcb_get_property_value(hints.get()), sizeof v);
    if ((v[0] & kStepFlags) != 0) {
      // Only the two flags are cleared, so that the other hints stay in force: flags 0x170 become
      // 0x30, which keeps the minimum and maximum size.
      v[0] &= ~kStepFlags;
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                          18, v);
    }
  }
  const double scale = Scale(window);
  // At least one device pixel each way, because the X server rejects a width or height of zero.
  // The hints were changed first, as the manager applies them when this request arrives.
  const std::uint32_t values[2] = {static_cast<std::uint32_t>(std::max(1L, std::lround(size.width() * scale))),
                                   static_cast<std::uint32_t>(std::max(1L, std::lround(size.height() * scale)))};
  xcb_configure_window(c, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  xcb_flush(c);
}

// Reads the state list, adds what is missing and writes the whole list back. Writing the property
// directly is meant for a window not yet mapped; afterwards a manager expects state changes as
// messages to the root window.
void SetSkipTaskbar(QWidget* window) {
  xcb_connection_t* c = OnX11() ? Connection() : nullptr;
  if (c == nullptr || window == nullptr) return;
  window->winId();
  const xcb_window_t id = NativeId(window);
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
  // The state atoms already there (Qt's own) are kept; Qt in turn keeps ours
  // when it adds its own as it maps the window.
  std::vector<xcb_atom_t> atoms;
  auto reply = Owned(xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64),
                                            nullptr));
  if (reply && reply->format == 32) {
    const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    atoms.assign(held, held + xcb_get_property_value_length(reply.get()) / 4);
  }
  for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    const xcb_atom_t atom = Atom(c, name);
    // An atom already listed is not added twice, so calling this again changes nothing.
    if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());
  xcb_flush(c);
}

}  // namespace quorvel::forms::qt
