#pragma once

// The project's notes: what their pictures and links refer to, the notes editor with its keys,
// toolbar and table tools, and the Project Notes window. Everything runs on the UI thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "imaging/image.h"
#include "richtext/editor/editor.h"
#include "richtext/layout/layout.h"
#include "state/app_state.h"
#include "ui/core/context.h"

namespace torlen {

struct AppState;

// ---- Picture and link references ----

// Local picture files are read only when they are regular files of at most this many bytes.
inline constexpr std::int64_t kMaxNoteFileBytes = std::int64_t{256} << 20;

struct RgbaImage {
  std::int64_t width = 0, height = 0;
  Bytes pixels;  // width x height x 4
};

// The bytes of a "help:" picture while the help book is loaded; none before.
std::pair<bool, Bytes> resolveHelpRef(const AppState& app, std::string_view ref);
// The bytes the project stores under the name after "embedded:".
std::pair<bool, Bytes> resolveEmbeddedRef(const AppState& app, std::string_view ref);
// The path of an existing local file the reference names, relative ones from the project's
// folder (the working folder before the first save); "" for none, URLs and embedded names.
std::string resolveFileLink(const AppState& app, std::string_view ref);
// The texture cache's key of a picture; "" when there is no picture.
std::string imageKey(const AppState& app, std::string_view ref);
// The picture's pixels, or the empty image when it cannot be had.
RgbaImage loadRefImage(AppState& app, std::string_view ref);
RgbaImage toRgba(const Image& image);
// The whole of a regular file of at most kMaxNoteFileBytes (links followed); false otherwise,
// so that devices, FIFOs and huge files are never read.
std::pair<bool, Bytes> readNoteFile(AppState& app, const std::string& path);
// True for bytes that start like PNG, BMP, JPEG, GIF, TIFF or WebP.
bool isPictureBytes(std::span<const std::uint8_t> bytes);
// The name under which the file's bytes are stored in the project ("" when it cannot be read
// or is no picture); equal bytes are stored once.
std::string embedFile(AppState& app, const std::string& path);
// The name a stored file gets: the characters outside letters, digits, "-", "." and "_"
// replaced, the extension in lower case.
std::string embeddedBaseName(std::string_view fileName);
// Turns pictures of local files into embedded copies.
void embedLocalImages(AppState& app, RichDoc& doc);
// The end of "Image...": the chosen file goes into the notes at the caret.
void insertNotesImageFile(AppState& app, const std::string& path);
// Opens a link of the notes through the desktop; failures go to the status line.
void openNotesLink(AppState& app, std::string_view target);
// The private folder embedded files are opened from, made when missing; "" when it cannot be.
std::string notesTempFolder();

// ---- Rich text on screen ----

// Measures with the program's screen fonts; size 0 or less is 1.1 x the UI text size.
RichMetrics richMetricsFor(AppState& app, double size);
Color richColor(const UiContext& ui, std::uint8_t code);
// The cached screen picture of a reference; limited rendering of help pictures spends at most
// about 8 ms a frame.
const RichScreenPicture* refTexture(AppState& app, std::string_view ref, bool limited);
std::pair<double, double> richImageSize(AppState& app, std::string_view ref);
// One laid-out item at origin + its position.
void drawRichRun(AppState& app, const RichItem& item, double ox, double oy);

// ---- The notes editor ----

enum NoteAction : int {
  naNone = 0,
  naBlockStyle = 1,
  naBold = 2,
  naItalic = 3,
  naStrike = 4,
  naCode = 5,
  naLink = 6,
  naBullets = 7,
  naNumbers = 8,
  naChecks = 9,
  naOutdent = 10,
  naIndent = 11,
  naQuote = 12,
  naCodeBlock = 13,
  naRule = 14,
  naTable = 15,
  naImage = 16,
  naUndo = 17,
  naRedo = 18,
  naMarkdownView = 19,
  naRowAbove = 20,
  naRowBelow = 21,
  naColumnLeft = 22,
  naColumnRight = 23,
  naDeleteRow = 24,
  naDeleteColumn = 25,
  naAlignLeft = 26,
  naAlignCenter = 27,
  naAlignRight = 28,
};

void ensureNotesDoc(AppState& app);
void loadNotesDoc(AppState& app);
RichEditor* shownNotesEditor(AppState& app);
void commitNotes(AppState& app);
void selectNotesTarget(AppState& app, std::int64_t index);
RichEditorRef markdownViewDoc(std::string_view markdown);
std::string markdownViewText(const RichEditor& view);
void setMarkdownView(AppState& app, bool on);
void notesEditor(AppState& app, const UiRect& rect);
struct NotesKeysResult {
  int action = 0;
  bool changed = false;
};
NotesKeysResult notesEditorKeys(AppState& app, RichEditor& ed, const RichLayout& layout,
                                double viewHeight);
void applyNotesAction(AppState& app, int code);
void copyNotesSelection(AppState& app, const RichEditor& ed);
RichPos lineStartPos(const RichLayout& layout, const RichPos& pos);
RichPos lineEndPos(const RichLayout& layout, const RichDoc& doc, const RichPos& pos);
// The laid-out box that holds the caret position, or none.
const CaretLine* caretBox(const RichLayout& layout, const RichPos& pos);
// The block index where a click at y inserts an empty paragraph; -1 for none.
std::int64_t gapInsertIndex(const RichDoc& doc, const std::vector<RichLine>& lines, double y);
void reportNotesImeText(AppState& app, const RichEditor& ed, const UiRect& caret);

// ---- Toolbar, table tools and the window ----

int notesToolbar(AppState& app, const UiRect& rect);
int notesTableTools(AppState& app, const UiRect& rect);
void openNotesWindow(AppState& app);
void notesWindow(AppState& app);

}  // namespace torlen
