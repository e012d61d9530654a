// The toolpath list's commands: editing a toolpath in its form, duplicating, deleting and
// reordering it, and the G-code preview of the toolpaths to save.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json_fields.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/files/files_steps.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/toolpaths/toolpath_list_commands.h"
#include "document/document.h"
#include "document/selection.h"
#include "post/gcode_output.h"
#include "state/app_state.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// A stored form the readers can take: "form" an object whose "kind" is an integer operation
// with a reader, "p" absent or an object. Every other key falls back to its default.
bool storedFormReadable(const AppState& app, const Json& stored) {
  const auto form = stored.find("form");
  if (form == stored.end() || !form->is_object()) return false;
  const auto kind = form->find("kind");
  if (kind == form->end() || !kind->is_number_integer()) return false;
  const std::int64_t k = jsonInt(*form, "kind", -1);
  if (k < 0 || k >= kFeatureKeyCount) return false;
  const auto p = stored.find("p");
  if (p != stored.end() && !p->is_object()) return false;
  // A missing "p" is read like an empty one; the static object lets the call below bind to either
  // without a copy.
  static const Json kEmpty = Json::object();
  // The block is read into a copy of the form, which is then thrown away: the success of the read
  // is all that counts, and the open form keeps its values.
  ToolpathParams scratch = app.toolpathForm;
  return readOpBlock(scratch, k, p == stored.end() ? kEmpty : *p, jsonReal(stored, "depth", 0.5));
}

// Fractions outside [0, 1) wrap into it; those that are not finite are dropped.
bool wrapStoredFraction(double& t) {
  if (!std::isfinite(t)) return false;
  // Floor rounds down for negatives too: 1.25 becomes 0.25 and -0.25 becomes 0.75.
  t -= std::floor(t);
  // A tiny negative such as -1e-20 rounds to exactly 1 in the subtraction above, which is outside
  // [0, 1), so it becomes 0.
  if (!(t < 1)) t = 0;
  return true;
}

// Wraps and filters in one pass: the predicate writes the wrapped fraction back into the tab and
// asks for removal when it is not finite.
void wrapTabs(std::vector<TabPosition>& tabs) {
  std::erase_if(tabs, [](TabPosition& tab) { return !wrapStoredFraction(tab.t); });
}

// A lead needs both fractions, so one that is not finite removes the whole lead.
void wrapLeads(std::vector<LeadPosition>& leads) {
  std::erase_if(leads, [](LeadPosition& lead) {
    return !wrapStoredFraction(lead.in) || !wrapStoredFraction(lead.out);
  });
}

// Sets flags and redraws nothing itself. It needs an open document, which its callers test before
// they change the list.
void refreshToolpathList(AppState& app) {
  app.doc->changed = true;
  app.command.toolpathDrawingsStale = true;
  app.command.toolpathGeometryStale = true;
  app.command.simulationStale = true;
  app.view.vectorsChanged3D = true;
}

// Position of the toolpath with the id, skipping null entries, or -1 when there is none. The
// result is signed so that it can be added to an iterator.
std::ptrdiff_t toolpathListIndex(const std::vector<ToolpathPtr>& list, std::int64_t id) {
  const auto at = std::find_if(list.begin(), list.end(),
                               [id](const ToolpathPtr& t) { return t && t->id == id; });
  return at == list.end() ? -1 : at - list.begin();
}

// A document at "jobs/sign.abc" and a post with extension "nc" give "sign.nc"; a document without
// a path gives "toolpaths.nc".
std::string previewFileName(const AppState& app, const Post& post) {
  std::string stem = "toolpaths";
  if (app.doc && !app.doc->filePath.empty()) {
    const std::string s = std::filesystem::path(app.doc->filePath).stem().string();
    if (!s.empty()) stem = s;
  }
  return stem + "." + post.fileExtension;
}

}  // namespace

// Checks and reads the stored values into separate objects before touching the form, so a refused
// toolpath leaves the form, the selection and any tab or lead editing as they were. A toolpath
// without stored form values is refused silently, a damaged one with a status message.
FeatureKey editToolpath(AppState& app, const Toolpath& toolpath) {
  const Json& stored = toolpath.params.get();
  if (!stored.is_object() || !stored.contains("form")) return fkNone;
  const std::string name = jsonString(stored, "name", toolpath.name);
  const std::string damaged = "Edit: the stored settings of " + name +
                              " are damaged; make the toolpath again from its form";
  if (!storedFormReadable(app, stored)) {
    showStatus(app, damaged);
    return fkNone;
  }
  OpSettings settings;
  try {
    settings = toolpathOpParams(app, toolpath);
  } catch (const ValueError&) {
    // Both kinds of exception become an invalid result, so the test below reports them just like
    // settings the reader itself marked invalid.
    settings.valid = false;
  } catch (const nlohmann::json::exception&) {
    settings.valid = false;
  }
  if (!settings.valid) {
    showStatus(app, damaged);
    return fkNone;
  }
  // Editing ends and the hover indexes are cleared before the position lists are replaced, so that
  // none goes on pointing at an entry of the old lists.
  endTabEditing(app);
  endLeadEditing(app);
  app.markerDrags.hoverTab = -1;
  app.markerDrags.hoverLead = -1;
  ToolpathParams& form = app.toolpathForm;
  form = std::move(settings.params);
  // Ties the form to the toolpath being edited; startToolpathOfKind puts 0 here for a new one.
  form.toolpathId = toolpath.id;
  wrapTabs(form.profile.tabs.positions);
  wrapTabs(form.laserCut.tabPositions);
  wrapLeads(form.profile.lead.positions);
  if (app.doc) {
    deselectAll(*app.doc);
    selectByIds(*app.doc, toolpath.sourceIds);
  }
  return static_cast<FeatureKey>(settings.kind);
}

ToolpathPtr duplicateToolpath(AppState& app, const Toolpath& toolpath) {
  if (!app.doc) return nullptr;
  auto copy = std::make_shared<Toolpath>(toolpath);
  copy->id = newObjectId(*app.doc);
  copy->name = toolpath.name + " copy";
  // The copy gets a tool of its own, so the two toolpaths do not share one.
  if (toolpath.tool) copy->tool = cloneTool(*toolpath.tool);
  Json params = toolpath.params.get().is_object() ? toolpath.params.get() : Json::object();
  // The stored name has to follow the new one, since editToolpath prefers it to the toolpath's own
  // name.
  if (params.contains("name")) params["name"] = copy->name;
  // These keys tie a toolpath to the others of its calculation or edit. With them the copy would
  // be taken for a member of the source's group and be replaced along with it.
  params.erase("calcGroup");
  params.erase("editGroup");
  params.erase("calcIndex");
  copy->params.set(std::move(params));
  std::vector<ToolpathPtr>& list = app.doc->toolpaths;
  const std::ptrdiff_t at = toolpathListIndex(list, toolpath.id);
  // A source that is not in the list has no place to follow, so its copy goes to the end.
  list.insert(at < 0 ? list.end() : list.begin() + at + 1, copy);
  refreshToolpathList(app);
  return copy;
}

void deleteToolpathById(AppState& app, std::int64_t id) {
  if (!app.doc) return;
  std::vector<ToolpathPtr>& list = app.doc->toolpaths;
  const std::ptrdiff_t at = toolpathListIndex(list, id);
  if (at < 0) return;
  list.erase(list.begin() + at);
  refreshToolpathList(app);
}

// Moves a toolpath in front of another, or behind the last one of the active sheet when beforeId
// is 0. Returns true only when the order really changed.
bool moveToolpath(AppState& app, std::int64_t toolpathId, std::int64_t beforeId) {
  if (!app.doc || toolpathId == beforeId) return false;
  std::vector<ToolpathPtr>& list = app.doc->toolpaths;
  const std::ptrdiff_t from = toolpathListIndex(list, toolpathId);
  if (from < 0) return false;
  // Kept for two uses: to put the list back when beforeId names nothing, and to notice a move that
  // changes nothing.
  const std::vector<ToolpathPtr> old = list;
  const ToolpathPtr moved = list[static_cast<std::size_t>(from)];
  list.erase(list.begin() + from);
  if (beforeId == 0) {
    const Document& doc = *app.doc;
    // Ends one past the last toolpath of the active sheet, and of the active side too in a
    // double-sided job. With sheets 1, 2, 1, 2 left in the list and sheet 1 active it ends as 3;
    // without a match it stays 0, the front.
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Toolpath& t = *list[i];
      if (t.sheet == doc.activeSheet && (!doc.job.doubleSided || t.side == doc.activeSide))
        insertAt = i + 1;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(insertAt), moved);
  } else {
    // Looked up after the erase, so the index already allows for the gap: moving A before C in A B
    // C leaves B C, finds C at 1 and gives B A C.
    const std::ptrdiff_t before = toolpathListIndex(list, beforeId);
    if (before < 0) {
      list = old;
      return false;
    }
    list.insert(list.begin() + before, moved);
  }
  // Dropping a toolpath where it already was must not mark the document as changed.
  if (list == old) return false;
  refreshToolpathList(app);
  return true;
}

std::string gcodePreviewText(AppState& app, const std::vector<ToolpathPtr>& toolpaths) {
  if (app.posts.empty()) return "(no post processors found)";
  const auto last = static_cast<std::int64_t>(app.posts.size()) - 1;
  // An index outside the list uses the nearest post: with three posts, 7 picks the last and -1 the
  // first.
  const PostPtr post =
      app.posts[static_cast<std::size_t>(std::clamp<std::int64_t>(app.postIndex, 0, last))];
  std::vector<ToolpathPtr> kept;
  for (const ToolpathPtr& t : toolpaths)
    if (t && t->enabled && !t->moves.empty()) kept.push_back(t);
  try {
    const OutputOptions options = makePostOptions(app);
    const std::vector<std::vector<ToolpathPtr>> groups = groupToolpathsByTool(kept);
    // Separate files are shown only in the file-per-tool mode with at least two tool groups;
    // otherwise the kept toolpaths become one program.
    if (options.toolChangeMode != tcmFilePerTool || groups.size() < 2)
      return generateGcode(post, kept, makePostJob(app), "", options);
    // As when saving: a toolpath without a tool belongs to no file, and is refused rather than
    // left out unseen.
    for (const ToolpathPtr& t : kept)
      if (!t->tool) throw ValueError("toolpath '" + t->name + "' has no tool");
    const std::string fileName = previewFileName(app, *post);
    std::string text;
    for (std::size_t k = 0; k < groups.size(); ++k) {
      const std::string file =
          std::filesystem::path(perToolFilePath(fileName, groups[k])).filename().string();
      text += "( ===== file " + std::to_string(k + 1) + " of " + std::to_string(groups.size()) +
              ": " + file + " ===== )" + post->lineEnding;
      text += generateGcode(post, groups[k], makePostJob(app), file, options);
    }
    return text;
  } catch (const ValueError& e) {
    // Errors are returned as text in place of the preview, so the caller shows them the same way.
    return std::string("(error: ") + e.what() + ")";
  }
}

}  // namespace torlen
