#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "imaging/bitmap.h"
#include "paperwork/quote.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The open project and its records. All lengths are millimetres; the job's
// units change only what the user sees and types.

enum Units : std::uint8_t { unMm = 0, unInches = 1 };

// The work origin's place on the stock.
enum StockOrigin : std::uint8_t {
  soBottomLeft = 0,
  soBottomRight = 1,
  soTopRight = 2,
  soTopLeft = 3,
  soCenter = 4,
};

enum ZZero : std::uint8_t { zzMaterialSurface = 0, zzMachineBed = 1 };

// Relief grid resolution; rsLow (3) is the lowest.
enum Resolution : std::uint8_t { rsStandard = 0, rsHigh = 1, rsVeryHigh = 2, rsLow = 3 };

enum ObjectKind : std::uint8_t { okPath = 0, okText = 1, okGroup = 2, okBitmap = 3 };

enum TextAlign : std::uint8_t { taLeft = 0, taCenter = 1, taRight = 2 };

using Rgb = std::array<float, 3>;

struct JobSetup {
  std::string name;
  Units units = unMm;
  double width = 0, height = 0, thickness = 0;  // stock in X and Y, material thickness
  StockOrigin origin = soBottomLeft;
  ZZero zZero = zzMaterialSurface;
  Resolution resolution = rsStandard;
  double modelingPlane = 0;
  std::string notes;
  bool doubleSided = false;     // cut from both sides
  bool flipHorizontal = false;  // turned over about the vertical centre line
  std::string material;         // name in the material library
  std::string skin;             // name of the material's surface pattern

  friend bool operator==(const JobSetup&, const JobSetup&) = default;
};

// One sheet's overrides of the base stock; an all-zero record overrides
// nothing, and a size or thickness of 0 or less leaves the base value.
struct Sheet {
  std::string material;  // empty: the job's material
  std::string skin;
  double thickness = 0, width = 0, height = 0;
  bool hasOrigin = false;
  StockOrigin origin = soBottomLeft;
  bool hasZZero = false;
  ZZero zZero = zzMaterialSurface;

  friend bool operator==(const Sheet&, const Sheet&) = default;
};

struct Layer {
  std::int64_t id = 0;
  std::string name;
  bool visible = true;
  bool locked = false;
  Rgb color{};
};

using LayerPtr = std::shared_ptr<Layer>;

struct TextSettings {
  std::string text;
  std::string fontFamily;
  std::string fontPath;
  bool bold = false;
  bool italic = false;
  double size = 0;  // text height
  TextAlign align = taLeft;
  double charSpacing = 0;
  double lineSpacing = 0;
  Vec2 anchor;          // where the text is placed
  double rotation = 0;  // radians
  bool onCurve = false;
  Path curve;                // the curve the text follows
  double curveOffset = 0;    // distance of the text from the curve
  double curvePos = 0;       // distance along the curve where the text starts
  bool hasCurvePos = false;  // else the start follows from the alignment
  bool weld = false;
};

struct DocObject;
using DocObjectPtr = std::shared_ptr<DocObject>;

// Counts every setting of an object's selected flag to true, a copy of a set flag included, so
// that a kept list of the selected objects can tell that it missed none (document/selection.h).
// Thread-safe.
void noteSelectionSet();
std::int64_t selectionSets();

// An object's selected flag: a bool whose every setting to true is counted (noteSelectionSet).
class SelectedFlag {
 public:
  SelectedFlag() = default;
  explicit SelectedFlag(bool set) : value_(set) {
    if (set) noteSelectionSet();
  }
  SelectedFlag(const SelectedFlag& other) : SelectedFlag(other.value_) {}
  SelectedFlag& operator=(const SelectedFlag& other) { return *this = other.value_; }
  SelectedFlag& operator=(bool set) {
    if (set) noteSelectionSet();
    value_ = set;
    return *this;
  }
  operator bool() const { return value_; }
  // For the selection's own bookkeeping, which lists what it sets (selectTopLevel).
  void setUncounted(bool set) { value_ = set; }

 private:
  bool value_ = false;
};

// One design object. Only the fields of its kind carry meaning: path;
// text and outlines; children; bitmap, origin and size.
struct DocObject {
  std::int64_t id = 0;  // 0: none given yet
  ObjectKind kind = okPath;
  std::string name;
  std::int64_t layer = 0;  // 0: the active layer when added
  SelectedFlag selected;
  Path path;
  TextSettings text;
  std::vector<Path> outlines;  // the rendered glyphs of a text
  std::vector<DocObjectPtr> children;
  std::int64_t side = 0;  // 0 top, 1 bottom
  std::int64_t sheet = 0;
  BitmapPtr bitmap;
  Vec2 origin;  // lower left corner of a bitmap's box
  Vec2 size;
  bool avoid = false;     // an area that every toolpath keeps out of
  double clearance = 0;   // beyond the tool's radius
  bool passOver = false;  // rapids may cross it at the safe height
};

// A guide line of the 2D view.
struct Guide {
  bool v = false;  // vertical; else horizontal
  double pos = 0;  // its X or Y

  friend bool operator==(const Guide&, const Guide&) = default;
};

// A tab that holds a 3D part in the stock.
struct ModelTab {
  std::int64_t part = 0;
  double x = 0, y = 0;
  double dx = 0, dy = 0;  // direction, a unit vector
  std::int64_t sheet = 0;
  double width = 0, inward = 0, length = 0, angle = 0, thickness = 0;
  bool hasTop = false;
  double top = 0;

  friend bool operator==(const ModelTab&, const ModelTab&) = default;
};

struct NoteFile {
  std::string name;  // a note refers to it as "embedded:" + name
  Bytes bytes;
};

// Where sheet edits had put a toolpath when an undo step was taken, and its
// source hash then (a move that keeps it up to date gives it a new one); the
// step does not keep the toolpath alive.
struct ToolpathPlace {
  std::weak_ptr<Toolpath> toolpath;
  std::int64_t sheet = 0;
  Vec2 sheetOffset;
  std::int64_t sourceHash = 0;
};

// A snapshot of the design. Its objects are private clones.
struct UndoStep {
  std::string label;
  std::int64_t serial = 0;  // place on the program-wide timeline
  std::int64_t stamp = 0;   // on a redo step made by undo: a counter value of then
  std::vector<DocObjectPtr> objects;
  std::vector<LayerPtr> layers;
  JobSetup job;
  std::int64_t activeLayer = 0;
  std::vector<std::string> sheetNames;
  std::vector<Sheet> sheets;
  std::vector<std::string> sheetNotes;
  double baseThickness = 0, baseWidth = 0, baseHeight = 0;
  StockOrigin baseOrigin = soBottomLeft;
  ZZero baseZZero = zzMaterialSurface;
  std::int64_t activeSheet = 0;
  std::vector<Guide> guides;
  std::vector<ModelTab> modelTabs;
  double tabWidth = 0, tabInward = 0, tabLength = 0, tabThickness = 0;
  std::vector<ToolpathPlace> toolpathPlaces;
  std::int64_t bytes = 0;  // what the clones hold, for the memory budget
};

// The next value of the program-wide sequence that every change counter takes its values from,
// so that a new or loaded document never repeats a value another document gave. Thread-safe.
std::int64_t nextChangeStamp();

// The unsaved-changes flag. Every edit of the design sets it (commands, live drags, undo and
// redo, paste, imports), so setting it also advances the objects change counter that it holds
// (objectsCounter, document/change_counters.h).
struct UnsavedFlag {
  bool value = false;
  std::int64_t objects = nextChangeStamp();

  UnsavedFlag& operator=(bool set) {
    if (set) objects = nextChangeStamp();
    value = set;
    return *this;
  }
  operator bool() const { return value; }
};

// What the selection counter was last taken from, and the top-level objects' boxes
// (document/change_counters.h, topLevelBounds).
struct ChangeRecord {
  std::int64_t selection = nextChangeStamp();
  std::uint64_t selectionDigest = 0;  // of the selected flags and the picking order
  // topLevelBounds, for the objects counter it was taken at and the objects it was taken of.
  std::int64_t boundsObjects = 0;
  std::vector<const DocObject*> boundsOf;
  std::vector<Rect> bounds;
  // A grid over those boxes (topLevelBoxesOverlapping), built on first use after they change:
  // each box listed in every cell it overlaps, from gridCellStart[c] to gridCellStart[c + 1],
  // with the cell of its lower left corner; boxes over many cells or not finite are loose.
  struct GridItem {
    Rect box;
    std::uint32_t index = 0, col = 0, row = 0;
  };
  bool gridBuilt = false;
  double gridX = 0, gridY = 0, gridCellW = 1, gridCellH = 1;
  std::int64_t gridCols = 0, gridRows = 0;
  std::vector<std::uint32_t> gridCellStart, gridLoose;
  std::vector<GridItem> gridItems;
  // Indices of the top-level objects that may be selected (document/selection.h); complete while
  // knownValid, selectionSets() is still knownSets and the boxes above are kept for the objects
  // as they are (a new measure of the boxes drops the list).
  bool knownValid = false;
  std::int64_t knownSets = 0;
  std::vector<std::size_t> knownSelected;
};

// The open project.
struct Document {
  JobSetup job;  // its stock fields hold the active sheet's stock
  std::int64_t activeSide = 0;
  std::vector<std::string> sheetNames;  // one per sheet, at least one
  std::int64_t activeSheet = 0;
  std::vector<Sheet> sheets;  // may be shorter than sheetNames
  double baseThickness = 0, baseWidth = 0, baseHeight = 0;
  StockOrigin baseOrigin = soBottomLeft;
  ZZero baseZZero = zzMaterialSurface;
  std::vector<Guide> guides;
  std::vector<ModelTab> modelTabs;
  double tabWidth = 8, tabInward = 2, tabLength = 20, tabThickness = 3;  // for new tabs
  std::string notes;                                                     // Markdown
  std::vector<std::string> sheetNotes;  // may be shorter than sheetNames
  std::vector<NoteFile> noteFiles;      // in insertion order
  std::vector<Quote> quotes;
  std::vector<LayerPtr> layers;       // display order
  std::vector<DocObjectPtr> objects;  // top level, drawing order
  std::int64_t activeLayer = 0;
  std::int64_t nextId = 1;    // for objects and layers alike
  std::int64_t nextPart = 1;  // for 3D parts placed in the stock
  std::vector<ToolpathPtr> toolpaths;
  std::string filePath;
  UnsavedFlag changed;  // set by edits, cleared by the command layer
  bool demo = false;
  std::string torlenVersion;
  std::vector<UndoStep> undoSteps;  // oldest first
  std::vector<UndoStep> redoSteps;  // next to redo last
  std::int64_t undoLimit = 100;
  // Oldest undo steps are dropped while both lists' clones hold more.
  std::int64_t undoMemoryLimit = std::int64_t{2} << 30;
  std::vector<std::int64_t> selectionOrder;  // selected top-level ids, in picking order
  // Kept by the change counters and read through them; never part of the design.
  mutable ChangeRecord changes;
};

using DocumentPtr = std::shared_ptr<Document>;

// "Untitled", 300 x 200 x 18 mm, every other field 0, empty or off, and
// "Sheet 1", with one layer "Layer 1" of id 1; nextId 2.
DocumentPtr newDocument();
JobSetup defaultJobSetup();

// nextId, which is incremented; OverflowError "too many ids" at the int64
// limit, giving nothing out.
std::int64_t newObjectId(Document& doc);

// A new visible, unlocked layer with the next id and the palette colour of
// the number of layers before it, appended to the layers.
LayerPtr addLayer(Document& doc, std::string name);
// The layer of that id, else the first layer; none without layers.
LayerPtr layerById(const Document& doc, std::int64_t id);

// Relief grid cells: Standard 1000, High 1600, Very High 2400, Low 600; 0 for
// another value.
std::int64_t resolutionCells(std::uint8_t resolution);
std::int64_t jobResolutionCells(const JobSetup& job);
// The chooser's texts "Low (600)", "Standard (1000)", "High (1600)",
// "Very high (2400)", for the resolutions 3, 0, 1, 2.
std::vector<std::string> resolutionChoices();

// Display texts, which the project file also stores; the empty text for a
// value outside the enum.
std::string_view unitsName(std::uint8_t units);
std::string_view originName(std::uint8_t origin);
std::string_view zZeroName(std::uint8_t zZero);
std::string_view resolutionName(std::uint8_t resolution);
std::string_view objectKindName(std::uint8_t kind);
std::string_view alignName(std::uint8_t align);

}  // namespace torlen
