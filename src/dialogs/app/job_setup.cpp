/*
 * Draws the Job Setup window and holds the conversions and the picture it needs. openJobSetup
 * fills jobSetup.edit from the defaults or from the open job, and jobSetupDialog lets the rows
 * change that copy frame by frame until OK makes it return true. The open document is not written
 * here, so Cancel has nothing to undo. Combo rows work on list positions, which small functions
 * translate to and from resolutions, materials and skins. For a double-sided job, turnOverPicture
 * shows how the board is flipped, using sizes worked out by turnOverLayout.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/constants.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/app/app_dialogs_steps.h"
#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "document/material.h"
#include "document/sheets.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kJobLabelWidth = 120;
constexpr Color kBeforeBoard{0.86f, 0.74f, 0.55f, 1};
constexpr Color kAfterBoard{0.70f, 0.55f, 0.36f, 1};
constexpr Color kLetterColour{0.36f, 0.25f, 0.13f, 1};
constexpr Color kTurnColour{0.91f, 0.35f, 0.05f, 1};

// The inverse of storedLength: 50.8 mm shows as 2 in, and 2 in is stored as 50.8 mm.
double shownLength(double mm, bool inches) { return inches ? mm / kMmPerInch : mm; }
double storedLength(double shown, bool inches) { return inches ? shown * kMmPerInch : shown; }

// A length row in the job's units; the stored mm change only when the shown value does, so a
// change of units alone never rounds a size.
void jobLengthRow(UiContext& ui, std::string_view label, double& mm, double min, double max,
                  double step, bool inches) {
  double shown = shownLength(mm, inches);
  if (numberRow(ui, label, shown, min, max, step, 4, inches ? "in" : "mm",
                kJobLabelWidth * ui.scale, inches))
    mm = storedLength(shown, inches);
}

// Two radio choices side by side over the variable.
void jobChoicePair(UiContext& ui, std::string_view a, std::int64_t valueA, std::string_view b,
                   std::int64_t valueB, std::int64_t& variable) {
  row(ui, rowPx(ui), {-1, -1});
  choice(ui, a, variable, valueA);
  choice(ui, b, variable, valueB);
  endRow(ui);
}

void jobSetupNote(UiContext& ui, std::string_view text) {
  paragraph(ui, text, true, smallTextPx(ui), {});
}

void jobSetupLeftColumn(UiContext& ui, JobSetup& edit) {
  heading(ui, "Job");
  labelledTextRow(ui, "Name", "jobname", edit.name, "Untitled", kJobLabelWidth);
  std::int64_t units = edit.units == unInches ? 1 : 0;
  static const std::vector<std::string> kUnitNames{"mm", "inches"};
  if (comboRow(ui, "Units", units, kUnitNames, 2, kJobLabelWidth * ui.scale))
    edit.units = units == 1 ? unInches : unMm;
  jobSetupNote(ui, "The app's units: the same setting as Preferences > Units > Distance.");
  separator(ui);

  // Read after the units combo, so the size rows below change unit in the same frame. The sizes
  // themselves stay in mm.
  const bool inches = edit.units == unInches;
  heading(ui, "Job Size");
  jobLengthRow(ui, "Width (X)", edit.width, 1, 100000, 1, inches);
  jobLengthRow(ui, "Height (Y)", edit.height, 1, 100000, 1, inches);
  jobLengthRow(ui, "Thickness (Z)", edit.thickness, 0.1, 10000, 0.5, inches);
  separator(ui);

  heading(ui, "Z Zero Position");
  // The choices write to a 64-bit integer, so the enum goes through a local copy and back. A value
  // other than the machine bed ends up as the material surface.
  std::int64_t zZero = edit.zZero;
  jobChoicePair(ui, "Material Surface", zzMaterialSurface, "Machine Bed", zzMachineBed, zZero);
  edit.zZero = zZero == zzMachineBed ? zzMachineBed : zzMaterialSurface;
  heading(ui, "XY Datum Position");
  // The two pairs and the center choice share this one variable, which makes the five buttons a
  // single group.
  std::int64_t origin = edit.origin;
  jobChoicePair(ui, "Bottom Left", soBottomLeft, "Bottom Right", soBottomRight, origin);
  jobChoicePair(ui, "Top Left", soTopLeft, "Top Right", soTopRight, origin);
  choice(ui, "Center", origin, soCenter);
  // The cast needs a value from soBottomLeft to soCenter; outside that range the earlier origin is
  // kept.
  if (origin >= soBottomLeft && origin <= soCenter) edit.origin = static_cast<StockOrigin>(origin);
  separator(ui);

  static const std::vector<std::string> kResolutions = resolutionChoices();
  std::int64_t position = resolutionPosition(edit.resolution);
  if (comboRow(ui, "Model resolution", position, kResolutions, 4, kJobLabelWidth * ui.scale))
    edit.resolution = static_cast<Resolution>(resolutionAtPosition(position));
}

void jobSetupRightColumn(AppState& app, UiContext& ui, JobSetup& edit) {
  const double s = ui.scale;
  heading(ui, "Job Type");
  std::int64_t sides = edit.doubleSided ? 1 : 0;
  jobChoicePair(ui, "Single sided", 0, "Double sided", 1, sides);
  edit.doubleSided = sides == 1;
  if (edit.doubleSided) {
    row(ui, rowPx(ui), {kJobLabelWidth * s, -1, -1});
    label(ui, "Flip direction", 0, 0, false, false, {});
    // Here 0 means horizontal, the reverse of the flag, so it is turned round again when stored.
    std::int64_t flip = edit.flipHorizontal ? 0 : 1;
    choice(ui, "Horizontal", flip, 0);
    choice(ui, "Vertical", flip, 1);
    endRow(ui);
    edit.flipHorizontal = flip == 0;
    turnOverPicture(app, nextRect(ui, 170 * s, 0), edit);
    jobSetupNote(ui,
                 std::string(edit.flipHorizontal
                                 ? "Turn the board over left to right, about the dashed line: its "
                                   "left edge ends up on the right, the front stays at the front."
                                 : "Turn the board over front to back, about the dashed line: its "
                                   "front edge ends up at the back, the left stays on the left.") +
                     " The bottom side is shown as seen after the turn.");
  }
  separator(ui);

  heading(ui, "Material");
  // Entry 0 means no material, so app.materials[2] sits at position 3. A null material gets a
  // blank row, because leaving it out would shift the positions after it.
  std::vector<std::string> materials{"(not set)"};
  materials.reserve(app.materials.size() + 1);
  for (const MaterialPtr& material : app.materials)
    materials.push_back(material ? material->name : std::string());
  std::int64_t position = jobMaterialPosition(app, edit);
  if (comboRow(ui, "Material", position, materials, static_cast<int>(materials.size()),
               kJobLabelWidth * s))
    chooseJobMaterial(app, edit, position);
  static const std::vector<std::string> kSkins(skinChoices().begin(), skinChoices().end());
  // Shows the job's own skin or, when it has none, the material's. Picking a row stores a name in
  // edit.skin, which then wins over the material until a material is chosen again.
  std::int64_t skin = jobAppearancePosition(app, edit);
  if (comboRow(ui, "Appearance", skin, kSkins, kSkinCount, kJobLabelWidth * s))
    edit.skin = skinName(static_cast<std::uint8_t>(skin));
  jobSetupNote(ui,
               "Tools use their cutting values for this material; the 3D view and the simulation "
               "paint the stock with the appearance.");
}

void jobSetupColumns(AppState& app, UiContext& ui, JobSetup& edit) {
  const double s = ui.scale;
  const LayoutArea& outer = currentArea(ui);
  // Below 700 scaled units the columns would be too narrow for their rows, so the same content is
  // stacked with a separator between.
  if (outer.w < 700 * s) {
    jobSetupLeftColumn(ui, edit);
    separator(ui);
    jobSetupRightColumn(app, ui, edit);
    return;
  }
  // The three column calls must keep this order: the first opens the left area, the second closes
  // it and opens the right one, the third closes that and moves the outer cursor below both.
  DialogColumns columns = beginDialogColumns(ui, 24 * s);
  jobSetupLeftColumn(ui, edit);
  nextDialogColumn(ui, columns);
  jobSetupRightColumn(app, ui, edit);
  endDialogColumns(ui, columns);
}

// A bar of the letter mirrored within the board, across for a horizontal turn, else up and down.
UiRect turnOverMirroredBar(const UiRect& board, const UiRect& bar, bool horizontal) {
  // The bar's distance from one edge becomes its distance from the opposite edge. On a board at x
  // 100 and 200 wide, a bar at 120 and 10 wide moves to 100 + 200 - 20 - 10 = 270.
  const double x = bar.x - board.x, y = bar.y - board.y;
  if (horizontal) return UiRect{board.x + board.w - x - bar.w, bar.y, bar.w, bar.h};
  return UiRect{bar.x, board.y + board.h - y - bar.h, bar.w, bar.h};
}

// The three bars of an upright F on the board.
std::array<UiRect, 3> turnOverLetterBars(const UiRect& board) {
  // The letter is sized by the shorter side so that it fits a long board either way. A 200 x 100
  // board gives a letter 52 high, starting 40 from the left and 24 from the top.
  const double g = std::min(board.w, board.h), big = 0.52 * g;
  const double x = board.x + 0.2 * board.w, y = board.y + (board.h - big) / 2;
  return {UiRect{x, y, 0.2 * big, big}, UiRect{x, y, 0.62 * big, 0.19 * big},
          UiRect{x, y + 0.42 * big, 0.48 * big, 0.17 * big}};
}

}  // namespace

// An unknown value counts as standard, position 1. The cases must mirror kByPosition in
// resolutionAtPosition, or the combo would show one resolution and store another.
std::int64_t resolutionPosition(std::uint8_t resolution) {
  switch (resolution) {
    case rsLow:
      return 0;
    case rsHigh:
      return 2;
    case rsVeryHigh:
      return 3;
    default:
      return 1;
  }
}

std::uint8_t resolutionAtPosition(std::int64_t position) {
  static constexpr std::uint8_t kByPosition[] = {rsLow, rsStandard, rsHigh, rsVeryHigh};
  if (position < 0 || position >= 4) return rsStandard;
  return kByPosition[position];
}

std::int64_t jobMaterialPosition(const AppState& app, const JobSetup& setup) {
  // Searched from the end, so the last of several materials with the same name is found. The test
  // lowers the unsigned index before the body uses it, which also makes an empty list end at once.
  for (std::size_t i = app.materials.size(); i-- > 0;)
    if (app.materials[i] && app.materials[i]->name == setup.material)
      return static_cast<std::int64_t>(i) + 1;
  return 0;
}

std::int64_t jobAppearancePosition(const AppState& app, const JobSetup& setup) {
  if (!setup.skin.empty()) return skinFromName(setup.skin);
  const std::int64_t material = jobMaterialPosition(app, setup);
  // A position above 0 comes from a non-null material, so the pointer can be followed without
  // another check.
  return material > 0 ? app.materials[static_cast<std::size_t>(material - 1)]->skin : 0;
}

void chooseJobMaterial(const AppState& app, JobSetup& setup, std::int64_t position) {
  const bool known = position > 0 && position <= static_cast<std::int64_t>(app.materials.size()) &&
                     app.materials[static_cast<std::size_t>(position - 1)];
  setup.material = known ? app.materials[static_cast<std::size_t>(position - 1)]->name : "";
  // With the skin cleared, jobAppearancePosition falls back to the skin of the material just
  // chosen.
  setup.skin.clear();
}

TurnOverLayout turnOverLayout(const UiRect& rect, const JobSetup& setup, double s,
                              double smallText) {
  TurnOverLayout out;
  // Two equal columns with 12 * s outside each and 84 * s between them for the arrow. At scale 1,
  // a 400 wide rect gives columns of 146; if it is 170 high with 12 high text, the band left for
  // the boards is 170 - 20 - 30 = 120.
  const double m = (rect.w - 108 * s) / 2;
  const double band = rect.h - (8 * s + smallText) - 30 * s;
  // Keeps the division below away from 0. A height that is not a number fails the comparison too
  // and gets the same tiny value.
  const double height = setup.height >= 0.000001 ? setup.height : 0.000001;
  double aspect = setup.width / height;
  // A width that is not a number draws the widest board, as a height of 0 does.
  if (!(aspect <= 2.4)) aspect = 2.4;
  // With the limit above, the drawn shape stays between 0.6 and 2.4, so a very long or narrow job
  // is still recognisable but not to scale.
  aspect = std::max(aspect, 0.6);
  // The board fills the column width first and shrinks to the band if it comes out too high. In a
  // column of 146 and a band of 120, a 600 x 300 job is drawn 146 x 73, while a square one would
  // be 146 high and becomes 120 x 120.
  double w = m, h = m / aspect;
  if (h > band) {
    h = band;
    w = aspect * band;
  }
  const double top = rect.y + 22 * s + (band - h) / 2;
  const double leftColumn = rect.x + 12 * s, rightColumn = rect.x + rect.w - 12 * s - m;
  out.before = UiRect{leftColumn + (m - w) / 2, top, w, h};
  out.after = UiRect{rightColumn + (m - w) / 2, top, w, h};
  out.column = m;
  out.aspect = aspect;
  return out;
}

void turnOverPicture(AppState& app, const UiRect& rect, const JobSetup& setup) {
  if (!app.ui || rect.w <= 0 || rect.h <= 0) return;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale, h = smallTextPx(ui);
  fillRoundRect(r, rect, 4 * s, ui.theme.panelFill);
  strokeRoundRect(r, rect, 4 * s, 1, ui.theme.borderColor);
  const TurnOverLayout layout = turnOverLayout(rect, setup, s, h);
  const UiRect& before = layout.before;
  const UiRect& after = layout.after;
  // A rect too narrow for the columns or too low for the band gives a size of 0 or less; the frame
  // is then drawn alone. The negated test also catches sizes that are not numbers.
  if (!(before.w > 0 && before.h > 0)) return;

  fillRect(r, before, kBeforeBoard);
  strokeRect(r, before, 1, darken(kAfterBoard, 0.2));
  fillRect(r, after, kAfterBoard);
  strokeRect(r, after, 1, darken(kAfterBoard, 0.3));
  const Color seenThrough = mixColor(kAfterBoard, kLetterColour, 0.35);
  const std::array<UiRect, 3> bars = turnOverLetterBars(before);
  // The second letter is laid out upright on its own board and then mirrored bar by bar, so it
  // appears as the front letter would look through the turned board.
  const std::array<UiRect, 3> afterBars = turnOverLetterBars(after);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    fillRect(r, bars[i], kLetterColour);
    fillRect(r, turnOverMirroredBar(after, afterBars[i], setup.flipHorizontal), seenThrough);
  }

  // The dashed line is the turning axis: upright through the middle for a horizontal turn, level
  // for a vertical one, and 5 * s longer than the board at both ends.
  const double midX = before.x + before.w / 2, midY = before.y + before.h / 2;
  if (setup.flipHorizontal)
    drawDashedLine(r, Vec2{midX, before.y - 5 * s}, Vec2{midX, before.y + before.h + 5 * s},
                   1.5 * s, kTurnColour, 5 * s, 3 * s);
  else
    drawDashedLine(r, Vec2{before.x - 5 * s, midY}, Vec2{before.x + before.w + 5 * s, midY},
                   1.5 * s, kTurnColour, 5 * s, 3 * s);

  // The arrow keeps 8 * s clear of both boards. Its 21 points follow half a sine wave, starting
  // and ending at mid-height and rising 26 * s at the middle point, k = 10.
  const double startX = before.x + before.w + 8 * s;
  const double span = after.x - (before.x + before.w) - 16 * s;
  std::array<Vec2, 21> arrow;
  for (int k = 0; k <= 20; ++k)
    arrow[static_cast<std::size_t>(k)] =
        Vec2{startX + k / 20.0 * span, midY - std::sin(kPi * k / 20.0) * 26 * s};
  drawPolyline(r, arrow.data(), arrow.size(), 2 * s, kTurnColour, false);
  // The head takes its direction from the last two segments of the curve. Its tip lies 2 * s past
  // the end and its base 7 * s behind, so it covers the end of the line.
  const Vec2 last = arrow[20], before3 = arrow[18];
  const double dx = last.x - before3.x, dy = last.y - before3.y;
  const double length = std::hypot(dx, dy);
  // When the points coincide there is no direction to divide out, and the head is left off.
  if (length > 0) {
    const Vec2 d{dx / length, dy / length}, n{-d.y, d.x};
    const double back = 7 * s, half = 0.55 * 7 * s;
    const Vec2 tip{last.x + 2 * s * d.x, last.y + 2 * s * d.y};
    const Vec2 base{last.x - back * d.x, last.y - back * d.y};
    fillTriangle(r, tip, Vec2{base.x + half * n.x, base.y + half * n.y},
                 Vec2{base.x - half * n.x, base.y - half * n.y}, kTurnColour);
  }

  drawUiText(ui, "turn over",
             UiRect{startX - 10 * s, midY - (h + 32 * s), span + 20 * s, h + 4 * s}, kTurnColour,
             0.5, h, false);
  const double labelH = 8 * s + h, labelY = rect.y + rect.h - 2 * s - labelH;
  // The column starts 12 * s inside the rect, so a label box 24 * s wider than the column and
  // flush with the rect's edge is centred under the board.
  const double labelW = 24 * s + layout.column;
  drawUiText(ui, "Top side up", UiRect{rect.x, labelY, labelW, labelH}, ui.theme.dimTextColor, 0.5,
             h, false);
  drawUiText(ui, "Bottom side up", UiRect{rect.x + rect.w - labelW, labelY, labelW, labelH},
             ui.theme.dimTextColor, 0.5, h, false);
}

void openJobSetup(AppState& app, bool forNewJob) {
  JobSetupValues& setup = app.jobSetup;
  // Opening for the open job while the window is open (F4 again) keeps the edits in progress,
  // of the open job or of a new one.
  if (!forNewJob && setup.window && setup.window->open) return;
  // A new job replaces the edits even when the window is already open. With no open document and
  // no new job, the values from last time stay.
  if (forNewJob)
    setup.edit = defaultJobSetup(app.settings);
  else if (app.doc)
    setup.edit = baseJobSetup(*app.doc);
  setup.isNew = forNewJob;
  openDialogWindow(setup.window);
}

// Returns true in the frame OK is pressed and false otherwise, Cancel included. The accepted
// values are left in jobSetup.edit for the caller.
bool jobSetupDialog(AppState& app) {
  JobSetupValues& setup = app.jobSetup;
  if (!app.ui || !setup.window || !setup.window->open) return false;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const char* title = setup.isNew ? "New Job - Job Setup" : "Job Setup";
  if (!beginWindow(ui, "jobsetup", title, setup.window, 860 * s, 600 * s, true, true, true, true))
    return false;
  // The label context is set aside before the rows are drawn and must be back before endWindow, or
  // later labels would carry "job".
  std::string context = std::move(ui.labelContext);
  ui.labelContext = "job";
  jobSetupColumns(app, ui, setup.edit);
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  const bool accepted = button(ui, "OK", bkPrimary);
  const bool cancelled = button(ui, "Cancel");
  endRow(ui);
  ui.labelContext = std::move(context);
  endWindow(ui);
  if (accepted || cancelled) setup.window->open = false;
  return accepted;
}

namespace {

// The column's bottom: the cursor of the area it was laid out in.
double dialogColumnBottom(const LayoutArea& area) {
  // The cursor can stand above the lowest content, for instance after being moved back, so the
  // larger of the two counts.
  return std::max(area.cursorY, area.usedBottom);
}

}  // namespace

DialogColumns beginDialogColumns(UiContext& ui, double gap) {
  const LayoutArea& outer = currentArea(ui);
  DialogColumns c;
  c.gap = gap;
  // An 800 wide area with a gap of 24 gives two columns of 388, the second starting 412 from the
  // left.
  c.width = (outer.w - gap) / 2;
  c.x = outer.x;
  c.top = cursorY(ui);
  c.height = outer.h;
  beginArea(ui, UiRect{c.x, c.top, c.width, c.height});
  return c;
}

void nextDialogColumn(UiContext& ui, DialogColumns& c) {
  // The left column's bottom has to be taken as its area ends, since the right column starts again
  // from the same top.
  c.leftBottom = dialogColumnBottom(endArea(ui));
  beginArea(ui, UiRect{c.x + c.width + c.gap, c.top, c.width, c.height});
}

void endDialogColumns(UiContext& ui, const DialogColumns& c) {
  const double right = dialogColumnBottom(endArea(ui));
  // The divider follows the left column, with a minimum of 40 scaled units, while the cursor moves
  // below the lowest of both columns and the divider. With a left column of 300 and a right one of
  // 500, the line is 300 long and the next row starts 500 below the top.
  const double divider = std::max(c.leftBottom - c.top, 40 * ui.scale);
  fillRect(*ui.renderer, UiRect{std::floor(c.x + c.width + c.gap / 2), c.top, 1, divider},
           ui.theme.lineColor);
  const double bottom = std::max({c.leftBottom, right, c.top + divider});
  setCursorY(ui, bottom);
  noteContentBottom(ui, bottom);
}

}  // namespace torlen
