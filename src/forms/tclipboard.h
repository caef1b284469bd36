#pragma once
// The system clipboard, for plain text.
//
// SetAsText puts UTF-8 text on the clipboard in the window system's plain
// text form: on Windows CF_UNICODETEXT with CR LF line ends (Windows keeps
// it after the process has ended); on X11 the CLIPBOARD selection, which
// this process serves while it runs. Windows lets one window hold the
// clipboard at a time: opening it is tried again for a short, bounded time
// while another window has it open. Before the application object exists
// (X11 needs its connection), the text is kept and put on the clipboard once
// the application object's message loop runs.
//
// Does not: read the clipboard, or carry other formats.
//
// Port: SetAsText (tclipboard_<port>.cpp). On the GUI thread, or before the
// application object exists.

#include <string>

namespace quorvel::forms {

class TClipboard final {
public:
  // False when the text could not be put there (the clipboard stayed held
  // by another window, or the system refused): the caller may say so.
  bool SetAsText(const std::string& utf8);
};

// The process's clipboard object.
TClipboard* Clipboard();

}  // namespace quorvel::forms
