/*
 * Brings drawings and images into the document and runs toolpath calculations on the spot. A
 * vector file is read by its extension into objects plus their common box, moved if need be, added
 * to the document, and then reported in the status line. An image is only queued here as a job,
 * with its name and placement kept in the app state until the result is handled. Both the image
 * and the toolpath entry points first check the shared calculation queue and refuse with a status
 * message when it is busy.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "base/errors.h"
#include "base/file_io.h"
#include "commands/calc/calc.h"
#include "commands/files/files.h"
#include "commands/objects.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/stock.h"
#include "geometry/core/affine.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/import_report.h"
#include "vectorio/lightburn/lightburn.h"
#include "vectorio/svg/svg.h"

namespace torlen {

namespace {

std::string importFileName(const std::string& path) { return statusFileName(path); }

// The extension keeps its dot and is lower-cased, so "Part.SVG" gives ".svg"; the comparisons in
// this file rely on that form. The lambda takes unsigned char because std::tolower is undefined
// for negative values.
std::string importExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

bool isImageExtension(const std::string& ext) {
  static const char* const kImages[] = {".png", ".jpg",  ".jpeg", ".gif",
                                        ".tif", ".tiff", ".webp", ".bmp"};
  return std::find(std::begin(kImages), std::end(kImages), ext) != std::end(kImages);
}

DocObjectPtr importedPathObject(Path path, const std::string& name) {
  auto obj = std::make_shared<DocObject>();
  obj->kind = okPath;
  obj->path = std::move(path);
  obj->name = name;
  return obj;
}

// The union of the objects' non-empty boxes.
void widenImportBox(Rect& box, const DocObject& obj) {
  const Rect b = objectBounds(obj);
  if (!isEmpty(b)) box = unionRects(box, b);
}

// The reader's paths are moved into the objects; the box of each object is taken while it is
// fresh, which spares a pass over thousands of cold objects.
std::vector<DocObjectPtr> importedShapeObjects(VectorImport imported,
                                               const std::string& defaultName, Rect* box) {
  std::vector<DocObjectPtr> objects;
  objects.reserve(imported.shapes.size());
  for (ImportedShape& shape : imported.shapes) {
    // An unnamed shape takes the default name; otherwise its name is moved out, as the reader's
    // result is not used again.
    objects.push_back(importedPathObject(std::move(shape.path),
                                         shape.name.empty() ? defaultName : std::move(shape.name)));
    if (box) widenImportBox(*box, *objects.back());
  }
  return objects;
}

struct ImportedDrawing {
  std::vector<DocObjectPtr> objects;
  Rect box = emptyRect();
  std::array<std::int64_t, loKindCount> leftOut{};  // what the reader passed over
};

// SVG and DXF take the box while building the objects and carry the reader's left-out counts.
// Other extensions go through readVectorText, need a second pass for the box, and keep all counts
// at zero.
ImportedDrawing readImportedDrawing(const std::string& extension, std::string_view text,
                                    const std::string& defaultName) {
  ImportedDrawing drawing;
  if (extension == ".svg" || extension == ".dxf") {
    VectorImport imported = extension == ".svg" ? importSvg(text) : importDxf(text);
    // Copied before the next line moves the whole import away.
    drawing.leftOut = imported.leftOut;
    drawing.objects = importedShapeObjects(std::move(imported), defaultName, &drawing.box);
  } else {
    drawing.objects = readVectorText(extension, text, defaultName);
    for (const DocObjectPtr& obj : drawing.objects) widenImportBox(drawing.box, *obj);
  }
  return drawing;
}

// When the reader passed over content, the status says what, as the import report words it.
void showLeftOutContent(AppState& app, const ImportedDrawing& drawing, const std::string& name) {
  const bool any = std::any_of(drawing.leftOut.begin(), drawing.leftOut.end(),
                               [](std::int64_t n) { return n > 0; });
  if (!any) return;
  VectorImport summary;
  // Empty shapes stand in for the imported ones, so that the summary has the right number of
  // shapes without copying any path.
  summary.shapes.resize(drawing.objects.size());
  summary.leftOut = drawing.leftOut;
  showStatus(app, importStatusText(name, summary));
}

// Touching counts as overlapping.
bool importBoxesMeet(const Rect& a, const Rect& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

Vec2 importBoxCentre(const Rect& r) { return {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2}; }

}  // namespace

// Turns each grouped node into a group object, with its child nodes first and its own paths after
// them. Paths of an ungrouped node go straight into the list of the level it is on, so one node
// with three paths gives three objects.
std::vector<DocObjectPtr> shapeTreeObjects(const std::vector<LbrnShape>& nodes) {
  std::vector<DocObjectPtr> out;
  for (const LbrnShape& node : nodes) {
    if (node.grouped) {
      auto group = std::make_shared<DocObject>();
      group->kind = okGroup;
      group->name = node.name;
      group->children = shapeTreeObjects(node.children);
      for (const Path& p : node.paths) group->children.push_back(importedPathObject(p, node.name));
      out.push_back(group);
    } else {
      for (const Path& p : node.paths) out.push_back(importedPathObject(p, node.name));
    }
  }
  return out;
}

// The default name is used for SVG and DXF only; LightBurn objects take their node's name. An
// unknown extension gives an empty list, not an error.
std::vector<DocObjectPtr> readVectorText(const std::string& extension, std::string_view text,
                                         const std::string& defaultName) {
  if (extension == ".svg") return importedShapeObjects(importSvg(text), defaultName, nullptr);
  if (extension == ".dxf") return importedShapeObjects(importDxf(text), defaultName, nullptr);
  if (extension == ".lbrn2") return shapeTreeObjects(importLbrn2(text).shapes);
  return {};
}

namespace {

// addImportedShapes with the objects' box already taken.
bool addImportedShapesInBox(AppState& app, const std::vector<DocObjectPtr>& objects,
                            const Rect& box, const std::string& name, Vec2 point, bool atPoint) {
  if (objects.empty()) {
    showStatus(app, "No vectors found in " + name);
    return false;
  }
  const Rect stock = stockRect(app.doc->job);
  if (!isEmpty(box)) {
    const Vec2 from = importBoxCentre(box);
    // Stays empty when the drawing already meets the stock and no point was asked for, which
    // leaves it at its own coordinates.
    std::optional<Vec2> to;
    if (atPoint)
      to = point;
    else if (!importBoxesMeet(box, stock))
      to = importBoxCentre(stock);
    if (to) {
      // One shift for all objects keeps their positions relative to each other. A box from 200 to
      // 300 in x, centred at 250, with stock from 0 to 100, moves by 50 - 250 = -200.
      const Affine2 shift = translateAffine({to->x - from.x, to->y - from.y});
      for (const DocObjectPtr& obj : objects) transformObject(*obj, shift);
    }
  }
  addObjects(app, objects, "Import " + name, true);
  showStatus(app, "Imported " + std::to_string(objects.size()) + " vectors from " + name);
  return true;
}

}  // namespace

bool addImportedShapes(AppState& app, const std::vector<DocObjectPtr>& objects,
                       const std::string& name, Vec2 point, bool atPoint) {
  Rect box = emptyRect();
  for (const DocObjectPtr& obj : objects) widenImportBox(box, *obj);
  return addImportedShapesInBox(app, objects, box, name, point, atPoint);
}

// Returns true once the job is posted, not once the image is in the document. Only one image
// import can be pending, since the name and placement below are single fields that a second import
// would overwrite.
bool startImageImport(AppState& app, ImageJob job, const std::string& name, Vec2 point,
                      bool atPoint) {
  CalcQueueState& queue = app.calcQueue;
  if (queue.imageImportPending || queue.openPending) {
    showStatus(app, "Busy; please wait");
    return false;
  }
  postImageJob(app, std::move(job));
  queue.imageImportPending = true;
  FileCommandsState& files = app.files;
  files.imageImportName = name;
  files.imageImportAtPoint = atPoint;
  files.imageImportPoint = point;
  app.redrawRequest = true;
  return true;
}

bool importImageFile(AppState& app, const std::string& path, Vec2 point, bool atPoint) {
  const std::string name = importFileName(path);
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing; this function
  // has no try block.
  if (!std::filesystem::exists(path, ec)) {
    showStatus(app, "Import failed: " + name + " not found");
    return false;
  }
  ImageJob job;
  job.path = path;
  return startImageImport(app, std::move(job), name, point, atPoint);
}

// Images leave for the queue before the format check. For vectors the result is true only if
// objects were added; read errors end as a status message and false.
bool importVectorFile(AppState& app, const std::string& path, Vec2 point, bool atPoint) {
  const std::string ext = importExtension(path);
  if (isImageExtension(ext)) return importImageFile(app, path, point, atPoint);
  if (ext != ".svg" && ext != ".dxf" && ext != ".lbrn2") {
    showStatus(app, "Unsupported file: " + ext);
    return false;
  }
  const std::string name = importFileName(path);
  try {
    const std::string text = readWholeTextFile(path);
    const ImportedDrawing drawing = readImportedDrawing(ext, text, ext == ".svg" ? "SVG" : "DXF");
    const bool added =
        addImportedShapesInBox(app, drawing.objects, drawing.box, name, point, atPoint);
    // Comes after the import's own status so that the report on skipped content is the later
    // message. It also runs when nothing was added, as a file may hold only content the reader
    // passed over.
    showLeftOutContent(app, drawing, name);
    // bad_alloc derives from std::exception, so its handler has to stand first to give the plainer
    // message.
    return added;
  } catch (const std::bad_alloc&) {
    showStatus(app, "Import failed: out of memory");
  } catch (const std::exception& e) {
    showStatus(app, "Import failed: " + std::string(e.what()));
  }
  return false;
}

// Calculates on the calling thread and stores the result through the same record as a calculation
// run. An empty list means that a run was in progress or that nothing computed has cuts; in both
// cases nothing is stored.
std::vector<ToolpathPtr> makeToolpathsNow(AppState& app, FormKind kind,
                                          const ToolpathParams& params,
                                          const std::vector<std::int64_t>& sourceIds) {
  // The worker shares the progress value, the stop flag and the replaced ids with a run.
  if (app.calcQueue.calcRunning) {
    showStatus(app, "Still calculating " + app.calcQueue.calcLabel + "; please wait");
    return {};
  }
  std::vector<ToolpathPtr> toolpaths = computeToolpathsNow(app, kind, params, sourceIds);
  if (!anyHasCuts(toolpaths)) return {};
  CalcOp op;
  op.kind = kind;
  op.params = params;
  // front() needs a non-empty list, which rests on anyHasCuts being false for an empty one. The
  // first toolpath's hash serves as the key for the whole group.
  op.stockKey = toolpaths.front()->dependencyHash;
  storeCalcResult(app, op, toolpaths);
  askSpoilboard(app);
  return toolpaths;
}

}  // namespace torlen
