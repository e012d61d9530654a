#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "document/document.h"
#include "document/sheets.h"
#include "platform/platform.h"
#include "paperwork/notes/notes.h"
#include "state/app_state.h"
#include "paperwork/sheet_pages.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "ui/widgets/clipboard_peer.h"

namespace torlen {
namespace {

using test::ScopedEnv;
using test::TempDir;

// A tiny valid PNG of one red pixel, and variants that differ in their last data byte.
Bytes pngBytes(std::uint8_t tag) {
  // The tag is the last of 17 bytes, so pictures of different tags have equal length and only a
  // look at the content tells them apart.
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  b.push_back(tag);
  return b;
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  // The stream is a temporary, closed and flushed at the end of the statement, so the whole file
  // is on disk when this returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// App state for the tests that draw no frame: a plain OsWindow and a new, empty document.
struct NotesApp {
  AppStateRef app = newAppState(std::make_shared<OsWindow>());
  NotesApp() { app->doc = newDocument(); }
};

TEST(NoteRefs, StoredNamesKeepOnlySafeCharacters) {
  // Each replaced character gives one dash, so the space and bracket in "my plan (final)" give
  // two. The extension is lower-cased, and one that holds a space is dropped together with its
  // dot.
  const std::pair<const char*, const char*> cases[] = {
      {"/x/photo.JPG", "photo.jpg"},
      {"my plan (final).png", "my-plan--final-.png"},
      {"plan.p g", "plan"},
      {"/x/(.png", "-.png"},
      {"/x/.png", ".png"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(embeddedBaseName(path), name) << path;
}

// A second embedding of the same file returns the first name and adds nothing. The same base name
// with other bytes gets "-2" before the extension.
TEST(NoteRefs, EmbeddingStoresEachPictureOnceUnderAFreeName) {
  NotesApp n;
  TempDir dir;
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  writeBytes(dir / "a" / "photo.JPG", pngBytes(1));
  writeBytes(dir / "b" / "photo.JPG", pngBytes(2));
  EXPECT_EQ(embedFile(*n.app, (dir / "a" / "photo.JPG").string()), "photo.jpg");
  EXPECT_EQ(embedFile(*n.app, (dir / "a" / "photo.JPG").string()), "photo.jpg");
  EXPECT_EQ(embedFile(*n.app, (dir / "b" / "photo.JPG").string()), "photo-2.jpg");
  ASSERT_EQ(n.app->doc->noteFiles.size(), 2u);
  EXPECT_EQ(n.app->doc->noteFiles[1].bytes, pngBytes(2));

  // The key is the reference, a '#' and a part that follows the bytes. Replacing them with others
  // of the same length under the same name must change it, or a stale picture could be shown for
  // the new one.
  const std::string key = imageKey(*n.app, "embedded:photo.jpg");
  EXPECT_EQ(key.rfind("embedded:photo.jpg#", 0), 0u);
  n.app->doc->noteFiles[0].bytes = pngBytes(3);
  EXPECT_NE(imageKey(*n.app, "embedded:photo.jpg"), key);
}

TEST(NoteRefs, WhatIsNoPictureIsNeverEmbeddedNorReadAgain) {
  NotesApp n;
  TempDir dir;
  // The name says picture but the content does not, so the content has to decide.
  std::ofstream(dir / "notes.png") << "my secret key, not a picture";
  EXPECT_EQ(embedFile(*n.app, (dir / "notes.png").string()), "");
  // This device has no end: a read that waited for one would not return.
  EXPECT_EQ(embedFile(*n.app, "/dev/zero"), "");
  EXPECT_TRUE(n.app->doc->noteFiles.empty());

  RichDocRef doc = richDocFromMarkdown("![](" + (dir / "notes.png").string() + ") ![](/dev/zero)\n");
  embedLocalImages(*n.app, *doc);
  // Counted after the first pass, which has refused both files. The second pass must remember that
  // and read neither again.
  const std::int64_t reads = n.app->projectNotes.fileReads;
  embedLocalImages(*n.app, *doc);
  EXPECT_EQ(n.app->projectNotes.fileReads, reads);
  EXPECT_TRUE(n.app->doc->noteFiles.empty());
  EXPECT_EQ(richDocToMarkdown(*doc).find("embedded:"), std::string::npos);
}

TEST(NoteRefs, LocalPicturesBecomeEmbeddedCopies) {
  NotesApp n;
  TempDir dir;
  writeBytes(dir / "cut plan.png", pngBytes(7));
  // The project's path is what lets the relative name "cut plan.png" be found, in the folder
  // beside it.
  n.app->doc->filePath = (dir / "job.torlen").string();
  // The angle brackets let the Markdown target contain a space. The web link has to come through
  // unchanged.
  RichDocRef doc = richDocFromMarkdown("![plan](<cut plan.png>) [site](https://example.com)\n");
  embedLocalImages(*n.app, *doc);
  const std::string md = richDocToMarkdown(*doc);
  EXPECT_NE(md.find("embedded:cut-plan.png"), std::string::npos) << md;
  EXPECT_NE(md.find("https://example.com"), std::string::npos);
}

TEST(NoteRefs, PixelsBecomeRgba) {
  // One pixel for each channel count: a single value is spread over red, green and blue, a second
  // of two is alpha, and missing alpha becomes 255.
  const struct {
    std::int64_t channels;
    Bytes in;
    Bytes out;
  } cases[] = {
      {1, {9}, {9, 9, 9, 255}},
      {2, {9, 40}, {9, 9, 9, 40}},
      {3, {1, 2, 3}, {1, 2, 3, 255}},
      {4, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    Image image{1, 1, c.channels, c.in};
    EXPECT_EQ(toRgba(image).pixels, c.out) << c.channels;
  }
}

TEST(NoteRefs, EmbeddedFilesOpenOnlyFromThePrivateFolder) {
  NotesApp n;
  TempDir home;
  std::filesystem::create_directories(home / "run");
  std::filesystem::create_directories(home / "bin");
  ::chmod((home / "run").c_str(), 0700);
  const std::filesystem::path record = home / "opened.txt";
  {
    // The stub appends each argument it gets to the record, one per line, instead of opening
    // anything.
    std::ofstream stub(home / "bin" / "xdg-open");
    stub << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
  }
  ::chmod((home / "bin" / "xdg-open").c_str(), 0755);
  // The stub's folder comes first, so it is found before an installed xdg-open, while the system
  // folders stay reachable.
  ScopedEnv path("PATH", (home / "bin").string() + ":/usr/bin:/bin");
  ScopedEnv runtime("XDG_RUNTIME_DIR", (home / "run").string());
  // Put straight into the document, past embedFile and its cleaning of names, as a loaded project
  // could hold it.
  n.app->doc->noteFiles.push_back(NoteFile{"../../escape.sh", Bytes{'e', 'c', 'h', 'o'}});
  openNotesLink(*n.app, "embedded:../../escape.sh");
  const std::string folder = notesTempFolder();
  ASSERT_FALSE(folder.empty());
  // Only the last part of the stored name is used for the file on disk.
  const std::filesystem::path written = std::filesystem::path(folder) / "escape.sh";
  ASSERT_TRUE(std::filesystem::exists(written));
  struct stat st {};
  ASSERT_EQ(::stat(written.c_str(), &st), 0);
  // The mask keeps the permission bits: read and write for the owner, nothing for others, and no
  // right to execute.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // From a folder directly inside "run" the two steps up would end in home, and from "run" itself
  // in home's parent.
  EXPECT_FALSE(std::filesystem::exists(home / "escape.sh"));
  EXPECT_FALSE(std::filesystem::exists(home.path().parent_path() / "escape.sh"));

  openNotesLink(*n.app, "javascript:x");
  EXPECT_EQ(n.app->statusMessage.rfind("Could not open javascript:x: ", 0), 0u)
      << n.app->statusMessage;
  // A leading dash could be taken for an option by the program that opens links, so this too must
  // end in a message.
  openNotesLink(*n.app, "-x");
  EXPECT_EQ(n.app->statusMessage.rfind("Could not open -x", 0), 0u);
}

TEST(NotesEditorState, ReloadsForAnotherProjectAndAfterTheProjectChangedItsNotes) {
  NotesApp n;
  AppState& app = *n.app;
  app.doc->notes = "first\n";
  ensureNotesDoc(app);
  ASSERT_TRUE(app.projectNotes.editor);
  EXPECT_EQ(richEditorMarkdown(*app.projectNotes.editor), "first\n");

  // The next project may take the freed one's memory; it is still another project.
  app.doc.reset();
  app.doc = newDocument();
  app.doc->notes = "second\n";
  ensureNotesDoc(app);
  EXPECT_EQ(richEditorMarkdown(*app.projectNotes.editor), "second\n");

  // The caret of a freshly loaded editor is at the start, hence "xsecond".
  typeRichText(*app.projectNotes.editor, "x");
  commitNotes(app);
  EXPECT_EQ(app.doc->notes, "xsecond\n");
  // An undo of the project brings older notes back: the document wins.
  app.doc->notes = "second\n";
  ensureNotesDoc(app);
  EXPECT_EQ(richEditorMarkdown(*app.projectNotes.editor), "second\n");
  // The reload starts a new history. Keeping the old one would let an undo in the editor bring
  // back text the document has already left behind.
  EXPECT_FALSE(canRichUndo(*app.projectNotes.editor));
}

TEST(NotesEditorState, CommitWritesOnlyChangedText) {
  NotesApp n;
  AppState& app = *n.app;
  ensureNotesDoc(app);
  app.doc->changed = false;
  // The flag is set with no edit behind it. The commit has to compare texts, or merely opening the
  // notes could mark the project as changed.
  app.projectNotes.editor->changed = true;
  commitNotes(app);
  EXPECT_EQ(app.doc->notes, "");
  EXPECT_FALSE(app.doc->changed);
}

TEST(NotesEditorState, MarkdownViewKeepsHistoryUnlessChanged) {
  NotesApp n;
  AppState& app = *n.app;
  ensureNotesDoc(app);
  typeRichText(*app.projectNotes.editor, "abc");
  // There and back without typing keeps the same history, so the "abc" typed before can still be
  // undone.
  setMarkdownView(app, true);
  ASSERT_TRUE(app.projectNotes.markdownView);
  EXPECT_EQ(markdownViewText(*app.projectNotes.markdownView), "abc\n");
  setMarkdownView(app, false);
  EXPECT_TRUE(canRichUndo(*app.projectNotes.editor));

  setMarkdownView(app, true);
  RichEditor& view = *app.projectNotes.markdownView;
  // The caret goes to the end first, so the heading follows "abc" instead of preceding it.
  setRichCaret(view, richDocEnd(*view.doc), false);
  typeRichText(view, "\n\n## Next");
  setMarkdownView(app, false);
  // An edit in the Markdown view replaces the editor's content, so its old undo steps no longer
  // fit and are gone. The notes reach the document without a call to commitNotes.
  EXPECT_FALSE(canRichUndo(*app.projectNotes.editor));
  EXPECT_EQ(app.doc->notes, "abc\n\n## Next\n");
}

TEST(NotesEditorState, TargetsAreClampedAndKeepTheirTexts) {
  NotesApp n;
  AppState& app = *n.app;
  app.doc->sheetNames = {"Top", "Back"};
  ensureNotesDoc(app);
  // Target 0 is the project and 1 and 2 are the two sheets, so 9 is held to 2.
  selectNotesTarget(app, 9);
  EXPECT_EQ(app.projectNotes.target, 2);
  typeRichText(*app.projectNotes.editor, "back");
  selectNotesTarget(app, 0);
  // Sheets count from 0 here, so target 2 is sheet 1. Changing the target alone has stored the
  // text.
  EXPECT_EQ(notesFor(*app.doc, 1), "back\n");
  // An undo must not carry one target's text into another.
  EXPECT_FALSE(canRichUndo(*app.projectNotes.editor));
  selectNotesTarget(app, 2);
  EXPECT_EQ(richEditorMarkdown(*app.projectNotes.editor), "back\n");
}

TEST(NotesEditorState, GapsTakeAParagraphOnlyBetweenSolidBlocksAndAtTheEnd) {
  const auto lines = [](std::initializer_list<std::pair<double, double>> spans) {
    // Builds a layout by hand, one line per block, from pairs of top and height.
    std::vector<RichLine> out;
    std::int64_t block = 0;
    for (const auto& [top, height] : spans) out.push_back(RichLine{top, height, block++, {}, {}});
    return out;
  };
  RichDocRef tables = richDocFromMarkdown("|a|\n|-|\n|b|\n\n<!-- x -->\n\n|c|\n|-|\n|d|\n");
  ASSERT_EQ(tables->blocks.size(), 3u);
  // Table at 0 to 40, comment at 50 to 70, table at 80 to 120. Height 45 lies in the first gap and
  // gives index 1, 30 is inside a table and gives -1, and 200 is below everything and gives 3, the
  // end.
  const auto t = lines({{0, 40}, {50, 20}, {80, 40}});
  EXPECT_EQ(gapInsertIndex(*tables, t, 45), 1);
  EXPECT_EQ(gapInsertIndex(*tables, t, 30), -1);
  EXPECT_EQ(gapInsertIndex(*tables, t, 200), 3);

  RichDocRef paragraphs = richDocFromMarkdown("one\n\ntwo\n");
  const auto p = lines({{0, 20}, {30, 20}});
  // Between two paragraphs the caret can already reach a place to type, so the gap at 25 offers
  // nothing.
  EXPECT_EQ(gapInsertIndex(*paragraphs, p, 25), -1);
  EXPECT_EQ(gapInsertIndex(*paragraphs, p, 100), 2);
  RichDocRef ending = richDocFromMarkdown("one\n");
  // With an empty block already last, a click below the text needs no further one.
  ending->blocks.push_back(std::make_shared<RichBlock>());
  EXPECT_EQ(gapInsertIndex(*ending, p, 100), -1);
}

// The Project Notes window in real frames on a private X server, xclip the other program on
// the clipboard.
struct NotesWindowTest : testing::Test {
  static inline test::XServerEnvironment* server = nullptr;
  static void SetUpTestSuite() {
    server = new test::XServerEnvironment;
    server->SetUp();
  }
  static void TearDownTestSuite() {
    // The driver's window lives on this server, so it closes before the server stops.
    test::UiDriver::get().close();
    server->TearDown();
    delete server;
  }
  // The driver is shared and outlives the test, so the app state lets go of its context here. The
  // check covers a test that ended before open made an app.
  void TearDown() override {
    if (app) app->ui = nullptr;
  }

  // The window open on these notes, the editor focused.
  AppState& open(const std::string& notes) {
    // The order matters: the context exists only after setUp, and the notes must be in the
    // document before the window opens and loads them.
    driver.setUp(900, 700);
    app = test::sheetApp();
    app->ui = driver.contextRef();
    app->settingsDir = dir.path().string();
    app->doc->notes = notes;
    openNotesWindow(*app);
    frames(3);
    EXPECT_TRUE(hasFocus(driver.ctx(), app->projectNotes.editorId));
    return *app;
  }
  // Draws at least n frames, and more if the script is longer, so no scripted step is cut off.
  void frames(int n, const test::UiScript& script = {}) {
    driver.run(
        script, [&](UiContext&, int) { notesWindow(*app); }, std::max(n, script.frames()));
  }
  // Presses each key with Ctrl in a frame of its own, then draws one more frame for the result to
  // settle.
  void keys(std::initializer_list<KeyCode> codes) {
    test::UiScript script;
    for (KeyCode code : codes) script.keyPress(code, keyModCtrl).next();
    frames(script.frames() + 1, script);
  }

  test::UiDriver& driver = test::UiDriver::get();
  TempDir dir;
  AppStateRef app;
};

TEST_F(NotesWindowTest, CopiedSelectionsReadBackAsTheirMarkdown) {
  open("## Plan\n\n- cut **bold** and *it*\n");
  keys({keyA, keyC});
  // The document ends in a line break but the copied text does not.
  EXPECT_EQ(test::xclipClipboardText(driver.window()), "## Plan\n\n- cut **bold** and *it*");
}

TEST_F(NotesWindowTest, APastedTableBecomesATableWithItsTools) {
  AppState& a = open("");
  // The field is missing while the caret is outside a table and must be there after the paste.
  EXPECT_EQ(driver.ctx().fieldRects.count("ntt_ra"), 0u);
  test::XclipOffer offer(driver.window(), "| a | b |\n|---|--:|\n| 1 | 2 |\n");
  keys({keyV});
  const RichBlockRef table = richTableAtCaret(*a.projectNotes.editor);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->rows.size(), 2u);
  // The line of dashes is no row, so row 1 is "| 1 | 2 |". Its "--:" sets the second column's
  // alignment instead.
  EXPECT_EQ(richTextToString(table->rows[1][1]), "2");
  EXPECT_EQ(table->aligns[1], MdAlign::alignRight);
  EXPECT_EQ(driver.ctx().fieldRects.count("ntt_ra"), 1u);
  EXPECT_EQ(a.doc->notes.rfind("| a | b |\n", 0), 0u) << a.doc->notes;
}

// A double click selects the whole word under the mouse, and a drag from it goes by whole words.
TEST_F(NotesWindowTest, ADoubleClickSelectsTheWholeWordAndDragsByWords) {
  AppState& a = open("alpha bravo charlie\n");
  const UiRect box = driver.ctx().focusRect;
  // The caret must be on the first line, because the focus rectangle gives the height at which the
  // mouse will click.
  ASSERT_EQ(richSelEnd(*a.projectNotes.editor).offset, 0);
  ASSERT_TRUE(a.projectNotes.layout);
  ASSERT_FALSE(a.projectNotes.layout->lines.empty());
  const RichLine& line = a.projectNotes.layout->lines[0];
  ASSERT_FALSE(line.carets.empty());
  // A copy, since later frames may lay the text out anew. Nineteen characters have 20 stops, one
  // on each side of every character.
  const std::vector<double> stops = line.carets[0].stops;
  ASSERT_GE(stops.size(), 20u);
  // The focus rectangle spans the editor's width on the caret's line, the text 16 px in: the
  // middle of the character at offset i in window pixels.
  const auto x = [&](std::size_t i) { return box.x + 16 + (stops[i] + stops[i + 1]) / 2; };
  const double y = box.y + box.h / 2;
  const auto selection = [&] {
    return std::pair{richSelStart(*a.projectNotes.editor).offset,
                     richSelEnd(*a.projectNotes.editor).offset};
  };

  test::UiScript twice;
  // Character 8 is the "a" of bravo, which spans offsets 6 to 11.
  twice.doubleClick(x(8), y).next();
  frames(twice.frames() + 2, twice);
  EXPECT_EQ(selection(), (std::pair<std::int64_t, std::int64_t>{6, 11})) << "bravo, whole";

  test::UiScript drag;
  // A click and then a press that stays down make a double click whose button is still held for
  // the drag.
  drag.wait(1).next().click(x(9), y).next().press(x(9), y).next();
  // After next(), frames() - 1 is the frame that takes the following step, so inWord is the frame
  // of the move to character 10.
  const int inWord = drag.frames() - 1;
  drag.moveTo(x(10), y).next();
  const int right = drag.frames() - 1;
  drag.moveTo(x(14), y).next();
  const int left = drag.frames() - 1;
  drag.moveTo(x(1), y).next().release(x(1), y).next();
  std::map<int, std::pair<std::int64_t, std::int64_t>> at;
  driver.run(
      drag,
      [&](UiContext&, int frame) {
        // Drawn first, so the selection recorded for a frame already includes that frame's mouse
        // step.
        notesWindow(a);
        at[frame] = selection();
      },
      drag.frames() + 1);
  const std::vector<std::pair<std::int64_t, std::int64_t>> seen = {at[inWord], at[right], at[left]};
  // Character 14 is in charlie, which ends at 19, and character 1 is in alpha, which starts at 0.
  // Bravo stays selected on both sides of the turn.
  const std::vector<std::pair<std::int64_t, std::int64_t>> want = {{6, 11}, {6, 19}, {0, 11}};
  EXPECT_EQ(seen, want) << "within the word, out to charlie, back to alpha";
}

TEST_F(NotesWindowTest, ARightClickOnTheTextOpensTheTextMenu) {
  open("one two\n");
  const UiRect line = driver.ctx().focusRect;
  test::UiScript script;
  // The focus rectangle is as wide as the editor, so its middle is on the line's height whatever
  // the length of the text.
  script.click(line.x + line.w / 2, line.y + line.h / 2, kRightButton).next();
  frames(script.frames() + 1, script);
  const auto& items = driver.ctx().menuItems;
  EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                          [](const auto& item) { return item.label == "Select All"; }));
}

}  // namespace
}  // namespace torlen
