/*
 * Shows a text document in a rectangle and turns each frame's mouse, wheel and key input into
 * changes of it. textEditorWidget runs the frame: it measures an EditorLayout, lets the pointer
 * helpers and the key handler change the TextEditor, measures again if the text changed, settles
 * the scroll, then draws. The layout is plain geometry rebuilt from the text, while scroll,
 * selection and drag state stay in the TextEditor between frames. Input code may leave the scroll
 * out of range, so clampEditorScroll has to run after it and before drawing.
 */
#include <algorithm>
#include <cmath>

#include "ui/texteditor/texteditor_steps.h"
#include "ui/widgets/menus.h"

namespace torlen {

namespace {

// Counts by repeated division, so 1000 gives 4; anything below 10, zero included, counts as one
// digit.
std::int64_t editorDigitCount(std::int64_t n) {
  std::int64_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// There is no range check here; callers clamp the line index first.
const std::string& editorLineAt(const TextEditor& editor, std::int64_t line) {
  return editor.lines[static_cast<std::size_t>(line)];
}

double editorTextWidth(const EditorLayout& l, std::string_view text) {
  return text.empty() ? 0 : measureText(*l.font, text, l.size);
}

// The column is a byte offset. Clamping it means a column past the line's end measures the whole
// line instead of making substr throw.
double editorPrefixWidth(const EditorLayout& l, std::string_view line, std::int64_t column) {
  column = std::clamp<std::int64_t>(column, 0, static_cast<std::int64_t>(line.size()));
  return editorTextWidth(l, line.substr(0, static_cast<std::size_t>(column)));
}

// The plain numbers are the thumbs' lengths and positions along their tracks, used for drag
// arithmetic. The rectangles are what is drawn and hit, inset by two scaled pixels from each long
// side of the bar.
struct EditorThumbs {
  double vThumbH = 0, vThumbY = 0, hThumbW = 0, hThumbX = 0;
  UiRect v, h;
};

// A thumb takes the share of its track that the view takes of the content, but at least 24 scaled
// pixels. With textH 300 and contentH 1200 it is 300 * 300 / 1200 = 75 long, which leaves 225 of
// travel; scrollY 450 of an overflow of 900 then puts it 112.5 down.
EditorThumbs editorThumbs(const EditorLayout& l, const TextEditor& editor) {
  EditorThumbs t;
  const double s = l.scale;
  t.vThumbH = l.textH < l.contentH ? std::max(24 * s, l.textH * l.textH / l.contentH) : l.textH;
  t.vThumbY =
      l.rect.y + (l.vOverflow > 0 ? (l.textH - t.vThumbH) * editor.scrollY / l.vOverflow : 0);
  t.hThumbW =
      l.hOverflow > 0 ? std::max(24 * s, l.textW * l.textW / (l.hOverflow + l.textW)) : l.textW;
  t.hThumbX =
      l.hBarRect.x + (l.hOverflow > 0 ? (l.textW - t.hThumbW) * editor.scrollX / l.hOverflow : 0);
  t.v = UiRect{l.vBar.x + 2 * s, t.vThumbY, l.barSize - 4 * s, t.vThumbH};
  t.h = UiRect{t.hThumbX, l.hBarRect.y + 2 * s, t.hThumbW, l.hBar - 4 * s};
  return t;
}

// The right and bottom edges are outside, so a point on the border of two touching rectangles
// belongs to just one.
bool editorPointIn(const UiRect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// std::clamp passes NaN through, so a non-finite scroll is reset to 0 first. The layout must match
// the current text, since the limits come from its line count and hOverflow.
void clampEditorScroll(TextEditor& editor, const EditorLayout& l) {
  const double maxY = std::max(0.0, double(l.lineCount) * l.lineHeight + 2 * l.margin - l.textH);
  editor.scrollY = std::clamp(std::isfinite(editor.scrollY) ? editor.scrollY : 0.0, 0.0, maxY);
  editor.scrollX =
      std::clamp(std::isfinite(editor.scrollX) ? editor.scrollX : 0.0, 0.0, l.hOverflow);
}

// Moves the view only as far as needed and leaves it alone when the caret already shows with its
// margins. The result can fall outside the scroll range: at column 0 the sideways branch can give
// minus one margin, which the later clampEditorScroll turns into 0.
void bringCaretIntoView(TextEditor& editor, const EditorLayout& l) {
  const TextPos caret = clampTextPos(editor, editor.caret);
  const double top = double(caret.line) * l.lineHeight + l.margin;
  if (top < editor.scrollY)
    editor.scrollY = top - l.margin;
  else if (top + l.lineHeight + l.margin - editor.scrollY > l.textH)
    editor.scrollY = top + l.lineHeight + l.margin - l.textH;
  const double x = editorPrefixWidth(l, editorLineAt(editor, caret.line), caret.column) + l.margin;
  if (x - editor.scrollX < l.margin)
    editor.scrollX = x - 2 * l.margin;
  else if (x - editor.scrollX > l.textW - 2 * l.margin)
    editor.scrollX = x - l.textW + 3 * l.margin;
}

// The line's text from x, in the text colour outside the spans.
void drawEditorLine(Renderer2D& r, const EditorLayout& l, std::string_view line, double x,
                    double baseline, Color text, const TextColorizer& colorizer) {
  // Without a colorizer the line is drawn in one call, with no spans to check or cut.
  if (!colorizer) {
    if (!line.empty()) drawText(r, *l.font, line, x, baseline, l.size, text);
    return;
  }
  const auto length = static_cast<std::int64_t>(line.size());
  std::int64_t at = 0;
  // Draws bytes [from, to) and moves x on by the width drawText returns, so pieces must be drawn
  // from left to right. Empty pieces are skipped.
  const auto piece = [&](std::int64_t from, std::int64_t to, Color c) {
    if (to > from)
      x += drawText(r, *l.font, line.substr(std::size_t(from), std::size_t(to - from)), x, baseline,
                    l.size, c);
  };
  // Checked spans are in order and do not overlap, so the gap before each one has no negative
  // length. For a 10-byte line with one span [2, 5) the pieces are [0, 2) plain, [2, 5) coloured
  // and [5, 10) plain.
  for (const TextSpan& span : checkedSpans(colorizer(line), length)) {
    piece(at, span.start, text);
    piece(span.start, span.end, span.color);
    at = span.end;
  }
  piece(at, length, text);
}

// Holds references to the layout, editor and colorizer, so it must not outlive the call that fills
// it.
struct EditorDraw {
  const EditorLayout& l;
  const TextEditor& editor;
  bool focused = false, caretShown = false;
  const TextColorizer& colorizer;
  bool codeMode = false;
  bool overVBar = false, overHBar = false;
};

// Paints back to front: background, line marks and numbers, selection or current-line tint, text,
// caret, then bars and border. It changes nothing in the editor, so the scroll must be settled
// beforehand.
void drawEditor(UiContext& ctx, const EditorDraw& d) {
  Renderer2D& r = *ctx.renderer;
  const Theme& t = ctx.theme;
  const EditorLayout& l = d.l;
  const TextEditor& editor = d.editor;
  const double s = l.scale;
  const UiRect& rect = l.rect;
  fillRect(r, rect, t.buttonFill);
  if (d.codeMode) fillRect(r, UiRect{rect.x, rect.y, l.gutter, rect.h}, t.panelFill);

  pushClip(r, UiRect{rect.x, rect.y, rect.w - l.barSize, l.textH});
  // Only lines that can show are visited. With lineHeight 20, margin 6, scrollY 106 and textH 100,
  // first is floor(100 / 20) = 5 and last is ceil(206 / 20) = 11. The end may be a line too far,
  // which the clip hides.
  const std::int64_t first = std::max<std::int64_t>(
      0, std::int64_t(std::floor((editor.scrollY - l.margin) / l.lineHeight)));
  const std::int64_t last = std::min<std::int64_t>(
      std::int64_t(std::ceil((editor.scrollY + l.textH) / l.lineHeight)), l.lineCount - 1);
  const double ascent = fontAscent(*l.font, l.size);
  const auto lineTop = [&](std::int64_t k) {
    return rect.y + l.margin + double(k) * l.lineHeight - editor.scrollY;
  };
  // Centres the font size within the taller line, then goes down by 0.8 of the ascent to reach the
  // baseline.
  const auto baselineOf = [&](std::int64_t k) {
    return lineTop(k) + (l.lineHeight - l.size) * 0.5 + ascent * 0.8;
  };
  const TextPos caret = clampTextPos(editor, editor.caret);
  // Room for any 64-bit number: 19 digits, a sign and the terminator take 21 bytes.
  char number[24];
  for (std::int64_t k = first; k <= last; ++k) {
    const double top = lineTop(k);
    // Marks are painted in this first pass, over gutter and text area alike, so that the numbers,
    // the selection and the text come out on top of them.
    for (const LineMark& mark : editor.lineMarks) {
      if (mark.line != k) continue;
      fillRect(r, UiRect{rect.x, top, rect.w - l.barSize, l.lineHeight},
               withAlpha(mark.color, 0.14));
      fillRect(r, UiRect{rect.x, top, 3 * s, l.lineHeight}, mark.color);
    }
    if (d.codeMode) {
      const int n = std::snprintf(number, sizeof number, "%lld", static_cast<long long>(k + 1));
      const std::string_view digits(number, static_cast<std::size_t>(n));
      const double w = measureText(*l.font, digits, l.size);
      drawText(r, *l.font, digits, rect.x + l.gutter - 8 * s - w, baselineOf(k), l.size,
               k == caret.line && d.focused ? t.textColor : t.dimTextColor);
    }
  }

  // The narrower clip keeps text that is scrolled sideways from running over the line numbers.
  pushClip(r, l.textArea);
  const double x0 = l.textArea.x + l.margin - editor.scrollX;
  const auto [selStart, selEnd] = editorSelection(editor);
  const bool selection = editorHasSelection(editor);
  for (std::int64_t k = first; k <= last; ++k) {
    const std::string& line = editorLineAt(editor, k);
    const double top = lineTop(k);
    if (selection && k >= selStart.line && k <= selEnd.line) {
      const double a = k == selStart.line ? editorPrefixWidth(l, line, selStart.column) : 0;
      // A line whose break is selected is filled half a character past its end, so selected empty
      // lines show too. The minimum width of 1 below keeps a last line that ends at column 0
      // visible.
      const double b = k == selEnd.line ? editorPrefixWidth(l, line, selEnd.column)
                                        : editorTextWidth(l, line) + 0.5 * l.charWidth;
      fillRect(r, UiRect{x0 + a, top, std::max(1.0, b - a), l.lineHeight}, ctx.theme.selectionFill);
    } else if (d.codeMode && d.focused && k == caret.line) {
      fillRect(r, UiRect{l.textArea.x, top, l.textArea.w, l.lineHeight},
               withAlpha(t.textColor, 0.05));
    }
    drawEditorLine(r, l, line, x0, baselineOf(k), t.textColor, d.colorizer);
  }
  if (d.caretShown) {
    // Rounded to a whole pixel so the thin caret bar stays sharp at any sideways scroll.
    const double cx =
        std::round(x0 + editorPrefixWidth(l, editorLineAt(editor, caret.line), caret.column));
    fillRect(r,
             UiRect{cx, double(caret.line) * l.lineHeight + rect.y + l.margin - editor.scrollY + s,
                    std::max(1.0, 1.5 * s), l.lineHeight - 2 * s},
             t.textColor);
  }
  // Both clips must go before the bars and border are drawn, as they lie outside the clipped area.
  popClip(r);
  popClip(r);

  const EditorThumbs thumbs = editorThumbs(l, editor);
  if (l.vOverflow > 0) {
    fillRect(r, l.vBar, t.trackColor);
    fillRoundRect(r, thumbs.v, 0.5 * l.barSize - 2 * s,
                  editor.draggingVScroll || d.overVBar ? t.thumbHoverColor : t.thumbColor);
  }
  if (l.hOverflow > 0) {
    fillRect(r, l.hBarRect, t.trackColor);
    fillRoundRect(r, thumbs.h, 0.5 * l.hBar - 2 * s,
                  editor.draggingHScroll || d.overHBar ? t.thumbHoverColor : t.thumbColor);
  }
  strokeRect(r, rect, 1, d.focused ? withAlpha(t.accentColor, 0.6) : t.lineColor);
}

}  // namespace

// Makes a colorizer's output fit for drawing in order. Each span is cut to the line, and one
// starting before the end of the last kept span is dropped whole. For length 10, the spans [2, 5),
// [4, 8) and [7, 20) become [2, 5) and [7, 10).
std::vector<TextSpan> checkedSpans(std::vector<TextSpan> spans, std::int64_t length) {
  std::vector<TextSpan> out;
  out.reserve(spans.size());
  std::int64_t end = 0;
  for (TextSpan span : spans) {
    span.start = std::clamp<std::int64_t>(span.start, 0, length);
    // The lower bound is the clamped start, so a reversed span becomes empty instead of getting a
    // negative length.
    span.end = std::clamp<std::int64_t>(span.end, span.start, length);
    if (span.start < end) continue;
    end = span.end;
    out.push_back(span);
  }
  return out;
}

// Measures everything the frame needs in one pass. Room for the vertical bar is set aside even
// when nothing overflows, so the text width does not depend on the height. That lets the order run
// straight: width, sideways overflow, horizontal bar, text height, vertical overflow.
EditorLayout editorLayout(const UiContext& ctx, const TextEditor& editor, const UiRect& rect,
                          GlyphAtlas& font, double size, bool codeMode) {
  EditorLayout l;
  l.rect = rect;
  l.font = &font;
  l.scale = ctx.scale;
  const double s = ctx.scale;
  l.size = size > 0 ? size : smallTextPx(ctx) + 1;
  l.lineHeight = std::round(1.45 * l.size);
  // Written as a negated test so that NaN is caught as well; other code divides by this height.
  if (!(l.lineHeight >= 1)) l.lineHeight = 1;
  l.charWidth = measureText(font, "0", l.size);
  if (!(l.charWidth > 1)) l.charWidth = 1;
  l.lineCount = static_cast<std::int64_t>(editor.lines.size());
  l.gutter = codeMode
                 ? std::round(double(std::max<std::int64_t>(3, editorDigitCount(l.lineCount))) *
                                  l.charWidth +
                              16 * s)
                 : 0;
  l.margin = 6 * s;
  l.barSize = ctx.theme.scrollBarWidth * s;
  l.textW = rect.w - l.gutter - l.barSize;
  // The widths are cached in the line blocks under this font and size, so an edit does not mean
  // measuring the whole text again.
  l.widest = editor.lines.widestLine(
      [&font, size = l.size](std::string_view line) {
        return line.empty() ? 0.0 : measureText(font, line, size);
      },
      &font, l.size);
  // Two spare characters after the widest line leave room for the caret at its end. With widest
  // 500, charWidth 8, margin 6 and textW 400 the overflow is 500 + 16 + 12 - 400 = 128.
  l.hOverflow = l.widest + 2 * l.charWidth + 2 * l.margin - l.textW;
  if (!(l.hOverflow > 0)) l.hOverflow = 0;
  l.hBar = l.hOverflow > 0 ? l.barSize : 0;
  l.textH = rect.h - l.hBar;
  l.textArea = UiRect{rect.x + l.gutter, rect.y, l.textW, l.textH};
  l.contentH = double(l.lineCount) * l.lineHeight + 2 * l.margin;
  l.vOverflow = std::max(0.0, l.contentH - l.textH);
  l.vBar = UiRect{rect.x + rect.w - l.barSize, rect.y, l.barSize, l.textH};
  l.hBarRect = UiRect{l.textArea.x, rect.y + l.textH, l.textW, l.hBar};
  return l;
}

TextPos editorHitTest(const EditorLayout& l, const TextEditor& editor, Vec2 mouse) {
  const double row = std::floor((mouse.y - l.rect.y - l.margin + editor.scrollY) / l.lineHeight);
  const std::int64_t line =
      std::isfinite(row) ? std::int64_t(std::clamp(row, 0.0, double(l.lineCount - 1))) : 0;
  const std::string& text = editorLineAt(editor, line);
  const std::int64_t column =
      textIndexAt(*l.font, text, l.size, mouse.x - l.textArea.x - l.margin + editor.scrollX);
  return TextPos{line, column};
}

void editorTextContext(UiContext& ctx, const TextEditor& editor, const UiRect& caretRect) {
  const auto count = static_cast<std::int64_t>(editor.lines.size());
  const std::int64_t caretLine = std::clamp<std::int64_t>(editor.caret.line, 0, count - 1);
  const std::int64_t from = std::max<std::int64_t>(0, caretLine - 40);
  const std::int64_t to = std::min<std::int64_t>(count - 1, caretLine + 40);
  std::string text;
  std::int64_t caretOffset = 0, anchorOffset = 0;
  const auto offsetIn = [&](std::int64_t column, std::int64_t line) {
    const auto length = static_cast<std::int64_t>(editorLineAt(editor, line).size());
    return static_cast<std::int64_t>(text.size()) + std::clamp<std::int64_t>(column, 0, length);
  };
  if (editor.anchor.line > to) anchorOffset = -1;  // filled in once the text is whole
  for (std::int64_t line = from; line <= to; ++line) {
    if (line > from) text.push_back('\n');
    // The offsets must be taken after the line break is added and before the line is, when the
    // text's size is exactly where this line starts.
    if (line == caretLine) caretOffset = offsetIn(editor.caret.column, line);
    if (line == editor.anchor.line) anchorOffset = offsetIn(editor.anchor.column, line);
    text += editorLineAt(editor, line);
  }
  if (anchorOffset < 0) anchorOffset = static_cast<std::int64_t>(text.size());
  setTextInputContext(ctx, text, anchorOffset, caretOffset, caretRect);
}
namespace {

// The wheel scrolls the text: sideways with a horizontal wheel or Shift; the vertical wheel
// stops here even when there is nothing to scroll.
void editorWheel(UiContext& ctx, TextEditor& editor, const EditorLayout& l, WidgetId id,
                 const UiRect& rect, bool overWidget) {
  // Clearing the wheel stops the steps below from using the same motion again. It drops the
  // vertical part too, so a diagonal move scrolls only sideways.
  if (overWidget && ctx.wheel.x != 0) {
    editor.scrollX -= ctx.wheel.x * 6 * l.charWidth;
    ctx.wheel = Vec2{};
  }
  if (overWidget && shiftHeld(ctx) && ctx.wheel.y != 0) {
    editor.scrollX -= ctx.wheel.y * 6 * l.charWidth;
    ctx.wheel = Vec2{};
  }
  if (l.vOverflow > 0) editor.scrollY -= wheelScroll(ctx, id, rect, 3 * l.lineHeight, l.barSize);
  if (overWidget && !shiftHeld(ctx) && l.vOverflow <= 0 && ctx.wheel.y != 0) ctx.wheel = Vec2{};
}

// Where the mouse is over the editor this frame.
struct EditorHover {
  bool widget = false, text = false, vBar = false, hBar = false;
};

// A press on a bar grabs its thumb, jumping it under the mouse when pressed beside it.
void editorBarPress(UiContext& ctx, TextEditor& editor, const EditorLayout& l, const UiRect& rect,
                    bool vertical) {
  const EditorThumbs thumbs = editorThumbs(l, editor);
  if (vertical) {
    editor.draggingVScroll = true;
    // Centres the thumb on the mouse: with textH 300, a thumb of 75 and an overflow of 900, a
    // press 150 down gives (150 - 37.5) / 225 * 900 = 450. The lower limit of 1 prevents a
    // division by zero when the thumb fills its track.
    if (!editorPointIn(thumbs.v, ctx.mouse))
      editor.scrollY = (ctx.mouse.y - rect.y - thumbs.vThumbH / 2) /
                       std::max(1.0, l.textH - thumbs.vThumbH) * l.vOverflow;
    editor.vDragStartY = ctx.mouse.y;
    // The jump can overshoot near the ends of the track, so the drag starts from the clamped
    // value.
    editor.vDragStartScroll = std::clamp(editor.scrollY, 0.0, l.vOverflow);
    return;
  }
  editor.draggingHScroll = true;
  if (!editorPointIn(thumbs.h, ctx.mouse))
    editor.scrollX = (ctx.mouse.x - l.hBarRect.x - thumbs.hThumbW / 2) /
                     std::max(1.0, l.textW - thumbs.hThumbW) * l.hOverflow;
  editor.hDragStartX = ctx.mouse.x;
  editor.hDragStartScroll = std::clamp(editor.scrollX, 0.0, l.hOverflow);
}

// A press on the text places the caret or selects a word; one in the margin takes the line's
// start.
void editorTextPress(UiContext& ctx, TextEditor& editor, const EditorLayout& l, bool overText) {
  requestTextInputRestart(ctx);
  const TextPos hit = editorHitTest(l, editor, ctx.mouse);
  if (!overText) {
    setCaret(editor, TextPos{hit.line, 0}, shiftHeld(ctx));
    editor.selecting = true;
    return;
  }
  // A double click leaves selecting off; otherwise editorDrags, which runs later in the same
  // frame, would move the caret to the mouse and spoil the word selection.
  if (ctx.doubleClicked[kLeftButton]) {
    selectWordAt(editor, hit);
  } else {
    setCaret(editor, hit, shiftHeld(ctx));
    editor.selecting = true;
  }
  editor.preferredColumn = -1;
}

// Held buttons drag the thumbs or extend the selection, scrolling past the text's edges.
void editorDrags(UiContext& ctx, TextEditor& editor, const EditorLayout& l) {
  const bool held = ctx.buttonsHeld[kLeftButton];
  if (editor.draggingVScroll) {
    if (held)
      editor.scrollY = (ctx.mouse.y - editor.vDragStartY) /
                           std::max(1.0, l.textH - editorThumbs(l, editor).vThumbH) * l.vOverflow +
                       editor.vDragStartScroll;
    else
      editor.draggingVScroll = false;
  }
  if (editor.draggingHScroll) {
    if (held)
      editor.scrollX = (ctx.mouse.x - editor.hDragStartX) /
                           std::max(1.0, l.textW - editorThumbs(l, editor).hThumbW) * l.hOverflow +
                       editor.hDragStartScroll;
    else
      editor.draggingHScroll = false;
  }
  if (!editor.selecting) return;
  if (!held) {
    editor.selecting = false;
    return;
  }
  // Only the caret follows the mouse; the anchor stays where the press put it, and the two bound
  // the selection.
  editor.caret = editorHitTest(l, editor, ctx.mouse);
  const UiRect& a = l.textArea;
  if (ctx.mouse.y < a.y) editor.scrollY -= l.lineHeight;
  if (ctx.mouse.y > a.y + a.h) editor.scrollY += l.lineHeight;
  if (ctx.mouse.x < a.x) editor.scrollX -= 2 * l.charWidth;
  if (ctx.mouse.x > a.x + a.w) editor.scrollX += 2 * l.charWidth;
  // Asks for another frame so that scrolling goes on while the mouse rests beyond the edge.
  ctx.needsFrame = true;
}

// A right click outside the selection moves the caret there; the text menu opens.
void editorRightPress(UiContext& ctx, TextEditor& editor, const EditorLayout& l, WidgetId id) {
  setFocus(ctx, id);
  const TextPos hit = clampTextPos(editor, editorHitTest(l, editor, ctx.mouse));
  const auto [start, end] = editorSelection(editor);
  // Both ends count as inside, so a click there keeps the selection for Cut and Copy. With columns
  // 2 to 6 selected, column 6 keeps it and column 7 collapses it.
  if (!editorHasSelection(editor) || textPosLess(hit, start) || textPosLess(end, hit)) {
    editor.caret = editor.anchor = hit;
    editor.scrollToCaret = true;
  }
  editor.preferredColumn = -1;
  openTextMenu(ctx, id);
}

void applyEditorTextMenu(UiContext& ctx, TextEditor& editor, TextMenuAction action) {
  const double now = ctx.time;
  switch (action) {
    case tmUndo:
      editorUndo(editor);
      break;
    case tmRedo:
      editorRedo(editor);
      break;
    case tmCut:
      if (editorHasSelection(editor)) {
        if (ctx.window) setClipboardText(*ctx.window, editorSelectedText(editor));
        removeSelectedText(editor, now);
      }
      break;
    case tmCopy:
      if (editorHasSelection(editor) && ctx.window)
        setClipboardText(*ctx.window, editorSelectedText(editor));
      break;
    case tmPaste: {
      const std::string text = ctx.window ? getClipboardText(*ctx.window) : std::string();
      // An empty clipboard leaves text and selection as they are.
      if (!text.empty()) typeEditorText(editor, text, now);
      break;
    }
    case tmDelete:
      removeSelectedText(editor, now);
      break;
    case tmSelectAll:
      selectAllText(editor);
      break;
    default:
      break;
  }
}

void editorTextMenu(UiContext& ctx, TextEditor& editor, WidgetId id) {
  const bool hasText = editor.lines.size() > 1 || !editor.lines[0].empty();
  const TextMenuAction action =
      textContextMenu(ctx, id, editorHasSelection(editor), hasText, true, true, true,
                      editorCanUndo(editor), editorCanRedo(editor));
  applyEditorTextMenu(ctx, editor, action);
}

// Tells the window where the focused caret is, for the input method and the focus ring.
void reportEditorCaret(UiContext& ctx, const TextEditor& editor, const EditorLayout& l,
                       const UiRect& rect) {
  const TextPos caret = clampTextPos(editor, editor.caret);
  // Kept inside the editor even when the caret is scrolled out of view. The inner max keeps the
  // upper bound from falling below the lower one, which std::clamp requires, when the editor is
  // shorter than a line.
  const double caretTop =
      std::clamp(double(caret.line) * l.lineHeight + rect.y + l.margin - editor.scrollY, rect.y,
                 std::max(rect.y, rect.y + rect.h - l.lineHeight));
  const double h = std::min(l.lineHeight, rect.h);
  noteFocusedFieldRect(ctx, UiRect{rect.x, caretTop, rect.w, h});
  const double caretX =
      std::round(l.textArea.x + l.margin - editor.scrollX +
                 editorPrefixWidth(l, editorLineAt(editor, caret.line), caret.column));
  editorTextContext(ctx, editor,
                    UiRect{std::clamp(caretX, rect.x, rect.x + rect.w), caretTop, 1, h});
}

// The mouse over the editor: the wheel, a press, the drags and the text menu.
void editorMouse(UiContext& ctx, TextEditor& editor, const EditorLayout& l, WidgetId id,
                 const UiRect& rect, const EditorHover& over) {
  // An activeId of 0 means no other widget holds the mouse. The press comes before editorDrags so
  // that a drag begins in the same frame.
  if (ctx.buttonsPressed[kLeftButton] && over.widget && ctx.activeId == 0) {
    setFocus(ctx, id);
    setActive(ctx, id);
    if (over.vBar || over.hBar)
      editorBarPress(ctx, editor, l, rect, over.vBar);
    else
      editorTextPress(ctx, editor, l, over.text);
  }
  editorDrags(ctx, editor, l);
  if (rightClickedOn(ctx, l.textArea)) editorRightPress(ctx, editor, l, id);
  editorTextMenu(ctx, editor, id);
}

}  // namespace

// Input is handled against the layout of the text as it stood at the start of the frame, drawing
// against the layout after the edits. The version is noted before any input, so edits from the
// text menu count as changes just like typed ones.
bool textEditorWidget(UiContext& ctx, std::string_view label, TextEditorRef editorRef,
                      const UiRect& rect, GlyphAtlas& font, const TextColorizer& colorizer,
                      double size, bool codeMode, bool plain, bool caretWhenUnfocused) {
  TextEditor& editor = *editorRef;
  const WidgetId id = widgetId(ctx, label);
  const std::int64_t version = editor.version;
  EditorLayout l = editorLayout(ctx, editor, rect, font, size, codeMode);
  addFocusable(ctx, id);
  EditorHover over;
  over.widget = hovering(ctx, rect);
  over.text = hovering(ctx, l.textArea);
  if (over.text) ctx.cursor = curIBeam;
  // While a popup is open, the wheel is left alone.
  if (ctx.popupId == 0) editorWheel(ctx, editor, l, id, rect, over.widget);
  over.vBar = l.vOverflow > 0 && hovering(ctx, l.vBar);
  over.hBar = l.hOverflow > 0 && hovering(ctx, l.hBarRect);
  editorMouse(ctx, editor, l, id, rect, over);

  // Read after editorMouse, so a press that gives focus lets keys work in the same frame.
  bool focused = hasFocus(ctx, id);
  if (focused) {
    ctx.wantTextInput = true;
    if (!plain) ctx.tabOwner = id;
    // A page is one less than the whole lines that fit, so a line of context stays in view: textH
    // 300 at lineHeight 19 fits 15 and moves 14. A very low editor still moves by 1.
    const std::int64_t pageLines =
        std::max<std::int64_t>(1, std::int64_t(std::trunc(l.textH / l.lineHeight)) - 1);
    editorHandleKeys(ctx, editor, l.lineHeight, pageLines, plain);
  }

  // The edits may have changed the line count and the widest line.
  const bool changed = editor.version != version;
  if (changed) l = editorLayout(ctx, editor, rect, font, size, codeMode);
  if (editor.scrollToCaret) {
    // The request is used up here, so later wheel scrolling is not pulled back to the caret.
    editor.scrollToCaret = false;
    bringCaretIntoView(editor, l);
  }
  clampEditorScroll(editor, l);

  // Asked again because the key handling in between may have moved the focus.
  focused = hasFocus(ctx, id);
  // The caret is on for half a second and off for half: at 3.2 s, 6 is even and it shows; at 3.7
  // s, 7 is odd and it hides. A frame that changed the text shows it regardless.
  const bool blinkShown = changed || static_cast<std::int64_t>(std::trunc(ctx.time * 2)) % 2 == 0;
  EditorDraw draw{l,         editor,   focused,   focused ? blinkShown : caretWhenUnfocused,
                  colorizer, codeMode, over.vBar, over.hBar};
  drawEditor(ctx, draw);

  // Comes after the scroll is settled, so the reported place matches the caret just drawn.
  if (focused) reportEditorCaret(ctx, editor, l, rect);
  if (editor.selecting || editor.draggingVScroll || editor.draggingHScroll) ctx.needsFrame = true;
  ctx.lastRect = rect;
  ctx.lastId = id;
  return editor.version != version;
}

}  // namespace torlen
