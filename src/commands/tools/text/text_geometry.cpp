/*
 * Builds the text tool's settings record and, from it, the grabber on a followed curve, first in
 * world mm and then on the screen. The caret and the selection highlight take another route: the
 * text layout supplies the stops, and the text editor supplies the positions to look up among
 * them. When the conditions for showing something do not hold, the result comes back empty.
 */
#include <algorithm>
#include <mutex>

#include "commands/edit/edit.h"
#include "commands/tools/text/text.h"
#include "fonts/library/font_library.h"
#include "state/app_state.h"
#include "ui/texteditor/texteditor.h"

namespace torlen {

namespace {

bool textToolOpen(const AppState& app) {
  return app.view.drawTool == dtText && app.dock.activeFeature == fkText;
}

}  // namespace

TextSettings textRecordFromTool(AppState& app, Vec2 position) {
  const DrawingFormState& form = app.drawingForms;
  const TextToolFlags& tool = app.textTool;
  TextSettings t;
  t.text = form.text;
  t.fontFamily = form.textFont;
  t.bold = form.textBold;
  t.italic = form.textItalic;
  t.size = form.textHeight;
  // Limits the stored number first, so the cast cannot yield a value outside 0 to 2.
  t.align = static_cast<TextAlign>(std::clamp<std::int64_t>(tool.align, 0, 2));
  t.charSpacing = form.textCharSpacing;
  t.lineSpacing = form.textLineSpacing;
  t.weld = form.textWeld;
  t.anchor = position;
  t.onCurve = tool.hasCurve;
  t.curve = tool.curve;
  t.curveOffset = tool.curveOffset;
  t.curvePos = tool.curvePos;
  t.hasCurvePos = tool.hasCurvePos;
  FontLibrary& fonts = fontLibrary();
  // Held until the return, since the family test and the default's path and name must come from
  // one state of the font list.
  const std::lock_guard<std::recursive_mutex> hold(fonts.lock);
  ensureFontList(fonts);
  if (!hasFontFamily(fonts, t.fontFamily)) {
    t.fontPath = defaultFontPath(fonts);
    t.fontFamily = defaultFontFamily(fonts);
  }
  return t;
}

CurveGrabber textCurveGrabber(AppState& app) {
  const TextToolFlags& tool = app.textTool;
  if (!textToolOpen(app) || !tool.hasCurve || tool.pickingCurve) return {};
  const CurveHandle h = curveStartHandle(textRecordFromTool(app, {0, 0}));
  if (!h.found) return {};
  return {true, h.point, h.dir};
}

CurveGrabberOnScreen textCurveGrabberOnScreen(AppState& app, const ViewMapping& m) {
  const CurveGrabber g = textCurveGrabber(app);
  if (!g.found || !isPointVisible(m, g.point)) return {};
  CurveGrabberOnScreen s;
  s.found = true;
  s.base = m.project(g.point);
  s.knob = s.base + screenDirection(m, g.point, rightNormal(g.direction)) * 11;
  s.along = screenDirection(m, g.point, g.direction);
  return s;
}

CaretGeometry textCaretGeometry(AppState& app) {
  const TextEditingState& edit = app.textEditing;
  if (!textToolOpen(app) || (edit.textEditId == 0 && !edit.newTextPending)) return {};
  const TextCaretLayout lines = textLayout(app);
  if (lines.lines.empty()) return {};
  const TextEditor& editor = textEditor(app);
  const double high = lines.ascent, low = lines.descent;
  CaretGeometry g;
  const CaretMatch at = caretStopAt(lines, editor.caret.line, editor.caret.column);
  if (at.found) {
    // Both offsets run along the stop's own up direction, so the caret tilts with a text on a
    // curve.
    const CaretStop& s = at.stop;
    g.caret.push_back({s.position + s.upDir * low, s.position + s.upDir * high});
  }
  if (!editorHasSelection(editor)) return g;
  const auto [from, to] = editorSelection(editor);
  for (const std::vector<CaretStop>& stops : lines.lines) {
    // Two neighbouring stops bound one cell of the highlight; writing j + 1 < size keeps an empty
    // line from wrapping the unsigned count.
    for (std::size_t j = 0; j + 1 < stops.size(); ++j) {
      const CaretStop& a = stops[j];
      const CaretStop& b = stops[j + 1];
      const TextPos pos = textPos(a.line, a.byteIndex);
      // The end is exclusive: a selection from byte 2 to 5 on a line of one-byte characters
      // highlights 2, 3 and 4.
      if (textPosLess(pos, from) || !textPosLess(pos, to)) continue;
      g.selection.push_back({a.position + a.upDir * low, b.position + b.upDir * low,
                             a.position + a.upDir * high, b.position + b.upDir * high});
    }
  }
  return g;
}

}  // namespace torlen
