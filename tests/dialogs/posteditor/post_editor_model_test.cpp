// The post editor's list and file actions on real folders: a built-in posts folder written from
// the program's twelve posts and the user's posts folder; each message as the user reads it. A
// child process whose RLIMIT_FSIZE is below the text's size makes a save fail.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "post/post_check.h"
#include "post_editor_fixture.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

class PostEditorModel : public test::PostEditorTest {
 protected:
  void type(std::string_view text) { typeEditorText(*editor().source, text, 0); }
};

// Five extra names go into the user's folder, but only two add entries, and one takes over a
// built-in's place.
TEST_F(PostEditorModel, ListsBuiltInsUserCopiesAndFilesThatDoNotLoad) {
  putUserPost("mine.pp", test::postEditorTestPost("Grbl (mm) (*.gcode)"));
  putUserPost("extra.pp", test::postEditorTestPost("Extra"));
  putUserPost("broken.pp", "VAR X = [X|A]\n");
  putUserPost("notes.txt", "not a post");
  // Opening a FIFO for reading blocks until something opens it for writing, so a listing that
  // tried to read this one would hang the test.
  ASSERT_EQ(mkfifo(userPath("fifo.pp").c_str(), 0600), 0);  // listing must not wait on it
  fs::create_directories(userFolder() / "folder.pp");
  loadPostProcessors(*app);
  openPostEditor(*app);
  const auto& entries = editor().entries;
  // Twelve built-in places plus Extra and broken make 14. The text file, the FIFO and the folder
  // named like a post are left out, and mine.pp adds no entry because it shares a built-in's name.
  ASSERT_EQ(entries.size(), 14u);
  const std::int64_t grbl = entryIndex("Grbl (mm) (*.gcode)");
  ASSERT_EQ(grbl, 6);  // in the built-in post's place, once
  // After the name and path come three flags: built-in, replaces a built-in, and load error.
  EXPECT_EQ(entries[6],
            (PostListEntry{"Grbl (mm) (*.gcode)", userPath("mine.pp"), false, true, false}));
  EXPECT_EQ(entries[0].builtIn, true);
  EXPECT_EQ(entries[0].path, (builtIns / "GCode_arcs_mm.pp").string());
  EXPECT_EQ(entries[12], (PostListEntry{"Extra", userPath("extra.pp"), false, false, false}));
  // A post that fails to load is listed under its file's stem, after those that load.
  EXPECT_EQ(entries[13], (PostListEntry{"broken", userPath("broken.pp"), false, false, true}));
  EXPECT_TRUE(editor().window->open);

  // Selecting the file that does not load shows its text and the build's error.
  selectPost(*app, 13);
  EXPECT_EQ(source(), "VAR X = [X|A]\n");
  ASSERT_EQ(editor().check.issues.size(), 1u);
  EXPECT_TRUE(editor().check.issues[0].isError);
  // Issues count lines from 1 while the editor's marks count from 0, so the same first line is 1
  // here and 0 in the mark.
  EXPECT_EQ(editor().check.issues[0].line, 1);
  ASSERT_EQ(editor().source->lineMarks.size(), 1u);
  EXPECT_EQ(editor().source->lineMarks[0].line, 0);

  // Restore built-in: the copy goes and the built-in post is back, selected.
  selectPost(*app, grbl);
  deletePost(*app);
  EXPECT_EQ(editor().message, "Deleted your copy; the built-in Grbl (mm) (*.gcode) is back.");
  EXPECT_FALSE(editor().messageIsError);
  EXPECT_FALSE(fs::exists(userPath("mine.pp")));
  EXPECT_EQ(selectedPostEntry(*app).path, (builtIns / "Grbl_mm.pp").string());
  EXPECT_TRUE(selectedPostEntry(*app).builtIn);

  // A plain delete selects the first entry; a built-in entry is never deleted.
  selectPost(*app, entryIndex("Extra"));
  deletePost(*app);
  EXPECT_EQ(editor().message, "Deleted " + userPath("extra.pp") + ".");
  EXPECT_EQ(editor().selected, 0);
  // The selection has just moved to entry 0, a built-in, so this second delete must leave its file
  // alone.
  deletePost(*app);
  EXPECT_TRUE(fs::exists(builtIns / "GCode_arcs_mm.pp"));
}

// The steps build on each other: each save changes the list that the next step selects from.
TEST_F(PostEditorModel, SaveMessages) {
  openPostEditor(*app);
  // A built-in post saved becomes the user's copy of the same file name.
  selectPost(*app, entryIndex("Grbl (mm) (*.gcode)"));
  type("+ mine\n");
  ASSERT_TRUE(postTextChanged(editor()));
  const std::string text = source();
  EXPECT_TRUE(savePost(*app));
  EXPECT_EQ(editor().message,
            "Saved your copy to " + userPath("Grbl_mm.pp") + "; it replaces the built-in post.");
  // Saving writes the editor's text followed by one more line end, so the expected bytes are not
  // simply the source.
  EXPECT_EQ(fileText(userPath("Grbl_mm.pp")), text + "\n");
  EXPECT_FALSE(postTextChanged(editor()));
  EXPECT_TRUE(selectedPostEntry(*app).replacesBuiltIn);
  // The entry's index is also used on the loaded posts, so this shows both that the save reloaded
  // them and that the copy took the built-in's place there.
  EXPECT_EQ(app->posts[static_cast<std::size_t>(entryIndex("Grbl (mm) (*.gcode)"))]->path,
            userPath("Grbl_mm.pp"));

  // A built-in post renamed no longer replaces anything, and the message says so.
  selectPost(*app, entryIndex("Mach2/3 ATC Arcs (mm) (*.txt)"));
  // Only the text changes here; the entry keeps its old name until the save reloads the list. The
  // file name still comes from the built-in's file, Mach3_mm.pp, not from the new post name.
  setEditorText(*editor().source,
                setPostNameLine(editorText(*editor().source), "Shop mill (*.txt)"));
  EXPECT_TRUE(savePost(*app));
  EXPECT_EQ(editor().message, "Saved " + userPath("Mach3_mm.pp") + ".");
  EXPECT_EQ(selectedPostEntry(*app).name, "Shop mill (*.txt)");

  // A text that does not build is saved, and left out of the post lists.
  type("VAR X = [X|A]\n");
  // The save reports success because the file was written; the build error only changes the
  // message and the entry. The entry then falls back to the file's stem, although the text still
  // has its POST_NAME line.
  EXPECT_TRUE(savePost(*app));
  EXPECT_EQ(editor().message,
            "Saved " + userPath("Mach3_mm.pp") +
                ". It has an error, so it is not in the Post lists until that is fixed.");
  EXPECT_EQ(selectedPostEntry(*app).name, "Mach3_mm");
  EXPECT_TRUE(selectedPostEntry(*app).loadError);

  type("x");
  revertPost(*app);
  EXPECT_EQ(editor().message, "Changes discarded.");
  EXPECT_FALSE(postTextChanged(editor()));
}

TEST_F(PostEditorModel, NewCopyImportAndExport) {
  openPostEditor(*app);
  struct Refusal {
    const char* name;
    std::string message;
  };
  // Names are trimmed before both checks: blanks and a tab count as no name, and the padded Grbl
  // name still collides with the existing post.
  for (const Refusal& r :
       {Refusal{"", "Type a name for the post."}, Refusal{" \t ", "Type a name for the post."},
        Refusal{" Grbl (mm) (*.gcode) ", "There is already a post called Grbl (mm) (*.gcode)."}}) {
    EXPECT_FALSE(createPost(*app, r.name, newPostTemplate()));
    EXPECT_EQ(editor().message, r.message);
    EXPECT_TRUE(editor().messageIsError);
  }
  EXPECT_TRUE(createPost(*app, "My router (mm)", newPostTemplate()));
  EXPECT_EQ(editor().message, "Made " + userPath("My_router_mm.pp") + ".");
  EXPECT_EQ(selectedPostEntry(*app).name, "My router (mm)");
  EXPECT_TRUE(source().starts_with("+ ===="));
  // The leading line break in the searched text proves that the name line was replaced inside the
  // template, below its opening comment, and not put in front of it.
  EXPECT_NE(source().find("\nPOST_NAME = \"My router (mm)\"\n"), std::string::npos);
  // The same stem again takes the next free number.
  EXPECT_TRUE(createPost(*app, "My router mm", newPostTemplate()));
  EXPECT_EQ(editor().message, "Made " + userPath("My_router_mm_2.pp") + ".");

  // A copy of a text without POST_NAME gets one as its first line.
  setEditorText(*editor().source, "begin RAPID_MOVE\n\"G0\"\nbegin FEED_MOVE\n\"G1\"");
  EXPECT_TRUE(createPost(*app, "Bare", editorText(*editor().source)));
  EXPECT_EQ(fileText(userPath("Bare.pp")),
            "POST_NAME = \"Bare\"\nbegin RAPID_MOVE\n\"G0\"\nbegin FEED_MOVE\n\"G1\"\n");

  // Importing a file named like one of the user's takes the next free name.
  putUserPost("Grbl_mm.pp", test::postEditorTestPost("Mine"));
  loadPostProcessors(*app);
  // The imported post has the same post name as a built-in, which createPost would refuse; an
  // import goes through and only avoids taking an existing file's name.
  importPost(*app, (builtIns / "Grbl_mm.pp").string());
  EXPECT_EQ(editor().message, "Imported Grbl_mm.pp as " + userPath("Grbl_mm_2.pp") + ".");
  EXPECT_FALSE(editor().messageIsError);
  EXPECT_EQ(fileText(userPath("Grbl_mm_2.pp")), fileText(builtIns / "Grbl_mm.pp"));
  const fs::path bad = home->path() / "bad.pp";
  // A text that does not build is still imported, so the user can repair it in the editor.
  std::ofstream(bad) << "VAR X = [X|A]";
  importPost(*app, bad.string());
  EXPECT_EQ(editor().message,
            "Imported bad.pp as " + userPath("bad.pp") + ". It has an error, shown below.");
  const std::string gone = (home->path() / "gone.pp").string();
  importPost(*app, gone);
  EXPECT_EQ(editor().message, "Could not import " + gone + ": cannot open: " + gone);
  EXPECT_TRUE(editor().messageIsError);

  // Export writes the text with its changes, which still count as changes.
  type("+ unsaved\n");
  const fs::path out = home->path() / "out.pp";
  exportPost(*app, out.string());
  EXPECT_EQ(editor().message, "Exported to " + out.string() + ".");
  EXPECT_EQ(fileText(out), source() + "\n");
  EXPECT_TRUE(postTextChanged(editor()));
  // The folder "no" does not exist and export does not create it. Only the start of the message is
  // compared, leaving the rest of it open.
  const std::string nowhere = (home->path() / "no" / "out.pp").string();
  exportPost(*app, nowhere);
  EXPECT_TRUE(editor().message.starts_with("Could not export to " + nowhere + ": cannot open: "))
      << editor().message;
}

TEST_F(PostEditorModel, NoPostsAtAll) {
  const fs::path empty = home->path() / "empty";
  fs::create_directories(empty);
  app->postsDir = empty.string();
  loadPostProcessors(*app);
  openPostEditor(*app);
  EXPECT_TRUE(editor().entries.empty());
  EXPECT_EQ(source(), "");
  // With no entry there is nothing to save, and the refusal must come before the user's folder is
  // created. Creating a post then makes that folder on demand.
  EXPECT_FALSE(savePost(*app));
  EXPECT_FALSE(fs::exists(userFolder()));
  EXPECT_TRUE(createPost(*app, "First", newPostTemplate()));
  EXPECT_EQ(editor().entries.size(), 1u);
  EXPECT_EQ(selectedPostEntry(*app).path, userPath("First.pp"));
}

TEST_F(PostEditorModel, AFileThatCouldNotBeReadIsNeverSavedOver) {
  putUserPost("mine.pp", test::postEditorTestPost("Mine"));
  loadPostProcessors(*app);
  openPostEditor(*app);
  const std::int64_t mine = entryIndex("Mine");
  ASSERT_GE(mine, 0);
  // The file is moved away after the list was loaded, so the entry exists but reading it fails on
  // selection.
  fs::rename(userPath("mine.pp"), home->path() / "aside.pp");
  selectPost(*app, mine);
  EXPECT_EQ(editor().message,
            "Cannot read " + userPath("mine.pp") + ": cannot open: " + userPath("mine.pp"));
  EXPECT_TRUE(editor().messageIsError);
  EXPECT_EQ(source(), "");
  EXPECT_FALSE(postTextChanged(editor()));
  // Putting the file back makes it writable again, so the refusal below can only come from the
  // remembered read failure. Without that memory, the save would replace the post with text typed
  // into an empty editor.
  fs::rename(home->path() / "aside.pp", userPath("mine.pp"));
  type("POST_NAME = \"Other\"\n");
  EXPECT_FALSE(savePost(*app));
  EXPECT_EQ(editor().message,
            "Could not save " + userPath("mine.pp") +
                ": the file could not be read, so saving would replace it; use Revert to try "
                "again");
  EXPECT_EQ(fileText(userPath("mine.pp")), test::postEditorTestPost("Mine"));
  // Revert reads again; saving then works.
  revertPost(*app);
  EXPECT_EQ(source(), test::postEditorTestPost("Mine"));
  type("+ ok\n");
  EXPECT_TRUE(savePost(*app));
  EXPECT_EQ(fileText(userPath("mine.pp")), source() + "\n");
}

// The save runs in a forked child, so the file size limit and the ignored signal never touch the
// test process.
TEST_F(PostEditorModel, AFailedSaveLeavesTheOldFile) {
  const std::string old = test::postEditorTestPost("Mine");
  putUserPost("mine.pp", old);
  loadPostProcessors(*app);
  openPostEditor(*app);
  selectPost(*app, entryIndex("Mine"));
  // 4000 characters take the text well past the 1024-byte limit set in the child.
  type(std::string(4000, '+') + "\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = savePost(*app);
    const std::string& m = editor().message;
    const std::string want = "Could not save " + userPath("mine.pp") + ": cannot write: ";
    // The child's checks are folded into its exit status, because a failed expectation there would
    // not reach the parent. _exit also skips the fixture's cleanup, which would otherwise remove
    // the folder the parent still inspects.
    _exit(!saved && m.starts_with(want) && editor().messageIsError && postTextChanged(editor())
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(fileText(userPath("mine.pp")), old);
  // A failed save must also leave no temporary file beside the post.
  EXPECT_EQ(test::temporaryFiles(fs::path(userPath("mine.pp")).parent_path()),
            std::vector<std::string>{});
}

TEST_F(PostEditorModel, UnsavedChangesAreAskedAbout) {
  openPostEditor(*app);
  selectPost(*app, 0);
  // An unchanged text lets the caller go on at once, without a question.
  EXPECT_TRUE(confirmLeavePost(*app, peIdle, (builtIns / "Grbl_mm.pp").string()));
  type("+ changed\n");
  const std::string changed = source();
  // The mode and path passed here are kept while the question is open, so the answer can carry on
  // with them.
  EXPECT_FALSE(confirmLeavePost(*app, peIdle, (builtIns / "Grbl_mm.pp").string()));
  EXPECT_EQ(editor().mode, peAskSaveSwitch);
  answerDontSave(*app);  // goes on to the post asked for
  EXPECT_EQ(selectedPostEntry(*app).path, (builtIns / "Grbl_mm.pp").string());
  EXPECT_EQ(editor().mode, peIdle);

  // Don't save, then cancel the name prompt: the text stays, no longer a change.
  type("+ again\n");
  const std::string again = source();
  // This time the pending step is the name prompt, which needs no path, so the answer leads to
  // peNewName instead of another post.
  EXPECT_FALSE(confirmLeavePost(*app, peNewName, ""));
  answerDontSave(*app);
  EXPECT_EQ(editor().mode, peNewName);
  editor().mode = peIdle;  // Cancel
  EXPECT_EQ(source(), again);
  EXPECT_FALSE(postTextChanged(editor()));

  // Closing with changes: the question, then Save closes the window.
  type("+ third\n");
  EXPECT_TRUE(editorHoldsClose(*app));
  EXPECT_EQ(editor().mode, peAskSaveClose);
  // The built-in Grbl_mm.pp was selected, so the answer saves to the user's copy. That text still
  // holds the "+ again" line kept after the earlier Don't save.
  answerSaveQuestion(*app);
  EXPECT_FALSE(editor().window->open);
  EXPECT_EQ(fileText(userPath("Grbl_mm.pp")), source() + "\n");
  EXPECT_FALSE(editorHoldsClose(*app));
  (void)changed;
}

TEST(PostEditorNames, FileNamesPathsAndNameLines) {
  // A run of other characters becomes one underscore, and underscores at the ends are dropped; if
  // nothing is left, the stem is "post". In the sixth case the two bytes of the accented letter
  // and the space together give a single underscore: caf_2.
  const std::pair<const char*, const char*> stems[] = {{"My router (mm)", "My_router_mm"},
                                                       {"a  b", "a_b"},
                                                       {"(x)", "x"},
                                                       {".", "post"},
                                                       {"", "post"},
                                                       {"caf\xc3\xa9 2", "caf_2"},
                                                       {"a-b_c", "a-b_c"},
                                                       {"__x__", "x"}};
  for (const auto& [name, stem] : stems) EXPECT_EQ(postFileName(name), stem) << name;

  struct NameLine {
    const char* text;
    const char* want;
  };
  // The name line is found whatever its case or indent, but POST_NAMES is a different word and
  // stays. In the second case the CRLF and the lone CR both come out as plain line feeds. Without
  // a name line, one is put first.
  const NameLine lines[] = {
      {"POST_NAME = \"Old\"\nX", "POST_NAME = \"New\"\nX"},
      {"a\r\n  post_name=1\rb\n", "a\nPOST_NAME = \"New\"\nb\n"},
      {"POST_NAMES\nPOST_NAME = x", "POST_NAMES\nPOST_NAME = \"New\""},
      {"begin HEADER", "POST_NAME = \"New\"\nbegin HEADER"},
      {"", "POST_NAME = \"New\"\n"},
  };
  for (const NameLine& l : lines) EXPECT_EQ(setPostNameLine(l.text, "New"), l.want) << l.text;

  // The comparison works on the text of the paths, which need not exist: "//" and "." fall away
  // and "c/.." cancels out, leaving /a/b/d. Two empty paths do not count as the same.
  EXPECT_TRUE(samePath("/a//b/./c/../d", "/a/b/d"));
  EXPECT_TRUE(samePath("/a/b/", "/a/b"));
  EXPECT_FALSE(samePath("/a\\b", "/a/b"));  // a backslash is a file-name character
  EXPECT_FALSE(samePath("/A/b", "/a/b"));
  EXPECT_FALSE(samePath("", ""));

  test::TempDir dir;
  EXPECT_EQ(uniquePostPath(dir.path().string(), "p"), (dir.path() / "p.pp").string());
  std::ofstream(dir.path() / "p.pp") << "";
  std::ofstream(dir.path() / "p_2.pp") << "";
  // With p.pp and p_2.pp both taken, numbering moves on to 3; there is never a p_1.
  EXPECT_EQ(uniquePostPath(dir.path().string(), "p"), (dir.path() / "p_3.pp").string());
}

TEST(PostEditorTemplate, BuildsWithoutIssues) {
  const std::string_view text = newPostTemplate();
  // The exact size and line count make any change to the template show up here, so an intended
  // edit must update these numbers too.
  EXPECT_EQ(text.size(), 1448u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 68);
  EXPECT_TRUE(text.ends_with("\"M30\"\n"));
  // The text is passed in directly, so the path can name a folder that does not exist.
  const PostCheck check = checkPost(text, "/nowhere/new.pp", {});
  ASSERT_NE(check.post, nullptr);
  EXPECT_TRUE(check.issues.empty());
  EXPECT_EQ(check.post->name, "My post (*.gcode)");
  EXPECT_EQ(check.post->vars.size(), 11u);
  EXPECT_EQ(check.post->blocks.size(), 11u);
}

}  // namespace
}  // namespace torlen
