#pragma once

// The project notes, the toolpath list and the panels' bookkeeping.

#include "state/app/state_base.h"

namespace torlen {

// A picture of the notes or the help on screen; an entry without a texture is one that could
// not be had, kept so that it is not tried again.
struct RichScreenPicture {
  std::shared_ptr<GpuTextureObject> texture;  // none: no picture
  double width = 0, height = 0;               // logical pixels
};

// The notes editor: the formatted editor of one target of one project, the Markdown view while
// it is shown, and the frame's layout.
struct ProjectNotesState {
  std::shared_ptr<RichEditor> editor;
  std::weak_ptr<Document> loadedFor;
  bool loaded = false;
  std::string loadedText;   // the target's text as last loaded or committed
  std::int64_t target = 0;  // 0 the project's notes, i the notes of sheet i - 1
  std::shared_ptr<RichEditor> markdownView;
  std::shared_ptr<RichLayout> layout;
  RichLayoutCache layoutCache;  // what the frame's layout reuses of the last one
  // What the layout was made from: a frame whose editor, version, width and metrics are the
  // same keeps it.
  std::weak_ptr<RichEditor> laidOutEditor;
  std::int64_t laidOutVersion = -1;
  double laidOutWidth = -1, laidOutFontSize = 0;
  std::uint64_t laidOutMetrics = 0;
  RichMarkdownCache markdownCache;  // what the commit's Markdown writer reuses of the last one
  std::unordered_map<std::string, RichScreenPicture> textures;  // by image key
  double pictureClock = -1, pictureTime = 0;
  bool focusRequest = false;
  bool linkRowOpen = false;
  std::string linkText;
  bool dragging = false;
  // A drag that a double click started goes by whole words from the word it selected.
  bool wordDrag = false;
  RichPos wordFrom, wordTo;
  std::uint64_t editorId = 0;
  double scroll = 0;
  double toolbarHeight = 0;
  bool scrollDragging = false;
  double scrollDragMouse = 0, scrollDragStart = 0;
  // Local pictures refused for embedding, by path, with the size and time they had then.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> refusedFiles;
  std::int64_t fileReads = 0;  // local picture files read, for the tests
};

// The toolpath list's row drag and where each row was drawn in the last frame.
struct ToolpathListState {
  std::int64_t pressedId = 0;  // the toolpath pressed; 0 none
  bool dragging = false;
  Vec2 pressAt;                                   // pointer position of the press
  std::unordered_map<std::int64_t, UiRect> rows;  // by toolpath id; rebuilt each frame
};
struct LabelledWidgets {};
struct PanelBookkeeping {
  std::int64_t activeSide = 0;  // the dock side last opened or brought forward
};

}  // namespace torlen
