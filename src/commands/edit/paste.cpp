/*
 * Puts copied objects, components, vector text and images into the document. pasteProgramClipboard
 * works out the offset and takes a failed paste back; inside it, pasteClipboardAt adds the objects
 * first and then calls pasteComponents, which must know whether vectors were pasted to keep the
 * undo steps paired. Pasted components get new ids and part numbers, and the part numbers tie in
 * their twins on the other side and their tabs. Text and images from outside take their own paths
 * and are placed as new objects.
 */
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "commands/calc/calc.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/objects.h"
#include "document/object_edit.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "platform/platform.h"
#include "relief/render/render.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

bool layerExists(const Document& doc, std::int64_t id) {
  for (const LayerPtr& layer : doc.layers)
    if (layer && layer->id == id) return true;
  return false;
}

// An object copied in another project keeps a layer id that this document may not have: it
// goes on the active layer, as pasted components do.
void keepOnExistingLayer(const Document& doc, DocObject& object) {
  // Layer 0 is kept as it is and not looked up.
  if (object.layer != 0 && !layerExists(doc, object.layer)) object.layer = doc.activeLayer;
  for (const DocObjectPtr& child : object.children) keepOnExistingLayer(doc, *child);
}

// The component and its descendants, parent first.
void collectTree(Component& c, std::vector<Component*>& out) {
  out.push_back(&c);
  for (const ComponentRef& child : c.children) collectTree(*child, out);
}

// Applies the matrix without its shift, as a direction needs. Under x -> 100 - x the direction (1,
// 0) becomes (-1, 0), while applyAffine would give (99, 0).
Vec2 turnedBy(const Affine2& m, double dx, double dy) {
  return {m.a * dx + m.c * dy, m.b * dx + m.d * dy};
}

std::size_t modelSteps(const AppState& app) { return app.reliefUndo.modelUndo.size(); }

// The first copy of a part's twin on the other side, which linkedComponent finds as its twin,
// and whether its link is current (componentCacheValid).
struct PastedTwin {
  Component* component = nullptr;
  bool linked = false;
};

// Places copies of the clipboard's twins of the part old on the other side, with the part fresh.
PastedTwin pasteTwins(const ClipboardContents& clip, Relief& other, const PasteRecord& record,
                      bool flipDiffers, std::int64_t old, std::int64_t fresh) {
  PastedTwin first;
  for (const ComponentRef& twin : clip.twins) {
    if (twin->part != old) continue;
    ComponentRef copy = duplicateComponent(other, *twin);
    bool linked = placePastedComponent(*copy, record);
    // A horizontal and a vertical flip differ by a half turn, which is a mirror in X and one in Y.
    // The link is asked for again because mirroring changes the component after its placement.
    if (flipDiffers) {
      mirrorComponentX(*copy);
      mirrorComponentY(*copy);
      linked = componentCacheValid(*copy);
    }
    copy->part = fresh;
    other.components.push_back(copy);
    other.dirty = true;
    // The pointer stays valid after the loop because the relief now holds the component.
    if (!first.component) first = {copy.get(), linked};
  }
  return first;
}

}  // namespace

// A clone carries the ids of its source, so the whole tree is numbered anew from the relief's
// counter, parent before children.
void renumberComponentTree(Component& c, Relief& relief) {
  c.id = relief.nextId++;
  for (const ComponentRef& child : c.children) renumberComponentTree(*child, relief);
}

void selectComponents(AppState& app, const std::vector<ComponentRef>& list) {
  ComponentSelectionState& sel = app.componentSelection;
  sel.ids.clear();
  for (const ComponentRef& c : list) sel.ids.push_back(c->id);
  // The last one pasted leads the selection; 0 stands for none.
  sel.primary = list.empty() ? 0 : list.back()->id;
}

std::vector<ComponentRef> pasteComponents(AppState& app, Vec2 offset, bool vectorsPasted) {
  const ClipboardContents& clip = app.command.clipboard;
  std::vector<ComponentRef> pasted;
  if (clip.components.empty()) return pasted;
  syncRelief(app);
  Document& doc = *app.doc;
  Relief& relief = *app.relief;
  const bool twoSided = doc.job.doubleSided && !clip.twins.empty();
  const bool hasTabs = !clip.modelTabs.empty();
  // Tabs live in the document, so they need a document step. When vectors were pasted their step
  // already covers the tabs, and a second one would split the paste in two.
  if (!vectorsPasted && hasTabs) pushUndo(doc, "Paste");
  pushModelUndo(app, "Paste", false, hasTabs || vectorsPasted, twoSided);

  PasteRecord record;
  record.clipOx = clip.originX;
  record.clipOy = clip.originY;
  record.clipCell = clip.cell;
  record.offset = offset;
  record.destination = &relief;
  // A clipboard cell of 0.2 on a relief with cells of 0.1 gives a ratio of 2 and a rescale; the
  // tolerance keeps rounding noise from causing one.
  record.ratio = clip.cell / relief.cell;
  record.rescale = std::abs(record.ratio - 1) > 1e-6;
  record.doc = &doc;
  // Can be null, in which case the parts are pasted without twins.
  ReliefRef other = twoSided ? reliefOfSide(app, 1 - doc.activeSide) : nullptr;
  PasteRecord otherRecord = record;
  if (other) otherRecord.destination = other.get();
  const bool flipDiffers = doc.job.flipHorizontal != clip.job.flipHorizontal;

  std::map<std::int64_t, std::int64_t> parts;
  for (const ComponentRef& source : clip.components) {
    ComponentRef c = cloneComponent(*source);
    renumberComponentTree(*c, relief);
    const bool linked = placePastedComponent(*c, record);
    relief.components.push_back(c);
    relief.dirty = true;
    std::vector<Component*> tree;
    collectTree(*c, tree);
    for (Component* member : tree) {
      if (member->part == 0) continue;
      const std::int64_t old = member->part;
      // A new number keeps the copy apart from the source's twin and tabs. The map keeps old to
      // new for the tabs below.
      const std::int64_t fresh = doc.nextPart++;
      parts[old] = fresh;
      member->part = fresh;
      if (!other) continue;
      const PastedTwin twin = pasteTwins(clip, *other, otherRecord, flipDiffers, old, fresh);
      if (!twin.component) continue;
      // Only the outermost component's link is known from its placement.
      const bool memberLinked = member == c.get() ? linked : componentCacheValid(*member);
      alignTwinTo(app, *member, *other, *twin.component, memberLinked && twin.linked);
    }
    pasted.push_back(std::move(c));
  }

  const Affine2 clipFlip = flipSideTransform(clip.job);
  const Affine2 docFlip = flipSideTransform(doc.job);
  for (const ModelTab& tab : clip.modelTabs) {
    const auto found = parts.find(tab.part);
    // Tabs of parts that were not pasted are left behind.
    if (found == parts.end()) continue;
    ModelTab copy = tab;
    copy.part = found->second;
    Vec2 p{copy.x, copy.y};
    Vec2 d{copy.dx, copy.dy};
    // Tab positions are kept in the coordinates of side 0, while the offset belongs to the side in
    // view, so it is added between two flips. With a flip x -> 100 - x on both ends, a tab at 30
    // goes to 70, with an offset of 10 to 80, and back to 20.
    if (clip.side == 1) {
      p = applyAffine(clipFlip, p);
      d = turnedBy(clipFlip, d.x, d.y);
    }
    p = p + offset;
    if (doc.activeSide == 1) {
      p = applyAffine(docFlip, p);
      d = turnedBy(docFlip, d.x, d.y);
    }
    copy.x = p.x;
    copy.y = p.y;
    copy.dx = d.x;
    copy.dy = d.y;
    doc.modelTabs.push_back(copy);
  }

  selectComponents(app, pasted);
  relief.dirty = true;
  markReliefChanged(app);
  doc.changed = true;
  markDocumentChanged(app);
  return pasted;
}

void pasteClipboardAt(AppState& app, Vec2 offset) {
  const ClipboardContents& clip = app.command.clipboard;
  Document& doc = *app.doc;
  std::vector<DocObjectPtr> made;
  const bool moved = offset.x != 0 || offset.y != 0;
  for (const DocObjectPtr& source : clip.objects) {
    DocObjectPtr copy = cloneObject(*source);
    clearObjectIds(*copy);
    // Done before addObjects, so no object enters the document with a layer it lacks.
    keepOnExistingLayer(doc, *copy);
    if (moved) transformObject(*copy, translateAffine(offset));
    made.push_back(std::move(copy));
  }
  if (!made.empty()) addObjects(app, made, "Paste", true);
  if (!clip.components.empty()) {
    // With no pasted vectors the old object selection would stay beside the new components.
    if (made.empty()) deselectAll(doc);
    pasteComponents(app, offset, !made.empty());
  } else if (!made.empty()) {
    // Only vectors came in, so components selected earlier must not stay selected with them.
    app.componentSelection.ids.clear();
    app.componentSelection.primary = 0;
  }
  markDocumentChanged(app);
}

void pasteProgramClipboard(AppState& app, Vec2 point, bool atPoint) {
  if (!app.doc || !programClipboardHasContent(app)) return;
  Vec2 offset{0, 0};
  if (atPoint) {
    const Rect box = programClipboardBounds(app);
    // Brings the centre of the copied content to the point: a box of 10..30 by 0..20 pasted at
    // (50, 50) moves by (30, 40). An empty box leaves the offset at zero.
    if (!isEmpty(box)) offset = point - Vec2{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
  }
  Document& doc = *app.doc;
  // Both histories are noted beforehand, because a paste can record in either or both and a
  // failure may come between them.
  const std::int64_t docSerial = lastUndoSerial(doc);
  const std::size_t models = modelSteps(app);
  try {
    pasteClipboardAt(app, offset);
  } catch (const std::exception& error) {
    // What was recorded is taken back, and nothing is left to redo.
    if (lastUndoSerial(doc) != docSerial || modelSteps(app) != models) {
      undoCommand(app);
      // One undo may take back only the model step; the serial tells whether the document's step
      // is still there.
      if (lastUndoSerial(doc) != docSerial) undoCommand(app);
      clearRedo(doc);
      app.reliefUndo.modelRedo.clear();
    }
    showStatus(app, std::string("Paste failed: ") + error.what());
  }
}

bool pasteVectorText(AppState& app, const std::string& extension, std::string_view text,
                     const std::string& name, Vec2 point, bool atPoint) {
  std::vector<DocObjectPtr> objects;
  try {
    objects = readVectorText(extension, text, extension == ".svg" ? "SVG" : "DXF");
  } catch (const ValueError& e) {
    showStatus(app, "Import failed: " + shownText(e.what()));
    return false;
  }
  return addImportedShapes(app, objects, name, point, atPoint);
}

bool pasteClipboardImage(AppState& app, Vec2 point, bool atPoint) {
  if (!app.window) return false;
  std::vector<std::uint8_t> bytes = clipboardImage(*app.window);
  if (bytes.empty()) return false;
  ImageJob job;
  job.bytes = std::move(bytes);
  return startImageImport(app, std::move(job), "Pasted image", point, atPoint);
}

void placeImportedImage(AppState& app, const BitmapPtr& bitmap, const std::string& name, Vec2 point,
                        bool atPoint) {
  Document& doc = *app.doc;
  const Rect stock = stockRect(doc.job);
  const double mw = stock.maxX - stock.minX, mh = stock.maxY - stock.minY;
  const Vec2 centre =
      atPoint ? point : Vec2{(stock.minX + stock.maxX) / 2, (stock.minY + stock.maxY) / 2};
  const auto W = static_cast<double>(bitmap->width), H = static_cast<double>(bitmap->height);
  const double w = 0.8 * mw, h = 0.8 * mh;
  // Fits the image into 80% of the stock and keeps its proportions. On a 100 x 100 stock, 400 x
  // 200 pixels become 80 x 40; 200 x 400 pixels would be 160 high at full width, so the height is
  // held at 80 and the width becomes 40.
  const Vec2 size = H * w / W > h ? Vec2{W * h / H, h} : Vec2{w, H * w / W};
  auto object = std::make_shared<DocObject>();
  object->kind = okBitmap;
  object->name = name;
  object->bitmap = bitmap;
  // The origin is the corner with the smallest x and y, so half the size is taken off the centre.
  object->origin = centre - size / 2;
  object->size = size;
  // Recorded before the object is added, so that undoing removes it.
  pushUndo(doc, "Import image");
  deselectAll(doc);
  addObject(doc, object);
  object->selected = true;
  markDocumentChanged(app);
  showStatus(app, "Imported " + name + " (" + std::to_string(bitmap->width) + " x " +
                      std::to_string(bitmap->height) + " px)");
}

}  // namespace torlen
