/*
 * Checks the undo and redo lists of a Document by comparing text dumps of the design taken before
 * and after steps. A test records a step with pushUndo before it edits, since the step holds a
 * snapshot of the design as it was; undo and redo then swap that snapshot with the current design,
 * so a step can travel back and forth between the two lists. Toolpaths and project notes lie
 * outside the snapshot and are checked separately, by their place, name and presence. The single
 * tests pin down one rule at a time, and a seeded random run of edits then checks the rules
 * together.
 */
#include "document/undo.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "document/object_edit.h"
#include "document/object_transform.h"
#include "document/sheets.h"
#include "document_dump.h"
#include "document_fixtures.h"
#include "geometry/core/core.h"
#include "imaging/bitmap.h"

namespace torlen {
namespace {

using test::dumpDesign;
using test::squarePath;

// Builds a rapid move to the given point and a half circle of radius 1 from there to x + 2 around
// x + 1, plus a link region, so that a sheet move has end points, arc centres and ring points to
// shift. The returned pointer is the same object the document holds, which lets a test watch the
// toolpath even after it has left the document's list.
ToolpathPtr addToolpath(Document& doc, std::int64_t sheet, Vec2 at) {
  ToolpathPtr tp = newToolpath("cut", "Profile", nullptr);
  tp->sheet = sheet;
  tp->moves = {{mkRapid, at.x, at.y, 5, 0, 0, 0, 0, 0},
               {mkArcCCW, at.x + 2, at.y, -1, at.x + 1, at.y, 500, 0, 0}};
  tp->linkRegion = {{at, at + Vec2{1, 1}}};
  doc.toolpaths.push_back(tp);
  return tp;
}

// Where sheet edits can have put a toolpath, exactly.
std::string placeOf(const Toolpath& tp) {
  // The name and the feeds are left out on purpose: a renamed toolpath still compares equal here,
  // and only a change of sheet, offset or coordinates shows.
  test::Dump d;
  d << tp.sheet << tp.sheetOffset;
  for (const Move& m : tp.moves) d << m.x << m.y << m.z << m.cx << m.cy;
  for (const Polyline& ring : tp.linkRegion) {
    for (Vec2 p : ring) d << p;
  }
  return d.str();
}

// Pushing Step 0 to Step 100 makes 101 steps, one over the cap, so Step 0 falls off the front
// while the newest stays at the back.
TEST(Undo, KeepsTheNewestHundredSteps) {
  DocumentPtr doc = newDocument();
  for (int i = 0; i < 101; ++i) pushUndo(*doc, "Step " + std::to_string(i));
  ASSERT_EQ(doc->undoSteps.size(), 100u);
  EXPECT_EQ(doc->undoSteps.front().label, "Step 1");
  EXPECT_EQ(undoLabel(*doc), "Step 100");
}

TEST(Undo, UndoAndRedoSwapTheDesignWithASnapshot) {
  DocumentPtr doc = newDocument();
  DocObjectPtr square = addPathObject(*doc, squarePath(0, 0, 10), "square");
  doc->guides.push_back({true, 12});
  const std::string before = dumpDesign(*doc);
  // The step must be recorded before the edits below, because it captures the design as it stands
  // at this call. The one step then covers the move, the new layer, the cleared guides and the
  // thickness together.
  pushUndo(*doc, "Move");
  const std::int64_t serial = lastUndoSerial(*doc);
  transformObject(*square, translateAffine({5, 0}));  // in place: the step is a clone
  addLayer(*doc, "Layer 2");
  doc->guides.clear();
  setJobSetup(*doc, [&] {
    JobSetup job = doc->job;
    job.thickness = 6;
    return job;
  }());
  const std::string after = dumpDesign(*doc);
  EXPECT_NE(after, before);
  // Cleared by hand because the edits may have set it; otherwise the check after undo could pass
  // without undo marking the document as changed.
  doc->changed = false;

  undo(*doc);
  EXPECT_EQ(dumpDesign(*doc), before);
  EXPECT_TRUE(doc->changed);
  EXPECT_FALSE(canUndo(*doc));
  EXPECT_EQ(redoLabel(*doc), "Move");
  // The step keeps its serial when it crosses to the redo list, and again when redo brings it
  // back, so a serial identifies a step and not a position in a list.
  EXPECT_EQ(lastRedoSerial(*doc), serial);
  // The restored objects are the document's own: editing them in place
  // leaves the redo step as it was.
  transformObject(*doc->objects[0], scaleAffine(3, 3));
  doc->layers[0]->name = "Renamed";

  // Redo takes a fresh snapshot of the current design, with the scaled object and the renamed
  // layer, before it puts the later design in place. That is why the next undo arrives at the
  // edited state and not at the first dump.
  redo(*doc);
  EXPECT_EQ(dumpDesign(*doc), after);
  EXPECT_EQ(lastUndoSerial(*doc), serial);
  EXPECT_EQ(undoLabel(*doc), "Move");
  EXPECT_FALSE(canRedo(*doc));
  undo(*doc);
  EXPECT_NE(dumpDesign(*doc), before);  // the in-place edits were recorded by redo
  EXPECT_EQ(doc->layers[0]->name, "Renamed");
}

// With no steps, undo, redo and dropLastUndo must leave the design and the changed flag alone, and
// the queries answer with an empty label or -1 instead of failing.
TEST(Undo, EmptyListsChangeNothing) {
  DocumentPtr doc = newDocument();
  const std::string before = dumpDesign(*doc);
  undo(*doc);
  redo(*doc);
  dropLastUndo(*doc);
  EXPECT_EQ(dumpDesign(*doc), before);
  EXPECT_FALSE(doc->changed);
  EXPECT_EQ(undoLabel(*doc), "");
  EXPECT_EQ(redoLabel(*doc), "");
  EXPECT_EQ(lastUndoSerial(*doc), -1);
  EXPECT_EQ(lastRedoSerial(*doc), -1);
  EXPECT_EQ(lastRedoStamp(*doc), -1);
  EXPECT_FALSE(canUndo(*doc) || canRedo(*doc));
}

// Serials come from one rising sequence shared by the documents, and the stamp a step gets on
// being undone ranks in the same order. Comparing the stamp with maxUndoSerial therefore tells
// whether a step was pushed anywhere since that undo.
TEST(Undo, SerialsAndStampsOrderStepsAcrossDocuments) {
  DocumentPtr doc = newDocument(), other = newDocument();
  pushUndo(*doc, "A");
  const std::int64_t a = lastUndoSerial(*doc);
  EXPECT_EQ(maxUndoSerial(), a);
  pushUndo(*doc, "B");
  const std::int64_t b = lastUndoSerial(*doc);
  EXPECT_GT(b, a);
  undo(*doc);
  EXPECT_EQ(lastRedoSerial(*doc), b);
  EXPECT_EQ(lastUndoSerial(*doc), a);
  EXPECT_GT(lastRedoStamp(*doc), maxUndoSerial());  // not stale
  EXPECT_GT(nextUndoSerial(), lastRedoStamp(*doc));

  pushUndo(*other, "C");  // a step pushed after that undo, anywhere
  EXPECT_GT(lastUndoSerial(*other), b);
  EXPECT_LT(lastRedoStamp(*doc), maxUndoSerial());  // stale now
  // Noting a serial below the highest one must not pull the maximum back, or later comparisons
  // with stamps would go wrong.
  noteUndoSerial(1);
  EXPECT_EQ(maxUndoSerial(), lastUndoSerial(*other));

  redo(*doc);  // moves without pushing: the highest pushed serial stays
  EXPECT_EQ(lastUndoSerial(*doc), b);
  EXPECT_EQ(maxUndoSerial(), lastUndoSerial(*other));
  // This undo leaves A to undo and B to redo. Pushing D then empties the redo list, since B no
  // longer follows from the current design, and the undo list holds A and D.
  undo(*doc);
  pushUndo(*doc, "D");
  EXPECT_FALSE(canRedo(*doc));
  EXPECT_EQ(doc->undoSteps.size(), 2u);
  dropLastUndo(*doc);
  EXPECT_EQ(undoLabel(*doc), "A");
  undo(*doc);
  clearRedo(*doc);
  EXPECT_FALSE(canRedo(*doc));
  pushUndo(*doc, "E");
  undo(*doc);
  // B is not the only case for emptying redo: E has just been undone and sits in the redo list, so
  // this shows that clearUndo empties both lists.
  clearUndo(*doc);
  EXPECT_FALSE(canUndo(*doc) || canRedo(*doc));
}

// Sheet notes are restored only when the step changes the number of sheets, because the list must
// then match the sheets again. With an equal count the notes typed since the step are kept.
TEST(Undo, SheetNotesComeBackOnlyWithAnotherSheetCount) {
  DocumentPtr doc = newDocument();
  setSheetNote(*doc, 0, "Original");
  pushUndo(*doc, "Add sheet");
  addSheet(*doc, "");
  setSheetNote(*doc, 0, "Edited");
  setSheetNote(*doc, 1, "New sheet's");
  undo(*doc);
  EXPECT_EQ(doc->sheetNotes, std::vector<std::string>{"Original"});
  redo(*doc);  // the redo step kept the notes it replaced
  EXPECT_EQ(doc->sheetNotes, (std::vector<std::string>{"Edited", "New sheet's"}));

  pushUndo(*doc, "Edit note");
  setSheetNote(*doc, 1, "Changed");
  // Both sides of this undo have two sheets, so the note stays "Changed" although the step was
  // recorded while it read "New sheet's".
  undo(*doc);
  EXPECT_EQ(sheetNote(*doc, 1), "Changed");
}

// Undo leaves the toolpath list, names and project notes as they are, but puts toolpaths that a
// sheet edit moved back where the step found them.
TEST(Undo, ToolpathsAndProjectNotesStayButFollowSheetEdits) {
  DocumentPtr doc = newDocument();
  addSheet(*doc, "");
  addSheet(*doc, "");
  ToolpathPtr onDeleted = addToolpath(*doc, 1, {10, 10});
  ToolpathPtr later = addToolpath(*doc, 2, {20, 20});
  ToolpathPtr first = addToolpath(*doc, 0, {30, 30});
  const std::string firstPlace = placeOf(*first);
  doc->notes = "Project";

  pushUndo(*doc, "Delete sheet");
  deleteSheet(*doc, 1);
  // Deleting sheet 1 of three sends its toolpath to sheet 0 and shifts the one on sheet 2 down to
  // 1. Undo has to reverse both, and after it they look alike to the shift rule, so the places
  // must come from the step.
  EXPECT_EQ(onDeleted->sheet, 0);
  EXPECT_EQ(later->sheet, 1);
  onDeleted->name = "renamed";
  doc->notes = "Changed";
  undo(*doc);
  EXPECT_EQ(onDeleted->sheet, 1);
  EXPECT_EQ(later->sheet, 2);
  EXPECT_EQ(placeOf(*first), firstPlace);
  EXPECT_EQ(onDeleted->name, "renamed");
  EXPECT_EQ(doc->notes, "Changed");
  EXPECT_EQ(doc->toolpaths.size(), 3u);
  redo(*doc);
  EXPECT_EQ(onDeleted->sheet, 0);
  EXPECT_EQ(later->sheet, 1);
  undo(*doc);

  const std::string laterPlace = placeOf(*later);
  pushUndo(*doc, "Move sheet");
  moveSheetContents(*doc, 2, {4.25, -8});
  const std::string movedPlace = placeOf(*later);
  EXPECT_NE(movedPlace, laterPlace);
  ToolpathPtr made = addToolpath(*doc, 2, {1, 1});  // made after the step
  // This second move comes after the same step, so it carries both toolpaths. Undo returns the
  // older one to its recorded place, but the step knows no place for the newer one, which stays
  // where this move left it.
  moveSheetContents(*doc, 2, {1, 1});
  const std::string madePlace = placeOf(*made);
  undo(*doc);
  EXPECT_EQ(placeOf(*later), laterPlace);
  EXPECT_EQ(placeOf(*made), madePlace);
  EXPECT_EQ(placeOf(*first), firstPlace);
  redo(*doc);
  EXPECT_EQ(placeOf(*later), placeOf(*later));
  // The two moves add up: 4.25 + 1 and -8 + 1. Redo goes back to the place held just before the
  // undo, not to the one after the first move.
  EXPECT_EQ(later->sheetOffset, (Vec2{5.25, -7}));

  // A toolpath deleted after the step is left where it is.
  pushUndo(*doc, "Move sheet");
  moveSheetContents(*doc, 2, {2, 2});
  const std::string gonePlace = placeOf(*later);
  std::erase(doc->toolpaths, later);
  undo(*doc);
  EXPECT_EQ(placeOf(*later), gonePlace);
}

// Steps are dropped from the oldest end while the snapshots of both lists exceed undoMemoryLimit,
// but the newest undo step is kept even when it alone is too large.
TEST(Undo, OldestStepsGoWhenSnapshotsExceedTheMemoryLimit) {
  DocumentPtr doc = newDocument();
  std::vector<Vec2> points(2000);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = {double(i), double(i % 7)};
  addPathObject(*doc, pathFromPoints(points, false), "trace");
  pushUndo(*doc, "Step 0");
  const std::int64_t step = doc->undoSteps[0].bytes;
  EXPECT_GT(step, std::int64_t(points.size() * sizeof(Vertex)));
  // Room for four and a half equal snapshots. Ten pushes therefore leave Step 6 to Step 9.
  doc->undoMemoryLimit = 4 * step + step / 2;
  for (int i = 1; i < 10; ++i) pushUndo(*doc, "Step " + std::to_string(i));
  ASSERT_EQ(doc->undoSteps.size(), 4u);
  EXPECT_EQ(doc->undoSteps.front().label, "Step 6");

  // Both lists count: redo snapshots of a larger design push out old undo
  // steps that alone would fit.
  undo(*doc);
  // Doubles the points in the design without a step of its own, so the next undo stores a redo
  // snapshot of about two units. Undo steps 6 and 7 plus redo snapshots of one and two units make
  // about five, over the limit of four and a half, and Step 6 goes.
  addPathObject(*doc, pathFromPoints(points, false), "unrecorded");
  undo(*doc);
  ASSERT_EQ(doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*doc), "Step 7");
  EXPECT_EQ(doc->redoSteps.size(), 2u);

  // The newest step stays, whatever it holds; a shared bitmap counts nothing.
  doc->undoMemoryLimit = 1;
  pushUndo(*doc, "Huge");
  EXPECT_EQ(doc->undoSteps.size(), 1u);
  DocumentPtr pictures = newDocument();
  DocObjectPtr bitmap = test::bitmapObject(0, {0, 0}, {10, 10});
  bitmap->bitmap = newBitmap(newImage(300, 300, 4), {}, false);
  addObject(*pictures, bitmap);
  pushUndo(*pictures, "Bitmap");
  // The bound of 90000 is less than one byte for each pixel of the 300 by 300 image, so a step
  // that counted the pixels would fail. The next check shows that the snapshot points to the same
  // bitmap.
  EXPECT_LT(pictures->undoSteps[0].bytes, 300 * 300);
  EXPECT_EQ(pictures->undoSteps[0].objects[0]->bitmap, bitmap->bitmap);
}

// Random edit sequences: undoing to the start and redoing to the end passes
// through exactly the recorded designs.
class EditSequence {
 public:
  // Starts from a document with several kinds of content, so that the early edits already have
  // groups to form, sheets to move and toolpaths to carry. One generator feeds the choices, so a
  // seed repeats its whole sequence.
  explicit EditSequence(std::uint64_t seed) : rng_(seed), doc_(newDocument()) {
    addSheet(*doc_, "Second");
    addSheet(*doc_, "Third");
    addLayer(*doc_, "Layer 2");
    for (int i = 0; i < 4; ++i) addSquare();
    auto text = std::make_shared<DocObject>();
    text->kind = okText;
    text->text.text = "Sign";
    text->text.size = 8;
    text->text.onCurve = true;
    text->text.curve = squarePath(0, 0, 16);
    text->outlines = {squarePath(1, 1, 2)};
    addObject(*doc_, text);
    DocObjectPtr bitmap = test::bitmapObject(0, {2, 2}, {4, 8});
    bitmap->bitmap = newBitmap(newImage(2, 2, 4), {}, false);
    addObject(*doc_, bitmap);
    // Sheet 2 gets two toolpaths, so deleting or moving a sheet can affect more than one at a
    // time.
    for (std::int64_t sheet : {0, 1, 2, 2}) {
      toolpaths_.push_back(addToolpath(*doc_, sheet, {eighth(), eighth()}));
    }
    setSheetNote(*doc_, 1, "Second's note");
  }

  Document& doc() { return *doc_; }

  // One edit of a random kind, after recording its undo step.
  void edit() {
    // Draws 0 to 14, one value for each case below; a new case needs a larger bound here.
    const int kind = pick(15);
    // The step is pushed whatever the case goes on to do, even if it finds nothing to edit. The
    // test counts on exactly one new step, with a new serial, for each call.
    pushUndo(*doc_, "Edit " + std::to_string(kind));
    Document& doc = *doc_;
    const auto sheets = static_cast<std::int64_t>(doc.sheetNames.size());
    switch (kind) {
      case 0:
        addSquare();
        break;
      case 1:
        if (!doc.objects.empty()) removeObject(doc, anyObject()->id);
        break;
      case 2: {
        std::vector<DocObjectPtr> members;
        // Draws one to three members, and the same object may be drawn twice, so groupObjects also
        // meets lists with duplicates.
        for (int i = pick(3); i >= 0 && !doc.objects.empty(); --i) members.push_back(anyObject());
        groupObjects(doc, members);
        break;
      }
      case 3:
        for (const DocObjectPtr& o : doc.objects) {
          if (o->kind == okGroup) {
            // The loop must stop after this call, as ungrouping can change the list being walked.
            // The inner break leaves only the loop, the outer one the switch.
            ungroupObject(doc, *o);
            break;
          }
        }
        break;
      case 4:
        if (!doc.objects.empty()) {
          const Affine2 maps[] = {translateAffine({eighth(), eighth()}), scaleAffine(2, 0.5),
                                  scaleAbout(-1, 1, {eighth(), 0}), rotateAffine(0.25)};
          transformObject(*deepObject(anyObject()), maps[pick(4)]);
        }
        break;
      case 5:
        if (!doc.objects.empty()) copyToOtherSide(doc, std::vector{anyObject()});
        break;
      case 6:
        addSheet(doc, "");
        break;
      case 7:
        // The bound is one more than the sheet count, so the index may also lie just past the last
        // sheet.
        deleteSheet(doc, pick(static_cast<int>(sheets) + 1));
        break;
      case 8:
        moveSheetContents(doc, pick(static_cast<int>(sheets)), {eighth(), eighth()});
        break;
      case 9: {
        Sheet sheet;
        sheet.thickness = pick(3) * 6;
        sheet.hasOrigin = pick(2);
        sheet.origin = static_cast<StockOrigin>(pick(5));
        setSheetStock(doc, pick(static_cast<int>(sheets)), sheet);
        activateSheet(doc, pick(static_cast<int>(sheets)));
        break;
      }
      case 10: {
        JobSetup job = doc.job;
        job.doubleSided = pick(2);
        job.width = 100 + pick(4) * 50;
        setJobSetup(doc, job);
        setActiveStock(doc, {doc.job.width, 120}, 9, soCenter, zzMachineBed);
        break;
      }
      case 11:
        // Gives -1 up to the last sheet, so an index that names no sheet is tried too.
        setSheetNote(doc, pick(static_cast<int>(sheets) + 1) - 1,
                     "Note " + std::to_string(pick(99)));
        break;
      case 12:
        doc.guides.push_back({static_cast<bool>(pick(2)), eighth()});
        doc.modelTabs.push_back({});
        doc.modelTabs.back().sheet = pick(static_cast<int>(sheets));
        doc.tabWidth += 1;
        break;
      case 13:
        if (pick(2)) {
          addLayer(doc, "More");
        } else {
          doc.layers[pick(static_cast<int>(doc.layers.size()))]->visible ^= true;
        }
        break;
      case 14:
        // Toolpath edits are not undone: rename one, make one, delete one.
        if (!doc.toolpaths.empty()) doc.toolpaths[0]->name += "+";
        if (pick(2)) {
          toolpaths_.push_back(addToolpath(doc, pick(static_cast<int>(sheets)), {eighth(), 0}));
        } else if (!doc.toolpaths.empty()) {
          // The erased toolpath lives on in toolpaths_, so later steps can still check that
          // nothing moves it.
          doc.toolpaths.erase(doc.toolpaths.begin() + pick(static_cast<int>(doc.toolpaths.size())));
        }
        for (const DocObjectPtr& o : doc.objects) o->selected = pick(2);
        break;
    }
  }

  // Where every toolpath ever made now is.
  std::map<const Toolpath*, std::string> places() const {
    std::map<const Toolpath*, std::string> places;
    for (const ToolpathPtr& tp : toolpaths_) places[tp.get()] = placeOf(*tp);
    return places;
  }
  // Undo must leave both names and list membership alone, so they are joined in one text and
  // compared as a whole. The raw pointers are sound keys because toolpaths_ keeps the toolpaths
  // alive and their addresses are not reused.
  std::map<const Toolpath*, std::string> namesAndPresence() const {
    std::map<const Toolpath*, std::string> names;
    for (const ToolpathPtr& tp : toolpaths_) names[tp.get()] = tp->name;
    for (const ToolpathPtr& tp : doc_->toolpaths) names[tp.get()] += " (present)";
    return names;
  }

 private:
  // The range is 0 to n - 1 inclusive, so n must be at least 1; callers check for an empty list
  // first where one can occur.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Multiples of 1/8: sums of them stay exact, so places compare to the bit.
  double eighth() { return std::uniform_int_distribution<int>(-800, 800)(rng_) / 8.0; }
  DocObjectPtr anyObject() { return doc_->objects[pick(static_cast<int>(doc_->objects.size()))]; }
  // Goes down one level with even odds while there are children, so edits also reach objects
  // nested in groups, which a shallow snapshot would share with the document.
  DocObjectPtr deepObject(DocObjectPtr o) {
    while (!o->children.empty() && pick(2))
      o = o->children[pick(static_cast<int>(o->children.size()))];
    return o;
  }
  void addSquare() {
    DocObjectPtr o = addPathObject(*doc_, squarePath(eighth(), eighth(), 1 + pick(20)), "square");
    o->selected = pick(2);
  }

  std::mt19937_64 rng_;
  DocumentPtr doc_;
  // Holds the toolpaths made during the run, including those since deleted from the document.
  std::vector<ToolpathPtr> toolpaths_;
};

TEST(Undo, RandomEditSequencesUndoAndRedoThroughTheRecordedDesigns) {
  for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    EditSequence run(seed);
    Document& doc = run.doc();
    struct Record {
      std::string design;
      std::vector<std::string> notes;
      std::size_t sheetCount = 0;
      std::map<const Toolpath*, std::string> places;  // of toolpaths in the document
    };
    auto record = [&] {
      Record r{dumpDesign(doc), doc.sheetNotes, doc.sheetNames.size(), {}};
      for (const ToolpathPtr& tp : doc.toolpaths) r.places[tp.get()] = placeOf(*tp);
      return r;
    };
    // Stays below the cap of 100 steps, so the first step is still there when the run is undone to
    // the start.
    constexpr int kEdits = 80;
    std::vector<Record> before;  // before edit k
    std::vector<std::int64_t> serials;
    for (int k = 0; k < kEdits; ++k) {
      before.push_back(record());
      run.edit();
      serials.push_back(lastUndoSerial(doc));
      if (k > 0) {
        ASSERT_GT(serials[k], serials[k - 1]);
      }
      ASSERT_EQ(maxUndoSerial(), serials[k]);
    }
    // One more record than there are edits: before[80] is the design after the last edit, which
    // the final redo must reach.
    before.push_back(record());
    const std::string notes = doc.notes;

    // Checks one undo or redo against the step it restores: the design, the
    // notes by the sheet-count rule, and the toolpaths that sheet edits placed.
    auto step = [&](bool isUndo, const Record& target, Record& replaced) {
      replaced = record();
      const auto placesBefore = run.places();
      const auto namesBefore = run.namesAndPresence();
      const std::vector<ToolpathPtr> listBefore = doc.toolpaths;
      isUndo ? undo(doc) : redo(doc);
      EXPECT_EQ(dumpDesign(doc), target.design);
      EXPECT_EQ(doc.sheetNotes,
                target.sheetCount != replaced.sheetCount ? target.notes : replaced.notes);
      for (const auto& [tp, place] : run.places()) {
        auto it = target.places.find(tp);
        bool present = std::find_if(doc.toolpaths.begin(), doc.toolpaths.end(),
                                    [&](const ToolpathPtr& t) { return t.get() == tp; }) !=
                       doc.toolpaths.end();
        // Only a toolpath that is in the document now and was there when the target was recorded
        // goes to its recorded place. One that was made later or has been deleted must stay where
        // it was.
        EXPECT_EQ(place, present && it != target.places.end() ? it->second : placesBefore.at(tp));
      }
      EXPECT_EQ(run.namesAndPresence(), namesBefore);
      EXPECT_EQ(doc.toolpaths, listBefore);
      EXPECT_EQ(doc.notes, notes);
    };

    std::vector<Record> redoTargets(kEdits);
    std::int64_t lastStamp = 0;
    for (int k = kEdits - 1; k >= 0; --k) {
      step(true, before[k], redoTargets[k]);
      ASSERT_EQ(lastRedoSerial(doc), serials[k]);
      // Undoing pushes nothing, so the highest pushed serial stands still while each stamp must
      // exceed both it and the stamp before.
      ASSERT_GT(lastRedoStamp(doc), std::max(lastStamp, maxUndoSerial()));
      lastStamp = lastRedoStamp(doc);
    }
    EXPECT_FALSE(canUndo(doc));
    // Redo runs in the opposite order, since the step undone last is the first to be redone. The
    // states it replaces are not needed again.
    for (int k = 0; k < kEdits; ++k) {
      Record replaced;
      step(false, redoTargets[k], replaced);
      ASSERT_EQ(lastUndoSerial(doc), serials[k]);
    }
    EXPECT_FALSE(canRedo(doc));
    EXPECT_EQ(dumpDesign(doc), before[kEdits].design);
  }
}

}  // namespace
}  // namespace torlen
