#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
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
  std::error_code ec;
  return path.starts_with('/') && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void copySelection(AppState& app) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  const std::vector<ComponentRef> comps = outermostComponents(app, selectedComponentIds(app));
  const std::vector<DocObjectPtr> selected = selectedObjects(doc);
  if (selected.empty() && comps.empty()) return;
  ClipboardContents clip;
  for (const DocObjectPtr& object : selected) clip.objects.push_back(cloneObject(*object));
  clip.job = doc.job;
  clip.side = doc.activeSide;
  if (!comps.empty()) {
    Relief& relief = *app.relief;
    clip.originX = relief.ox;
    clip.originY = relief.oy;
    clip.cell = relief.cell;
    for (const ComponentRef& c : comps) {
      if (hasChildren(*c)) composeGroup(relief, *c);
      clip.components.push_back(cloneComponent(*c));
      for (const std::int64_t id : collectComponentIds(relief, {c->id})) {
        const ComponentRef member = findComponent(relief, id);
        if (!member) continue;
        const LinkedComponent linked = linkedComponent(app, *member);
        if (linked.twin) clip.twins.push_back(cloneComponent(*linked.twin));
        if (member->part == 0) continue;
        for (const ModelTab& tab : doc.modelTabs)
          if (tab.part == member->part) clip.modelTabs.push_back(tab);
      }
    }
  }
  app.command.clipboard = std::move(clip);
  if (app.window) clearClipboard(*app.window);
  app.command.clipboardImportable = false;
}

bool programClipboardHasContent(const AppState& app) {
  const ClipboardContents& clip = app.command.clipboard;
  return !clip.objects.empty() || !clip.components.empty();
}

Rect programClipboardBounds(const AppState& app) {
  const ClipboardContents& clip = app.command.clipboard;
  Rect box = emptyRect();
  for (const DocObjectPtr& object : clip.objects) {
    const Rect r = objectBounds(*object);
    if (!isEmpty(r)) box = unionRects(box, r);
  }
  for (const ComponentRef& c : clip.components) {
    if (!c->field) continue;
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
  if (paths.size() > kMaxPathsLookedAt) paths.resize(kMaxPathsLookedAt);
  for (const std::string& path : importablePaths(paths))
    if (namesRegularFile(path)) return true;
  return false;
}

void updateClipboardImportable(AppState& app) {
  bool importable = false;
  if (app.window) {
    OsWindow& w = *app.window;
    importable = clipboardHasFiles(w) || clipboardHasImage(w) || clipboardHasSvg(w) ||
                 hasImportableText(getClipboardText(w));
  }
  app.command.clipboardImportable = importable;
}

}  // namespace torlen
