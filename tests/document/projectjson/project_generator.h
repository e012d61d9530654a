/*
 * Builds random documents in memory for save and open tests. All choices are drawn from one
 * generator, so adding, removing or moving a draw changes everything that follows it for the same
 * seed. document() first settles the layers and the number of sheets, then fills in the parts that
 * refer to them, and object() calls itself for the children of groups. Layers, objects and
 * toolpaths take their ids from one shared counter, which the document receives at the end.
 */
#pragma once

// Seeded documents with every kind of record the project file stores, each
// field set only where the file keeps it, so that a saved and opened copy
// equals the original.

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "document/document.h"
#include "document/sheets.h"
#include "imaging/image.h"
#include "tools/tool.h"

namespace torlen::test {

// An instance carries its random sequence and its ids on from call to call, so a second call gives
// other records with fresh ids. object() and toolpath() can also be called alone, without
// document().
class ProjectGenerator {
 public:
  explicit ProjectGenerator(unsigned seed) : rng_(seed) {}

  DocumentPtr document() {
    DocumentPtr doc = newDocument();
    doc->layers.clear();
    // The count is drawn once, in the loop's first clause. Drawn in the condition, it would change
    // on every pass.
    for (int i = 0, n = count(1, 3); i < n; ++i) {
      auto layer = std::make_shared<Layer>();
      layer->id = nextId_++;
      layer->name = text();
      layer->visible = flag();
      layer->locked = flag();
      layer->color = {static_cast<float>(unit()), static_cast<float>(unit()),
                      static_cast<float>(unit())};
      doc->layers.push_back(layer);
    }
    doc->activeLayer = doc->layers.back()->id;
    doc->sheetNames.clear();
    const int sheets = count(1, 3);
    for (int i = 0; i < sheets; ++i) doc->sheetNames.push_back(text());
    if (flag()) {
      for (int i = 0; i < sheets; ++i) doc->sheets.push_back(sheet());
      // Makes sure that at least one sheet differs from an empty one, whatever sheet() drew.
      doc->sheets[0].material = "Oak";
    }
    if (flag()) {
      // The first note is never empty, and it is the only certain reference to b.png, so that file
      // is kept when there are sheet notes.
      for (int i = 0; i < sheets; ++i)
        doc->sheetNotes.push_back(i == 0 ? "embedded:b.png" : text());
    }
    doc->activeSheet = count(0, sheets - 1);
    doc->activeSide = count(0, 1);
    JobSetup job;
    job.name = text();
    job.units = static_cast<Units>(count(0, 1));
    job.width = real();
    job.height = real();
    job.thickness = real();
    job.origin = static_cast<StockOrigin>(count(0, 4));
    job.zZero = static_cast<ZZero>(count(0, 1));
    job.resolution = static_cast<Resolution>(count(0, 3));
    job.modelingPlane = real();
    job.notes = text();
    job.doubleSided = flag();
    job.flipHorizontal = flag();
    job.material = text();
    job.skin = text();
    doc->job = job;
    // The base fields take the job's own stock before applySheetStock can change the job for the
    // active sheet. Saving writes the base values as the job, so copying them after that call
    // would store one sheet's stock as everyone's.
    doc->baseThickness = job.thickness;
    doc->baseWidth = job.width;
    doc->baseHeight = job.height;
    doc->baseOrigin = job.origin;
    doc->baseZZero = job.zZero;
    applySheetStock(*doc, doc->job, doc->activeSheet);
    for (int i = 0, n = count(0, 3); i < n; ++i) doc->guides.push_back({flag(), real()});
    doc->notes = "picture: embedded:a.png " + text();
    doc->noteFiles = {{"a.png", bytes()}, {"b.png", bytes()}};
    // The tab defaults are drawn only together with at least one tab, since both lie in the same
    // record. Lengths are made positive because the reader turns a negative one into 0.
    if (flag()) {
      doc->tabWidth = real();
      doc->tabInward = real();
      doc->tabLength = std::abs(real());
      doc->tabThickness = real();
      for (int i = 0, n = count(1, 3); i < n; ++i) doc->modelTabs.push_back(tab(sheets));
    }
    // The reader raises nextPart above every tab's part, so the original must obey the same rule:
    // a tab with part 20 needs at least 21.
    for (const ModelTab& t : doc->modelTabs) doc->nextPart = std::max(doc->nextPart, t.part + 1);
    for (int i = 0, n = count(0, 2); i < n; ++i) {
      Quote q = newQuote(defaultQuoteRates(), text(), text());
      q.title = text();
      q.discountAmount = real();
      q.items.push_back({text(), real(), real(), flag()});
      doc->quotes.push_back(std::move(q));
    }
    for (int i = 0, n = count(4, 9); i < n; ++i) doc->objects.push_back(object(3, sheets));
    for (int i = 0, n = count(1, 3); i < n; ++i) doc->toolpaths.push_back(toolpath(sheets));
    // Set last, when every layer, object and toolpath has its id. The reader raises a nextId that
    // is too low, and the copy would then differ.
    doc->nextId = nextId_;
    return doc;
  }

  // depth is the number of group levels still allowed. Every level passes on one less, and at 0 no
  // group is made, which ends the recursion. sheets must be at least 1, as the sheet is drawn from
  // 0 to sheets - 1.
  DocObjectPtr object(int depth, int sheets) {
    auto o = std::make_shared<DocObject>();
    o->id = nextId_++;
    o->kind = static_cast<ObjectKind>(count(0, depth > 0 ? 3 : 1));
    if (o->kind == okGroup && depth == 0) o->kind = okPath;
    o->name = text();
    o->layer = count(0, 3);
    o->side = count(0, 1);
    o->sheet = count(0, sheets - 1);
    // Clearance and passOver are stored inside the avoid record, so they're set only where that
    // record exists.
    if (flag()) {
      o->avoid = true;
      o->clearance = real();
      o->passOver = flag();
    }
    switch (o->kind) {
      case okPath:
        o->path = path();
        break;
      case okText:
        o->text = textSettings();
        for (int i = 0, n = count(0, 2); i < n; ++i) o->outlines.push_back(path());
        break;
      case okGroup:
        for (int i = 0, n = count(0, 3); i < n; ++i)
          o->children.push_back(object(depth - 1, sheets));
        break;
      case okBitmap:
        if (flag()) o->bitmap = picture();
        o->origin = {real(), real()};
        o->size = {real(), real()};
        break;
    }
    return o;
  }

  Path path() {
    Path p;
    p.closed = flag();
    for (int i = 0, n = count(0, 6); i < n; ++i) {
      Vertex v;
      v.p = {real(), real()};
      v.kind = static_cast<SegKind>(count(0, 2));
      // A vertex record keeps the bulge of an arc and the control points of a Bezier segment. A
      // value set for another kind would be lost on saving.
      if (v.kind == skArc) v.bulge = real();
      if (v.kind == skBezier) {
        v.c1 = {real(), real()};
        v.c2 = {real(), real()};
      }
      p.verts.push_back(v);
    }
    return p;
  }

  ToolpathPtr toolpath(int sheets) {
    ToolPtr tool = newTool(text(), static_cast<ToolKind>(count(0, 9)), std::abs(real()) + 0.1);
    tool->feedUnits = static_cast<FeedUnits>(count(0, 3));
    if (flag()) tool->rates.push_back({"Oak", real(), real(), real(), real(), real(), real()});
    ToolpathPtr tp = newToolpath(text(), text(), tool);
    tp->id = nextId_++;
    tp->visible = flag();
    tp->enabled = flag();
    tp->color = {static_cast<float>(unit()), static_cast<float>(unit()),
                 static_cast<float>(unit())};
    tp->colorSet = flag();
    tp->params.set({{"op", "profile"}, {"depth", real()}, {"list", {1, 2, 3}}});
    for (int i = 0, n = count(0, 3); i < n; ++i) tp->sourceIds.push_back(count(1, 50));
    tp->projected = flag();
    tp->rested = flag();
    tp->safeZ = real();
    tp->homeX = real();
    tp->homeY = real();
    tp->homeZ = real();
    tp->side = count(0, 1);
    tp->sheet = count(0, sheets - 1);
    // The draw has 32 bits, so the hash lies between 0 and 4294967295.
    tp->sourceHash = static_cast<std::int64_t>(rng_());
    // The key is optional, so a value equal to 0 has to be plain 0: a -0 would come back as 0 and
    // differ in its bits. The next line gets the same effect from std::abs.
    tp->burnDepth = flag() ? nonZero() : 0;
    tp->avoidLeftOut = flag() ? std::abs(real()) : 0;
    tp->avoidBlocked = count(0, 3);
    tp->liftsInMaterial = count(0, 3);
    tp->tabsDropped = count(0, 3);
    tp->leadsDropped = count(0, 3);
    tp->spoilBoard = static_cast<SpoilBoardAction>(count(0, 2));
    // Three outcomes: emptied by rest machining, moves with their time, or neither. The time is
    // stored within the moves record, so it's drawn only together with moves.
    if (flag()) {
      tp->restEmptied = true;
    } else if (flag()) {
      for (int i = 0, n = count(1, 40); i < n; ++i) tp->moves.push_back(move());
      tp->seconds = std::abs(real());
    }
    // Not a key of the file, but derived when it is opened, so it has to follow from the two
    // stored facts here as well.
    tp->movesStale = tp->moves.empty() && !tp->restEmptied;
    return tp;
  }

 private:
  // Both bounds are included, so an index into six words needs 0 and 5.
  int count(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool flag() { return count(0, 1) == 1; }
  double unit() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  // Every bit counts: values of full precision over a wide range, and -0.
  double real() {
    switch (count(0, 5)) {
      case 0:
        return 0;
      case 1:
        return -0.0;
      case 2:
        return count(-100, 100);
      default:
        // Scaling by a power of two changes only the exponent, so the drawn digits stay. The size
        // reaches 0.5 * 2^30 = 536870912, with either sign.
        return std::ldexp(unit() - 0.5, count(-30, 30));
    }
  }
  // Values kept only when not 0 (and -0 is 0).
  double nonZero() {
    const double v = real();
    // -0 == 0 is true, so both zeros become 1.5.
    return v == 0 ? 1.5 : v;
  }
  std::string text() {
    // Quotes, a line break, a tab and a backslash need escapes in JSON, and the accented letters
    // take two bytes each in UTF-8. A change in the number of words has to be matched in the bound
    // below.
    static const char* kWords[] = {"",           "a",    "Oak \"board\"", "\xC3\xA9t\xC3\xA9",
                                   "line\nnext", "\\/\t"};
    return kWords[count(0, 5)];
  }
  Bytes bytes() {
    Bytes b(static_cast<std::size_t>(count(0, 9)));
    for (auto& v : b) v = static_cast<std::uint8_t>(rng_());
    return b;
  }
  Sheet sheet() {
    Sheet s;
    s.material = text();
    s.skin = text();
    s.thickness = std::abs(real());
    if (flag()) {
      // Width and height are stored as a pair. The added 1 keeps the width from being 0, so the
      // pair is written even when the height is 0.
      s.width = std::abs(real()) + 1;
      s.height = std::abs(real());
    }
    // The value is set only along with its flag, because the file shows the flag by the presence
    // of the key.
    s.hasOrigin = flag();
    if (s.hasOrigin) s.origin = static_cast<StockOrigin>(count(0, 4));
    s.hasZZero = flag();
    if (s.hasZZero) s.zZero = static_cast<ZZero>(count(0, 1));
    return s;
  }
  ModelTab tab(int sheets) {
    ModelTab t;
    // An angle within one full turn gives a direction of length 1. The reader scales directions to
    // that length, so another one, such as 3, 4, would come back changed to 0.6, 0.8.
    const double angle = unit() * 6.283185307179586;
    t.part = count(1, 20);
    t.x = real();
    t.y = real();
    t.dx = std::cos(angle);
    t.dy = std::sin(angle);
    t.sheet = count(0, sheets - 1);
    t.width = real();
    t.inward = real();
    t.length = std::abs(real());
    t.angle = real();
    t.thickness = std::abs(real());
    t.hasTop = flag();
    if (t.hasTop) t.top = real();
    return t;
  }
  TextSettings textSettings() {
    TextSettings t;
    t.text = text();
    t.fontFamily = text();
    t.fontPath = text();
    t.bold = flag();
    t.italic = flag();
    t.size = real();
    t.align = static_cast<TextAlign>(count(0, 2));
    t.charSpacing = real();
    t.lineSpacing = real();
    t.anchor = {real(), real()};
    t.rotation = real();
    t.weld = flag();
    // The curve and its position are read only for text on a curve, so they stay at their defaults
    // otherwise.
    if (flag()) {
      t.onCurve = true;
      t.curve = path();
      t.curveOffset = real();
      if (flag()) {
        t.hasCurvePos = true;
        t.curvePos = real();
      }
    }
    return t;
  }
  BitmapPtr picture() {
    ImagePtr image = newImage(count(1, 4), count(1, 3), 4);
    for (auto& v : image->pixels) v = static_cast<std::uint8_t>(rng_());
    return newBitmap(image, {}, flag());
  }
  Move move() {
    Move m;
    m.kind = static_cast<MoveKind>(count(0, 4));
    m.x = real();
    m.y = real();
    m.z = real();
    // Only arcs have a centre in the file; for other kinds it reads as 0.
    if (m.kind == mkArcCW || m.kind == mkArcCCW) {
      m.cx = real();
      m.cy = real();
    }
    // Feed, power and dwell are stored only for the moves that have one, and a missing entry means
    // 0. That's why the values drawn here must not be zero of either sign.
    if (flag()) m.feed = nonZero();
    if (flag()) m.power = nonZero();
    if (flag()) m.dwell = nonZero();
    return m;
  }

  std::mt19937 rng_;
  std::int64_t nextId_ = 1;
};

}  // namespace torlen::test
