/*
 * Merges the vectors and the top relief components of another project file into the open document.
 * The file is read into data of its own, whose objects and components are then adapted and handed
 * over rather than copied. Both kinds are centred as one by a single offset, so they keep their
 * position relative to each other. Vectors go first and components second, each with its layer
 * matched by name, and the two share one undo step.
 */
#include <string>
#include <utility>
#include <vector>

#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/objects.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "geometry/core/affine.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Skipping empty boxes keeps an object without extent from pulling the joint box to a place where
// nothing is.
void widenProjectImportBox(Rect& box, const Rect& r) {
  if (!isEmpty(r)) box = unionRects(box, r);
}

// The world box of the component's covered cells on its own grid; empty when none are covered.
Rect importedComponentBox(const Component& c) {
  const CellBounds b = componentCellBounds(c);
  if (!b.nonEmpty) return emptyRect();
  const HeightGrid& g = *c.field;
  // The upper bounds name the last covered cell, so the far edge lies one cell further: cells 2 to
  // 4 of size 0.5 from an origin of 0 span 1.0 to 2.5.
  return {g.ox + static_cast<double>(b.x0) * g.cell, g.oy + static_cast<double>(b.y0) * g.cell,
          g.ox + static_cast<double>(b.x1 + 1) * g.cell,
          g.oy + static_cast<double>(b.y1 + 1) * g.cell};
}

// Names just the kinds that are there, as in "3 objects and 2 components"; the caller has already
// turned away the case with neither.
std::string importedPartsText(std::size_t objects, std::size_t components) {
  std::string parts;
  if (objects > 0) parts = std::to_string(objects) + " objects";
  if (components > 0) {
    if (!parts.empty()) parts += " and ";
    parts += std::to_string(components) + " components";
  }
  return parts;
}

}  // namespace

// An id the other document does not know falls back to the active layer. A layer added here is
// found by name the next time, so several objects from one source layer share it.
std::int64_t mapImportedLayer(std::int64_t id, ProjectImportContext& context) {
  Document& doc = *context.app->doc;
  const LayerPtr source = layerById(*context.other, id);
  if (!source) return doc.activeLayer;
  for (const LayerPtr& layer : doc.layers) {
    if (layer && layer->name == source->name) return layer->id;
  }
  const LayerPtr added = addLayer(doc, source->name);
  added->color = source->color;
  return added->id;
}

// Returns false, with the open document untouched, when the file cannot be read or holds nothing
// to import. Without atPoint everything keeps the coordinates it had in its file.
bool importProjectFile(AppState& app, const std::string& path, Vec2 point, bool atPoint) {
  ProjectData project = readProjectFile(path);
  if (!project.error.empty()) {
    reportReadFailure(app, "Import failed", shownText(path), shownText(project.error));
    return false;
  }
  const std::string name = statusFileName(path);
  const Document& other = *project.document;

  std::vector<ComponentRef> components;
  Rect box = emptyRect();
  if (project.topRelief) {
    for (const ComponentRef& c : project.topRelief->components) {
      // Components without a height field are left out here, since the box and the placement
      // further on work with the field.
      if (!c || !c->field) continue;
      components.push_back(c);
      widenProjectImportBox(box, importedComponentBox(*c));
    }
  }
  if (other.objects.empty() && components.empty()) {
    showStatus(app, "Nothing to import in " + name);
    return false;
  }
  for (const DocObjectPtr& obj : other.objects) widenProjectImportBox(box, objectBounds(*obj));

  Vec2 offset{0, 0};
  if (atPoint && !isEmpty(box)) {
    // Moves the middle of the joint box to the point: a box from 10 to 30 has its middle at 20, so
    // a target of 100 gives an offset of 80.
    offset = {point.x - (box.minX + box.maxX) * 0.5, point.y - (box.minY + box.maxY) * 0.5};
  }
  const bool moved = offset.x != 0 || offset.y != 0;
  const std::string label = "Import " + name;
  ProjectImportContext context{project.document.get(), &app};

  if (!other.objects.empty()) {
    std::vector<std::int64_t> sourceLayers;
    for (const DocObjectPtr& obj : other.objects) {
      // Ids from the other file could equal ids already in use here.
      clearObjectIds(*obj);
      obj->selected = false;
      sourceLayers.push_back(obj->layer);
      if (moved) transformObject(*obj, translateAffine(offset));
    }
    // Layers are matched after the undo step is recorded, so that Undo takes back the layers
    // the import added too.
    addObjects(app, other.objects, label, true);
    for (std::size_t i = 0; i < other.objects.size(); ++i)
      other.objects[i]->layer = mapImportedLayer(sourceLayers[i], context);
    markDocumentChanged(app);
  }

  if (!components.empty()) {
    syncRelief(app);
    Relief& live = *app.relief;
    // Joined to the objects' step, so that one Undo takes back the whole import.
    pushModelUndo(app, label, false, !other.objects.empty(), false);
    const Relief& source = *project.topRelief;
    PasteRecord placement;
    placement.clipOx = source.ox;
    placement.clipOy = source.oy;
    placement.clipCell = source.cell;
    placement.offset = offset;
    placement.destination = &live;
    // How many live cells one source cell covers: 0.2 into 0.1 gives 2. A live cell size of zero
    // would divide by zero and counts as 1, and tiny rounding differences do not trigger a
    // rescale.
    placement.ratio = live.cell > 0 ? source.cell / live.cell : 1;
    placement.rescale = std::abs(placement.ratio - 1) > 1e-6;
    placement.doc = app.doc.get();
    for (const ComponentRef& c : components) {
      // Nested children are dropped; the component itself is what gets placed.
      c->children.clear();
      placePastedComponent(*c, placement);
      // A fresh id from the live relief, because the one from the file may already be taken.
      c->id = live.nextId++;
      c->layerId = mapImportedLayer(c->layerId, context);
      addComponent(live, c, false);
    }
    markReliefChanged(app);
    app.doc->changed = true;
  }

  showStatus(app, "Imported " + importedPartsText(other.objects.size(), components.size()) +
                      " from " + name);
  return true;
}

}  // namespace torlen
