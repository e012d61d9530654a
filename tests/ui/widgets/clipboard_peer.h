#pragma once

// xclip as the other program on the X CLIPBOARD selection of the tests' server: it offers text
// the widgets paste, and reads back what they copied while the window serves it.

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/test_support.h"
#include "support/x_server.h"

namespace torlen::test {

// xclip offering text in the foreground until stopped; returns once the window reads it.
class XclipOffer {
 public:
  XclipOffer(OsWindow& w, const std::string& text) {
    writeFile(dir_ / "offer", Bytes(text.begin(), text.end()));
    pid_ = startProgram("xclip -quiet -i -selection clipboard " +
                        shellQuote((dir_ / "offer").string()));
    EXPECT_TRUE(waitUntil([&] { return getClipboardText(w) == text; }))
        << "xclip did not take the clipboard (scripts/setup installs it)";
  }
  ~XclipOffer() { stopProgram(pid_); }
  XclipOffer(const XclipOffer&) = delete;
  XclipOffer& operator=(const XclipOffer&) = delete;

 private:
  TempDir dir_;
  int pid_ = -1;
};

// The clipboard's text as xclip reads it, the window answering its request meanwhile.
inline std::string xclipClipboardText(OsWindow& w) {
  TempDir dir;
  const std::filesystem::path out = dir / "out";
  const int pid = startProgram("xclip -o -selection clipboard -t UTF8_STRING > " +
                               shellQuote(out.string()) + " 2>/dev/null");
  int status = 0;
  const bool ended = waitUntil([&] {
    pollWindowEvents(w);
    return ::waitpid(pid, &status, WNOHANG) == pid;
  });
  if (!ended) stopProgram(pid);
  EXPECT_TRUE(ended) << "xclip -o did not end";
  if (!std::filesystem::exists(out)) return {};
  const Bytes bytes = readFile(out);
  return {bytes.begin(), bytes.end()};
}

}  // namespace torlen::test
