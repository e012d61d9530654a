// The editor's state and file actions: the list, the selection, the checks and every action on
// the user's posts folder with its messages.

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/errors.h"
#include "base/file_io.h"
#include "commands/files/files.h"
#include "dialogs/common/common.h"
#include "dialogs/posteditor/posteditor_steps.h"
#include "post/post_check.h"
#include "post/post_loading.h"
#include "post/post_text.h"
#include "state/app_state.h"
#include "ui/render/render.h"
#include "ui/texteditor/texteditor.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// createPost runs this text through setPostNameLine, so the POST_NAME value here is a placeholder
// for the typed name; the + lines are left as they are.
constexpr std::string_view kNewPostTemplate =
    "+ ==================================================================\n"
    "+ My post (*.gcode)\n"
    "+ A post processor in the .pp format. Lines starting with + are\n"
    "+ comments. Settings, then VAR lines saying how each number is written,\n"
    "+ then begin blocks of quoted lines with [tokens] Torlen fills in.\n"
    "+ ==================================================================\n"
    "\n"
    "POST_NAME = \"My post (*.gcode)\"\n"
    "FILE_EXTENSION = \"gcode\"\n"
    "UNITS = \"MM\"\n"
    "LINE_ENDING = \"[13][10]\"\n"
    "RAPID_RATE = 3000\n"
    "\n"
    "VAR SPINDLE_SPEED = [S|A|S|1.0]\n"
    "VAR FEED_RATE = [F|A|F|1.1]\n"
    "VAR X_POSITION = [X|C|X|1.4]\n"
    "VAR Y_POSITION = [Y|C|Y|1.4]\n"
    "VAR Z_POSITION = [Z|C|Z|1.4]\n"
    "VAR ARC_CENTRE_I_INC_POSITION = [I|A|I|1.4]\n"
    "VAR ARC_CENTRE_J_INC_POSITION = [J|A|J|1.4]\n"
    "VAR X_HOME_POSITION = [XH|A|X|1.4]\n"
    "VAR Y_HOME_POSITION = [YH|A|Y|1.4]\n"
    "VAR Z_HOME_POSITION = [ZH|A|Z|1.4]\n"
    "VAR TOOL_NUMBER = [T|A||1.0]\n"
    "\n"
    "begin HEADER\n"
    "\"( [TOOLPATH_FILE_NAME] )\"\n"
    "\"( Written by Torlen with [POST_NAME] on [DATE] [TIME] )\"\n"
    "\"G90 G21 G17\"\n"
    "\"G0 [ZH]\"\n"
    "\"G0 [XH] [YH]\"\n"
    "\"M3 [S]\"\n"
    "\n"
    "begin RAPID_MOVE\n"
    "\"G0 [X] [Y] [Z]\"\n"
    "\n"
    "begin FIRST_FEED_MOVE\n"
    "\"G1 [X] [Y] [Z] [F]\"\n"
    "\n"
    "begin FEED_MOVE\n"
    "\"G1 [X] [Y] [Z]\"\n"
    "\n"
    "begin FIRST_CW_ARC_MOVE\n"
    "\"G2 [X] [Y] [I] [J] [F]\"\n"
    "\n"
    "begin CW_ARC_MOVE\n"
    "\"G2 [X] [Y] [I] [J]\"\n"
    "\n"
    "begin FIRST_CCW_ARC_MOVE\n"
    "\"G3 [X] [Y] [I] [J] [F]\"\n"
    "\n"
    "begin CCW_ARC_MOVE\n"
    "\"G3 [X] [Y] [I] [J]\"\n"
    "\n"
    "begin TOOLCHANGE\n"
    "\"M5\"\n"
    "\"( Load tool [T]: [TOOL_NAME] )\"\n"
    "\"M0\"\n"
    "\n"
    "begin NEW_SEGMENT\n"
    "\"( [TOOLPATH_NAME] )\"\n"
    "\"M3 [S]\"\n"
    "\n"
    "begin FOOTER\n"
    "\"G0 [ZH]\"\n"
    "\"G0 [XH] [YH]\"\n"
    "\"M5\"\n"
    "\"M30\"\n";

// Made on first use, so any action here can run before the window was ever opened. The source
// editor is not made here: it stays null until selectPost, which is why the helpers below test for
// it.
PostEditorState& editorOf(AppState& app) {
  if (!app.postEditor) {
    app.postEditor = std::make_shared<PostEditorState>();
    app.postEditor->window = newUiWindow();
  }
  return *app.postEditor;
}

std::string sourceText(const PostEditorState& ed) {
  return ed.source ? editorText(*ed.source) : "";
}

std::int64_t sourceRevision(const PostEditorState& ed) {
  return ed.source ? ed.source->version : 0;
}

// Works on the text alone and never touches the disk: "a/./b/../c/" becomes "a/c". Links are not
// followed and a relative path is not made absolute. The loop leaves a lone "/" standing.
std::string normalPath(const std::string& path) {
  std::string text = fs::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Reads the built-in folder by itself instead of using app.posts, because there a user's post can
// stand in place of the built-in one with the same name. The folder is read again on each call.
std::set<std::string> builtInPostNames(const AppState& app) {
  std::set<std::string> names;
  for (const PostPtr& post : listPostFolder(app.postsDir, {}))
    if (post) names.insert(post->name);
  return names;
}

// A folder that exists already is no error, and a bare file name has no parent to make. A failure
// is thrown as IOError so that the callers' handlers turn it into the editor's message.
void makeParentFolder(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) throw IOError("cannot make the folder " + parent.string() + ": " + ec.message());
}

void setEditorMessage(PostEditorState& ed, std::string text, bool isError) {
  ed.message = std::move(text);
  ed.messageIsError = isError;
}

// Text of nothing but blanks gives "". Past that test a non-blank character exists, so the search
// from the end must find one too.
std::string stripBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

void closeEditorWindow(PostEditorState& ed) {
  if (ed.window) ed.window->open = false;
}

}  // namespace

std::string_view newPostTemplate() { return kNewPostTemplate; }

// An empty path equals nothing, not even another empty one. deletePost relies on this when it
// reloads the list with "" to select no entry.
bool samePath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return normalPath(a) == normalPath(b);
}

// Keeps ASCII letters, digits, - and _, and turns each run of other characters into a single _.
// "My post (v2)" becomes "My_post_v2_" in the loop and "My_post_v2" after trimming. Underscores
// typed in the middle of the name are kept as they are.
std::string postFileName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (keep)
      out += c;
    else if (!out.empty() && out.back() != '_')
      out += '_';
  }
  const std::size_t first = out.find_first_not_of('_');
  // Nothing usable was left, as with an empty name or one made only of punctuation; the file still
  // needs a stem.
  if (first == std::string::npos) return "post";
  out = out.substr(first, out.find_last_not_of('_') - first + 1);
  return out;
}

// Tries stem.pp, then stem_2.pp, stem_3.pp and so on until a name is free. If the existence test
// itself fails it counts as free, so the loop ends and the later write reports the trouble.
std::string uniquePostPath(const std::string& folder, const std::string& stem) {
  fs::path path = fs::path(folder) / (stem + ".pp");
  std::error_code ec;
  for (std::int64_t n = 2; fs::exists(path, ec); ++n)
    path = fs::path(folder) / (stem + "_" + std::to_string(n) + ".pp");
  return path.string();
}

// Rewrites the first line that sets POST_NAME, in any letter case and with blanks before it, and
// keeps the other lines' text. Every kind of line break comes out as \n. Text without such a line
// gets one put in front, so the result always carries the name.
std::string setPostNameLine(std::string_view text, std::string_view name) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    // A \r\n pair is one break; without this step each such line would be followed by an extra
    // empty one.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  const std::string replacement = "POST_NAME = \"" + std::string(name) + "\"";
  std::string out;
  bool placed = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // Holds the replacement for as long as the line view points at it, so it must be declared
    // outside the if block.
    std::string own;
    if (!placed && asciiUpper(stripBlanks(line)).starts_with("POST_NAME") &&
        line.find('=') != std::string_view::npos) {
      own = replacement;
      line = own;
      placed = true;
    }
    if (i > 0) out += '\n';
    out += line;
  }
  return placed ? out : replacement + "\n" + out;
}

// Lists app.posts first, in its own order, then the user's files that are not among them. It reads
// app.posts as it stands, so after a change on disk loadPostProcessors has to run first.
// ed.selected is not adjusted: the caller must select again.
void rebuildPostList(AppState& app) {
  PostEditorState& ed = editorOf(app);
  ed.entries.clear();
  const std::set<std::string> builtInNames = builtInPostNames(app);
  std::set<std::string> listed;
  for (const PostPtr& post : app.posts) {
    if (!post) continue;
    PostListEntry entry;
    entry.name = post->name;
    entry.path = post->path;
    // Decided by the folder the file lies in, not by its name, since a user's copy may carry a
    // built-in post's name.
    entry.builtIn = samePath(fs::path(post->path).parent_path().string(), app.postsDir);
    entry.replacesBuiltIn = !entry.builtIn && builtInNames.contains(post->name);
    ed.entries.push_back(entry);
    listed.insert(normalPath(post->path));
  }
  // The user's files that did not build: after the working posts, named by their stems.
  const std::string folder = postsFolder(app);
  std::vector<fs::path> candidates;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // A folder that is missing or cannot be read sets ec and adds no files; that is normal before
  // the first save, which makes the folder.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    if (name == "." || name == "..") continue;
    // Only regular files: a folder is no post, and opening a FIFO would wait for a writer.
    std::error_code kindError;
    if (!fs::is_regular_file(it->status(kindError))) continue;
    if (!asciiLower(name).ends_with(".pp")) continue;
    // Both sides are normalised the same way, so a post already taken from app.posts is not listed
    // twice.
    if (listed.contains(normalPath((fs::path(folder) / name).string()))) continue;
    candidates.push_back(path);
  }
  // A directory is walked in no fixed order; sorting keeps the entries in the same places from one
  // rebuild to the next.
  std::sort(candidates.begin(), candidates.end());
  for (const fs::path& path : candidates) {
    PostListEntry entry;
    entry.name = path.stem().string();
    entry.path = path.string();
    try {
      // Loaded only to see whether it throws; the result is dropped. A file with an error still
      // gets an entry, so it can be opened and mended in the editor.
      loadPostFile(entry.path, {app.postsDir});
    } catch (const ValueError&) {
      entry.loadError = true;
    } catch (const IOError&) {
      entry.loadError = true;
    }
    ed.entries.push_back(entry);
  }
}

// The order matters: the entries are built from app.posts, so the posts are loaded first. Only the
// index moves; the editor's text stays, which lets savePost keep what is on screen, while
// createPost and importPost call selectPostByPath afterwards to load the new file. With no match
// the old index stays, even if the list is now shorter.
void reloadPostsAndSelect(AppState& app, const std::string& path) {
  loadPostProcessors(app);
  rebuildPostList(app);
  PostEditorState& ed = editorOf(app);
  for (std::size_t i = 0; i < ed.entries.size(); ++i)
    if (samePath(ed.entries[i].path, path)) {
      ed.selected = static_cast<std::int64_t>(i);
      break;
    }
}

// Returns a copy, so callers can go on using it after the list is rebuilt. An index outside the
// list gives an empty entry, which callers recognise by its empty name or path.
PostListEntry selectedPostEntry(const AppState& app) {
  if (!app.postEditor) return {};
  const PostEditorState& ed = *app.postEditor;
  if (ed.selected < 0 || ed.selected >= static_cast<std::int64_t>(ed.entries.size())) return {};
  return ed.entries[static_cast<std::size_t>(ed.selected)];
}

// A built-in post is never written in place: it goes to the user's folder under the same file
// name, so mill.pp becomes a user's mill.pp. Other posts are saved where they are.
std::string postSavePath(const AppState& app, const PostListEntry& entry) {
  if (entry.builtIn) return (fs::path(postsFolder(app)) / fs::path(entry.path).filename()).string();
  return entry.path;
}

// Compares the text and not the revision, so typing something and undoing it counts as unchanged.
// This decides whether the save question is raised.
bool postTextChanged(const PostEditorState& state) {
  return state.source && editorText(*state.source) != state.savedText;
}

// Checks the text on screen, not the file, under the path it would be saved to; with no entry
// selected a new.pp in the user's folder stands in. The revision is noted so that it is known
// which text the issues belong to.
void runPostChecks(AppState& app) {
  PostEditorState& ed = editorOf(app);
  const PostListEntry entry = selectedPostEntry(app);
  const std::string path = entry.name.empty() ? (fs::path(postsFolder(app)) / "new.pp").string()
                                              : postSavePath(app, entry);
  ed.check = checkPost(sourceText(ed), path, {app.postsDir});
  ed.issuesRevision = sourceRevision(ed);
  if (!ed.source) return;
  // Falls back to the light theme so the checks can also run without a user interface.
  const Color error = app.ui ? app.ui->theme.dangerColor : lightTheme().dangerColor;
  ed.source->lineMarks.clear();
  for (const PostIssue& issue : ed.check.issues)
    if (issue.line > 0)
      ed.source->lineMarks.push_back(
          {issue.line - 1, issue.isError ? error : hexColor(0xD08A00, 1)});
}

// Replaces the editor's text without asking, so confirmLeavePost has to come first wherever
// unsaved changes matter. It also ends any question or name entry in progress.
void selectPost(AppState& app, std::int64_t index) {
  PostEditorState& ed = editorOf(app);
  const auto count = static_cast<std::int64_t>(ed.entries.size());
  // The inner max keeps the upper bound at 0 for an empty list; clamp with a bound of -1 below 0
  // would be undefined.
  ed.selected = std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(count - 1, 0));
  ed.mode = peIdle;
  if (!ed.source) ed.source = newTextEditor("");
  ed.readFailed = false;
  if (count > 0) {
    const std::string& path = ed.entries[static_cast<std::size_t>(ed.selected)].path;
    try {
      setEditorText(*ed.source, readWholeTextFile(path));
      ed.message.clear();
    } catch (const IOError& e) {
      setEditorText(*ed.source, "");
      setEditorMessage(ed, "Cannot read " + path + ": " + e.what(), true);
      // The empty text now shown is not the file's content; this flag makes savePost refuse to
      // write it over the file.
      ed.readFailed = true;
    }
  } else {
    setEditorText(*ed.source, "");
  }
  // Taken back from the editor and not from the file, so that any change made in loading the text
  // does not count as the user's edit.
  ed.savedText = editorText(*ed.source);
  ed.seenRevision = ed.source->version;
  runPostChecks(app);
  ed.previewRevision = -1;
}

// A path that matches no entry, an empty one included, selects the first entry.
void selectPostByPath(AppState& app, const std::string& path) {
  PostEditorState& ed = editorOf(app);
  std::int64_t index = 0;
  for (std::size_t i = 0; i < ed.entries.size(); ++i)
    if (samePath(ed.entries[i].path, path)) {
      index = static_cast<std::int64_t>(i);
      break;
    }
  selectPost(app, index);
}

// Returns false, with the text and the mode untouched, when nothing was written;
// answerSaveQuestion then leaves its question up.
bool savePost(AppState& app) {
  PostEditorState& ed = editorOf(app);
  if (ed.entries.empty()) return false;
  // Copied before the reload below, because the message needs to know whether the post was built
  // in before this save.
  const PostListEntry entry = selectedPostEntry(app);
  const std::string target = postSavePath(app, entry);
  if (ed.readFailed) {
    setEditorMessage(ed,
                     "Could not save " + target +
                         ": the file could not be read, so saving would replace it; use Revert "
                         "to try again",
                     true);
    return false;
  }
  const std::string text = sourceText(ed);
  try {
    makeParentFolder(target);
    writeFileAtomic(target, text + "\n");
  } catch (const IOError& e) {
    setEditorMessage(ed, "Could not save " + target + ": " + e.what(), true);
    return false;
  } catch (const ValueError& e) {
    setEditorMessage(ed, "Could not save " + target + ": " + e.what(), true);
    return false;
  }
  // Kept without the newline added to the file, since it is compared with the editor's own text.
  ed.savedText = text;
  // After a built-in post is saved this moves the selection to the user's copy, so the next save
  // goes to that same file.
  reloadPostsAndSelect(app, target);
  runPostChecks(app);
  // The copy replaces the built-in post only if it builds and still has a built-in name; a renamed
  // one is an additional post.
  const bool replaces =
      entry.builtIn && ed.check.post && builtInPostNames(app).contains(ed.check.post->name);
  std::string message = replaces
                            ? "Saved your copy to " + target + "; it replaces the built-in post."
                            : "Saved " + target + ".";
  if (!ed.check.post)
    message += " It has an error, so it is not in the Post lists until that is fixed.";
  setEditorMessage(ed, message, false);
  return true;
}

// Selecting the same entry again reads its file afresh and resets readFailed, which makes this the
// way out of a failed read.
void revertPost(AppState& app) {
  PostEditorState& ed = editorOf(app);
  selectPost(app, ed.selected);
  // A read that failed again keeps its own message.
  if (!ed.readFailed) setEditorMessage(ed, "Changes discarded.", false);
}

// The trimmed name must differ from every loaded post's name, compared exactly. File names may
// still clash and are numbered: "Edge 1" and "Edge_1" both give Edge_1, so the second is written
// to Edge_1_2.pp.
bool createPost(AppState& app, std::string_view rawName, std::string_view text) {
  PostEditorState& ed = editorOf(app);
  const std::string name = stripBlanks(rawName);
  if (name.empty()) {
    setEditorMessage(ed, "Type a name for the post.", true);
    return false;
  }
  for (const PostPtr& post : app.posts)
    if (post && post->name == name) {
      setEditorMessage(ed, "There is already a post called " + name + ".", true);
      return false;
    }
  const std::string path = uniquePostPath(postsFolder(app), postFileName(name));
  try {
    makeParentFolder(path);
    writeFileAtomic(path, setPostNameLine(text, name) + "\n");
  } catch (const IOError& e) {
    setEditorMessage(ed, "Could not save " + path + ": " + e.what(), true);
    return false;
  } catch (const ValueError& e) {
    setEditorMessage(ed, "Could not save " + path + ": " + e.what(), true);
    return false;
  }
  reloadPostsAndSelect(app, path);
  // The reload only moved the index; this loads the new file into the editor. The message is set
  // after it because a successful selection clears the message.
  selectPostByPath(app, path);
  setEditorMessage(ed, "Made " + path + ".", false);
  return true;
}

void deletePost(AppState& app) {
  PostEditorState& ed = editorOf(app);
  const PostListEntry entry = selectedPostEntry(app);
  // Built-in posts are not deleted, and an empty path means that nothing is selected.
  if (entry.builtIn || entry.path.empty()) return;
  std::error_code ec;
  // A file that is already gone is not an error here: the list is reloaded and the post reported
  // as deleted.
  fs::remove(entry.path, ec);
  if (ec) {
    setEditorMessage(ed, "Could not delete " + entry.path + ": " + ec.message(), true);
    return;
  }
  reloadPostsAndSelect(app, "");
  std::string selectPath, message = "Deleted " + entry.path + ".";
  // With the copy gone, the reloaded posts can hold the built-in one under the same name; its path
  // is looked up so that it becomes the selection. In the other case selectPath stays empty and
  // the first entry is selected.
  if (entry.replacesBuiltIn) {
    for (const PostPtr& post : app.posts)
      if (post && post->name == entry.name) {
        selectPath = post->path;
        break;
      }
    message = "Deleted your copy; the built-in " + entry.name + " is back.";
  }
  selectPostByPath(app, selectPath);
  setEditorMessage(ed, message, false);
}

// Copies the text unchanged, its POST_NAME line included, under the chosen file's stem or a
// numbered one. The file is read before anything is made, so an unreadable choice leaves nothing
// behind. A post with errors is imported too and can be corrected in the editor.
void importPost(AppState& app, const std::string& chosen) {
  PostEditorState& ed = editorOf(app);
  std::string target;
  try {
    const std::string text = readWholeTextFile(chosen);
    target = uniquePostPath(postsFolder(app), fs::path(chosen).stem().string());
    makeParentFolder(target);
    writeFileAtomic(target, text);
  } catch (const IOError& e) {
    setEditorMessage(ed, "Could not import " + chosen + ": " + e.what(), true);
    return;
  } catch (const ValueError& e) {
    setEditorMessage(ed, "Could not import " + chosen + ": " + e.what(), true);
    return;
  }
  reloadPostsAndSelect(app, target);
  selectPostByPath(app, target);
  std::string message = "Imported " + fs::path(chosen).filename().string() + " as " + target + ".";
  if (!ed.check.post) message += " It has an error, shown below.";
  setEditorMessage(ed, message, false);
}

// Writes the text on screen, unsaved changes included. savedText is left alone, so an export does
// not count as a save.
void exportPost(AppState& app, const std::string& path) {
  PostEditorState& ed = editorOf(app);
  try {
    writeFileAtomic(path, sourceText(ed) + "\n");
  } catch (const IOError& e) {
    setEditorMessage(ed, "Could not export to " + path + ": " + e.what(), true);
    return;
  } catch (const ValueError& e) {
    setEditorMessage(ed, "Could not export to " + path + ": " + e.what(), true);
    return;
  }
  setEditorMessage(ed, "Exported to " + path + ".", false);
}

// True means the caller may go ahead at once. Otherwise the action is stored and the save question
// raised: a non-empty path stands for a switch to that post, an empty one for entering the given
// mode. continuePendingAction carries it out after the answer.
bool confirmLeavePost(AppState& app, PostEditorMode mode, const std::string& path) {
  PostEditorState& ed = editorOf(app);
  if (!postTextChanged(ed)) return true;
  ed.mode = peAskSaveSwitch;
  ed.pendingPath = path;
  ed.pendingMode = mode;
  return false;
}

void continuePendingAction(AppState& app) {
  PostEditorState& ed = editorOf(app);
  if (!ed.pendingPath.empty()) {
    const std::string path = std::move(ed.pendingPath);
    // A moved-from string has no promised content; left unclear, it could make the next pending
    // mode look like a switch to a post.
    ed.pendingPath.clear();
    selectPostByPath(app, path);
    return;
  }
  ed.mode = ed.pendingMode;
  if (ed.mode == peNewName) ed.nameText.clear();
  // Import has no stage inside the window: the mode returns to idle and the file chooser takes
  // over.
  if (ed.mode == peImport) {
    ed.mode = peIdle;
    openImportPostChooser(app);
  }
}

void answerSaveQuestion(AppState& app) {
  PostEditorState& ed = editorOf(app);
  const PostEditorMode question = ed.mode;
  // A failed save stops here with the question still up and the reason in the message, so the
  // window is not closed and no other post is loaded over the unsaved text.
  if (!savePost(app)) return;
  ed.mode = peIdle;
  if (question == peAskSaveClose)
    closeEditorWindow(ed);
  else
    continuePendingAction(app);
}

void answerDontSave(AppState& app) {
  PostEditorState& ed = editorOf(app);
  const PostEditorMode question = ed.mode;
  // Declares the current text saved without writing it, so postTextChanged turns false and
  // editorHoldsClose no longer holds the window.
  ed.savedText = sourceText(ed);
  ed.mode = peIdle;
  if (question == peAskSaveClose)
    closeEditorWindow(ed);
  else
    continuePendingAction(app);
}

void openImportPostChooser(AppState& app) {
  const std::vector<std::string> types{".pp"};
  chooseSaveFile(app, foImportPost, types, "", "");
}

void openExportPostChooser(AppState& app) {
  const std::vector<std::string> types{".pp"};
  const std::string path = selectedPostEntry(app).path;
  chooseSaveFile(app, foExportPost, types,
                 path.empty() ? "post.pp" : fs::path(path).filename().string(), "");
}

void openPostEditor(AppState& app) {
  PostEditorState& ed = editorOf(app);
  // Selecting a post again would overwrite unsaved text, so a window already open is left as it
  // is.
  if (ed.window && ed.window->open) return;
  rebuildPostList(app);
  std::string path;
  // Without posts the upper bound below would be -1; the path then stays empty and the first
  // entry, if there is one, is selected.
  if (!app.posts.empty()) {
    const auto last = static_cast<std::int64_t>(app.posts.size()) - 1;
    const PostPtr& post =
        app.posts[static_cast<std::size_t>(std::clamp<std::int64_t>(app.postIndex, 0, last))];
    if (post) path = post->path;
  }
  selectPostByPath(app, path);
  if (ed.window) {
    ed.window->open = true;
    ed.window->sized = false;
  }
  ed.wasOpen = true;
  ed.listFolded = false;
}

// Entry 0 is the prompt and inserts nothing; the post's variables follow, then the built-in
// tokens. With two variables they are entries 1 and 2 and the tokens start at 3. A text that does
// not build offers only the built-in tokens.
std::vector<PostTokenItem> postTokenItems(const PostCheck& check) {
  std::vector<PostTokenItem> items{{"Insert token...", ""}};
  if (check.post)
    for (const PostVar& var : check.post->vars)
      items.push_back({"[" + var.id + "]  " + var.name, "[" + var.id + "]"});
  for (const std::string_view token : builtInPostTokens()) {
    if (token == "N") continue;
    const std::string text = "[" + std::string(token) + "]";
    items.push_back({text, text});
  }
  return items;
}

// The choice is an index into postTokenItems, rebuilt here from the current check. The drop-down
// goes back to its prompt first, so even an ignored choice does not stay shown.
void insertPostToken(AppState& app, std::int64_t choice) {
  PostEditorState& ed = editorOf(app);
  const std::vector<PostTokenItem> items = postTokenItems(ed.check);
  ed.tokenChoice = 0;
  if (choice <= 0 || choice >= static_cast<std::int64_t>(items.size()) || !ed.source) return;
  // One undo step of its own, not merged with the typing around it.
  ed.source->lastEditKind = ekNone;
  typeEditorText(*ed.source, items[static_cast<std::size_t>(choice)].insert,
                 app.ui ? app.ui->time : 0);
  ed.source->lastEditKind = ekNone;
  // Returns the keyboard to the source text, so typing can go on right after the token.
  if (app.ui) setFocus(*app.ui, ed.editorId);
}

bool editorHoldsClose(AppState& app) {
  PostEditorState& ed = editorOf(app);
  if (!ed.window || !ed.window->open || !postTextChanged(ed)) return false;
  ed.mode = peAskSaveClose;
  return true;
}

}  // namespace torlen
