/*
 * Carries out the text tool's clicks and drags and builds or updates text objects in the document.
 * A click goes to curve picking first, then to a text under the pointer, and only then starts a
 * new text. Creation runs through createOrUpdateText, which adds an object only while no text is
 * being edited, so a running edit has to be ended beforehand. Sliding along a curve starts with
 * grabTextOnCurve, whose stored distance each dragTextOnCurve call compares with and then
 * replaces.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/text/text.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/text_curve.h"
#include "document/undo.h"
#include "document/units.h"
#include "fonts/library/font_library.h"
#include "fonts/text/text_carets.h"
#include "fonts/text/text_outlines.h"
#include "geometry/path/flatten.h"
#include "geometry/polygon/polyline.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "ui/texteditor/texteditor.h"

namespace torlen {

namespace {

constexpr const char* kPickCurveText = "Click the vector the text should follow (Esc: cancel)";

TextAlign limitedAlign(std::int64_t align) {
  return static_cast<TextAlign>(std::clamp<std::int64_t>(align, 0, 2));
}

// The settings the outlines follow from, besides the text and the family.
void copyTextSettings(TextSettings& to, const TextSettings& from) {
  // Anchor and rotation are left alone, so an edit neither moves nor turns the text; a newly
  // created text gets its anchor separately.
  to.bold = from.bold;
  to.italic = from.italic;
  to.size = from.size;
  to.align = limitedAlign(from.align);
  to.charSpacing = from.charSpacing;
  to.lineSpacing = from.lineSpacing;
  to.onCurve = from.onCurve;
  to.curve = from.curve;
  to.curveOffset = from.curveOffset;
  to.curvePos = from.curvePos;
  to.hasCurvePos = from.hasCurvePos;
  to.weld = from.weld;
}

void keyNumber(std::string& key, double v) {
  char buffer[40];
  // 17 significant digits tell different finite doubles apart, and the closing bar keeps 1 and 23
  // from reading like 12 and 3.
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  key += buffer;
  key += '|';
}

void keyText(std::string& key, const std::string& text) {
  // '|' separates fields and '\' escapes, so no text can end a field early.
  for (const char c : text) {
    if (c == '|' || c == '\\') key += '\\';
    key += c;
  }
  key += '|';
}

struct CurveLine {
  Polyline points;
  double length = 0;
  bool closed = false;
};

CurveLine toolCurveLine(const AppState& app) {
  CurveLine line;
  const Path& curve = app.textTool.curve;
  // Grab and drag must flatten alike, or their distances along the curve could not be compared.
  line.points = flattenPath(curve, 0.02);
  line.closed = curve.closed;
  if (line.points.size() >= 2) line.length = polylineLength(line.points, line.closed);
  return line;
}

}  // namespace

std::string textSettingsKey(const TextSettings& s) {
  std::string key;
  keyText(key, s.text);
  keyText(key, s.fontFamily);
  keyText(key, s.fontPath);
  key += s.bold ? "b|" : "-|";
  key += s.italic ? "i|" : "-|";
  keyNumber(key, s.size);
  keyNumber(key, static_cast<double>(s.align));
  keyNumber(key, s.charSpacing);
  keyNumber(key, s.lineSpacing);
  keyNumber(key, s.anchor.x);
  keyNumber(key, s.anchor.y);
  keyNumber(key, s.rotation);
  key += s.onCurve ? "c|" : "-|";
  key += s.curve.closed ? "z|" : "-|";
  for (const Vertex& v : s.curve.verts) {
    keyNumber(key, v.p.x);
    keyNumber(key, v.p.y);
    keyNumber(key, static_cast<double>(v.kind));
    keyNumber(key, v.bulge);
    keyNumber(key, v.c1.x);
    keyNumber(key, v.c1.y);
    keyNumber(key, v.c2.x);
    keyNumber(key, v.c2.y);
  }
  // Closes the vertex list, whose length varies, so the numbers after it cannot be taken for
  // another vertex.
  key += "/|";
  keyNumber(key, s.curveOffset);
  keyNumber(key, s.curvePos);
  key += s.hasCurvePos ? "p|" : "-|";
  key += s.weld ? "w" : "-";
  return key;
}

void rememberFont(AppState& app, const std::string& family) {
  if (family.empty()) return;
  Settings& settings = app.settings;
  // At least one font is kept even for a limit of 0 or less. With A, B, C stored and a limit of 3,
  // using C gives C, A, B and using D gives D, A, B.
  const std::int64_t limit = settings.recentFontCount > 0 ? settings.recentFontCount : 1;
  std::vector<std::string> fonts{family};
  for (const std::string& old : settings.recentFonts) {
    if (static_cast<std::int64_t>(fonts.size()) >= limit) break;
    if (old != family) fonts.push_back(old);
  }
  if (fonts == settings.recentFonts) return;
  settings.recentFonts = std::move(fonts);
  saveSettings(app);
}

void createOrUpdateText(AppState& app, const TextSettings& settings, Vec2 point, bool withUndo,
                        bool rememberFontNow) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  FontLibrary& fonts = fontLibrary();
  // Held to the end of the function, so other holders of this lock cannot change the font list
  // between the family test and the building of the outlines.
  const std::lock_guard<std::recursive_mutex> hold(fonts.lock);
  ensureFontList(fonts);
  const std::string family =
      hasFontFamily(fonts, settings.fontFamily) ? settings.fontFamily : defaultFontFamily(fonts);
  const std::int64_t editId = app.textEditing.textEditId;
  // An id whose object is gone or is not a text leads to a new text instead of an error.
  const DocObjectPtr edited = editId != 0 ? objectById(doc, editId) : nullptr;
  if (edited && edited->kind == okText) {
    // The undo step must be taken before the first change, or undo would bring back the edited
    // text.
    if (withUndo) pushUndo(doc, "Edit text");
    edited->text.text = settings.text;
    edited->text.fontFamily = family;
    edited->text.fontPath.clear();
    copyTextSettings(edited->text, settings);
    updateTextOutlines(fonts, *edited);
    doc.changed = true;
    markDocumentChanged(app);
    if (rememberFontNow) rememberFont(app, family);
    return;
  }
  DocObjectPtr object = newTextObject(fonts, settings.text, settings.size, point, family,
                                      settings.bold, settings.italic, limitedAlign(settings.align));
  // newTextObject was given only part of the settings; spacing, weld and curve arrive here, so the
  // outlines are built after it.
  copyTextSettings(object->text, settings);
  object->text.anchor = point;
  updateTextOutlines(fonts, *object);
  // Creation takes its undo step and remembers the font whatever the two flags say; they steer
  // only the edit branch.
  pushUndo(doc, "Create text");
  deselectAll(doc);
  addObject(doc, object);
  object->selected = true;
  markDocumentChanged(app);
  rememberFont(app, family);
}

void createTextAt(AppState& app, Vec2 point) {
  if (!app.doc || !isFinitePoint(point)) return;
  const TextSettings settings = textRecordFromTool(app, point);
  // With an edit still open this would change that text rather than add one, so callers run
  // endTextEdit first.
  createOrUpdateText(app, settings, point, true, true);
  Document& doc = *app.doc;
  if (doc.objects.empty()) return;
  TextEditingState& edit = app.textEditing;
  edit.textEditId = doc.objects.back()->id;
  edit.newTextPending = false;
  edit.textEditSerial = lastUndoSerial(doc);
  edit.textSynced = app.drawingForms.text;
  app.textPlacing.created = true;
  app.textPlacing.key = textSettingsKey(settings);
}

void beginTextAt(AppState& app, Vec2 point) { createTextAt(app, point); }

void setTextCurve(AppState& app, const Path& path) {
  TextToolFlags& tool = app.textTool;
  // The curve is copied, so later changes to the picked vector do not reach the tool.
  tool.curve = path;
  tool.hasCurve = true;
  // Limited before the cast to one byte below, which would turn 256 into 0.
  tool.align = limitedAlign(tool.align);
  tool.curvePos = curveAlignPos(path, static_cast<std::uint8_t>(tool.align));
  tool.hasCurvePos = true;
  tool.pickingCurve = false;
}

void textToolClick(AppState& app, Vec2 point, Vec2 snappedPoint, double radius, bool doubleClick,
                   bool shift) {
  if (!app.doc || !isFinitePoint(point) || !isFinitePoint(snappedPoint)) return;
  Document& doc = *app.doc;
  TextToolFlags& tool = app.textTool;
  // The click is used up either way, and picking goes on until a path of at least two vertices is
  // hit.
  if (tool.pickingCurve) {
    const DocObjectPtr object = pickObjectAt(app, point, radius);
    if (object && object->kind == okPath && object->path.verts.size() > 1) {
      setTextCurve(app, object->path);
      showStatus(app, "");
    } else {
      showStatus(app, kPickCurveText);
    }
    return;
  }
  const TextHit hit = textHitAt(app, point, radius);
  TextEditor& editor = textEditor(app);
  TextEditingState& edit = app.textEditing;
  if (hit.object) {
    if (hit.object->id != edit.textEditId) {
      deselectAll(doc);
      hit.object->selected = true;
      beginTextEdit(app, *hit.object);
    }
    // Clamped against the editor's lines, so the edit of a newly hit text has to begin above.
    const TextPos pos = clampTextPos(editor, textPos(hit.line, hit.column));
    if (doubleClick) {
      selectWordAt(editor, pos);
    } else {
      setCaret(editor, pos, shift);
    }
    edit.caretPlaced = true;
    app.pointer.textDragSelect = !doubleClick;
    return;
  }
  // Has to be read before endTextEdit ends the edit it asks about.
  const bool wasEditing = edit.textEditId != 0;
  endTextEdit(app);
  deselectAll(doc);
  edit.newTextPending = true;
  tool.startPoint = snappedPoint;
  app.textPlacing.created = false;
  // After an edit the form is emptied and waits for typing; otherwise text already on the form is
  // placed at once, and an empty form only gets its caret at the end.
  if (wasEditing) {
    app.drawingForms.text.clear();
    tool.hasCurve = false;
    syncTextEditor(app);
  } else if (!app.drawingForms.text.empty()) {
    createTextAt(app, snappedPoint);
  } else {
    const auto last = static_cast<std::int64_t>(editor.lines.size()) - 1;
    setCaret(editor, {last, static_cast<std::int64_t>(editor.lines.back().size())}, false);
  }
}

void placeTextCaret(AppState& app, Vec2 point, bool extend) {
  if (!app.doc || !isFinitePoint(point)) return;
  const DocObjectPtr object = objectById(*app.doc, app.textEditing.textEditId);
  if (!object || object->kind != okText) return;
  const TextCaretLayout lines = textLayout(app);
  const CaretHit hit = nearestCaret(lines, point);
  if (!hit.found) return;
  TextEditor& editor = textEditor(app);
  setCaret(editor, clampTextPos(editor, textPos(hit.line, hit.byteIndex)), extend);
}

double curveDistanceAt(AppState& app, Vec2 point) {
  const CurveLine line = toolCurveLine(app);
  if (line.points.size() < 2 || !isFinitePoint(point)) return 0;
  return projectOntoPolyline(line.points, point, line.closed).first;
}

void grabTextOnCurve(AppState& app, Vec2 point) {
  app.textPlacing.curveGrab = curveDistanceAt(app, point);
}

void dragTextOnCurve(AppState& app, Vec2 point) {
  const CurveLine line = toolCurveLine(app);
  const double total = line.length;
  // Written as a negation so that a NaN length is refused too.
  if (!(total > 1e-9) || !isFinitePoint(point)) return;
  TextToolFlags& tool = app.textTool;
  double& grab = app.textPlacing.curveGrab;
  const double c = projectOntoPolyline(line.points, point, line.closed).first;
  // Moves by the difference from the last projection, so the text keeps its offset from the
  // pointer rather than jumping to it.
  double d = c - grab;
  // On a closed curve of length 100, going from 98 to 3 gives -95, which becomes +5.
  if (line.closed) {
    // Crossing the start of a closed curve moves the short way round.
    while (d > total / 2) d -= total;
    while (d <= -total / 2) d += total;
  }
  grab = c;
  if (std::fabs(d) < 1e-12) return;
  // Without a position of its own, the text starts from where its alignment puts it.
  if (!tool.hasCurvePos)
    tool.curvePos = curveAlignPos(tool.curve, static_cast<std::uint8_t>(limitedAlign(tool.align)));
  tool.hasCurvePos = true;
  if (line.closed) {
    // Wraps into the range from 0 up to the length: with 100, 98 + 5 gives 3, while 2 - 5 gives -3
    // and then 97.
    tool.curvePos = std::fmod(tool.curvePos + d, total);
    if (tool.curvePos < 0) tool.curvePos += total;
  } else {
    tool.curvePos += d;
  }
  const JobSetup& job = app.doc ? app.doc->job : JobSetup{};
  showStatus(app, "Position on curve " + formatLength(job, tool.curvePos, 2) + " of " +
                      formatLength(job, total, 2));
  app.redrawRequest = true;
}

}  // namespace torlen
