/*
 * Turns the current selection into the two halves of an inlay and fills the toolpath form for
 * them. Opening the wizard resets its state, splits the selection into two copies, picks a tool,
 * compares the shapes and then suggests settings; the later steps read what the earlier ones left
 * in the wizard state and the form, so their order matters. selectionMessage is the gate: while it
 * holds text, the shapes are not compared and no toolpaths are created. The id lists chosen here
 * feed both the fit check and the final toolpaths.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "commands/toolpaths/toolpath_commands.h"
#include "dialogs/inlaywizard/inlaywizard.h"
#include "document/object_query.h"
#include "state/stores/stores.h"
#include "state/toolpathform/toolpath_params.h"
#include "toolpaths/generators/islands.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

const char* const kSelectSentence =
    " Select the two copies of the design, the one for the pocket first: each grouped, or each "
    "inside an outline vector, or two single vectors.";

// The selected top-level objects in the order they were selected.
std::vector<DocObjectPtr> selectionInOrder(const Document& doc) {
  // Indexing by id lets the loop below follow selectionOrder. A selected object whose id is
  // missing from that order is left out.
  std::unordered_map<std::int64_t, DocObjectPtr> selected;
  for (const DocObjectPtr& o : doc.objects)
    if (o && o->selected) selected[o->id] = o;
  std::vector<DocObjectPtr> out;
  for (std::int64_t id : doc.selectionOrder) {
    auto it = selected.find(id);
    if (it == selected.end()) continue;
    out.push_back(it->second);
    // Erasing the entry makes an id that is repeated in selectionOrder count once.
    selected.erase(it);
  }
  return out;
}

PolygonSet regionsOf(const AppState& app, const std::vector<std::int64_t>& ids) {
  return closedPathsToPolygons(objectsPaths(app, ids), 0.01);
}

std::vector<std::int64_t> idsOf(const std::vector<DocObjectPtr>& objects) {
  std::vector<std::int64_t> ids;
  for (const DocObjectPtr& o : objects) ids.push_back(o->id);
  return ids;
}

}  // namespace

// Follows the parents up to the entry that is its own parent, hanging each visited entry on its
// grandparent so later searches are shorter. With parent {1, 2, 2}, findRoot(0) sets parent[0] to
// 2 and returns 2.
std::size_t findRoot(std::size_t index, std::vector<std::size_t>& parent) {
  while (parent[index] != index) {
    parent[index] = parent[parent[index]];
    index = parent[index];
  }
  return index;
}

// Joins objects whose bounding boxes overlap or share an edge, not their real outlines. Joining is
// transitive: if A meets B and B meets C, all three form one group even when A and C are apart.
// The pointers must not be null.
std::vector<std::vector<DocObjectPtr>> groupTouchingObjects(
    const std::vector<DocObjectPtr>& objects) {
  const std::size_t n = objects.size();
  std::vector<Rect> boxes;
  for (const DocObjectPtr& o : objects) boxes.push_back(objectBounds(*o));
  std::vector<std::size_t> parent(n);
  for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const Rect &a = boxes[i], &b = boxes[j];
      if (b.maxX >= a.minX && a.maxX >= b.minX && b.maxY >= a.minY && a.maxY >= b.minY)
        parent[findRoot(i, parent)] = findRoot(j, parent);
    }
  std::vector<std::vector<DocObjectPtr>> groups;
  std::unordered_map<std::size_t, std::size_t> groupOfRoot;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t root = findRoot(k, parent);
    // A group is opened at its first member, whatever index its root has. If objects 0 and 2
    // touch, their root is 2, yet the groups come out as {0, 2} and then {1}.
    auto [it, fresh] = groupOfRoot.try_emplace(root, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(objects[k]);
  }
  return groups;
}

std::vector<Path> objectsPaths(const AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<Path> out;
  if (!app.doc) return out;
  for (std::int64_t id : ids) {
    const DocObjectPtr o = objectById(*app.doc, id);
    // An id that is no longer in the document is skipped, so the result can be empty for a
    // non-empty id list.
    if (!o) continue;
    for (Path& p : objectPaths(*o)) out.push_back(std::move(p));
  }
  return out;
}

// Keeps the current tool if it is a cone, otherwise takes the first cone of 90 or 60 degrees, then
// the first cone of another angle. Without a cone the current index stays, raised to 0 if
// negative, and the inlay is cut with that tool.
std::int64_t pickInlayTool(AppState& app) {
  const std::int64_t current = app.toolpathForm.toolIdx;
  if (current >= 0 && current < static_cast<std::int64_t>(app.tools.size()) &&
      isConeTool(toolAt(app, current).get()))
    return current;
  std::int64_t firstCone = -1;
  for (std::size_t i = 0; i < app.tools.size(); ++i) {
    const Tool* t = app.tools[i].get();
    if (!isConeTool(t)) continue;
    // This returns ahead of an earlier cone: with cones of 30, 60 and 90 degrees at 0, 1 and 2 the
    // answer is 1.
    if (t->includedAngle == 90 || t->includedAngle == 60) return static_cast<std::int64_t>(i);
    if (firstCone < 0) firstCone = static_cast<std::int64_t>(i);
  }
  if (firstCone >= 0) return firstCone;
  return std::max<std::int64_t>(current, 0);
}

void compareInlayCopies(AppState& app) {
  InlayWizardState& w = app.inlayWizard;
  // Reset first, so an unusable selection does not keep the match of an earlier one.
  w.shapeMatch = InlayShapeMatch{};
  if (w.selectionMessage.empty())
    w.shapeMatch = compareInlayShapes(regionsOf(app, w.femaleIds), regionsOf(app, w.maleIds), 0.01);
  // The male has to be turned over to go in, so it is mirrored unless it was already drawn that
  // way.
  app.toolpathForm.inlay.mirror = !w.shapeMatch.maleMirrored;
}

// Picks the widest end mill within the limit and returns its index plus one, since 0 in
// clearanceToolIdx means no clearance tool.
std::int64_t pickClearanceTool(AppState& app, const InlayParams& params) {
  const ToolPtr main = toolAt(app, app.toolpathForm.toolIdx);
  if (!main) return 0;
  const bool cone = isConeTool(main.get());
  double limit = params.stepWidth;
  // The sloped walls take their share of the step on both sides. A step width of 6 and a surface
  // gap of 1 with a half angle of 45 degrees leave 6 - 2 * 1 = 4; the limit does not drop below 1
  // here.
  if (cone)
    limit = std::max(1.0, params.stepWidth - 2 * params.surfaceGap * std::tan(halfAngle(*main)));
  limit = std::min(limit, 6.36);
  std::int64_t best = -1;
  for (std::size_t i = 0; i < app.tools.size(); ++i) {
    const Tool* t = app.tools[i].get();
    if (!t || t->kind != tkEndMill) continue;
    // Beside a main end mill, a clearance tool has to be wider than that mill; a cone has no such
    // lower bound.
    if (!cone && !(t->diameter > main->diameter + 1e-6)) continue;
    if (!(t->diameter <= limit)) continue;
    if (best < 0 || t->diameter > app.tools[static_cast<std::size_t>(best)]->diameter)
      best = static_cast<std::int64_t>(i);
  }
  return best + 1;
}

void suggestInlaySettings(AppState& app) {
  InlayWizardState& w = app.inlayWizard;
  const PolygonSet regions = regionsOf(app, w.femaleIds);
  if (regions.empty()) return;
  ToolpathParams& form = app.toolpathForm;
  InlayParams p = suggestInlayParams(regions, *toolAt(app, form.toolIdx), form.inlay);
  // The suggestion replaces the whole parameter set, so the mirror flag is set again from the
  // match. compareInlayCopies must therefore have run for the present copies.
  p.mirror = !w.shapeMatch.maleMirrored;
  form.inlay = p;
  form.clearanceToolIdx = pickClearanceTool(app, p);
  w.fitKeyTime = 0;
  // updateInlayWizard sees this flag and starts the search, with the values set here as its
  // starting point.
  w.autoRequested = true;
  w.autoMessage.clear();
}

void openInlayWizard(AppState& app) {
  InlayWizardState& w = app.inlayWizard;
  if (w.window) {
    w.window->open = true;
    w.window->sized = false;
  }
  w.selectionMessage.clear();
  w.fitResultKey.clear();
  w.fitKey.clear();
  w.fitError.clear();
  w.femaleIds.clear();
  w.maleIds.clear();
  w.fitResult = InlayFitResult{};
  w.playing = false;
  // Written as a negation so that a value that is not a number is also replaced, along with 0, 1
  // and anything outside them.
  if (!(w.sectionPos > 0 && w.sectionPos < 1)) w.sectionPos = 0.5;
  if (w.toolpathName.empty()) w.toolpathName = "Inlay";

  std::vector<DocObjectPtr> usable;
  if (app.doc)
    for (const DocObjectPtr& o : selectionInOrder(*app.doc))
      if (!objectPaths(*o).empty()) usable.push_back(o);
  std::vector<std::vector<DocObjectPtr>> copies;
  // Exactly two usable objects are taken as the copies without grouping, which would merge them if
  // their boxes touched.
  if (usable.size() == 2)
    copies = {{usable[0]}, {usable[1]}};
  else
    copies = groupTouchingObjects(usable);
  if (copies.size() == 2) {
    // groupTouchingObjects keeps the order of first appearance: the first selected is female.
    w.femaleIds = idsOf(copies[0]);
    w.maleIds = idsOf(copies[1]);
    if (regionsOf(app, w.femaleIds).empty() || regionsOf(app, w.maleIds).empty())
      w.selectionMessage = "Each copy needs closed vectors (an inlay cuts the area inside them).";
  } else if (usable.empty()) {
    w.selectionMessage = std::string("Nothing is selected.") + kSelectSentence;
  } else {
    w.selectionMessage =
        "The selection is " + std::to_string(copies.size()) + " separate pieces." + kSelectSentence;
  }

  ToolpathParams& form = app.toolpathForm;
  form.toolpathId = 0;
  form.inlay = defaultInlayParams();
  form.toolIdx = pickInlayTool(app);
  applyToolRates(app);
  compareInlayCopies(app);
  if (w.selectionMessage.empty()) suggestInlaySettings(app);
}

bool createInlayToolpaths(AppState& app) {
  InlayWizardState& w = app.inlayWizard;
  if (!w.selectionMessage.empty()) return false;
  ToolpathParams female = app.toolpathForm, male = app.toolpathForm;
  for (ToolpathParams* p : {&female, &male}) {
    p->name = w.toolpathName;
    p->toolpathId = 0;
  }
  female.inlay.kind = ikFemale;
  male.inlay.kind = ikMale;
  // The female keeps the form's mirror flag, while the male's is taken from the shape match once
  // more, so it does not depend on what the form holds by now.
  male.inlay.mirror = !w.shapeMatch.maleMirrored;
  return addInlayToolpaths(app, female, male, w.femaleIds, w.maleIds);
}

}  // namespace torlen
