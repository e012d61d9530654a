#pragma once

// The post editor.

#include "state/app/state_base.h"
#include "state/app/state_frame.h"

namespace torlen {

// One row of the Post Processor Editor's list. An empty entry stands for no selection.
struct PostListEntry {
  std::string name;  // POST_NAME as built; the file's stem for a file that does not load
  std::string path;
  bool builtIn = false;
  bool replacesBuiltIn = false;  // a user post named like a built-in one
  bool loadError = false;        // a user file that does not build
  bool operator==(const PostListEntry&) const = default;
};

// Which prompt the editor's footer shows.
enum PostEditorMode : std::uint8_t {
  peIdle = 0,           // the message and "Close"
  peAskSaveClose = 1,   // the save question before the window closes
  peAskSaveSwitch = 2,  // the save question before pendingPath or pendingMode is taken up
  peNewName = 3,
  peCopyName = 4,
  peConfirmDelete = 5,  // delete, or restore the built-in post
  peImport = 6,         // passes into the import chooser at once
};

// The Post Processor Editor, held by counted reference. Revisions are the source editor's
// version count.
struct PostEditorState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::vector<PostListEntry> entries;
  std::int64_t selected = 0;
  std::shared_ptr<TextEditor> source;  // null until the first selection
  std::string savedText;               // as last loaded, saved or accepted; differing means changed
  PostCheck check;
  std::int64_t issuesRevision = 0;
  TextLines previewLines;
  std::int64_t previewRevision = -1;  // -1 asks for a new preview at once
  std::uint8_t previewSource = 0;     // 0 the sample moves, 1 the toolpaths Save Toolpaths writes
  bool showPreview = true;
  PostEditorMode mode = peIdle;
  std::string pendingPath;
  std::string nameText, findText;
  std::string message;
  bool messageIsError = false;
  std::int64_t tokenChoice = 0;
  bool wasOpen = false;
  bool listFolded = false;
  double footerHeight = 0;
  std::int64_t seenRevision = 0;
  double seenTime = 0;
  std::uint64_t editorId = 0;  // the source editor's widget id
  PostEditorMode pendingMode = peIdle;
  // The selected file could not be read: saving would replace a file the user never saw.
  bool readFailed = false;
  PostEditorMode footerModeBefore = peIdle;  // the footer's mode in the previous frame
};

}  // namespace torlen
