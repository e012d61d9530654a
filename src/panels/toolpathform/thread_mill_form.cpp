/*
 * Draws the rows of the thread milling form and the advice that goes with them. Side, hand, size,
 * pitch and depth are edited first; the hints are worked out last, from the values as they then
 * stand. The thread's diameter reaches the hints as a range, which comes from the selected vectors
 * or has both ends at the typed diameter. The pitch is stored in millimetres, and threads per inch
 * is only another way to show and type it.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "document/object_query.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "state/units/units.h"
#include "toolpaths/threadmill/threadmill.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The text is cut short at 63 characters rather than running past the buffer.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The smallest and largest diameter of the thread: from the selected closed vectors, or the
// typed diameter. Both 0 when no selected vector is closed.
struct DiameterRange {
  double smallest = 0, largest = 0;
};

// The first usable diameter sets both ends and later ones widen them: 8, 6 and 7 give 6 to 8.
// Without the flag the smallest would stay at its starting 0. Paths whose diameter is not above 0
// are skipped, and with no document the range stays 0.
DiameterRange vectorDiameters(const AppState& app) {
  DiameterRange range;
  if (!app.doc) return range;
  bool any = false;
  for (const Path& path : selectedPaths(*app.doc)) {
    const double d = pathDiameter(path);
    if (!(d > 0)) continue;
    range.smallest = any ? std::min(range.smallest, d) : d;
    range.largest = any ? std::max(range.largest, d) : d;
    any = true;
  }
  return range;
}

// "6.00", or "6.00 to 8.00" for a range.
std::string rangeText(const AppState& app, double smallest, double largest) {
  std::string text = formatDisplayLength(app, smallest, 2);
  // Sizes within a thousandth of a millimetre count as one, so rounding in drawn circles does not
  // produce "6.00 to 6.00".
  if (largest > smallest + 1e-3) text += " to " + formatDisplayLength(app, largest, 2);
  return text;
}

void threadHints(AppState& app, const Tool& tool, const ThreadMillParams& p, DiameterRange d) {
  UiContext& ui = *app.ui;
  // Without a diameter there is nothing to advise on, as when sizes come from the vectors and no
  // usable one is selected.
  if (!(d.largest > 0)) return;
  const auto text = [&](double mm) { return formatDisplayLength(app, mm, 2); };
  if (p.side == tsExternal) {
    // A thread depth of 0 means the standard depth for the pitch, as the note under the field
    // says.
    const double depth = p.threadDepth > 0 ? p.threadDepth : basicThreadDepth(p.pitch, true);
    // Twice the largest of the three: a thread depth of 1 mm and a 6 mm tool give 2 * max(0.5, 1,
    // 1.5) = 3 mm.
    const double room = 2 * std::max({0.5, depth, tool.diameter / 4});
    formWarning(ui,
                "Leave a stud of \u00d8 " + rangeText(app, d.smallest, d.largest) +
                    " with room round it for the tool (it goes down " + text(room) +
                    " beyond the thread's outside).",
                icInfo);
  } else {
    std::string hole = text(threadHoleDiameter(p, d.smallest));
    if (d.largest > d.smallest + 1e-3) hole += " to " + text(threadHoleDiameter(p, d.largest));
    formWarning(ui,
                "Make the hole first: \u00d8 " + hole +
                    " (the thread's minor diameter), at least as deep as the cut depth, with a "
                    "Drill, Profile or Pocket toolpath before this one.",
                icInfo);
  }
  // The generator leaves out the holes the tool does not fit; the smallest is the first.
  if (!toolFitsThread(tool, p, d.smallest))
    formWarning(ui,
                "The tool is too big for the hole: its " + text(tool.diameter) +
                    " diameter has to be less than the thread's minor diameter " +
                    text(threadHoleDiameter(p, d.smallest)) +
                    ". Holes it does not fit are left "
                    "out.",
                icWarning);
}

}  // namespace

void threadMillFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  ThreadMillParams& p = form.threadMill;
  const double w = formLabelWidth(ui);
  lengthField(app, "Start depth", p.startDepth, 0, 10000, 3, w);
  lengthField(app, "Cut depth", p.cutDepth, 0, 10000, 3, w);
  // The section reports true only in the frame another tool is picked, so the tool's pitch is not
  // applied again on every redraw.
  if (toolSection(app, "Tool", form.toolIdx, 1, false)) applyThreadMillPitch(app);
  passDepthChecks(app, &tool, p.cutDepth, 0);
  separator(ui);

  boldLabel(ui, "Thread");
  enumChoiceRow(ui, p.side, {"Internal", "External"});
  enumChoiceRow(ui, p.hand, {"Right hand", "Left hand"});
  enumChoiceRow(ui, p.direction, {"Climb", "Conventional"});
  // True when both comparisons agree: internal with climb, or external with conventional, runs
  // anticlockwise; the other two pairs run clockwise.
  const bool anticlockwise = (p.side == tsInternal) == (p.direction == cdClimb);
  formNote(ui, std::string("  ") + (threadCutsBottomUp(p) ? "Bottom up, " : "Top down, ") +
                   (anticlockwise ? "anticlockwise (G3)" : "clockwise (G2)"));
  separator(ui);

  const auto sizes = threadSizes();
  std::vector<std::string> items = {"Custom"};
  for (const ThreadSize& size : sizes) items.emplace_back(size.name);
  // The choice is not stored but found again from diameter and pitch each time. Entry 0 is Custom,
  // so table positions are shifted by one: entry 3 is sizes[2]. Sizes taken from vectors show as
  // Custom.
  std::int64_t item = p.useVectorSize ? 0 : threadSizeIndex(p.diameter, p.pitch) + 1;
  // Picking Custom changes nothing; a listed size overwrites diameter and pitch and turns off the
  // size from the vectors.
  if (comboRow(ui, "Thread size", item, items, static_cast<int>(items.size()), w) && item > 0) {
    const ThreadSize& size = sizes[static_cast<std::size_t>(item - 1)];
    p.useVectorSize = false;
    p.diameter = size.diameter;
    p.pitch = size.pitch;
    // A size with "UN" in its name switches the pitch row to threads per inch.
    p.tpi = size.name.find("UN") != std::string_view::npos;
  }

  tickBox(ui, "Diameter from the vectors", p.useVectorSize);
  DiameterRange diameters{p.diameter, p.diameter};
  if (p.useVectorSize) {
    diameters = vectorDiameters(app);
    if (!(diameters.largest > 0))
      formNote(ui, "  Select closed vectors drawn at the thread's size");
    else
      formNote(ui, "  \u00d8 " + rangeText(app, diameters.smallest, diameters.largest) +
                       " (the selected vectors)");
  } else {
    lengthField(app, "Diameter", p.diameter, 0.1, 10000, 3, w);
    // Taken again because the field may just have changed the diameter; the hints would otherwise
    // lag a frame behind.
    diameters = {p.diameter, p.diameter};
  }

  tickBox(ui, "Pitch in threads per inch", p.tpi);
  if (p.tpi) {
    // A pitch of 1.27 mm shows as 20, and typing 16 stores 1.5875 mm. The pitch is written only on
    // an edit, so rounding in the shown number cannot creep into it. A pitch that is not above 0
    // shows as 20 to avoid dividing by it.
    double tpi = p.pitch > 0 ? 25.4 / p.pitch : 20;
    if (numberRow(ui, "Threads per inch", tpi, 1, 200, 1, 2, "TPI", w) && tpi > 0)
      p.pitch = 25.4 / tpi;
  } else {
    lengthField(app, "Pitch", p.pitch, 0.05, 50, 3, w);
  }
  lengthField(app, "Thread depth", p.threadDepth, 0, 50, 3, w);
  formNote(ui, "  (0 = a standard 60\u00b0 thread's: " +
                   fixed(basicThreadDepth(p.pitch, p.side == tsExternal), 3) + ")");
  intRow(ui, "Radial passes", "threadpasses", p.passes, 1, 20);
  tickBox(ui, "Spring pass", p.springPass);

  threadHints(app, tool, p, diameters);
  if (tool.kind == tkThreadMill) {
    // A tool with no tooth spacing recorded is not compared. A spacing of 1.5 against a pitch of
    // 1.25 warns; differences up to 0.001 pass as equal.
    if (tool.threadPitch > 0 && std::abs(tool.threadPitch - p.pitch) > 1e-3)
      formWarning(ui,
                  "This thread mill's teeth are " + fixed(tool.threadPitch, 3) +
                      " apart: a multi-tooth thread mill only cuts its own pitch. Pick the tool's "
                      "pitch, or a single-point thread mill.",
                  icWarning);
  } else {
    formWarning(ui,
                "The selected tool is not a thread mill. Pick a thread mill (Tool Database: Thread "
                "Mill) whose teeth have the thread's angle.",
                icWarning);
  }
}

}  // namespace torlen
