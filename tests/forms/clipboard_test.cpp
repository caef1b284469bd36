// The clipboard on Qt: text put there with SetAsText is the CLIPBOARD
// selection's plain text, whole (lines and UTF-8 as given), as this process
// reads it and, on an X server, as another client gets it from this process
// while it runs. The other client's cases run on the xcb platform only (ctest
// runs them once more under xvfb-run); elsewhere they skip.
#include "forms/tclipboard.h"
#include "testsupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>

namespace quorvel::forms {
namespace {

using namespace std::chrono_literals;

const char* const kTexts[] = {
    "one line",
    "first\nsecond\n\nfourth",
    "caf\xC3\xA9 \xE2\x82\xAC 5 \xD0\x96",
};

TEST(Clipboard, TextPutThereIsTheClipboardsText) {
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(Clipboard()->SetAsText(text));
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString(), text);
  }
}

// What xclip, another X client, reads from the CLIPBOARD selection as UTF-8;
// this process serves the selection meanwhile.
std::string ReadByAnotherClient(const QString& xclip) {
  QProcess reader;
  reader.start(xclip, {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
  if (!reader.waitForStarted()) return "(xclip did not start)";
  test::PumpUntil([&] { return reader.state() == QProcess::NotRunning; }, 10s);
  if (reader.state() != QProcess::NotRunning) {
    reader.kill();
    reader.waitForFinished();
    return "(xclip did not finish)";
  }
  return reader.readAllStandardOutput().toStdString();
}

TEST(ClipboardOnX11, AnotherClientGetsTheTextFromThisProcess) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X server";
  const QString xclip = QStandardPaths::findExecutable("xclip");
  if (xclip.isEmpty()) GTEST_SKIP() << "needs xclip";
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(Clipboard()->SetAsText(text));
    EXPECT_EQ(ReadByAnotherClient(xclip), text);
  }
}

}  // namespace
}  // namespace quorvel::forms
