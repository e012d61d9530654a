// Oracles: another program on the real X clipboard of a private X server (python3-xlib, several
// targets at once) and ImageMagick's convert for the pasted picture.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/edit/edit.h"
#include "commands/files/files.h"
#include "commands/workers_phase.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/projectjson/project_json.h"
#include "platform/platform.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "support/x_server.h"

namespace torlen {
namespace {

// A single rectangle, counted as one vector in the messages below.
const char* const kPasteSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40mm\" height=\"20mm\" viewBox=\"0 0 40 "
    "20\"><rect x=\"5\" y=\"5\" width=\"10\" height=\"10\"/></svg>";
// Two lines, (0, 0) to (30, 10) and (0, 5) to (30, 15). They share no end point and are counted as
// two vectors.
const char* const kPasteDxf =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n30\n21\n10\n0\nLINE\n8\n0\n10\n0\n"
    "20\n5\n11\n30\n21\n15\n0\nENDSEC\n0\nEOF\n";
// One rectangle on one cut index, which gives "1 vectors on 1 layers".
const char* const kPasteLbrn =
    "<?xml version=\"1.0\"?><LightBurnProject><Shape Type=\"Rect\" CutIndex=\"1\" W=\"10\" "
    "H=\"4\"><XForm>1 0 0 1 50 50</XForm></Shape></LightBurnProject>";

// Shares one X server and one window among the paste tests and gives each test a fresh app, folder
// and clipboard. The offer method starts a second process that owns the clipboard, so pastes go
// through the real exchange between programs. A test may call offer repeatedly; each call replaces
// the offer before it.
class PasteTest : public testing::Test {
 protected:
  // The X server starts with the first paste test, so that the program's other tests, each
  // run on its own, need none.
  static void SetUpTestSuite() {
    // The server must be up before the window opens on it. A failure to open is kept as text, so
    // that each test can skip with the reason instead of failing.
    xServer_.SetUp();
    try {
      window_ = openOsWindow("Paste", 200, 120, false);
    } catch (const std::exception& e) {
      windowProblem_ = e.what();
    }
  }
  static void TearDownTestSuite() {
    // The window is closed while its server still runs.
    if (window_) closeOsWindow(*window_);
    window_ = nullptr;
    xServer_.TearDown();
  }
  void SetUp() override {
    // Mesa gives no GLX context to a process that has drawn off-screen through EGL already, as
    // the calculation tests before these do when the whole program runs at once; CTest runs
    // each test in a process of its own.
    if (!window_) GTEST_SKIP() << "no window: " << windowProblem_;
    // The window outlives each test, so whatever the previous one left on the clipboard is dropped
    // first.
    clearClipboard(*window_);
    app_ = test::commandApp(600, 400);
    app_->window = window_;
  }
  void TearDown() override {
    stopOffer();
    // TearDown also runs after a skipped SetUp, and then there is no app.
    if (!app_) return;
    // An image import may still be on the worker; its result is collected before the app goes
    // away. The bound is at least a minute, as each of the 60000 rounds sleeps a millisecond or
    // more.
    for (int i = 0; i < 60000 && app_->calcQueue.imageImportPending; ++i) {
      pollWorkers(*app_, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The window belongs to the whole suite, so the app lets go of it before it is destroyed.
    app_->window = nullptr;
  }

  // Another program owns the clipboard with these targets.
  void offer(const std::map<std::string, std::string>& targets) {
    stopOffer();
    const std::filesystem::path ready = dir_ / "ready";
    // A ready file left by the previous offer would end the wait below before the new peer had
    // started.
    std::filesystem::remove(ready);
    const char* source = std::getenv("TORLEN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::string command =
        std::string(test::kSystemPython) + " " +
        test::shellQuote(std::string(source) + "/tests/commands/files/clipboard_offer.py") + " " +
        test::shellQuote(ready.string());
    // Each target's bytes travel in a numbered file and the command line only gets target=path, so
    // binary data such as a PNG passes unharmed.
    int n = 0;
    for (const auto& [target, bytes] : targets) {
      const std::filesystem::path file = dir_ / ("offer" + std::to_string(n++));
      test::writeFile(file, Bytes(bytes.begin(), bytes.end()));
      command += " " + test::shellQuote(target + "=" + file.string());
    }
    peer_ = test::startProgram(command);
    // Until the ready file appears the peer may not own the clipboard yet, and a paste would see
    // the old content.
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(ready); }))
        << "the clipboard peer did not start (scripts/setup installs python3-xlib)";
  }
  void stopOffer() {
    if (peer_ > 0) test::stopProgram(peer_);
    // -1 marks that no peer runs, so a second call, as from TearDown, does nothing.
    peer_ = -1;
  }
  std::string writePasteFile(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    test::writeFile(path, Bytes(text.begin(), text.end()));
    return path;
  }

  static test::XServerEnvironment xServer_;
  static OsWindowRef window_;
  static std::string windowProblem_;
  test::TempDir dir_;
  AppStateRef app_;
  int peer_ = -1;
};

test::XServerEnvironment PasteTest::xServer_;
OsWindowRef PasteTest::window_;
std::string PasteTest::windowProblem_;

TEST_F(PasteTest, NothingToPaste) {
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->statusMessage, "Nothing to paste");
  // Emptied so that the next check shows pasteHere stays silent where pasteFromClipboard reports.
  app_->statusMessage.clear();
  pasteHere(*app_, {10, 10});
  EXPECT_EQ(app_->statusMessage, "");
  // Text that is none of the kinds, and a list naming a missing file, paste nothing either.
  offer({{"UTF8_STRING", "hello"}});
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->statusMessage, "Nothing to paste");
  offer({{"UTF8_STRING", "file://" + (dir_ / "gone.svg").string()}});
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->statusMessage, "Nothing to paste");
  EXPECT_FALSE(app_->command.clipboardImportable);
  EXPECT_TRUE(app_->doc->objects.empty());
}

TEST_F(PasteTest, FilesThenImageThenSvgThenText) {
  const std::string svgFile = writePasteFile("drop.svg", kPasteSvg);
  const std::string png = (dir_ / "p.png").string();
  test::runOrFail("convert -size 4x3 xc:blue " + test::shellQuote(png));
  const Bytes pngBytes = test::readFile(png);
  // All four kinds are offered at once. After each paste the kind that won is erased, so the next
  // paste shows which comes second, third and last.
  std::map<std::string, std::string> all = {
      {"text/uri-list", "file://" + svgFile + "\r\n"},
      {"image/png", std::string(pngBytes.begin(), pngBytes.end())},
      {"image/svg+xml", kPasteSvg},
      {"UTF8_STRING", kPasteDxf},
  };

  offer(all);
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->statusMessage, "Imported 1 vectors from drop.svg");
  EXPECT_TRUE(app_->command.clipboardImportable);

  all.erase("text/uri-list");
  offer(all);
  pasteFromClipboard(*app_);
  // The picture goes to the worker, so only the start of its job is checked; TearDown waits for
  // the end.
  EXPECT_TRUE(app_->calcQueue.imageImportPending);
  EXPECT_EQ(app_->files.imageImportName, "Pasted image");

  all.erase("image/png");
  offer(all);
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->statusMessage, "Imported 1 vectors from pasted SVG");

  all.erase("image/svg+xml");
  offer(all);
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->statusMessage, "Imported 2 vectors from pasted DXF");
  // One object from the file, one from the SVG and two from the DXF text. The picture adds none
  // here, as its job hasn't been collected.
  EXPECT_EQ(app_->doc->objects.size(), 4u);
}

TEST_F(PasteTest, TextKindsAndCopiedFiles) {
  offer({{"UTF8_STRING", kPasteLbrn}});
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->statusMessage, "Imported 1 vectors on 1 layers from pasted LightBurn shapes");

  // A file manager's copied files, and a text list of paths, reach the same queue.
  const std::string dxfFile = writePasteFile("plan.dxf", kPasteDxf);
  // The first line of this format is the action, not a path, and must be skipped.
  offer({{"x-special/gnome-copied-files", "copy\nfile://" + dxfFile}});
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->statusMessage, "Imported 2 vectors from plan.dxf");
  offer({{"UTF8_STRING", "# copied\n" + dxfFile + "\n"}});
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->statusMessage, "Imported 2 vectors from plan.dxf");
  EXPECT_EQ(app_->doc->objects.size(), 5u);
}

TEST_F(PasteTest, PasteHereCentresOnThePoint) {
  offer({{"UTF8_STRING", kPasteSvg}});
  // The rectangle lies from 5 to 15 mm in its drawing, so its centre has to be moved to reach
  // (100, 50).
  pasteHere(*app_, {100, 50});
  ASSERT_EQ(app_->doc->objects.size(), 1u);
  const Rect box = objectBounds(*app_->doc->objects[0]);
  EXPECT_NEAR((box.minX + box.maxX) / 2, 100, 1e-6);
  EXPECT_NEAR((box.minY + box.maxY) / 2, 50, 1e-6);
}

// Runs a reading command while the window serves the clipboard; its standard output.
std::string readWhileServing(OsWindow& window, const std::filesystem::path& dir,
                             const std::string& command) {
  const std::filesystem::path out = dir / "xclip.out";
  std::filesystem::remove(out);
  const int pid = test::startProgram(command + " > " + test::shellQuote(out.string()));
  int status = 0;
  // The window answers clipboard requests only while its events are polled. Simply waiting for the
  // command would block both sides: the reader waits for an answer that this thread never gives.
  const bool ended = test::waitUntil([&] {
    pollWindowEvents(window);
    return ::waitpid(pid, &status, WNOHANG) == pid;
  });
  // Stopped only if it hasn't ended: after a successful waitpid the number is released and could
  // belong to another process.
  if (!ended) test::stopProgram(pid);
  EXPECT_TRUE(ended) << command;
  // A command that wrote no file reads as empty text.
  const Bytes bytes = std::filesystem::exists(out) ? test::readFile(out) : Bytes();
  return {bytes.begin(), bytes.end()};
}

TEST_F(PasteTest, CopyEmptiesTheSystemClipboardUntilAnotherProgramOffersMore) {
  offer({{"UTF8_STRING", "from another program"}});
  copySelection(*app_);  // nothing selected: both clipboards stay
  EXPECT_EQ(readWhileServing(*window_, dir_.path(), "xclip -o -selection clipboard"),
            "from another program");
  DocObjectPtr square = addPathObject(
      *app_->doc, test::commandPolygon({{10, 10}, {30, 10}, {30, 20}, {10, 20}}), "Square");
  square->selected = true;
  // Set by hand so that the check after the copy shows that copying resets it.
  app_->command.clipboardImportable = true;
  copySelection(*app_);
  stopOffer();
  EXPECT_FALSE(app_->command.clipboardImportable);
  // Asks for the list of kinds on offer rather than for content. The error output is discarded,
  // and an empty list passes the checks below as well.
  const std::string targets = readWhileServing(
      *window_, dir_.path(), "xclip -o -selection clipboard -t TARGETS 2>/dev/null");
  EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("image/"), std::string::npos) << targets;
  updateClipboardImportable(*app_);
  EXPECT_FALSE(app_->command.clipboardImportable);
  // With nothing importable on the system clipboard, the paste falls back to the square copied
  // above, giving two objects.
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->doc->objects.size(), 2u);  // the program's own copy

  // A new offer from outside takes precedence over the program's own copy, which is still held;
  // the count goes from 2 to 3.
  offer({{"image/svg+xml", kPasteSvg}});
  updateClipboardImportable(*app_);
  EXPECT_TRUE(app_->command.clipboardImportable);
  pasteFromClipboard(*app_);
  EXPECT_EQ(app_->statusMessage, "Imported 1 vectors from pasted SVG");
  EXPECT_EQ(app_->doc->objects.size(), 3u);
}

TEST_F(PasteTest, MalformedOffersChangeNothing) {
  // Empties the program's own clipboard, which would otherwise be pasted whenever the offer has
  // nothing usable.
  app_->command.clipboard = {};
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  auto fixture = [&](const char* name) {
    const Bytes bytes = test::readFile(std::string(source) + "/tests/fixtures/paste/" + name);
    return std::string(bytes.begin(), bytes.end());
  };
  // One malformed offer and the status it must give. The text list names /dev/zero, which exists
  // but has no end, so a paste that tried to read it would never finish; the file after it is
  // missing. Only the half PNG is matched by its beginning, as the reader supplies the rest of the
  // message.
  struct Offer {
    std::map<std::string, std::string> targets;
    std::string status;  // the whole status line, or what it begins with
    bool whole = true;
  };
  // The drawing readers pass over what they cannot read: a drawing they find nothing in adds
  // nothing.
  const Offer offers[] = {
      {{{"image/svg+xml", fixture("unclosed.svg")}}, "No vectors found in pasted SVG"},
      {{{"UTF8_STRING", fixture("unclosed.svg")}}, "No vectors found in pasted SVG"},
      {{{"UTF8_STRING", fixture("broken_group_code.dxf")}}, "No vectors found in pasted DXF"},
      {{{"UTF8_STRING", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"}},
       "No vectors found in pasted DXF"},
      {{{"UTF8_STRING", fixture("no_shapes.lbrn2")}},
       "No vectors found in pasted LightBurn shapes"},
      {{{"UTF8_STRING", "/dev/zero\n" + (dir_ / "gone.svg").string() + "\n"}}, "Nothing to paste"},
      {{{"image/png", fixture("half.png")}}, "Import failed: ", false},
  };
  // Taken once for all offers: since none may change the document, each is compared with the same
  // state.
  const std::string before = documentToJson(*app_->doc).dump();
  for (const Offer& o : offers) {
    SCOPED_TRACE(o.status);
    offer(o.targets);
    app_->statusMessage.clear();
    pasteFromClipboard(*app_);
    // The broken picture fails on the worker, so its message arrives only through polling. For the
    // other offers the loop ends at once.
    for (int i = 0; i < 60000 && app_->calcQueue.imageImportPending; ++i) {
      pollWorkers(*app_, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (o.whole)
      EXPECT_EQ(app_->statusMessage, o.status);
    else  // and the reader's reason
      EXPECT_TRUE(app_->statusMessage.starts_with(o.status) &&
                  app_->statusMessage.size() > o.status.size())
          << app_->statusMessage;
    // The reader's reason is shown on a status line, so it has to stay on one line.
    EXPECT_EQ(app_->statusMessage.find('\n'), std::string::npos);
    // A paste that adds nothing must not leave an empty undo step either.
    EXPECT_TRUE(app_->doc->undoSteps.empty());
    EXPECT_EQ(documentToJson(*app_->doc).dump(), before);
  }
}

// The box of every object and their number.
std::pair<std::size_t, Rect> drawingBox(const Document& doc) {
  // The empty box is the starting value for the unions, so a drawing without objects returns it
  // unchanged.
  Rect box = emptyRect();
  for (const DocObjectPtr& object : doc.objects) box = unionRects(box, objectBounds(*object));
  return {doc.objects.size(), box};
}

TEST_F(PasteTest, DrawingsOfferedByXclipPasteAsTheirFilesImport) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80mm\" height=\"50mm\" viewBox=\"0 0 "
      "80 50\"><rect x=\"5\" y=\"5\" width=\"20\" height=\"10\"/><circle cx=\"50\" cy=\"30\" "
      "r=\"12\"/><path d=\"M 2 40 C 10 48 20 32 30 45\"/></svg>";
  const struct {
    std::string name, text, target;
  } drawings[] = {{"drawing.svg", svg, "image/svg+xml"}, {"drawing.dxf", kPasteDxf, "UTF8_STRING"}};
  for (const auto& d : drawings) {
    SCOPED_TRACE(d.name);
    const std::string path = writePasteFile(d.name, d.text);
    // The same file imported directly is the reference; the paste must match it in the number of
    // objects and in position.
    AppStateRef imported = test::commandApp(600, 400);
    ASSERT_TRUE(importVectorFile(*imported, path, {0, 0}, false)) << imported->statusMessage;

    // A fresh app for each drawing, so that the counts start from zero.
    app_ = test::commandApp(600, 400);
    app_->window = window_;
    stopOffer();
    // With -quiet xclip stays in the foreground, so the process started here is the one that owns
    // the clipboard and stopOffer can end it.
    peer_ = test::startProgram("xclip -quiet -i -selection clipboard -t " + d.target + " " +
                               test::shellQuote(path));
    // The offer of this drawing's own kind: a moment after the previous offer's program ends,
    // the server may still name it as the owner.
    const bool svgOffer = d.target == "image/svg+xml";
    ASSERT_TRUE(test::waitUntil(
        [&] { return svgOffer ? clipboardHasSvg(*window_) : !getClipboardText(*window_).empty(); },
        std::chrono::seconds(20)))
        << "xclip did not offer the drawing";
    pasteFromClipboard(*app_);
    const auto [count, box] = drawingBox(*app_->doc);
    const auto [wantCount, want] = drawingBox(*imported->doc);
    EXPECT_EQ(count, wantCount) << app_->statusMessage;
    EXPECT_NEAR(box.minX, want.minX, 1e-6);
    EXPECT_NEAR(box.minY, want.minY, 1e-6);
    EXPECT_NEAR(box.maxX, want.maxX, 1e-6);
    EXPECT_NEAR(box.maxY, want.maxY, 1e-6);
  }
}

}  // namespace
}  // namespace torlen
