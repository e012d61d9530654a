/*
 * Draws the 2D view's rulers and guide lines and turns mouse input on them into guide edits.
 * handleGuideLineInput starts a drag from a press and, in the same call, advances whichever guide
 * drag or ruler click is running; the state between frames lives in app.guides and app.pointer.
 * The tick step from rulerStep drives the drawn ticks and the snapping of the ruler menu's
 * position. Guides are stored in the document in world units, and edits push an undo step before
 * they change the list. Rulers, lines and hit tests share guideScreenLine, so a guide is picked
 * where it is drawn.
 */
#include "views/view2d/rulers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "commands/end_tool.h"
#include "document/undo.h"
#include "document/units.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/render/render.h"
#include "ui/widgets/expression.h"
#include "ui/widgets/menus.h"
#include "ui/widgets/text.h"
#include "ui/widgets/windows.h"
#include "views/view2d/hit_tests.h"
#include "views/view2d/view2d.h"

namespace torlen {

namespace {

// Up to this size a double holds whole numbers exactly, so tick indices survive the casts to and
// from int64.
constexpr double kTickIndexLimit = 9007199254740992.0;  // 2^53

Color verticalGuideColour(double a) { return rgba(40 / 255.0, 170 / 255.0, 60 / 255.0, a); }
Color horizontalGuideColour(double a) { return rgba(220 / 255.0, 40 / 255.0, 40 / 255.0, a); }
Color guideColour(const Guide& g, double a) {
  return g.v ? verticalGuideColour(a) : horizontalGuideColour(a);
}

double uiScale(const AppState& app) { return app.ui ? app.ui->scale : 1.0; }

bool inches(const AppState& app) { return app.doc && app.doc->job.units == unInches; }

// The tick indices from floor(lo / step) to ceil(hi / step); empty when they are not finite,
// lie beyond 2^53 or number more than the ruler's pixels + 2.
struct TickRange {
  // The default is empty: a loop from first to last runs zero times.
  std::int64_t first = 0, last = -1;
};

// For lo -12, hi 95 and step 10 the indices run from -2 to 10. Rounding outwards matters because
// minor ticks are drawn from a major tick towards the next one, so the major tick just outside the
// view must be included.
TickRange tickRange(double lo, double hi, double step, double pixels) {
  // Written as a negated test so that NaN is refused as well; the count test below does the same.
  if (!(step > 0)) return {};
  const double first = std::floor(lo / step), last = std::ceil(hi / step);
  if (!std::isfinite(first) || !std::isfinite(last)) return {};
  if (std::abs(first) > kTickIndexLimit || std::abs(last) > kTickIndexLimit) return {};
  if (!(last - first + 1 <= pixels + 2)) return {};
  return {static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

// The caller must have checked that v holds a value.
double pixelOf(std::optional<std::int64_t> v) { return static_cast<double>(*v); }

Vec2 mouse(const AppState& app) { return app.ui->mouse; }

// Shared by guide drags and ruler clicks, after beginDrag2D. The undo step is left pending until
// the guide list first changes, so a press that changes nothing leaves no entry in the undo
// history.
void startGuideDrag(AppState& app) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  p.dragPressPoint = ui.mouse;
  p.dragLastPoint = ui.mouse;
  p.dragStart = screenToWorld2D(app.view.view2D, ui.mouse);
  p.undoPending = true;
  setActive(ui, widgetId(ui, "view2d"));
}

void endGuideDrag(AppState& app) {
  endDrag2D(app);
  GuideState& g = app.guides;
  g.draggedGuide = -1;
  g.guideDragVertical = g.guideDragNew = g.guideOverRuler = false;
}

// False for a new guide that is not in the list yet (index -1), and for an index that the list has
// since outgrown or lost.
bool draggedGuideValid(const AppState& app) {
  const std::int64_t i = app.guides.draggedGuide;
  return app.doc && i >= 0 && i < static_cast<std::int64_t>(app.doc->guides.size());
}

// A guide drag for one frame.
void continueGuideDrag(AppState& app) {
  UiContext& ui = *app.ui;
  Document& doc = *app.doc;
  GuideState& g = app.guides;
  const View2D& view = app.view.view2D;
  const UiRect& rect = view.rect;
  const double band = app.settings.showRulers ? rulerBand(app) : 0;
  const Vec2 world = screenToWorld2D(view, ui.mouse);
  double pos = g.guideDragVertical ? world.x : world.y;
  const double spacing = app.settings.gridSpacing;
  // Ctrl inverts the snap setting: it turns snapping off when it is on and on when it is off. With
  // a spacing of 5, a position of 12.6 becomes 15 (2.52 rounds to 3).
  if (app.settings.snapGrid != ctrlHeld(ui) && spacing > 0 && std::isfinite(spacing))
    pos = std::round(pos / spacing) * spacing;
  // A vertical guide is dropped on the left ruler, a horizontal one on the top ruler. There is no
  // outer bound, so positions beyond that edge of the view count too.
  g.guideOverRuler = g.guideDragVertical ? ui.mouse.x < rect.x + band : ui.mouse.y < rect.y + band;
  const bool held = ui.buttonsHeld[kLeftButton];
  ui.cursor = g.guideDragVertical ? curSizeWE : curSizeNS;
  if (g.guideOverRuler) {
    // A new guide that has not entered the list is simply discarded when released here.
    if (draggedGuideValid(app)) {
      showStatus(app, "Release to delete this line");
      if (!held) {
        // A guide added or moved earlier in this drag has already pushed its undo step. The
        // deletion then adds none, and one undo returns to the state before the drag.
        if (app.pointer.undoPending) pushUndo(doc, "Delete guide line");
        app.pointer.undoPending = false;
        doc.guides.erase(doc.guides.begin() + g.draggedGuide);
        markDocumentChanged(app);
        showStatus(app, "Guide line deleted");
      }
    }
  } else if (std::isfinite(pos)) {
    const Vec2 d = ui.mouse - app.pointer.dragPressPoint;
    const bool moved = std::hypot(d.x, d.y) > 2;
    const bool exists = draggedGuideValid(app);
    // A new guide is added at once, but an existing one must be more than 2 px from the press
    // point, so a plain click neither snaps it elsewhere nor makes an undo step.
    if (!exists || moved) {
      if (app.pointer.undoPending) {
        pushUndo(doc, exists ? "Move guide line" : "Add guide line");
        app.pointer.undoPending = false;
      }
      Guide guide{g.guideDragVertical, pos};
      // The replacement goes to the end of the list, so the dragged index has to follow it: with
      // three guides, moving index 0 makes it index 2. As the last entry it is also the first that
      // guideIndicesNear finds.
      if (exists) {
        doc.guides.erase(doc.guides.begin() + g.draggedGuide);
        g.guideDragNew = false;
      }
      doc.guides.push_back(guide);
      g.draggedGuide = static_cast<std::int64_t>(doc.guides.size()) - 1;
      markDocumentChanged(app);
      if (exists)
        showStatus(app, std::string(g.guideDragVertical ? "Vertical" : "Horizontal") + " line at " +
                            guideReadout(app, guide) +
                            "   (drop it on the ruler to delete it; Ctrl toggles grid snapping)");
    }
  }
  // Tested last, so the frame of the release still applies its position or deletion.
  if (!held) endGuideDrag(app);
}

// A press on a ruler waits for its release; a right click opens the ruler menu.
void finishRulerClick(AppState& app) {
  UiContext& ui = *app.ui;
  // Waits until both buttons are up, so the drag stays active while either is held.
  if (ui.buttonsHeld[kLeftButton] || ui.buttonsHeld[kRightButton]) return;
  endDrag2D(app);
  const UiRect& rect = app.view.view2D.rect;
  const double band = rulerBand(app);
  const Vec2 d = ui.mouse - app.pointer.dragPressPoint;
  // Ends quietly for a left click, or when the pointer travelled 3 px or more from the press.
  if (!ui.buttonsReleased[kRightButton] || !(std::hypot(d.x, d.y) < 3)) return;
  const bool inTop = ui.mouse.y < rect.y + band && ui.mouse.y >= rect.y;
  const bool inLeft = ui.mouse.x < rect.x + band && ui.mouse.x >= rect.x;
  // Equal flags mean the corner, where both bands overlap, or a release outside both; neither
  // names an axis.
  if (inTop == inLeft) return;
  const bool top = inTop;
  const Vec2 world = screenToWorld2D(app.view.view2D, ui.mouse);
  RulerMenu& menu = app.pointer.rulerMenu;
  // The top ruler measures x, so its menu deals with vertical guides; the left ruler's deals with
  // horizontal ones.
  menu.vertical = top;
  menu.pos = snapToRulerTick(app, top ? world.x : world.y);
  menu.guides = guidesNearPointer(app, ui.mouse, top, !top);
  const std::vector<std::int64_t> near = guideIndicesNear(app, ui.mouse, top, !top);
  // The front entry is the matching guide latest in the list, or -1 when none is near.
  app.pointer.menuGuideIndex = near.empty() ? -1 : near.front();
  openContextMenu(ui, "ruler2d", ui.mouse);
}

}  // namespace

// Decimals needed to tell neighbouring labels apart: a step of 0.5 needs 1, 0.05 needs 2 and 10
// needs 0. The 1e-9 keeps an exact power of ten from being pushed up a digit by rounding in the
// logarithm. A step of 0 gives an infinite result and so 0 decimals.
int rulerDecimals(double stepUnits) {
  const double d = std::ceil(-std::log10(stepUnits) - 1e-9);
  if (!std::isfinite(d) || d < 0) return 0;
  return static_cast<int>(std::min(d, 32.0));
}

// Finds a step whose labels do not collide. The room needed depends on the label width, which
// depends on the step, so it starts from 60 px and repeats with the measured need. At scale 1,
// labels 38 px wide need 48 px, so a 50 mm step at zoom 1 passes. After five attempts the last
// step is used as it is. Needs app.doc and app.ui.
NiceStep rulerStep(const AppState& app) {
  const View2D& view = app.view.view2D;
  double m = 60;
  NiceStep step;
  for (int attempt = 0; attempt < 5; ++attempt) {
    step = niceStep(*app.doc, m / view.zoom);
    const int decimals = rulerDecimals(step.stepUnits);
    const Vec2 a = screenToWorld2D(view, {view.rect.x, view.rect.y + view.rect.h});
    const Vec2 b = screenToWorld2D(view, {view.rect.x + view.rect.w, view.rect.y});
    double widest = 0;
    // The labels nearest the view's edges stand in for the rest, since numbers grow longest away
    // from zero. They are measured at the top ruler's text size, the larger of the two rulers'
    // sizes.
    for (double edge : {a.x, b.x, a.y, b.y}) {
      const double k = std::round(edge / step.stepMm);
      const double units = std::isfinite(k) ? k * step.stepUnits : 0;
      const std::string label = formatNumber(units, decimals);
      widest = std::max(widest, textWidth(*app.ui, label, smallTextPx(*app.ui) - 1, false));
    }
    m = 10 * uiScale(app) + widest;
    if (step.stepMm * view.zoom >= m) return step;
  }
  return step;
}

// Gives the number of parts between two major ticks and the index of the taller minor tick, 0 for
// none. A 10 mm step with mantissa 1 at zoom 10 spans 100 px and gets ten parts, the fifth taller;
// at zoom 5 it spans 50 px and gets five. The 80 px and 64 px limits keep the finer divisions at
// least 8 px apart.
RulerDivisions rulerMinorDivisions(bool inchUnits, const NiceStep& step, double zoom) {
  const double length = step.stepMm * zoom;
  if (step.mantissa == 2) return {4, 2};
  if (step.mantissa == 5) return {5, 0};
  if (inchUnits) return length >= 64 ? RulerDivisions{8, 4} : RulerDivisions{4, 2};
  return length >= 80 ? RulerDivisions{10, 5} : RulerDivisions{5, 0};
}

// Rounds to the nearest minor tick as drawn at the current zoom. With a 10 mm step in five parts
// the spacing is 2 mm, so 13.2 becomes 14.
double snapToRulerTick(const AppState& app, double v) {
  const NiceStep step = rulerStep(app);
  const RulerDivisions n = rulerMinorDivisions(inches(app), step, app.view.view2D.zoom);
  const double spacing = step.stepMm / n.count;
  if (!(spacing > 0)) return v;
  return std::round(v / spacing) * spacing;
}

std::optional<std::int64_t> guideScreenLine(const AppState& app, const Guide& guide) {
  if (!std::isfinite(guide.pos)) return std::nullopt;
  const View2D& view = app.view.view2D;
  const UiRect& r = view.rect;
  if (guide.v) return screenPixel((guide.pos - view.center.x) * view.zoom + r.x + r.w / 2);
  // World y grows upwards and screen y downwards, hence the subtraction. In a view 400 px high
  // that starts at 0 and is centred on y 0, a guide at 50 with zoom 2 lies on pixel row 100.
  return screenPixel(r.y + r.h / 2 - (guide.pos - view.center.y) * view.zoom);
}

// Returns indices from the end of the list backwards, so front() is the most recently added or
// moved match rather than the closest. A negative tolerance selects the default pick size. Hidden
// rulers give an empty list, which keeps guides that are not drawn from being picked.
std::vector<std::int64_t> guideIndicesNear(const AppState& app, Vec2 p, bool vertical,
                                           bool horizontal, double tolerance) {
  std::vector<std::int64_t> out;
  if (!app.settings.showRulers || !app.doc) return out;
  if (tolerance < 0) tolerance = app.ui ? pickSize(*app.ui, 4, 22) : 4;
  const std::vector<Guide>& guides = app.doc->guides;
  for (std::size_t n = guides.size(); n-- > 0;) {
    const Guide& g = guides[n];
    if (g.v ? !vertical : !horizontal) continue;
    const auto line = guideScreenLine(app, g);
    if (!line) continue;
    const double d = g.v ? p.x - pixelOf(line) : p.y - pixelOf(line);
    if (std::abs(d) <= tolerance) out.push_back(static_cast<std::int64_t>(n));
  }
  return out;
}

// Copies the guides, so the result stays usable with deleteGuides after indices have shifted.
std::vector<Guide> guidesNearPointer(const AppState& app, Vec2 p, bool vertical, bool horizontal) {
  std::vector<Guide> out;
  for (std::int64_t i : guideIndicesNear(app, p, vertical, horizontal))
    out.push_back(app.doc->guides[static_cast<std::size_t>(i)]);
  return out;
}

std::string guideReadout(const AppState& app, const Guide& guide) {
  return std::string(guide.v ? "X " : "Y ") + formatLength(app.doc->job, guide.pos, 3);
}

std::string deleteLinesLabel(std::int64_t n) {
  return "Delete " + std::to_string(n) + (n == 1 ? " line" : " lines");
}

void addGuide(AppState& app, bool vertical, double pos) {
  pushUndo(*app.doc, "Add guide line");
  app.doc->guides.push_back({vertical, pos});
  markDocumentChanged(app);
}

void deleteGuides(AppState& app, const std::vector<Guide>& list) {
  if (list.empty()) return;
  pushUndo(*app.doc, list.size() == 1 ? "Delete guide line" : "Delete guide lines");
  // Matches by value, not by index, so duplicates of a listed guide are removed along with it.
  std::erase_if(app.doc->guides, [&](const Guide& g) {
    return std::find(list.begin(), list.end(), g) != list.end();
  });
  markDocumentChanged(app);
}

void deleteAllGuides(AppState& app) {
  // Returns before pushUndo, so an empty list gains no undo step.
  if (app.doc->guides.empty()) return;
  pushUndo(*app.doc, "Delete guide lines");
  app.doc->guides.clear();
  markDocumentChanged(app);
}

// A valid index takes orientation and position from that guide and ignores the last two arguments.
// Another index, such as -1, opens the dialog for a new guide with them. The window object is made
// once and reused.
void openGuideDialog(AppState& app, std::int64_t index, bool vertical, double pos) {
  PointerState& p = app.pointer;
  const std::vector<Guide>& guides = app.doc->guides;
  if (index >= 0 && index < static_cast<std::int64_t>(guides.size())) {
    p.guideDialogIndex = index;
    p.guideDialogVertical = guides[static_cast<std::size_t>(index)].v;
    p.guideDialogPos = guides[static_cast<std::size_t>(index)].pos;
  } else {
    p.guideDialogIndex = -1;
    p.guideDialogVertical = vertical;
    p.guideDialogPos = pos;
  }
  if (!p.guideDialog) p.guideDialog = std::make_shared<UiWindow>();
  p.guideDialog->open = true;
  p.guideDialog->sized = false;
}

void drawGuideLines(AppState& app) {
  if (!app.settings.showRulers || !app.doc || !app.ui) return;
  UiContext& ui = *app.ui;
  const UiRect& r = app.view.view2D.rect;
  const GuideState& g = app.guides;
  const View2DDrag drag = drag2D(app);
  // The highlighted guide is the dragged one, or else the one a press would grab. Objects under
  // the pointer suppress the highlight, as they also take precedence for the press.
  std::int64_t hot = -1;
  if (drag == dsGuide) {
    hot = g.draggedGuide;
  } else if (!viewDragActive(app) && app.view.drawTool == dtSelect && hovering(ui, r) &&
             !anythingUnderPointer(app, ui.mouse)) {
    const auto near = guideIndicesNear(app, ui.mouse, true, true);
    if (!near.empty()) hot = near.front();
  }
  Renderer2D& renderer = *ui.renderer;
  const std::vector<Guide>& guides = app.doc->guides;
  for (std::size_t n = 0; n < guides.size(); ++n) {
    const auto i = static_cast<std::int64_t>(n);
    // Hiding the line over the ruler previews its deletion; it is still in the list until the
    // release.
    if (drag == dsGuide && i == g.draggedGuide && g.guideOverRuler) continue;
    const auto line = guideScreenLine(app, guides[n]);
    if (!line) continue;
    const Color c = guideColour(guides[n], i == hot ? 0.9 : 0.55);
    if (guides[n].v)
      fillRect(renderer, {pixelOf(line), r.y, 1, r.h}, c);
    else
      fillRect(renderer, {r.x, pixelOf(line), r.w, 1}, c);
  }
}

// The paint order matters: the left ruler covers the top ruler's left end, the guide markers go
// over both, and the corner square is filled last. Minor ticks are not clipped against the corner
// and rely on these fills to hide them there.
void drawRulers(AppState& app) {
  if (!app.doc || !app.ui) return;
  UiContext& ui = *app.ui;
  Renderer2D& renderer = *ui.renderer;
  const View2D& view = app.view.view2D;
  const UiRect& rect = view.rect;
  const double x = rect.x, y = rect.y, w = rect.w, h = rect.h;
  const double s = ui.scale, band = rulerBand(app), z = view.zoom;
  if (!(z > 0)) return;
  const NiceStep step = rulerStep(app);
  const int decimals = rulerDecimals(step.stepUnits);
  const RulerDivisions minor = rulerMinorDivisions(inches(app), step, z);
  const Color surface = viewSurface(ui.theme), edge = viewBorder(ui.theme);
  const Color dim = ui.theme.dimTextColor, dimMinor = withAlpha(dim, 0.6);
  GlyphAtlas& atlas = *ui.regularAtlas;
  const double small = smallTextPx(ui);
  const Vec2 topLeft = screenToWorld2D(view, {x, y});
  const Vec2 bottomRight = screenToWorld2D(view, {x + w, y + h});

  // Top ruler.
  fillRect(renderer, {x, y, w, band}, surface);
  fillRect(renderer, {x, y + band - 1, w, 1}, edge);
  const TickRange columns = tickRange(topLeft.x, bottomRight.x, step.stepMm, w);
  for (std::int64_t k = columns.first; k <= columns.last; ++k) {
    const double kk = static_cast<double>(k);
    const auto X = screenPixel((kk * step.stepMm - view.center.x) * z + x + w / 2);
    // Major ticks under the corner are skipped together with their labels, because a label
    // starting there would stick out past the square.
    if (X && pixelOf(X) > x + band) {
      fillRect(renderer, {pixelOf(X), y + band - 6 * s, 1, 6 * s}, dim);
      drawText(renderer, atlas, formatNumber(kk * step.stepUnits, decimals), pixelOf(X) + 2,
               y + 11 * s, small - 1, dim);
    }
    for (int i = 1; i < minor.count; ++i) {
      // The fraction is added to the index before scaling: with step 10 and five parts, i = 2
      // after k = 3 lies at 34. Starting at 1 leaves the major tick itself alone.
      const double at = (static_cast<double>(i) / minor.count + kk) * step.stepMm;
      const auto xi = screenPixel(x + w / 2 + (at - view.center.x) * z);
      if (!xi) continue;
      const double t = (i == minor.taller ? 4 : 3) * s;
      fillRect(renderer, {pixelOf(xi), y + band - t, 1, t}, dimMinor);
    }
  }

  // Left ruler.
  fillRect(renderer, {x, y, band, h}, surface);
  fillRect(renderer, {x + band - 1, y, 1, h}, edge);
  // The bottom edge comes first because it has the smaller world y; swapped bounds would give an
  // empty range.
  const TickRange rows = tickRange(bottomRight.y, topLeft.y, step.stepMm, h);
  for (std::int64_t k = rows.first; k <= rows.last; ++k) {
    const double kk = static_cast<double>(k);
    const auto Y = screenPixel(y + h / 2 - (kk * step.stepMm - view.center.y) * z);
    if (Y && pixelOf(Y) > y + band) {
      fillRect(renderer, {x + band - 6 * s, pixelOf(Y), 6 * s, 1}, dim);
      drawText(renderer, atlas, formatNumber(kk * step.stepUnits, decimals), x + 2, pixelOf(Y) - 2,
               small - 2, dim);
    }
    for (int i = 1; i < minor.count; ++i) {
      const double at = (static_cast<double>(i) / minor.count + kk) * step.stepMm;
      const auto yi = screenPixel(y + h / 2 - (at - view.center.y) * z);
      if (!yi) continue;
      const double t = (i == minor.taller ? 4 : 3) * s;
      fillRect(renderer, {x + band - t, pixelOf(yi), t, 1}, dimMinor);
    }
  }

  // Guide markers.
  for (const Guide& g : app.doc->guides) {
    const auto line = guideScreenLine(app, g);
    if (!line) continue;
    const double at = pixelOf(line);
    if (g.v && at > x + band)
      fillRect(renderer, {at - 1, y, 3, band - 1}, guideColour(g, 0.95));
    else if (!g.v && at > y + band)
      fillRect(renderer, {x, at - 1, band - 1, 3}, guideColour(g, 0.95));
  }

  fillRect(renderer, {x, y, band, band}, surface);
}

void drawGuideDragLabel(AppState& app) {
  // A new guide has no label until continueGuideDrag has put it into the list.
  if (drag2D(app) != dsGuide || !draggedGuideValid(app) || !app.ui) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const Guide& guide = app.doc->guides[static_cast<std::size_t>(app.guides.draggedGuide)];
  const std::string text = app.guides.guideOverRuler ? "Delete" : guideReadout(app, guide);
  const double small = smallTextPx(ui);
  const UiRect box{ui.mouse.x + 14 * s, ui.mouse.y + 10 * s,
                   textWidth(ui, text, small, false) + 8 * s, 18 * s};
  Renderer2D& renderer = *ui.renderer;
  fillRoundRect(renderer, box, 3 * s, withAlpha(viewSurface(ui.theme), 0.92));
  strokeRoundRect(renderer, box, 3 * s, 1, guideColour(guide, 0.9));
  drawText(renderer, *ui.regularAtlas, text, box.x + 4 * s, box.y + 13 * s, small,
           ui.theme.textColor);
}

void handleGuideLineInput(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  const UiRect& rect = app.view.view2D.rect;
  const bool hover = hovering(ui, rect);
  const double band = app.settings.showRulers ? rulerBand(app) : 0;
  // A running drag or an open popup blocks new presses, but a drag already begun is still advanced
  // at the end.
  const bool idle = !viewDragActive(app) && ui.popupId == 0;
  const bool select = app.view.drawTool == dtSelect;
  const bool left = ui.buttonsPressed[kLeftButton], right = ui.buttonsPressed[kRightButton];
  const Vec2 m = mouse(app);
  bool canvas = false;
  if (hover && idle && app.settings.showRulers) {
    const bool inTop = m.y < rect.y + band, inLeft = m.x < rect.x + band;
    if (inTop) {
      // The top band is tested first, so it also decides the corner. There a left press becomes a
      // ruler click that ends without effect, instead of pulling out a guide.
      if ((left && inLeft) || right) {
        beginDrag2D(app, dsRulerClick);
        startGuideDrag(app);
      } else if (left) {
        // Pulling down from the top ruler makes a horizontal guide, and pulling from the left
        // ruler a vertical one. The index -1 marks it as not yet in the list, and it starts out as
        // over the ruler, so releasing it there adds nothing.
        app.guides = {-1, false, true, true};
        beginDrag2D(app, dsGuide);
        startGuideDrag(app);
      }
    } else if (inLeft) {
      if (left) {
        app.guides = {-1, true, true, true};
        beginDrag2D(app, dsGuide);
        startGuideDrag(app);
      } else if (right) {
        beginDrag2D(app, dsRulerClick);
        startGuideDrag(app);
      }
    } else {
      canvas = select;
    }
  } else if (hover && idle && select) {
    canvas = true;
  }
  // Guides have the lowest priority: a held space bar, a handle or marker, or an object under the
  // pointer wins over them. With rulers hidden this can still be reached, but guideIndicesNear
  // then finds nothing.
  if (canvas && !keyHeld(ui, keySpace) && !pointerOnHandleOrMarker(app, m) &&
      !anythingUnderPointer(app, m)) {
    const auto near = guideIndicesNear(app, m, true, true);
    if (!near.empty()) {
      const bool vertical = app.doc->guides[static_cast<std::size_t>(near.front())].v;
      ui.cursor = vertical ? curSizeWE : curSizeNS;
      if (left) {
        app.guides = {near.front(), vertical, false, false};
        beginDrag2D(app, dsGuide);
        startGuideDrag(app);
      }
    }
  }
  // Read after the presses above, so a drag that began in this call is handled in the same frame.
  const View2DDrag drag = drag2D(app);
  if (drag == dsGuide) continueGuideDrag(app);
  if (drag == dsRulerClick) finishRulerClick(app);
}

}  // namespace torlen
