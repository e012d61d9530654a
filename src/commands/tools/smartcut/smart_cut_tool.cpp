/*
 * Carries out Smart Cut on the vector under the pointer, either splitting it at every crossing or
 * taking out the section that was clicked. A click opens a stroke with one undo step and makes the
 * first cut without another. The crossings come from cutParameters, and replaceByPieces then puts
 * the resulting pieces into the document.
 */
#include <algorithm>
#include <string>

#include "commands/end_tool.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/smartcut/smartcut.h"
#include "document/object_edit.h"
#include "document/undo.h"
#include "geometry/edit/edit.h"
#include "state/app_state.h"

namespace torlen {

void clickSmartCut(AppState& app, Vec2 point, double radius) {
  if (!app.doc) return;
  InteractiveToolState& tools = app.interactiveTools;
  SmartCutStroke& stroke = tools.smartCut.smartCutStroke;
  pushUndo(*app.doc, "Smart Cut");
  // smartCutAt raises one of these two counters with each successful cut, so comparing their sum
  // with this value tells whether the stroke has cut anything. It must be read before the first
  // cut.
  stroke.countAtStart = tools.smartCutSectionsRemoved + tools.smartCutVectorsCut;
  smartCutAt(app, point, radius, false);
  stroke.active = true;
  stroke.lastPoint = point;
  // A view that already owns the drag keeps it; otherwise the 2D view takes it.
  beginViewDrag(app.pointer, app.pointer.dragView == dvNone ? dv2D : app.pointer.dragView,
                dsSmartCut);
}

bool smartCutAt(AppState& app, Vec2 point, double radius, bool withUndo) {
  if (!app.doc) return false;
  const DocObjectPtr object = pickPathAt(app, point, radius);
  if (!object) {
    // No path was hit, so a second, broader pick finds out whether a text or group is there and
    // the user needs an explanation.
    const DocObjectPtr other = pickObjectAt(app, point, radius);
    if (other && (other->kind == okText || other->kind == okGroup))
      showStatus(app,
                 "Smart Cut cuts plain vectors: ungroup it, or turn the text into vectors, "
                 "first");
    return false;
  }
  InteractiveToolState& tools = app.interactiveTools;
  const bool intoPieces = tools.smartCut.smartCutTakeOut == 1;
  const std::vector<double> params = cutParameters(app, *object);
  std::vector<Path> pieces;
  if (intoPieces) {
    if (params.empty()) {
      showStatus(app, "Nothing crosses that vector: nothing to cut");
      return false;
    }
    // Without crossings pieces stays empty in the other mode, and replaceByPieces then deletes the
    // whole vector.
    pieces = splitPathAt(object->path, params);
  } else if (!params.empty()) {
    pieces = smartCut(object->path, params, point).kept;
  }
  // Pushed after the checks that can still return, and before the document changes, so a failed
  // cut leaves no empty undo step.
  if (withUndo) pushUndo(*app.doc, "Smart Cut");
  const std::vector<DocObjectPtr> holders = replaceByPieces(app, object, pieces, point, "Cut");
  if (intoPieces) {
    ++tools.smartCutVectorsCut;
    showStatus(app, "Cut into " + std::to_string(pieces.size()) + " pieces");
  } else {
    for (const DocObjectPtr& holder : holders)
      if (std::ranges::find(tools.smartCutPieces, holder->id) == tools.smartCutPieces.end())
        tools.smartCutPieces.push_back(holder->id);
    ++tools.smartCutSectionsRemoved;
    showStatus(app,
               holders.empty() ? "Deleted the vector: nothing crosses it" : "Section taken out");
  }
  markDocumentChanged(app);
  return true;
}

// The first piece stays in the original object, which keeps its id and place; the others become
// new objects with its attributes. The result starts with that object, or is empty when it was
// removed.
std::vector<DocObjectPtr> replaceByPieces(AppState& app, const DocObjectPtr& object,
                                          const std::vector<Path>& pieces, Vec2 point,
                                          std::string_view defaultName) {
  (void)point;
  Document& doc = *app.doc;
  // The cut changes the path in place; crossings found for it before no longer hold.
  app.interactiveTools.smartCut.cacheKey = {};
  app.interactiveTools.smartCut.cachedParams.clear();
  doc.changed = true;
  if (pieces.empty()) {
    removeObject(doc, object->id);
    return {};
  }
  std::vector<DocObjectPtr> out{object};
  object->path = pieces.front();
  auto place = std::ranges::find(doc.objects, object);
  // An object that is not directly in the document's list has no position there, so its further
  // pieces stay where addObject puts them.
  const bool topLevel = place != doc.objects.end();
  std::ptrdiff_t at = topLevel ? place - doc.objects.begin() : 0;
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    auto piece = std::make_shared<DocObject>();
    piece->kind = okPath;
    piece->name = object->name.empty() ? std::string(defaultName) : object->name;
    piece->layer = object->layer;
    piece->selected = object->selected;
    piece->avoid = object->avoid;
    piece->clearance = object->clearance;
    piece->passOver = object->passOver;
    piece->path = pieces[k];
    addObject(doc, piece);
    // addObject gives the active side and sheet; the piece stays where its vector was.
    piece->side = object->side;
    piece->sheet = object->sheet;
    if (topLevel) {
      // This relies on addObject having appended the piece: it is taken off the end and inserted
      // behind the previous one. A vector at index 2 cut in three ends up as 2, 3 and 4, which
      // preserves the drawing order.
      doc.objects.pop_back();
      ++at;
      doc.objects.insert(doc.objects.begin() + at, piece);
    }
    out.push_back(piece);
  }
  return out;
}

}  // namespace torlen
