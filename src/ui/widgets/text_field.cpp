#include "ui/widgets/text_field.h"

#include <string.h>

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/menus.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_walk.h"
#include "ui/widgets/widget_ids.h"

namespace torlen {

namespace {

// Room reserved for the buffer when an edit starts, so that typing does not move it.
constexpr std::size_t kFieldReserve = 256;

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::int64_t fieldLength(const std::string& s) { return static_cast<std::int64_t>(s.size()); }

std::int64_t previousCharacter(const std::string& s, std::int64_t i) {
  if (i <= 0) return 0;
  --i;
  while (i > 0 && isContinuationByte(s[static_cast<std::size_t>(i)])) --i;
  return i;
}
std::int64_t nextCharacter(const std::string& s, std::int64_t i) {
  const std::int64_t n = fieldLength(s);
  if (i >= n) return n;
  ++i;
  while (i < n && isContinuationByte(s[static_cast<std::size_t>(i)])) ++i;
  return i;
}

// The buffer grown to hold need bytes; the block it leaves is zeroed first.
void reserveWiped(std::string& s, std::size_t need) {
  if (need <= s.capacity()) return;
  std::string bigger;
  bigger.reserve(std::max(need, 2 * s.capacity()));
  bigger.assign(s);
  ::explicit_bzero(s.data(), s.size());
  s.swap(bigger);
}

// Removes [from, to), zeroing the bytes the shorter text leaves behind.
void eraseWiped(std::string& s, std::int64_t from, std::int64_t to) {
  const auto a = static_cast<std::size_t>(std::clamp<std::int64_t>(from, 0, fieldLength(s)));
  const auto b = static_cast<std::size_t>(std::clamp<std::int64_t>(to, 0, fieldLength(s)));
  if (b <= a) return;
  const std::size_t n = s.size();
  std::copy(s.begin() + static_cast<std::ptrdiff_t>(b), s.end(),
            s.begin() + static_cast<std::ptrdiff_t>(a));
  ::explicit_bzero(s.data() + (n - (b - a)), b - a);
  s.resize(n - (b - a));
}

void wipeBuffer(std::string& s) {
  ::explicit_bzero(s.data(), s.size());
  s.clear();
}

// s takes the text without leaving its old bytes in a block it gives up.
void replaceWiped(std::string& s, std::string_view text) {
  reserveWiped(s, text.size());
  ::explicit_bzero(s.data(), s.size());
  s.assign(text);
}

// The buffer changed by an edit: what an undo replaced can no longer be redone.
void dropRedo(TextFieldState& st) {
  if (!st.canRedo) return;
  wipeBuffer(st.redoText);
  st.canRedo = false;
}

void startEdit(TextFieldState& st, const std::string& text) {
  wipeBuffer(st.buffer);
  reserveWiped(st.buffer, std::max(kFieldReserve, 2 * text.size()));
  st.buffer.assign(text);
  replaceWiped(st.undoText, text);
  wipeBuffer(st.redoText);
  st.canRedo = false;
  st.editing = true;
  st.scrollX = 0;
  st.caret = st.anchor = fieldLength(st.buffer);
}

void endEdit(TextFieldState& st) {
  st.editing = false;
  wipeBuffer(st.buffer);
  wipeBuffer(st.undoText);
  wipeBuffer(st.redoText);
  st.canRedo = false;
}

// Back to the text the edit started from; the replaced text can be redone.
void undoEdit(TextFieldState& st) {
  if (st.buffer == st.undoText) return;
  replaceWiped(st.redoText, st.buffer);
  st.canRedo = true;
  replaceWiped(st.buffer, st.undoText);
  st.caret = st.anchor = fieldLength(st.buffer);
}

void redoEdit(TextFieldState& st) {
  if (!st.canRedo) return;
  replaceWiped(st.buffer, st.redoText);
  wipeBuffer(st.redoText);
  st.canRedo = false;
  st.caret = st.anchor = fieldLength(st.buffer);
}

std::int64_t selectionStart(const TextFieldState& st) { return std::min(st.caret, st.anchor); }
std::int64_t selectionEnd(const TextFieldState& st) { return std::max(st.caret, st.anchor); }

void deleteSelection(TextFieldState& st) {
  const std::int64_t a = selectionStart(st), b = selectionEnd(st);
  if (a != b) dropRedo(st);
  eraseWiped(st.buffer, a, b);
  st.caret = st.anchor = a;
}

void deleteRange(TextFieldState& st, std::int64_t a, std::int64_t b) {
  if (a != b) dropRedo(st);
  eraseWiped(st.buffer, a, b);
  st.caret = st.anchor = std::min(a, b);
}

// ---- Measuring the shown text ----

GlyphAtlas& fieldFont(const UiContext& ctx, bool bold) {
  return bold ? *ctx.boldAtlas : *ctx.regularAtlas;
}

// Brings the measure up to the shown text. Characters that start before the first changed byte
// keep their positions, all but the last of them: its reading may reach into the change. After
// the change, once the walk reaches a character boundary that the old text had at the same
// distance from its end, with the character before it inside the unchanged end, the rest of the
// old measure is taken over, moved by the change in bytes and width.
void measureShown(TextFieldMeasure& m, GlyphAtlas& atlas, double size, std::string_view shown) {
  std::size_t keep = 0, tail = 0;
  if (m.atlas == &atlas && m.size == size) {
    if (m.text == shown) return;
    const std::size_t limit = std::min(m.text.size(), shown.size());
    std::size_t same = 0;
    while (same < limit && m.text[same] == shown[same]) ++same;
    while (tail < limit - same &&
           m.text[m.text.size() - 1 - tail] == shown[shown.size() - 1 - tail])
      ++tail;
    const auto before = std::lower_bound(m.starts.begin(), m.starts.end(), same);
    const auto count = static_cast<std::size_t>(before - m.starts.begin());
    keep = count > 0 ? count - 1 : 0;
  } else {
    m.starts.clear();
    m.before.clear();
    m.text.clear();
  }
  TextPen pen(atlas, size);
  std::size_t at = 0;
  constexpr std::size_t kNoChar = static_cast<std::size_t>(-1);
  std::size_t prevAt = kNoChar;  // start of the character before at
  if (keep > 0) {
    pen.width = m.before[keep];
    prevAt = m.starts[keep - 1];
    pen.prev = glyphIndex(*atlas.font, nextLenientCodePoint(shown, prevAt));
    at = m.starts[keep];
  }
  m.atlas = &atlas;
  m.size = size;
  if (tail == 0) {  // nothing of the old end to take over
    m.starts.resize(keep);
    m.before.resize(keep);
    while (at < shown.size()) {
      m.starts.push_back(at);
      m.before.push_back(pen.width);
      pen.add(nextLenientCodePoint(shown, at));
    }
    m.before.push_back(pen.width);
    m.text.assign(shown);
    return;
  }
  const std::size_t oldSize = m.text.size(), suffixFrom = shown.size() - tail;
  std::vector<std::size_t> midStarts;
  std::vector<double> midBefore;
  while (at < shown.size()) {
    if (prevAt != kNoChar && prevAt >= suffixFrom) {
      // Both offsets lie in the unchanged end, so they map to the old text.
      const std::size_t oldAt = at + oldSize - shown.size();
      const std::size_t oldPrev = prevAt + oldSize - shown.size();
      const auto it = std::lower_bound(m.starts.begin() + static_cast<std::ptrdiff_t>(keep),
                                       m.starts.end(), oldAt);
      const auto j = static_cast<std::size_t>(it - m.starts.begin());
      if (it != m.starts.end() && *it == oldAt && j > keep && m.starts[j - 1] == oldPrev) {
        const double shift = pen.width - m.before[j];
        const auto keepAt = static_cast<std::ptrdiff_t>(keep);
        const auto jAt = static_cast<std::ptrdiff_t>(j);
        m.starts.erase(m.starts.begin() + keepAt, m.starts.begin() + jAt);
        m.starts.insert(m.starts.begin() + keepAt, midStarts.begin(), midStarts.end());
        m.before.erase(m.before.begin() + keepAt, m.before.begin() + jAt);
        m.before.insert(m.before.begin() + keepAt, midBefore.begin(), midBefore.end());
        const std::size_t from = keep + midStarts.size();
        for (std::size_t k = from; k < m.starts.size(); ++k) m.starts[k] = m.starts[k] + at - oldAt;
        for (std::size_t k = from; k < m.before.size(); ++k) m.before[k] += shift;
        m.text.assign(shown);
        return;
      }
    }
    midStarts.push_back(at);
    midBefore.push_back(pen.width);
    prevAt = at;
    pen.add(nextLenientCodePoint(shown, at));
  }
  m.starts.resize(keep);
  m.before.resize(keep);
  m.starts.insert(m.starts.end(), midStarts.begin(), midStarts.end());
  m.before.insert(m.before.end(), midBefore.begin(), midBefore.end());
  m.before.push_back(pen.width);
  m.text.assign(shown);
}

// The measured width of the shown text before byte i (before the character holding it).
double widthBefore(const TextFieldMeasure& m, std::int64_t i) {
  if (i <= 0 || m.starts.empty()) return 0;
  if (static_cast<std::size_t>(i) >= m.text.size()) return m.before.back();
  const auto it = std::upper_bound(m.starts.begin(), m.starts.end(), static_cast<std::size_t>(i));
  return m.before[static_cast<std::size_t>(it - m.starts.begin()) - 1];
}
double measuredWidth(const TextFieldMeasure& m) { return m.before.empty() ? 0 : m.before.back(); }

// Draws only the characters of the shown text that meet [left, right), placed as drawing the
// whole text from x would place them.
void drawShownSlice(UiContext& ctx, GlyphAtlas& atlas, const TextFieldMeasure& m, double x,
                    double baseline, double size, Color c, double left, double right) {
  const std::size_t n = m.starts.size();
  if (n == 0) return;
  // First character whose right edge passes left, last whose left edge is before right.
  std::size_t k0 = static_cast<std::size_t>(
      std::upper_bound(m.before.begin() + 1, m.before.end(), left - x) - (m.before.begin() + 1));
  std::size_t k1 = static_cast<std::size_t>(
      std::lower_bound(m.before.begin(), m.before.end() - 1, right - x) - m.before.begin());
  k0 = k0 > 0 ? k0 - 1 : 0;  // one more on each side for glyphs that overhang their advance
  k1 = std::min(n, k1 + 1);
  if (k0 >= k1) return;
  const std::string_view text = m.text;
  double start = x + m.before[k0];
  if (k0 > 0) {
    std::size_t a = m.starts[k0 - 1], b = m.starts[k0];
    const std::int64_t g0 = glyphIndex(*atlas.font, nextLenientCodePoint(text, a));
    const std::int64_t g1 = glyphIndex(*atlas.font, nextLenientCodePoint(text, b));
    start += atlasKerning(atlas, g0, g1, size);
  }
  const std::size_t endByte = k1 < n ? m.starts[k1] : text.size();
  drawText(*ctx.renderer, atlas, text.substr(m.starts[k0], endByte - m.starts[k0]), start, baseline,
           size, c);
}

// ---- The field's parts ----

struct FieldLayout {
  GlyphAtlas* font;
  double size, x0, w0, textX;
  bool alignRight;
};

// The byte position under the mouse in the shown text, on a character start of the buffer.
std::int64_t positionUnderMouse(UiContext& ctx, TextFieldState& st, const FieldLayout& f,
                                bool password) {
  std::string mask;
  std::string_view shown = st.buffer;
  if (password) {
    mask.assign(st.buffer.size(), '*');
    shown = mask;
  }
  measureShown(st.measure, *f.font, f.size, shown);
  const double tw = measuredWidth(st.measure);
  double x = ctx.mouse.x - f.x0 + st.scrollX;
  if (f.alignRight && tw < f.w0) x -= f.w0 - tw;
  std::int64_t pos = textIndexAt(*f.font, shown, f.size, x);
  // A mask has a star for each byte: keep the caret off the inside of a character.
  while (pos > 0 && pos < fieldLength(st.buffer) &&
         isContinuationByte(st.buffer[static_cast<std::size_t>(pos)]))
    --pos;
  return pos;
}

class FieldKeys {
 public:
  FieldKeys(UiContext& ctx, TextFieldState& st, std::string& text, bool password, bool disabled)
      : ctx_(ctx), st_(st), text_(text), password_(password), disabled_(disabled) {}

  // Handles one key press; false once the edit has ended.
  bool handle(const KeyPress& k, TextFieldResult& result);
  void copy();
  void cut();
  void paste();

 private:
  bool hasSelection() const { return st_.caret != st_.anchor; }
  std::int64_t length() const { return fieldLength(st_.buffer); }
  void selectTo(std::int64_t pos, bool shift) {
    st_.caret = std::clamp<std::int64_t>(pos, 0, length());
    if (!shift) st_.anchor = st_.caret;
  }
  void selectAll() {
    st_.anchor = 0;
    st_.caret = length();
  }

  UiContext& ctx_;
  TextFieldState& st_;
  std::string& text_;
  bool password_, disabled_;
};

void FieldKeys::copy() {
  if (!hasSelection() || password_ || !ctx_.window) return;
  const auto a = static_cast<std::size_t>(selectionStart(st_));
  const auto b = static_cast<std::size_t>(selectionEnd(st_));
  setClipboardText(*ctx_.window, std::string_view(st_.buffer).substr(a, b - a));
}

void FieldKeys::cut() {
  if (!hasSelection() || password_ || disabled_) return;
  copy();
  deleteSelection(st_);
}

void FieldKeys::paste() {
  if (disabled_) return;
  std::string clip = ctx_.window ? getClipboardText(*ctx_.window) : std::string();
  std::erase(clip, '\r');
  std::replace(clip.begin(), clip.end(), '\n', ' ');
  insertText(st_, clip);
}

bool FieldKeys::handle(const KeyPress& k, TextFieldResult& result) {
  const bool ctrl = (k.modifiers & keyModCtrl) != 0, sys = (k.modifiers & keyModSuper) != 0;
  const bool shift = (k.modifiers & keyModShift) != 0, command = ctrl || sys;
  const bool sel = hasSelection();
  switch (k.key) {
    case keyA:
      if (command) selectAll();
      break;
    case keyC:
      if (command) copy();
      break;
    case keyV:
      if (command) paste();
      break;
    case keyX:
      if (command) cut();
      break;
    case keyZ:
      if (command && !disabled_) {
        if (shift)
          redoEdit(st_);
        else
          undoEdit(st_);
      }
      break;
    case keyY:
      if (command && !disabled_) redoEdit(st_);
      break;
    case keyInsert:
      if (command) {
        if (sel && !password_)
          copy();
        else if (shift)
          paste();
      } else if (shift) {
        paste();
      }
      break;
    case keyEscape:
      endEdit(st_);
      setFocus(ctx_, 0);
      result = tfEscape;
      return false;
    case keyEnter:
    case keyKpEnter:
      // A disabled field drops its edit: nothing it holds is written.
      if (!disabled_ && st_.buffer != text_) text_ = st_.buffer;
      endEdit(st_);
      setFocus(ctx_, 0);
      result = disabled_ ? tfEscape : tfEnter;
      return false;
    case keyBackspace:
      if (disabled_) break;
      if (sel)
        deleteSelection(st_);
      else if (st_.caret > 0)
        deleteRange(st_,
                    command ? (password_ ? 0 : wordStartBefore(st_.buffer, st_.caret))
                            : previousCharacter(st_.buffer, st_.caret),
                    st_.caret);
      break;
    case keyDelete:
      if (disabled_) break;
      if (shift && sel) {
        if (password_)
          deleteSelection(st_);
        else
          cut();
      } else if (sel) {
        deleteSelection(st_);
      } else if (st_.caret < length()) {
        deleteRange(st_, st_.caret,
                    command ? (password_ ? length() : wordStartAfter(st_.buffer, st_.caret))
                            : nextCharacter(st_.buffer, st_.caret));
      }
      break;
    case keyHome:
      selectTo(0, shift);
      break;
    case keyEnd:
      selectTo(length(), shift);
      break;
    case keyLeft:
      if (command)
        selectTo(password_ ? 0 : wordStartBefore(st_.buffer, st_.caret), shift);
      else if (sel && !shift)
        st_.caret = st_.anchor = selectionStart(st_);
      else if (st_.caret > 0)
        selectTo(previousCharacter(st_.buffer, st_.caret), shift);
      break;
    case keyRight:
      if (command)
        selectTo(password_ ? length() : wordStartAfter(st_.buffer, st_.caret), shift);
      else if (sel && !shift)
        st_.caret = st_.anchor = selectionEnd(st_);
      else if (st_.caret < length())
        selectTo(nextCharacter(st_.buffer, st_.caret), shift);
      break;
    default:
      break;  // Tab, Up, Down, function keys: taken with the rest, doing nothing
  }
  return true;
}

void keepCaretVisible(TextFieldState& st, double cw, double tw, double w0) {
  if (cw - st.scrollX > w0 - 2) st.scrollX = cw - w0 + 2;
  if (cw - st.scrollX < 0) st.scrollX = cw;
  if (tw <= w0) st.scrollX = 0;
}

}  // namespace

std::int64_t wordStartBefore(std::string_view text, std::int64_t position) {
  std::int64_t i = std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(text.size()));
  while (i > 0 && !isWordByte(text[static_cast<std::size_t>(i - 1)])) --i;
  while (i > 0 && isWordByte(text[static_cast<std::size_t>(i - 1)])) --i;
  return i;
}

std::int64_t wordStartAfter(std::string_view text, std::int64_t position) {
  const auto n = static_cast<std::int64_t>(text.size());
  std::int64_t i = std::clamp<std::int64_t>(position, 0, n);
  while (i < n && isWordByte(text[static_cast<std::size_t>(i)])) ++i;
  while (i < n && !isWordByte(text[static_cast<std::size_t>(i)])) ++i;
  return i;
}

void insertText(TextFieldState& state, std::string_view text) {
  state.caret = std::clamp<std::int64_t>(state.caret, 0, fieldLength(state.buffer));
  state.anchor = std::clamp<std::int64_t>(state.anchor, 0, fieldLength(state.buffer));
  deleteSelection(state);
  if (!text.empty()) dropRedo(state);
  reserveWiped(state.buffer, state.buffer.size() + text.size());
  state.buffer.insert(static_cast<std::size_t>(state.caret), text);
  state.caret += static_cast<std::int64_t>(text.size());
  state.anchor = state.caret;
}

void replaceEdit(TextFieldState& state, std::string_view text) {
  if (state.buffer != text) dropRedo(state);
  replaceWiped(state.buffer, text);
  state.anchor = 0;
  state.caret = fieldLength(state.buffer);
}

void drawFieldFrame(UiContext& ctx, const UiRect& rect, bool hovered, bool focused, bool disabled) {
  Renderer2D& r = *ctx.renderer;
  const Theme& t = ctx.theme;
  const double radius = cornerRadius(ctx);
  fillRoundRect(r, rect, radius, disabled ? t.disabledFill : t.buttonFill);
  if (focused)
    strokeRoundRect(r, rect, radius, 1.5 * ctx.scale, t.focusBorderColor);
  else
    strokeRoundRect(r, rect, radius, 1, hovered ? t.borderHoverColor : t.borderColor);
}

namespace {

// One call's choices, as textField takes them.
struct FieldOptions {
  std::string_view hint, suffix;
  bool disabled, selectWhole, alignRight, password;
};

// The field takes the hover, the I-beam and a place in the focus order; true when hovered.
bool enterField(UiContext& ctx, WidgetId id, const UiRect& rect, bool disabled) {
  const bool hovered = hovering(ctx, rect);
  if (hovered && !disabled) {
    setHot(ctx, id);
    ctx.cursor = curIBeam;
  }
  addFocusable(ctx, id);
  ctx.lastRect = rect;
  ctx.lastId = id;
  return hovered;
}

// The text's font, size and box left of the suffix.
FieldLayout fieldLayout(UiContext& ctx, const UiRect& rect, const FieldOptions& o, double size,
                        bool bold, double suffixWidth) {
  const double s = ctx.scale;
  FieldLayout f;
  f.size = size > 0 ? size : textPx(ctx);
  f.font = &fieldFont(ctx, bold);
  f.alignRight = o.alignRight;
  f.x0 = rect.x + 6 * s;
  f.w0 = rect.w - 12 * s - suffixWidth;
  return f;
}

// An edit whose focus went elsewhere is committed and ended.
TextFieldResult commitLostEdit(UiContext& ctx, WidgetId id, TextFieldState& st, std::string& text,
                               bool disabled) {
  TextFieldResult result = tfNone;
  if (!hasFocus(ctx, id) && st.editing) {
    if (!disabled && st.buffer != text) {
      text = st.buffer;
      result = tfChanged;
    }
    endEdit(st);
  }
  return result;
}

// A left press starts an edit with the caret, or a double click's word, under the mouse; a focus
// that arrived by Tab or from code selects the whole text. True when the press came this frame.
// A press never finds the field focused (the frame start drops the focus on a left press), so a
// press inside an edit starts a new one from the text just committed.
bool pressOrFocusField(UiContext& ctx, WidgetId id, TextFieldState& st, const std::string& text,
                       const FieldLayout& f, bool hovered, const FieldOptions& o) {
  if (hovered && ctx.buttonsPressed[kLeftButton] && ctx.activeId == 0 && !o.disabled) {
    setActive(ctx, id);
    requestTextInputRestart(ctx);
    setFocus(ctx, id);
    startEdit(st, text);
    const std::int64_t pos = positionUnderMouse(ctx, st, f, o.password);
    const std::int64_t n = fieldLength(st.buffer);
    st.wordFrom = 0;
    st.wordTo = -1;
    if (ctx.doubleClicked[kLeftButton]) {
      if (o.selectWhole || o.password) {
        st.anchor = 0;
        st.caret = n;
      } else {
        st.anchor = wordStartBefore(st.buffer, std::min(pos + 1, n));
        st.caret = wordStartAfter(st.buffer, pos);
      }
      st.wordFrom = st.anchor;
      st.wordTo = st.caret;
    } else {
      st.caret = pos;
      if (!shiftHeld(ctx)) st.anchor = pos;
    }
    st.selecting = true;
    st.dragged = false;
    return true;
  }
  if (hasFocus(ctx, id) && !st.editing && !o.disabled) {
    startEdit(st, text);
    st.anchor = 0;
  }
  return false;
}

// After a double click the drag goes by words: the double-clicked word stays selected whole,
// and the selection takes in every word up to the one under the mouse.
void dragFieldWords(TextFieldState& st, std::int64_t pos) {
  const std::int64_t n = fieldLength(st.buffer);
  if (pos < st.wordFrom) {
    st.anchor = st.wordTo;
    st.caret = wordStartBefore(st.buffer, std::min(pos + 1, n));
  } else if (pos > st.wordTo) {
    st.anchor = st.wordFrom;
    st.caret = wordStartAfter(st.buffer, pos);
  } else {
    st.anchor = st.wordFrom;
    st.caret = st.wordTo;
  }
}

// A held press drags the caret, or the words from a double click's word; the selection a
// double click made stays until the mouse moves.
void dragFieldSelection(UiContext& ctx, WidgetId id, TextFieldState& st, const FieldLayout& f,
                        bool pressedNow, bool password) {
  if (!st.selecting) return;
  if (ctx.buttonsHeld[kLeftButton] && ctx.activeId == id) {
    if (!pressedNow &&
        (st.dragged || ctx.mouse.x != ctx.pressPos.x || ctx.mouse.y != ctx.pressPos.y)) {
      st.dragged = true;
      const std::int64_t pos = positionUnderMouse(ctx, st, f, password);
      if (st.wordFrom <= st.wordTo)
        dragFieldWords(st, pos);
      else
        st.caret = pos;
    }
  } else {
    st.selecting = false;
  }
}

// The frame's characters and keys go into the edit in the order they were typed: "12" and Enter
// in one frame commit 12. True when there were keys.
bool typeIntoField(UiContext& ctx, WidgetId id, TextFieldState& st, std::string& text,
                   const UiRect& rect, const FieldOptions& o, TextFieldResult& result) {
  if (!hasFocus(ctx, id) || !st.editing) return false;
  ctx.wantTextInput = true;
  noteFocusedFieldRect(ctx, rect);
  const bool handledKeys = !ctx.keys.empty();
  FieldKeys keys(ctx, st, text, o.password, o.disabled);
  std::size_t typedDone = 0;
  const auto typeUpTo = [&](std::size_t end) {
    end = std::min(end, ctx.typedText.size());
    if (o.disabled || end <= typedDone) return;
    std::string typed;
    for (std::size_t i = typedDone; i < end; ++i) {
      const std::int64_t cp = ctx.typedText[i];
      if (cp != '\t' && cp >= 0 && cp <= 0x10FFFF) appendUtf8(typed, static_cast<char32_t>(cp));
    }
    typedDone = end;
    insertText(st, typed);
    ::explicit_bzero(typed.data(), typed.size());
  };
  bool going = true;
  for (const KeyPress& k : ctx.keys) {
    if (!going) break;
    typeUpTo(k.typedBefore);
    going = keys.handle(k, result);
  }
  if (going) typeUpTo(ctx.typedText.size());
  ctx.keys.clear();
  ctx.typedText.clear();
  if (ctx.commitFocusedEdit && result == tfNone && st.editing && !o.disabled && st.buffer != text) {
    text = st.buffer;
    result = tfChanged;
  }
  return handledKeys;
}

// A right press focuses the field, places the caret unless it falls inside the selection, and
// opens the text menu.
void openFieldMenu(UiContext& ctx, WidgetId id, TextFieldState& st, const std::string& text,
                   const FieldLayout& f, bool hovered, const FieldOptions& o) {
  if (o.disabled || !ctx.buttonsPressed[kRightButton] || ctx.popupId != 0 || !hovered) return;
  bool newly = false;
  if (!(hasFocus(ctx, id) && st.editing)) {
    setFocus(ctx, id);
    startEdit(st, text);
    newly = true;
  }
  const std::int64_t pos = positionUnderMouse(ctx, st, f, o.password);
  if (newly && o.selectWhole) {
    st.anchor = 0;
    st.caret = fieldLength(st.buffer);
  } else if (newly || st.caret == st.anchor || pos < selectionStart(st) || pos > selectionEnd(st)) {
    st.caret = st.anchor = pos;
  }
  openTextMenu(ctx, id);
}

// The text menu drawn, and its choice applied to the edit.
void runFieldMenu(UiContext& ctx, WidgetId id, TextFieldState& st, std::string& text,
                  const FieldOptions& o) {
  const TextMenuAction action = textContextMenu(ctx, id, st.caret != st.anchor, !st.buffer.empty(),
                                                !o.disabled, !o.password, false, false, false);
  if (!st.editing || action == tmNone) return;
  FieldKeys keys(ctx, st, text, o.password, o.disabled);
  switch (action) {
    case tmCut:
      keys.cut();
      break;
    case tmCopy:
      keys.copy();
      break;
    case tmPaste:
      keys.paste();
      break;
    case tmDelete:
      if (!o.disabled) deleteSelection(st);
      break;
    case tmSelectAll:
      st.anchor = 0;
      st.caret = fieldLength(st.buffer);
      break;
    default:
      break;
  }
}

// What the field shows: the text or, for a password, a mask made from its length alone.
struct FieldShown {
  std::string mask;
  std::string_view text;
  double width = 0;   // of the whole shown text
  double caretX = 0;  // on the screen, rounded
  std::int64_t length = 0;
};

// The shown text measured, scrolled to keep the caret in view, and the input method told where
// the caret of a focused edit is.
void placeFieldText(UiContext& ctx, const UiRect& rect, TextFieldState& st, FieldLayout& f,
                    bool focused, FieldShown& shown) {
  measureShown(st.measure, *f.font, f.size, shown.text);
  shown.width = measuredWidth(st.measure);
  shown.length = static_cast<std::int64_t>(shown.text.size());
  const double cw = widthBefore(st.measure, std::min(st.caret, shown.length));
  if (st.editing) keepCaretVisible(st, cw, shown.width, f.w0);
  f.textX = f.x0 + (f.alignRight && shown.width < f.w0 ? f.w0 - shown.width : 0) - st.scrollX;
  shown.caretX = std::round(f.textX + cw);
  if (st.editing && focused)
    setTextInputContext(ctx, shown.text, std::min(st.anchor, shown.length),
                        std::min(st.caret, shown.length),
                        UiRect{std::clamp(shown.caretX, f.x0, f.x0 + f.w0), rect.y, 1, rect.h});
}

// The frame, the selection, the text or its hint, the caret and the suffix.
void drawField(UiContext& ctx, const UiRect& rect, const TextFieldState& st, const FieldLayout& f,
               const FieldShown& shown, const FieldOptions& o, bool hovered, bool focused,
               bool handledKeys, double suffixWidth) {
  const double s = ctx.scale;
  Renderer2D& r = *ctx.renderer;
  const Theme& t = ctx.theme;
  drawFieldFrame(ctx, rect, hovered && !o.disabled, focused, o.disabled);
  const bool showHint = shown.text.empty() && !o.hint.empty() && !st.editing;
  const double hintWidth = showHint ? measureText(*f.font, o.hint, f.size) : 0;
  // Text well inside the editable area needs no clip: drawing is the same without it.
  const bool clipped = st.scrollX != 0 || std::max(shown.width, hintWidth) > f.w0 - 2 ||
                       f.size + 2 > rect.h || f.w0 < 4;
  if (clipped) pushClip(r, UiRect{f.x0 - 1, rect.y, f.w0 + 2, rect.h});
  if (st.editing && st.caret != st.anchor) {
    const double a = widthBefore(st.measure, std::min(selectionStart(st), shown.length));
    const double b = widthBefore(st.measure, std::min(selectionEnd(st), shown.length));
    fillRect(r, UiRect{f.textX + a, rect.y + 3 * s, b - a, rect.h - 6 * s}, t.selectionFill);
  }
  const double ascent = fontAscent(*f.font, f.size), descent = fontDescent(*f.font, f.size);
  const double baseline = rect.y + (rect.h - (ascent - descent)) / 2 + ascent;
  if (showHint) {
    drawText(r, *f.font, o.hint, f.x0 + (f.alignRight && hintWidth < f.w0 ? f.w0 - hintWidth : 0),
             baseline, f.size, t.disabledTextColor);
  } else {
    drawShownSlice(ctx, *f.font, st.measure, f.textX, baseline, f.size,
                   o.disabled ? t.disabledTextColor : t.textColor, f.x0 - 1, f.x0 + f.w0 + 1);
  }
  if (st.editing && (handledKeys || static_cast<std::int64_t>(std::trunc(2 * ctx.time)) % 2 == 0))
    fillRect(r, UiRect{shown.caretX, rect.y + 4 * s, s <= 1 ? 1 : s, rect.h - 8 * s}, t.textColor);
  if (clipped) popClip(r);
  if (!o.suffix.empty())
    drawTextAligned(r, *ctx.regularAtlas, o.suffix,
                    UiRect{rect.x + rect.w - suffixWidth, rect.y, suffixWidth - 6 * s, rect.h},
                    smallTextPx(ctx), t.dimTextColor, 1);
}

}  // namespace

TextFieldResult textField(UiContext& ctx, WidgetId id, std::string& text, const UiRect& rect,
                          std::string_view hint, bool disabled, bool selectWhole,
                          std::string_view suffix, bool alignRight, bool password, double size,
                          bool bold) {
  const std::shared_ptr<TextFieldState> state = textFieldState(ctx, id);
  TextFieldState& st = *state;
  const FieldOptions o{hint, suffix, disabled, selectWhole, alignRight, password};
  const bool hovered = enterField(ctx, id, rect, disabled);
  const double suffixWidth =
      suffix.empty() ? 0 : 6 * ctx.scale + measureText(*ctx.regularAtlas, suffix, smallTextPx(ctx));
  FieldLayout f = fieldLayout(ctx, rect, o, size, bold, suffixWidth);

  TextFieldResult result = commitLostEdit(ctx, id, st, text, disabled);
  const bool pressedNow = pressOrFocusField(ctx, id, st, text, f, hovered, o);
  dragFieldSelection(ctx, id, st, f, pressedNow, password);
  const bool handledKeys = typeIntoField(ctx, id, st, text, rect, o, result);
  openFieldMenu(ctx, id, st, text, f, hovered, o);
  runFieldMenu(ctx, id, st, text, o);

  const bool focused = hasFocus(ctx, id);
  FieldShown shown;
  shown.text = st.editing ? st.buffer : text;
  if (password) {
    shown.mask.assign(shown.text.size(), '*');
    shown.text = shown.mask;
  }
  st.caret = std::clamp<std::int64_t>(st.caret, 0, fieldLength(st.buffer));
  st.anchor = std::clamp<std::int64_t>(st.anchor, 0, fieldLength(st.buffer));
  // A field outside the clip (scrolled away) draws nothing; one being edited still keeps its
  // caret in view and tells the input method.
  const bool shows = !outsideClip(*ctx.renderer, rect, 1);
  if (!shows && !st.editing) return result;
  placeFieldText(ctx, rect, st, f, focused, shown);
  if (shows) drawField(ctx, rect, st, f, shown, o, hovered, focused, handledKeys, suffixWidth);
  return result;
}

TextFieldResult textInput(UiContext& ctx, std::string_view label, std::string& text,
                          std::string_view hint, double width, bool disabled, bool password) {
  const double s = ctx.scale;
  const UiRect row = nextRect(ctx, rowPx(ctx), width);
  const WidgetId id = widgetId(ctx, label);
  if (!password)
    return textField(ctx, id, text, row, hint, disabled, false, {}, false, false, 0, false);
  const double g = 4 * s;
  const double fw = std::max(row.w - row.h - g, 40 * s);
  const UiRect field{row.x, row.y, fw, row.h}, eye{row.x + fw + g, row.y, row.h, row.h};
  WidgetMemo& reveal = *widgetMemo(ctx, joinedWidgetId(ctx, label, ".reveal"));
  // A press on the eye keeps the edit going.
  if (ctx.buttonsPressed[kLeftButton] && hovering(ctx, eye) && !disabled && textFieldState(ctx, id)->editing)
    setFocus(ctx, id);
  const TextFieldResult result =
      textField(ctx, id, text, field, hint, disabled, false, {}, false, !reveal.flag, 0, false);
  if (buttonAt(ctx, joinedWidgetId(ctx, label, ".eye"), "", eye, bkFlat,
               reveal.flag ? icEyeOff : icEye, disabled, false))
    reveal.flag = !reveal.flag;
  tooltipLast(ctx, reveal.flag ? "Hide password" : "Show password");
  return result;
}

}  // namespace torlen
