#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fonts/atlas/atlas.h"
#include "geometry/core/core.h"
#include "platform/platform.h"
#include "ui/core/theme.h"
#include "ui/render/render.h"

namespace torlen {

using WidgetId = std::uint64_t;

struct KeyPress {
  KeyCode key = keyNone;
  std::uint8_t modifiers = 0;
  bool repeat = false;
  // How many of the frame's typed characters came before this key: a slow frame holds both,
  // and an editor applies them in the order they were typed.
  std::size_t typedBefore = 0;
};
struct ScrollRegion {
  UiRect rect;
  int layer = 0;
  bool scrollable = false;  // false: a cover hiding lower regions from finger scrolling
};
struct CoverRect {
  UiRect rect;
  int layer = 0;
};
struct BlockingArea {
  UiRect rect;
  int layer = 0;
  WidgetId id = 0;
};

// One entry of the layout stack: a rectangle with a cursor running down it, and the open row.
struct LayoutArea {
  double x = 0, y = 0, w = 0, h = 0;
  double cursorY = 0;
  bool inRow = false;
  double rowY = 0, rowH = 0, rowX = 0;
  std::vector<double> colWidths;
  int colIndex = 0;
  bool stacked = false;
  bool stackedByWidths =
      false;  // the row's own widths do not fit: last frame's measures do not count
  bool labelAbove = false;
  WidgetId rowId = 0;
  std::vector<double> measured;
  double usedBottom = 0, usedRight = 0;
};

// Per-widget state kept in the context under a widget id; each kind is made zeroed on first use.
struct WidgetState {
  virtual ~WidgetState() = default;
};
struct UiWindow;
using UiWindowRef = std::shared_ptr<UiWindow>;
struct WidgetMemo : WidgetState {
  bool flag = false;
  double height = 0, width = 0;
};
// A single-line text field's private edit: the buffer, caret and selection anchor (byte
// offsets into it), the horizontal scroll in pixels, whether an edit is live, whether a mouse
// selection is under way and the mouse has moved since its press. The measure keeps the shown
// text's pen positions between frames. The edit's undo text is the text it started from; redo
// holds what the last undo replaced until the buffer changes again. A caller that refuses a
// committed text keeps its reason here with the UI time of the refusal.
struct TextFieldMeasure {
  std::string text;                 // the shown text measured
  std::vector<std::size_t> starts;  // byte offset of each character
  std::vector<double> before;       // measureText of the text before each character, and all
  const GlyphAtlas* atlas = nullptr;
  double size = 0;
};
struct TextFieldState : WidgetState {
  std::string buffer;
  std::int64_t caret = 0, anchor = 0;
  double scrollX = 0;
  bool editing = false;
  bool selecting = false, dragged = false;
  // The word a double click selected, while a drag from it goes by words; from > to otherwise.
  std::int64_t wordFrom = 0, wordTo = -1;
  TextFieldMeasure measure;
  std::string undoText, redoText;
  bool canRedo = false;
  std::string refusal;
  double refusedAt = 0;
  ~TextFieldState() override;
};
// A scrolling area: offset, content height, the view, and the thumb drag.
struct ScrollState : WidgetState {
  double offset = 0;
  double contentHeight = 0;
  UiRect view;
  bool barShown = false;  // this frame's layout left room for the bar
  bool dragging = false;
  double dragStartY = 0, dragStartOffset = 0;
};
// The colour picker's colour being made (hue up to but not including 1, saturation and value in
// 0..1), its hex field's text, whether its popup was open when last drawn, and whether the
// colour changed since the popup opened.
struct ColorPickerState : WidgetState {
  double hue = 0, saturation = 0, value = 0;
  std::string hexText;
  bool open = false;
  bool changedWhileOpen = false;
};

// What interact reports for one widget in one frame.
struct Interaction {
  bool hovered = false;
  bool pressed = false;
  bool held = false;
  bool clicked = false;
};

inline constexpr double kPointerAway = -1000000;
inline constexpr int kTooltipLayer = 10;

// The immediate-mode UI of one window: renderer, look, this frame's input, and what lasts
// between frames (hot, active and focused widget, per-widget state, last frame's measures).
struct UiContext : std::enable_shared_from_this<UiContext> {
  Renderer2DRef renderer;
  OsWindowRef window;

  Theme theme;
  GlyphAtlasPtr regularAtlas, boldAtlas;
  double scale = 1, zoom = 1;

  std::int64_t windowWidth = 0, windowHeight = 0;
  // Height of the on-screen keyboard covering the window's bottom (0 where there is none);
  // the frame loop sets it from the platform.
  std::int64_t keyboardHeight = 0;

  Vec2 mouse{kPointerAway, kPointerAway}, prevMouse{kPointerAway, kPointerAway};
  bool touch = false;
  std::array<bool, 6> buttonsHeld{}, buttonsPressed{}, buttonsReleased{}, doubleClicked{};
  Vec2 pressPos;
  Vec2 wheel;

  double panDelta = 0, rotateDelta = 0;
  bool rotateBegan = false;
  WidgetId panOwner = 0;
  Vec2 panPos;

  std::vector<ScrollRegion> scrollRegions, newScrollRegions;
  std::vector<CoverRect> touchCovers;

  std::uint8_t modifiers = 0;
  std::vector<KeyPress> keys;
  std::vector<std::int64_t> typedText;
  std::array<bool, 98> keysHeld{};

  std::array<double, 6> lastClickTime{};
  Vec2 lastClickPos;

  WidgetId lastHotId = 0, hotId = 0;
  int hotLayer = -1;
  WidgetId activeId = 0;
  int activeLayer = 0;

  WidgetId focusId = 0, pendingFocus = 0;
  std::vector<WidgetId> focusables, lastFocusables;
  // Beside focusables: the draw layer each was added on, and the floating window it lies in
  // (nil for the main window's panels); Tab cycles through the focused widget's window only.
  std::vector<int> focusableLayers;
  std::vector<const UiWindow*> focusableWindows, lastFocusableWindows;
  bool tabPressed = false, tabBackward = false;
  WidgetId tabOwner = 0;

  std::vector<WidgetId> idStack;
  std::unordered_map<WidgetId, std::vector<double>> rowWidths;
  std::unordered_map<WidgetId, int> rowCounters;
  int stackedRows = 0;
  std::vector<LayoutArea> layoutStack;
  std::size_t layoutDepth = 0;  // entries of layoutStack in use; the rest keep their storage
  std::unordered_map<WidgetId, std::shared_ptr<WidgetState>> states;

  std::vector<CoverRect> covers, newCovers;
  std::vector<BlockingArea> blockers, newBlockers;
  WidgetId blockerId = 0;

  WidgetId popupId = 0;
  UiRect popupRect;
  std::int64_t popupFrame = 0;
  UiRect popupAnchor;
  int popupLayer = 0;
  bool popupFlag = false;

  // The names numeric fields' expressions may use, with their values in millimetres (the
  // shell sets "x", "y" and "z" to the job's material every frame).
  std::vector<std::pair<std::string, double>> exprNames;
  // The latest rectangle of each labelled row's field, by the row's label.
  struct LabelHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, UiRect, LabelHash, std::equal_to<>> fieldRects;

  int modalLayer = 0;
  WidgetId lastTopModalId = 0, topModalId = 0;
  // The closable window without a modal flag begun last in the last frame and in this one: the
  // one above the others, which Escape closes when no modal window is up.
  WidgetId lastTopWindowId = 0, topWindowId = 0;
  bool modal = false;
  bool needsFrame = false;
  // A row or a scroll area measured itself this frame so that the next frame lays it out
  // otherwise (a row that now stacks, a scroll bar that now shows). With holdUnsettledFrame on,
  // endUiFrame then leaves the frame undrawn, for the caller to run again before it is seen.
  bool layoutUnsettled = false;
  bool holdUnsettledFrame = false;
  // The frame must be seen as drawn (a note shown before a long step): it is not run again.
  bool presentAsDrawn = false;

  std::string tooltip;
  UiRect tooltipRect;
  double hotSince = 0;
  UiRect regionRect;
  double regionSince = 0;
  std::string regionText;
  std::string tooltipShown;

  std::function<int(std::string_view context, std::string_view label)> helpHook;
  std::string labelContext;
  std::function<void(std::string_view context, std::string_view label)> labelHook;
  bool collectLabels = false;
  // With collectButtons, the buttons drawn this frame (those wholly outside the clip left
  // out): the label given, where, whether it was cut short to fit and whether it takes presses.
  struct ShownButton {
    std::string label;
    UiRect rect;
    bool cut = false;
    bool enabled = true;
  };
  bool collectButtons = false;
  std::vector<ShownButton> shownButtons;
  std::unordered_map<WidgetId, UiRect> labelRects;
  std::unordered_map<std::string, UiRect> labelTexts;
  struct LabelCollision {
    WidgetId id = 0;
    int word = 0;
    std::string text;
  };
  std::vector<LabelCollision> labelCollisions;
  int helpIndex = -1;
  UiRect helpRect;
  int lastHelpIndex = -1;
  UiRect lastHelpRect;
  double helpSince = 0;
  int helpSeen = -1;

  CursorShape cursor = curArrow;
  CursorShape cursorSet = curArrow;

  double time = 0, dt = 0;
  std::int64_t frameCount = 0;

  UiRect lastRect;
  WidgetId lastId = 0;

  // A store that saves after edits sets commitEditRequested: in the next frame the focused text
  // field hands its live edit to its caller as if committed (tfChanged) and goes on editing.
  bool commitEditRequested = false, commitFocusedEdit = false;

  bool wantTextInput = false, textInputOn = false, restartTextInput = false;
  UiRect focusRect;
  double keyboardOffset = 0, keyboardTarget = 0;
  bool imeSet = false;
  std::string imeText;
  std::int64_t imeSelStart = 0, imeSelEnd = 0;
  UiRect imeCaret;
  int caretDragCols = 0, caretDragRows = 0;

  // The floating windows being built, innermost last: the window, whether its content is in a
  // scroll area and where it lies, whether a footer was begun and the first frame's empty clip
  // pushed, whether the window is narrower than its default width, and the draw layer that was
  // current before it.
  struct WindowEntry {
    std::string name;
    UiWindowRef window;
    bool scrolled = false;
    UiRect content;
    bool footerBegun = false;
    bool firstFrameClip = false;
    bool narrow = false;
    int layerBefore = 0;
    WidgetId id = 0;
    // Not modal, closable and not the OS window's own: Escape closes it in endWindow.
    bool escapeCloses = false;
  };
  std::vector<WindowEntry> windowStack;
  // The titles of the floating windows drawn this frame, in the order they were begun.
  std::vector<std::string> shownWindows;
  // The floating window this context's own OS window shows, drawn filling it; nil for the main
  // window.
  UiWindowRef hostedWindow;

  // The open menu: its scroll offset, whether it scrolls and its clip then, the width its widest
  // item needs this frame, and this frame's items in drawing order.
  struct MenuItemEntry {
    std::string label;
    UiRect rect;
    bool enabled = true;
  };
  double menuScroll = 0;
  bool menuScrolls = false;
  UiRect menuClip;
  double menuWidest = 0;
  std::vector<MenuItemEntry> menuItems;
  // The frame the open menu's panel was last begun in, the rectangle its items show through,
  // and whether it was laid out at the size it measured (a newly opened menu takes a frame).
  std::int64_t menuFrame = -1;
  UiRect menuShownRect;
  bool menuSettled = false;
  // This frame's titles of the menu bar that have a place in it, with their rectangles.
  std::vector<MenuItemEntry> menuTitles;
  // Label widths of menu items by item id, at the text size and atlas they were measured with;
  // emptied when either changes or it grows past a bound.
  std::unordered_map<WidgetId, double> menuLabelWidths;
  double menuLabelSize = 0;
  const GlyphAtlas* menuLabelAtlas = nullptr;
  // The label context menu items report their labels in; empty means "menu".
  std::string menuLabelPrefix;
  // This frame's help topic is that of an item of the open menu.
  bool helpOnMenuItem = false;
  // The menus' per-frame bookkeeping, reset at every frame start.
  WidgetId menuOpenedThisFrame = 0;
  // Set when a menu of the bar is opened by a click; cleared whenever the popup closes. While
  // it is set and a popup is open, hovering another title opens that menu.
  bool menuBarActive = false;
  // The menu bar of this frame: the right limit for titles, the width the titles asked for
  // (and that of the previous frame), the menus that did not fit in call order, and the
  // "More menus" button that lists them.
  struct OverflowMenu {
    std::string label;
    WidgetId id = 0;
  };
  double menuBarRight = 0;
  double menuBarUsed = 0, menuBarLastUsed = 0;
  std::vector<OverflowMenu> overflowMenus;
  UiRect moreRect;
};
using UiContextRef = std::shared_ptr<UiContext>;

// ---- Context, frame and input ----

// A context drawing through the renderer, with both atlases stored in it too; the window's
// touch-scroll test holds the context weakly, so a closed window frees it.
UiContextRef newUiContext(const OsWindowRef& window, const Renderer2DRef& renderer,
                          const GlyphAtlasPtr& regularAtlas, const GlyphAtlasPtr& boldAtlas);
void feedInputEvent(UiContext& ctx, const InputEvent& event);
// How many of the queued events, from the first, one frame takes, so that what was typed lands
// where the focus was when it was typed: a Tab, an Escape or a button press after typing waits
// for the next frame, which it opens; the frame ends after a Tab, Escape or Enter (with its own
// release) and after a press (with its double click) or a release; no pointer move after a
// wheel step, and no change of Shift, Ctrl or Alt after a key or wheel step that read them.
// The rest wait for the next frame. At least one when any are queued.
std::size_t inputForOneFrame(std::span<const InputEvent> events);
void beginUiFrame(UiContext& ctx, double dt);
void endUiFrame(UiContext& ctx);
void dropFrameInput(UiContext& ctx);
bool touchScrollHit(const UiContext& ctx, Vec2 p);

bool keyPressed(const UiContext& ctx, KeyCode key, std::uint8_t modifiers, bool exact);
void consumeKey(UiContext& ctx, KeyCode key);
bool deletePressed(const UiContext& ctx);
void consumeDeleteKey(UiContext& ctx);
bool keyHeld(const UiContext& ctx, KeyCode key);
bool shiftHeld(const UiContext& ctx);
bool ctrlHeld(const UiContext& ctx);
bool altHeld(const UiContext& ctx);

void requestTextInputRestart(UiContext& ctx);
void noteFocusedFieldRect(UiContext& ctx, const UiRect& rect);
void setTextInputContext(UiContext& ctx, std::string_view text, std::int64_t selStart,
                         std::int64_t selEnd, const UiRect& caret);
// A window of the text around the selection [a, b] for the input method, on character starts.
struct TextWindow {
  std::string_view slice;
  std::int64_t a = 0, b = 0;
};
TextWindow textWindow(std::string_view text, std::int64_t a, std::int64_t b);

// ---- Metrics at the context's scale ----
double textPx(const UiContext& ctx);
double smallTextPx(const UiContext& ctx);
double titleTextPx(const UiContext& ctx);
double rowPx(const UiContext& ctx);
double boxPx(const UiContext& ctx);
double gapPx(const UiContext& ctx);
double insetPx(const UiContext& ctx);
double cornerRadius(const UiContext& ctx);
double toolTilePx(const UiContext& ctx);
double pickSize(const UiContext& ctx, double a, double b);

// ---- Widget identity and per-widget state ----
WidgetId widgetIdFrom(WidgetId parent, std::string_view label);
WidgetId widgetId(const UiContext& ctx, std::string_view label);
WidgetId widgetIdNum(const UiContext& ctx, std::string_view label, std::int64_t n);
void pushId(UiContext& ctx, std::string_view label);
void pushIdNum(UiContext& ctx, std::int64_t n);
// Raises IndexError on an empty stack.
void popId(UiContext& ctx);
std::shared_ptr<TextFieldState> textFieldState(UiContext& ctx, WidgetId id);
std::shared_ptr<ScrollState> scrollState(UiContext& ctx, WidgetId id);
std::shared_ptr<WidgetMemo> widgetMemo(UiContext& ctx, WidgetId id);
std::shared_ptr<ColorPickerState> colorPickerState(UiContext& ctx, WidgetId id);
void resetScrollStates(UiContext& ctx);

// ---- Layout areas and rows (operations on an empty stack raise IndexError) ----
void beginArea(UiContext& ctx, const UiRect& rect);
LayoutArea& currentArea(UiContext& ctx);
UiRect areaRect(UiContext& ctx);
// The area given back by endArea and popArea has its geometry and used extent; its column
// widths and measured cells are left empty.
LayoutArea endArea(UiContext& ctx);
LayoutArea popArea(UiContext& ctx);
UiRect nextRect(UiContext& ctx, double h, double w);
double availableWidth(UiContext& ctx);
// Widths: positive fixed, -k a share k of what is left, 0 the cell decides.
void row(UiContext& ctx, double height, std::initializer_list<double> widths);
void row(UiContext& ctx, double height, const double* widths, std::size_t count);
void noteCellWidth(UiContext& ctx, double width);
void endRow(UiContext& ctx);
void skipCell(UiContext& ctx);
void space(UiContext& ctx, double d);
void indent(UiContext& ctx, double d);
void unindent(UiContext& ctx, double d);
double cursorY(UiContext& ctx);
void setCursorY(UiContext& ctx, double y);
void noteContentBottom(UiContext& ctx, double y);

// ---- Interaction, focus, popups and tooltips ----
bool hovering(const UiContext& ctx, const UiRect& rect);
Interaction interact(UiContext& ctx, WidgetId id, const UiRect& rect, int button = 1);
void setHot(UiContext& ctx, WidgetId id);
void setActive(UiContext& ctx, WidgetId id);
double wheelScroll(UiContext& ctx, WidgetId id, const UiRect& rect, double step, double barWidth);
bool hasFocus(const UiContext& ctx, WidgetId id);
void setFocus(UiContext& ctx, WidgetId id);
void addFocusable(UiContext& ctx, WidgetId id);
void openPopup(UiContext& ctx, WidgetId id, const UiRect& anchor);
bool isPopupOpen(const UiContext& ctx, WidgetId id);
void setPopupRect(UiContext& ctx, const UiRect& rect);
void closePopup(UiContext& ctx);
int beginOverlay(UiContext& ctx, const UiRect& rect);
void closeOverlay(UiContext& ctx, int previousLayer);
void addCoverRect(UiContext& ctx, const UiRect& rect);
void coverRect(UiContext& ctx, const UiRect& rect);
std::pair<bool, bool> blockingArea(UiContext& ctx, WidgetId id, const UiRect& rect);
void tooltipLast(UiContext& ctx, std::string_view text);
void tooltipRegion(UiContext& ctx, std::string_view text, const UiRect& rect);
// True when tooltipRegion over rect would act: the mouse is on it or the pending region is it.
// A widget that skips drawing still calls tooltipRegion then.
bool tooltipRegionActs(const UiContext& ctx, const UiRect& rect);
void drawTooltip(UiContext& ctx);
void clearTooltip(UiContext& ctx);
void reportLabel(UiContext& ctx, std::string_view text, const UiRect& rect);
int helpLabelIndex(const UiContext& ctx);
double helpHoverTime(const UiContext& ctx);

}  // namespace torlen
