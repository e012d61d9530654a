// Oracles: xclip and xsel read what we offer and offer what we read, byte for byte; a GTK 3
// program offers several targets and a large text by INCR; python3-xlib peers stand for an
// owner that never answers and for the desktop's clipboard manager.
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/png/png.h"
#include "platform/platform.h"
#include "platform/x11/x11_steps.h"
#include "support/test_support.h"
#include "support/x_server.h"

// The X headers last: their macros (None, CursorShape) would clash with the names above.
#include <X11/Xlib.h>

namespace torlen {
namespace {

std::string support(const std::string& name) {
  return std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/support/" + name;
}

std::string readText(const std::filesystem::path& path) {
  Bytes bytes = test::readFile(path);
  return {bytes.begin(), bytes.end()};
}

void writeText(const std::filesystem::path& path, std::string_view text) {
  test::writeFile(path, Bytes(text.begin(), text.end()));
}

Display* clipboardDisplay() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

Window clipboardOwner() {
  Display* d = clipboardDisplay();
  return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
}

class ClipboardTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { main_ = openOsWindow("Clipboard", 200, 120, false); }
  static void TearDownTestSuite() {
    if (main_) closeOsWindow(*main_);
    main_.reset();
  }
  void TearDown() override {
    for (int pid : peers_) test::stopProgram(pid);
    setClipboardTransferLimit(0);
  }

  // Runs a reading command while our window serves the clipboard; its standard output.
  std::string readWhileServing(const std::string& command) {
    std::filesystem::path out = dir_ / "out";
    std::filesystem::remove(out);
    int pid = test::startProgram(command + " > " + test::shellQuote(out.string()));
    int status = 0;
    bool ended = test::waitUntil([&] {
      pollWindowEvents(*main_);
      return ::waitpid(pid, &status, WNOHANG) == pid;
    });
    if (!ended) test::stopProgram(pid);
    EXPECT_TRUE(ended) << command;
    return std::filesystem::exists(out) ? readText(out) : "";
  }

  // Starts a program that takes the clipboard and waits until it owns it.
  void startOwner(const std::string& command) {
    Window before = clipboardOwner();
    peers_.push_back(test::startProgram(command));
    ASSERT_TRUE(test::waitUntil([&] {
      Window now = clipboardOwner();
      return now != 0 && now != before;
    })) << command;
  }

  // xclip offering the bytes of a file as one target, in the foreground.
  void offerWithXclip(const std::string& target, std::string_view bytes) {
    std::filesystem::path file = dir_ / ("offer" + std::to_string(peers_.size()));
    writeText(file, bytes);
    startOwner("xclip -quiet -i -selection clipboard -t " + test::shellQuote(target) + " " +
               test::shellQuote(file.string()));
  }

  void startGtkOwner(const std::string& kind, const std::filesystem::path& file) {
    std::filesystem::path ready = dir_ / "gtk.ready";
    std::filesystem::remove(ready);
    peers_.push_back(test::startProgram(
        std::string(test::kSystemPython) + " " + support("gtk_clipboard_owner.py") + " " + kind +
        " " + test::shellQuote(file.string()) + " " + test::shellQuote(ready.string())));
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(ready); }))
        << "the GTK owner did not start (scripts/setup installs python3-gi)";
  }

  void startXlibPeer(const std::string& mode) {
    std::filesystem::path ready = dir_ / (mode + ".ready");
    peers_.push_back(test::startProgram(std::string(test::kSystemPython) + " " +
                                        support("x_selection_peer.py") + " " + mode + " " +
                                        test::shellQuote(ready.string())));
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(ready); }))
        << "the python3-xlib peer did not start";
  }

  static OsWindowRef main_;
  test::TempDir dir_;
  std::vector<int> peers_;
};

OsWindowRef ClipboardTest::main_;

const std::vector<std::string>& sampleTexts() {
  static const std::vector<std::string> kTexts = {"plain text", "日本語のテキストと한국어",
                                                  "e\xCC\x81 a\xCC\x8A", "smile \xF0\x9F\x98\x80",
                                                  "line one\nline two\n"};
  return kTexts;
}

TEST_F(ClipboardTest, WrittenTextReadsBackByteForByteInXclipAndXsel) {
  for (const std::string& text : sampleTexts()) {
    setClipboardText(*main_, text);
    EXPECT_EQ(readWhileServing("xclip -o -selection clipboard -t UTF8_STRING"), text);
    EXPECT_EQ(readWhileServing("xsel -o -b"), text);
    EXPECT_EQ(getClipboardText(*main_), text);
  }
  std::string targets = readWhileServing("xclip -o -selection clipboard -t TARGETS");
  for (const char* target :
       {"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8", "TEXT", "STRING"})
    EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;
  // STRING is Latin-1, with "?" for what it lacks.
  setClipboardText(*main_, "caf\xC3\xA9 \xE6\x97\xA5");
  EXPECT_EQ(readWhileServing("xclip -o -selection clipboard -t STRING"), "caf\xE9 ?");
}

TEST_F(ClipboardTest, TextIsCutAtItsFirstNulAndALargeTextGoesByIncr) {
  setClipboardText(*main_, std::string("before\0after", 12));
  EXPECT_EQ(readWhileServing("xclip -o -selection clipboard -t UTF8_STRING"), "before");
  std::string large(3 << 20, 'x');
  for (std::size_t i = 0; i < large.size(); i += 1000) large[i] = static_cast<char>('a' + i % 26);
  setClipboardText(*main_, large);
  EXPECT_EQ(readWhileServing("xclip -o -selection clipboard -t UTF8_STRING"), large);
}

TEST_F(ClipboardTest, TextOfferedByXclipReadsBackUnchanged) {
  for (const std::string& text : sampleTexts()) {
    offerWithXclip("UTF8_STRING", text);
    EXPECT_EQ(getClipboardText(*main_), text);
  }
  // Bytes that are not UTF-8 become U+FFFD; a Latin-1 STRING is converted.
  offerWithXclip("UTF8_STRING",
                 "a\xFF"
                 "b");
  EXPECT_EQ(getClipboardText(*main_),
            "a\xEF\xBF\xBD"
            "b");
  offerWithXclip("STRING", "caf\xE9");
  EXPECT_EQ(getClipboardText(*main_), "caf\xC3\xA9");
}

TEST_F(ClipboardTest, PngAndSvgOffersComeBackAndTheHasTestsFollowTheOwner) {
  Bytes png = test::readFile(std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                             "/tests/fixtures/png/rgb8.png");
  offerWithXclip("image/png", std::string(png.begin(), png.end()));
  EXPECT_TRUE(clipboardHasImage(*main_));
  EXPECT_FALSE(clipboardHasFiles(*main_));
  EXPECT_FALSE(clipboardHasSvg(*main_));
  std::vector<std::uint8_t> image = clipboardImage(*main_);
  EXPECT_EQ(Bytes(image.begin(), image.end()), png);

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"4\"/></svg>";
  offerWithXclip("image/svg+xml", svg + std::string(8, '\0'));
  // The owner changed: the kept list of targets is read again.
  EXPECT_FALSE(clipboardHasImage(*main_));
  EXPECT_TRUE(clipboardHasSvg(*main_));
  EXPECT_EQ(clipboardSvg(*main_), svg);
  EXPECT_TRUE(clipboardImage(*main_).empty());
}

TEST_F(ClipboardTest, FileListsGiveTheirExactPaths) {
  std::vector<std::string> paths = {"/tmp/with space/plan one.svg",
                                    "/tmp/caf\xC3\xA9/\xE6\x97\xA5.dxf"};
  std::string uris =
      "file:///tmp/with%20space/plan%20one.svg\r\nfile:///tmp/caf%C3%A9/%E6%97%A5.dxf\r\n";
  offerWithXclip("text/uri-list", uris);
  EXPECT_TRUE(clipboardHasFiles(*main_));
  EXPECT_FALSE(clipboardHasImage(*main_));
  EXPECT_EQ(clipboardFiles(*main_), paths);
  offerWithXclip(
      "x-special/gnome-copied-files",
      "copy\nfile:///tmp/with%20space/plan%20one.svg\nfile:///tmp/caf%C3%A9/%E6%97%A5.dxf");
  EXPECT_TRUE(clipboardHasFiles(*main_));
  EXPECT_EQ(clipboardFiles(*main_), paths);
}

TEST_F(ClipboardTest, ClearingLeavesOtherProgramsNothing) {
  setClipboardText(*main_, "old");
  clearClipboard(*main_);
  EXPECT_EQ(readWhileServing("xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null"), "");
  EXPECT_EQ(getClipboardText(*main_), "");
  EXPECT_FALSE(clipboardHasFiles(*main_));
}

TEST_F(ClipboardTest, GtkOffersAPngFirstAndALargeTextByIncr) {
  startGtkOwner("image",
                std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/fixtures/png/rgb8.png");
  EXPECT_TRUE(clipboardHasImage(*main_));
  std::vector<std::uint8_t> image = clipboardImage(*main_);
  ASSERT_GE(image.size(), 8u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "\x89PNG");
  ImagePtr decoded = decodePng(image);
  EXPECT_EQ(decoded->width, 16);

  std::string text;
  for (int i = 0; text.size() < (20 << 20); ++i) text += "line " + std::to_string(i) + " é\n";
  writeText(dir_ / "large.txt", text);
  startGtkOwner("text", dir_ / "large.txt");
  EXPECT_EQ(getClipboardText(*main_), text);
  // Past the limit the transfer is abandoned and nothing is held.
  setClipboardTransferLimit(1 << 20);
  EXPECT_EQ(getClipboardText(*main_), "");
}

// The owner is given its two seconds to answer (the wait's polls round to the millisecond), and
// then the paste gives up with nothing rather than waiting on; the minute's limit only catches
// a wait that never ends.
TEST_F(ClipboardTest, AnOwnerThatNeverAnswersGivesNothingAfterTwoSeconds) {
  startXlibPeer("silent");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(getClipboardText(*main_), "");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(60));
}

TEST_F(ClipboardTest, TheClipboardManagerKeepsTheTextAfterTheWindowCloses) {
  startXlibPeer("manager");
  OsWindowRef other = openOsWindow("Copier", 200, 120, false);
  setClipboardText(*other, "kept after quitting");
  closeOsWindow(*other);
  EXPECT_EQ(readWhileServing("xclip -o -selection clipboard -t UTF8_STRING"),
            "kept after quitting");
}

}  // namespace
}  // namespace torlen
