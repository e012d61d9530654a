/*
 * Copies the selection into the program's own clipboard and reports what that clipboard and the
 * system one hold. copySelection builds a complete ClipboardContents from clones and then replaces
 * the stored one, so later edits of the document do not reach it. A component takes along the
 * matching component of the other side and the model tabs of its parts. The bounds are worked out
 * from the stored grid origin and cell size, not from the live relief. The importable flag is
 * cached state: a copy resets it, and updateClipboardImportable works it out again from the system
 * clipboard.
 */
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/files/files.h"
#include "commands/objects.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "platform/platform.h"
#include "relief/compose.h"
#include "state/app_state.h"
#include "vectorio/lightburn/lightburn.h"
#include "vectorio/paste_text.h"

namespace torlen {

namespace {

// The check runs at every focus change: a long list is looked at only this far.
constexpr std::size_t kMaxPathsLookedAt = 256;

// Only a regular file (a link followed) counts: a FIFO, a device or a folder would block the
// import or read without end. Only paths absolute here are looked up.
bool namesRegularFile(const std::string& path) {
  // With the error code passed in, a path that is missing or cannot be read gives false instead of
  // an exception.
  std::error_code ec;
  return path.starts_with('/') && std::filesystem::is_regular_file(path, ec);
}

// The other side's first component of each part, parents before their children, as
// linkedComponent finds it: one walk of the other side for a whole copy.
using TwinsByPart = std::unordered_map<std::int64_t, ComponentRef>;

void addTwinsByPart(const std::vector<ComponentRef>& list, TwinsByPart& out) {
  for (const ComponentRef& c : list) {
    // try_emplace keeps the entry already there, so a parent wins over a child with the same part.
    // Part 0 is not entered, as unrelated components may share it.
    if (c->part != 0) out.try_emplace(c->part, c);
    addTwinsByPart(c->children, out);
  }
}

// The leaves of c, in the order collectComponentIds gives their ids.
void addLeaves(const Component& c, std::vector<const Component*>& out) {
  if (!hasChildren(c)) {
    out.push_back(&c);
    return;
  }
  for (const ComponentRef& child : c.children) addLeaves(*child, out);
}

TwinsByPart twinsByPart(AppState& app) {
  TwinsByPart out;
  if (!app.doc->job.doubleSided || !app.relief) return out;
  // The clamp comes first, so the result is a valid side: 0 gives 1, 1 gives 0, and a stray 5
  // counts as 1 and gives 0.
  const std::int64_t other = 1 - std::clamp<std::int64_t>(app.doc->activeSide, 0, 1);
  addTwinsByPart(reliefOfSide(app, other)->components, out);
  return out;
}

}  // namespace

void copySelection(AppState& app) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  const std::vector<ComponentRef> comps = outermostComponents(app, selectedComponentIds(app));
  const std::vector<DocObjectPtr> selected = selectedObjects(doc);
  // With nothing selected the earlier clipboard contents stay as they are.
  if (selected.empty() && comps.empty()) return;
  ClipboardContents clip;
  for (const DocObjectPtr& object : selected) clip.objects.push_back(cloneObject(*object));
  clip.job = doc.job;
  clip.side = doc.activeSide;
  if (!comps.empty()) {
    Relief& relief = *app.relief;
    // Component positions are counted in cells of this grid, so they mean nothing later without
    // its origin and cell size.
    clip.originX = relief.ox;
    clip.originY = relief.oy;
    clip.cell = relief.cell;
    const TwinsByPart twins = twinsByPart(app);
    // Indexes the tabs by part once, so the leaf loop below need not scan the whole tab list for
    // each leaf.
    std::unordered_map<std::int64_t, std::vector<std::size_t>> tabsOfPart;
    for (std::size_t i = 0; i < doc.modelTabs.size(); ++i)
      tabsOfPart[doc.modelTabs[i].part].push_back(i);
    std::vector<const Component*> leaves;
    for (const ComponentRef& c : comps) {
      // Composing comes before the clone, so that the copy holds what it writes to the group.
      if (hasChildren(*c)) composeGroup(relief, *c);
      clip.components.push_back(cloneComponent(*c));
      leaves.clear();
      addLeaves(*c, leaves);
      for (const Component* member : leaves) {
        // Twins and tabs are found by part number, so a leaf without one has neither to bring.
        if (member->part == 0) continue;
        if (const auto twin = twins.find(member->part); twin != twins.end())
          clip.twins.push_back(cloneComponent(*twin->second));
        if (const auto tabs = tabsOfPart.find(member->part); tabs != tabsOfPart.end())
          for (const std::size_t i : tabs->second) clip.modelTabs.push_back(doc.modelTabs[i]);
      }
    }
  }
  app.command.clipboard = std::move(clip);
  // The system clipboard is emptied, so older contents there do not stand beside this copy; the
  // cached flag has to drop with it.
  if (app.window) clearClipboard(*app.window);
  app.command.clipboardImportable = false;
}

// Twins and tabs need no test, because copySelection adds them only along with a component.
bool programClipboardHasContent(const AppState& app) {
  const ClipboardContents& clip = app.command.clipboard;
  return !clip.objects.empty() || !clip.components.empty();
}

// The result stays the empty rectangle when nothing on the clipboard has an extent.
Rect programClipboardBounds(const AppState& app) {
  const ClipboardContents& clip = app.command.clipboard;
  Rect box = emptyRect();
  for (const DocObjectPtr& object : clip.objects) {
    const Rect r = objectBounds(*object);
    if (!isEmpty(r)) box = unionRects(box, r);
  }
  for (const ComponentRef& c : clip.components) {
    if (!c->field) continue;
    // Cells become document units: with cellX 10, cell 0.5 and originX 2 the corner is at 7, and a
    // field 40 cells wide ends at 27.
    const Vec2 corner{static_cast<double>(c->cellX) * clip.cell + clip.originX,
                      static_cast<double>(c->cellY) * clip.cell + clip.originY};
    const Rect r =
        rectFromCorners(corner, corner + Vec2{static_cast<double>(c->field->w) * clip.cell,
                                              static_cast<double>(c->field->h) * clip.cell});
    if (!isEmpty(r)) box = unionRects(box, r);
  }
  return box;
}

bool hasImportableText(std::string_view text) {
  if (text.empty()) return false;
  if (looksLikeSvg(text) || looksLikeDxf(text) || looksLikeLbrn2(text)) return true;
  std::vector<std::string> paths = pathsFromUriList(text);
  // The cut is made before the filter, so the limit counts listed paths, not importable ones: a
  // usable file in place 300 is not found.
  if (paths.size() > kMaxPathsLookedAt) paths.resize(kMaxPathsLookedAt);
  for (const std::string& path : importablePaths(paths))
    if (namesRegularFile(path)) return true;
  return false;
}

void updateClipboardImportable(AppState& app) {
  bool importable = false;
  if (app.window) {
    OsWindow& w = *app.window;
    // The text is fetched and examined last, since it may lead to file lookups; an earlier yes
    // skips it.
    importable = clipboardHasFiles(w) || clipboardHasImage(w) || clipboardHasSvg(w) ||
                 hasImportableText(getClipboardText(w));
  }
  app.command.clipboardImportable = importable;
}

}  // namespace torlen
