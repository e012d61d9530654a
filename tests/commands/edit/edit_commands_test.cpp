// Oracles: the project as a save writes it, byte for byte, for the undo table's rows of Copy and
// Paste, Cut, Delete, Duplicate, Group and Ungroup; the saved JSON of pasted objects against the
// copied ones; the part numbers, twins and tabs read back from both reliefs and the document.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/objects.h"
#include "document/change_counters.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/projectjson/project_json.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "geometry/path/path_build.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

using test::UndoRow;

// Leaves the document's object selection untouched, so a row can select vectors and components
// together.
void pickComponents(AppState& app, std::vector<std::int64_t> ids) {
  app.componentSelection.ids = ids;
  app.componentSelection.primary = ids.empty() ? 0 : ids.back();
}

void pickObjects(AppState& app, std::vector<std::int64_t> ids) { selectByIds(*app.doc, ids); }

// Builds an app only to learn its ids and then drops it. The rows use these ids on other apps, so
// the fixture has to hand out the same ids each time it is built.
test::UndoFixtureIds fixtureIds() {
  test::UndoFixtureIds ids;
  test::undoTableApp(ids);
  return ids;
}

// Copy, then Paste in place.
bool copyThenPaste(AppState& app) {
  copySelection(app);
  // Asked before pasting, so the result tells whether the copy put something on the clipboard.
  const bool any = programClipboardHasContent(app);
  pasteProgramClipboard(app, {0, 0}, false);
  return any;
}

// Components on both sides carry the same part number, so the caller chooses the side by the
// relief it passes.
std::vector<ComponentRef> withPart(const Relief& relief, std::int64_t part) {
  std::vector<ComponentRef> out;
  for (const ComponentRef& c : allComponents(relief))
    if (c->part == part) out.push_back(c);
  return out;
}

// Tabs refer to the part number and not to a component id, so twins share one set of tabs.
std::size_t tabsOfPart(const Document& doc, std::int64_t part) {
  std::size_t n = 0;
  for (const ModelTab& tab : doc.modelTabs) n += tab.part == part ? 1 : 0;
  return n;
}

TEST(EditCommands, EachCommandIsOneUndoStepThatGoesBackByteForByte) {
  // The rows capture this by reference, so it has to live until the last row has run.
  const test::UndoFixtureIds ids = fixtureIds();
  // A row has a name, a setup that makes the selection and an action. The final true marks the
  // rows whose command has nothing to do, and their actions return false.
  const std::vector<UndoRow> rows = {
      {"copy and paste vectors",
       [&](AppState& app) {
         pickObjects(app, {ids.path, ids.group, ids.bitmap});
       },
       copyThenPaste},
      {"copy and paste components",
       [&](AppState& app) {
         pickComponents(app, {ids.part, ids.componentGroup});
       },
       copyThenPaste},
      {"copy and paste vectors and components",
       [&](AppState& app) {
         pickObjects(app, {ids.text});
         pickComponents(app, {ids.part});
       },
       copyThenPaste},
      {"paste here",
       [&](AppState& app) {
         pickObjects(app, {ids.path});
         pickComponents(app, {ids.masked});
       },
       [](AppState& app) {
         copySelection(app);
         pasteProgramClipboard(app, {40, 20}, true);
         return true;
       }},
      {"cut",
       [&](AppState& app) {
         pickObjects(app, {ids.path, ids.text});
       },
       [](AppState& app) {
         cutSelection(app);
         return true;
       }},
      {"delete vectors",
       [&](AppState& app) {
         pickObjects(app, {ids.group, ids.avoid});
       },
       [](AppState& app) {
         deleteSelection(app);
         return true;
       }},
      {"delete a component with tabs", [&](AppState& app) { pickComponents(app, {ids.part}); },
       [](AppState& app) {
         deleteSelection(app);
         return true;
       }},
      {"delete vectors and components together",
       [&](AppState& app) {
         pickObjects(app, {ids.path});
         pickComponents(app, {ids.part, ids.masked});
       },
       [](AppState& app) {
         deleteSelection(app);
         return true;
       }},
      {"delete with Cut by Vectors open keeps the components",
       [&](AppState& app) {
         pickObjects(app, {ids.path});
         pickComponents(app, {ids.part});
         // With this form active, Delete applies to the vectors only, although a component is
         // selected as well.
         app.dock.activeFeature = fkCompCut;
       },
       [&](AppState& app) {
         deleteSelection(app);
         // Checked straight after the command, because undoing would also bring back a wrongly
         // deleted part.
         EXPECT_TRUE(findComponent(*app.relief, ids.part));
         return true;
       }},
      {"duplicate a two-sided twin with two tabs",
       [&](AppState& app) { pickComponents(app, {ids.part}); },
       [](AppState& app) {
         duplicateSelection(app, {5, -5});
         return true;
       }},
      {"duplicate a group and vectors",
       [&](AppState& app) {
         pickObjects(app, {ids.text});
         pickComponents(app, {ids.componentGroup});
       },
       [](AppState& app) {
         duplicateSelection(app, {5, -5});
         return true;
       }},
      {"group",
       [&](AppState& app) {
         pickObjects(app, {ids.path, ids.text, ids.bitmap});
       },
       [](AppState& app) {
         groupSelection(app);
         return true;
       }},
      {"ungroup",
       [&](AppState& app) {
         // The path is not a group. Ungroup has to cope with the mixed selection and still record
         // a single step.
         pickObjects(app, {ids.group, ids.path});
       },
       [](AppState& app) {
         ungroupSelection(app);
         return true;
       }},
      {"group one object", [&](AppState& app) { pickObjects(app, {ids.path}); },
       [](AppState& app) {
         // One object is not enough for a group, so the project must stay unchanged.
         groupSelection(app);
         return false;
       },
       true},
      {"ungroup without a group", [&](AppState& app) { pickObjects(app, {ids.path}); },
       [](AppState& app) {
         ungroupSelection(app);
         return false;
       },
       true},
  };
  for (const UndoRow& row : rows) test::checkUndoRow(row);
}

TEST(EditCommands, PastedObjectsAreTheCopiedOnesWithNewIdsEachTime) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  pickObjects(app, {ids.path, ids.group});
  pickComponents(app, {ids.part});
  copySelection(app);
  // Takes the node by value, so erasing keys leaves the JSON being compared intact.
  auto strip = [](nlohmann::ordered_json node) {
    // A lambda cannot call itself by name, so it is held in a std::function to walk down nested
    // groups.
    std::function<void(nlohmann::ordered_json&)> walk = [&](nlohmann::ordered_json& n) {
      // Ids are new by design and the selected flag depends on the moment. Group members get new
      // ids too, so both keys are removed at each level.
      n.erase("id");
      n.erase("selected");
      if (n.contains("children"))
        for (auto& child : n["children"]) walk(child);
    };
    walk(node);
    return node.dump();
  };
  const nlohmann::ordered_json before = documentToJson(*app.doc)["objects"];
  const std::size_t count = before.size();
  // Pasting twice from one copy shows that the clipboard is not used up and that its ids are not
  // handed out again.
  pasteProgramClipboard(app, {0, 0}, false);
  pasteProgramClipboard(app, {0, 0}, false);
  const nlohmann::ordered_json after = documentToJson(*app.doc)["objects"];
  // Two objects pasted twice give four more. Checked with ASSERT because the indexing below
  // depends on it.
  ASSERT_EQ(after.size(), count + 4);
  // The copies follow the document order of the originals: the path, then the group.
  for (std::size_t paste = 0; paste < 2; ++paste) {
    EXPECT_EQ(strip(after[count + 2 * paste]), strip(before[0]));
    // In the original document the path is at index 0 and the group at 2. The second paste starts
    // at count + 2, so its group is at count + 3.
    EXPECT_EQ(strip(after[count + 2 * paste + 1]), strip(before[2]));
  }
  std::set<std::int64_t> objectIds;
  for (const auto& node : after) objectIds.insert(node["id"].get<std::int64_t>());
  // A set drops duplicates, so equal sizes mean that no two top-level objects share an id.
  EXPECT_EQ(objectIds.size(), after.size());
  // Each paste gives the part a new number, its twin and its two tabs with it.
  for (std::int64_t part = ids.partNumber + 1; part <= ids.partNumber + 2; ++part) {
    SCOPED_TRACE(part);
    EXPECT_EQ(withPart(*reliefOfSide(app, 0), part).size(), 1u);
    // Only the top component was selected, so its bottom twin must have been copied through the
    // part number.
    EXPECT_EQ(withPart(*reliefOfSide(app, 1), part).size(), 1u);
    EXPECT_EQ(tabsOfPart(*app.doc, part), 2u);
  }
  // Two pastes used up partNumber + 1 and partNumber + 2, one number for both twins, which leaves
  // partNumber + 3 as the next.
  EXPECT_EQ(app.doc->nextPart, ids.partNumber + 3);
}

TEST(EditCommands, PasteHereCentresTheClipboardBoxOnThePoint) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  pickObjects(app, {ids.path, ids.avoid});
  copySelection(app);
  const Rect copied = programClipboardBounds(app);
  ASSERT_FALSE(isEmpty(copied));
  pasteProgramClipboard(app, {12.5, 7.25}, true);
  // Pasting selects the new objects, so these bounds are those of the copies and not of the
  // originals.
  const Rect pasted = selectionBounds(*app.doc);
  EXPECT_NEAR((pasted.minX + pasted.maxX) / 2, 12.5, 1e-9);
  EXPECT_NEAR((pasted.minY + pasted.maxY) / 2, 7.25, 1e-9);
  EXPECT_NEAR(pasted.maxX - pasted.minX, copied.maxX - copied.minX, 1e-9);
}

TEST(EditCommands, CopyWithNothingSelectedKeepsTheClipboard) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  pickObjects(app, {ids.text});
  copySelection(app);
  // Set by hand so that a copy with an empty selection can be seen to leave this flag alone as
  // well as the objects.
  app.command.clipboardImportable = true;
  deselectEverything(app);
  copySelection(app);
  ASSERT_EQ(app.command.clipboard.objects.size(), 1u);
  // The clipboard keeps the original id; new ids are given when pasting.
  EXPECT_EQ(app.command.clipboard.objects[0]->id, ids.text);
  EXPECT_TRUE(app.command.clipboardImportable);
}

TEST(EditCommands, ObjectsPastedIntoAnotherProjectGoOnAnExistingLayer) {
  test::UndoFixtureIds ids;
  AppStateRef sourceRef = test::undoTableApp(ids);
  AppState& source = *sourceRef;
  const LayerPtr far = addLayer(*source.doc, "Far");
  // The id is changed to one the other project does not have. This comes before the layer is made
  // active and the object is added, so that the object is filed under the new id.
  far->id = 9999;
  source.doc->activeLayer = far->id;
  DocObjectPtr late = test::undoTablePath({{1, 1}, {5, 1}, {5, 5}}, true);
  addObject(*source.doc, late);
  pickObjects(source, {late->id});
  copySelection(source);

  // The other project is opened in the same program, whose clipboard it keeps.
  AppStateRef targetRef = test::commandApp(100, 100);
  AppState& target = *targetRef;
  // Hands over the clipboard as opening another project would, while the objects still name a
  // layer of the source.
  target.command.clipboard = source.command.clipboard;
  // The lookup falls back to an existing layer when the id is unknown, so a mismatch of ids shows
  // that the layer is missing here.
  ASSERT_NE(layerById(*target.doc, late->layer)->id, late->layer);
  pasteProgramClipboard(target, {0, 0}, false);
  ASSERT_EQ(target.doc->objects.size(), 1u);
  EXPECT_EQ(target.doc->objects[0]->layer, target.doc->activeLayer);
}

TEST(EditCommands, DuplicateKeepsTwinsLinkedAndGivesGroupMembersFreshParts) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  pickComponents(app, {ids.part});
  duplicateSelection(app, {5, -5});
  const std::int64_t fresh = ids.partNumber + 1;
  // One number above the fixture's part is the first free one, and the copies on both sides must
  // share it.
  const std::vector<ComponentRef> top = withPart(*reliefOfSide(app, 0), fresh);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(withPart(*reliefOfSide(app, 1), fresh).size(), 1u);
  EXPECT_EQ(tabsOfPart(*app.doc, fresh), 2u);
  // The selection moves to the new top component, so a following command acts on the copy.
  EXPECT_EQ(app.componentSelection.ids, std::vector<std::int64_t>{top[0]->id});
  // The tabs move by the offset rounded to whole cells (0.1 mm here).
  const ComponentRef original = findComponent(*app.relief, ids.part);
  // The offset of 5 mm over cells of 0.1 mm gives 50 cells, with the sign kept in y.
  EXPECT_EQ(top[0]->cellX - original->cellX, 50);
  EXPECT_EQ(top[0]->cellY - original->cellY, -50);

  // A group's copy has part 0 and its members fresh parts where they had one.
  findComponent(*app.relief, ids.member)->part = app.doc->nextPart++;
  pickComponents(app, {ids.componentGroup});
  // Read after the line above has raised the counter, so this is the number the copied member
  // should get.
  const std::int64_t next = app.doc->nextPart;
  duplicateSelection(app, {5, -5});
  ASSERT_EQ(app.componentSelection.ids.size(), 1u);
  const ComponentRef copy = findComponent(*app.relief, app.componentSelection.ids[0]);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->children.size(), 2u);
  EXPECT_EQ(copy->part, 0);
  EXPECT_EQ(copy->children[0]->part, next);
  EXPECT_EQ(copy->children[1]->part, 0);
}

TEST(EditCommands, PastingFromAJobFlippedTheOtherWayMirrorsTheTwinsBothWays) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  // A twin whose heights differ along both axes shows each mirror.
  const ComponentRef twin = findComponent(*reliefOfSide(app, 1), ids.bottomTwin);
  pickComponents(app, {ids.part});
  copySelection(app);
  JobSetup job = app.doc->job;
  job.flipHorizontal = !job.flipHorizontal;
  // Only the clipboard's job is changed, which makes the copy look as if it came from a job
  // flipped the other way. The app's own job stays as it was.
  app.command.clipboard.job = job;
  pasteProgramClipboard(app, {0, 0}, false);
  const std::vector<ComponentRef> pasted = withPart(*reliefOfSide(app, 1), ids.partNumber + 1);
  ASSERT_EQ(pasted.size(), 1u);
  const HeightGrid& a = *twin->field;
  const HeightGrid& b = *pasted[0]->field;
  // The sizes must agree first, because the index sums below use the width and height of both
  // grids.
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  // Samples the edges and a point inside on each axis. Turning the flip axis mirrors x and y
  // together, so the pasted cell (0, 0) must hold what the original has at (w - 1, h - 1).
  for (std::int64_t y : {std::int64_t{0}, a.h / 3, a.h - 1})
    for (std::int64_t x : {std::int64_t{0}, a.w / 2, a.w - 1})
      EXPECT_EQ(b.data[static_cast<std::size_t>(y * b.w + x)],
                a.data[static_cast<std::size_t>((a.h - 1 - y) * a.w + (a.w - 1 - x))])
          << x << ", " << y;
}

TEST(EditCommands, AnImageFitsEightyPercentOfTheMaterial) {
  // 80 percent of 600 by 400 is 480 by 320. The image is twice as high as wide, so the height is
  // the limit: 320 high and 160 wide.
  AppStateRef appRef = test::commandApp(600, 400);
  AppState& app = *appRef;
  auto image = std::make_shared<Image>();
  image->width = 1000;
  image->height = 2000;
  image->channels = 4;
  // Four bytes a pixel, 8,000,000 in all. The first factor is a size_t so the product is worked
  // out in that type.
  image->pixels = Bytes(std::size_t{1000} * 2000 * 4, 255);
  const BitmapPtr bitmap = newBitmap(image, {}, false);
  placeImportedImage(app, bitmap, "Pasted image", {0, 0}, false);
  ASSERT_EQ(app.doc->objects.size(), 1u);
  const DocObject& placed = *app.doc->objects[0];
  EXPECT_NEAR(placed.size.x, 160, 1e-9);
  EXPECT_NEAR(placed.size.y, 320, 1e-9);
  // The given point (0, 0) is not used, since the last argument is false. The image is centred on
  // the material instead: 140 + 160 / 2 = 300.
  EXPECT_NEAR(placed.origin.x + placed.size.x / 2, 300, 1e-9);
  EXPECT_TRUE(placed.selected);
  EXPECT_EQ(undoLabel(*app.doc), "Import image");
  EXPECT_EQ(app.statusMessage, "Imported Pasted image (1000 x 2000 px)");
}

TEST(EditCommands, OnlyRegularFilesNamedOnTheClipboardAreImportable) {
  test::TempDir dir;
  // The space, the apostrophe and the accented letter have to be percent-encoded in the file
  // address below.
  const std::filesystem::path svg = dir / "Plan d'été 2.svg";
  // The stream is a temporary, so it is closed at the end of the statement and the file is
  // complete before it is looked up.
  std::ofstream(svg)
      << "<svg xmlns='http://www.w3.org/2000/svg'><rect width='4' height='4'/></svg>";
  const std::filesystem::path fifo = dir / "pipe.svg";
  // Opening a pipe for reading can block until something writes to it, so its type has to be
  // checked before it is opened. The .svg name alone must not be enough.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.svg");
  // Links are followed and judged by their target: this one leads to a regular file and the next
  // one to the pipe.
  std::filesystem::create_symlink(svg, dir / "link.svg");
  std::filesystem::create_symlink(fifo, dir / "fifo-link.svg");
  // Here %20 is the space, %27 the apostrophe and %C3%A9 the two UTF-8 bytes of é. The text
  // matches the real file only once it is decoded.
  const std::string uri = "file://" + (dir / "Plan%20d%27%C3%A9t%C3%A9%202.svg").string();
  struct Case {
    std::string text;
    bool importable;
  };
  const Case cases[] = {
      {svg.string(), true},
      {uri, true},
      {(dir / "link.svg").string(), true},
      {"/dev/zero", false},
      {fifo.string(), false},
      {(dir / "fifo-link.svg").string(), false},
      {(dir / "folder.svg").string(), false},
      {(dir / "missing.svg").string(), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hasImportableText(c.text), c.importable) << c.text;
  // A long list is looked at only so far.
  std::string list;
  // None of these files exist. Placed in front they use up the search before it reaches the real
  // file, while the same file in front of them is found.
  for (int i = 0; i < 256; ++i)
    list += (dir / ("missing" + std::to_string(i) + ".svg")).string() + "\n";
  EXPECT_FALSE(hasImportableText(list + svg.string()));
  EXPECT_TRUE(hasImportableText(svg.string() + "\n" + list));
}

// Every command that edits the design changes the document's objects counter; the commands that
// only select or copy change the selection counter or nothing.
TEST(EditCommands, EditsChangeTheObjectsCounterAndSelectingOnlyTheSelectionCounter) {
  // The two flags say which counter must differ after run. Each run starts with the first two of
  // three triangles selected.
  struct Case {
    const char* name;
    std::function<void(AppState&)> run;
    bool objects, selection;
  };
  const std::vector<Case> cases = {
      {"move without undo",
       [](AppState& a) {
         // The last argument asks for no undo step. The objects counter must change all the same,
         // so it cannot depend on the undo list.
         transformSelectedObjects(a, translateAffine({1, 0}), "Move", false);
       },
       true, false},
      {"transform",
       [](AppState& a) { transformSelectedObjects(a, scaleAffine(2, 2), "Scale", true); }, true,
       false},
      {"live drag",
       [](AppState& a) {
         // The snapshot of the selected objects comes first, as the drag is applied to the state
         // it holds. No undo step is involved here either.
         snapshotSelectedObjects(a);
         applyDragToObjects(a, translateAffine({0, 3}));
       },
       true, false},
      {"delete", [](AppState& a) { deleteSelection(a); }, true, true},
      {"cut", [](AppState& a) { cutSelection(a); }, true, true},
      {"copy and paste", [](AppState& a) { copyThenPaste(a); }, true, true},
      {"group", [](AppState& a) { groupSelection(a); }, true, true},
      {"undo",
       [](AppState& a) {
         // There has to be a step to undo, so the row makes its own. The counters were read before
         // this move, so the result covers the move and its undo together.
         transformSelectedObjects(a, translateAffine({1, 0}), "Move", true);
         a.doc->changed = false;
         syncSelectionOrder(*a.doc);
         undoCommand(a);
       },
       true, true},
      {"copy", [](AppState& a) { copySelection(a); }, false, false},
      {"deselect", [](AppState& a) { deselectEverything(a); }, false, true},
      {"pick", [](AppState& a) { pickObjects(a, {a.doc->objects[2]->id}); }, false, true},
  };
  for (const Case& c : cases) {
    AppStateRef app = test::commandApp(300, 200);
    for (int i = 0; i < 3; ++i) {
      // Starts at 10, 40 and 70. The triangles are 20 wide, so a gap of 10 lies between them.
      const double x = 10 + 30 * i;
      addPathObject(*app->doc,
                    pathFromPoints(std::vector<Vec2>{{x, 10}, {x + 20, 10}, {x + 20, 30}}, true),
                    "");
    }
    pickObjects(*app, {app->doc->objects[0]->id, app->doc->objects[1]->id});
    // Brings the selection state up to date before the counters are read. Otherwise the picking
    // above could be counted as a change made by run.
    syncSelectionOrder(*app->doc);
    const std::int64_t objects = objectsCounter(*app->doc);
    const std::int64_t selection = selectionCounter(*app->doc);
    c.run(*app);
    syncSelectionOrder(*app->doc);
    // Only a difference matters and not its size, so a command may raise a counter more than once.
    EXPECT_EQ(objectsCounter(*app->doc) != objects, c.objects) << c.name;
    EXPECT_EQ(selectionCounter(*app->doc) != selection, c.selection) << c.name;
  }
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// Pasting twinned components composes neither relief: each twin is put where a composed relief
// puts it, so aligning them again after composing both changes nothing.
TEST(EditCommands, PastedTwinsLieWhereAComposedReliefPutsThem) {
  AppStateRef appRef = test::commandApp(120, 120, rsLow);
  AppState& app = *appRef;
  JobSetup job = app.doc->job;
  // The job is made two-sided before syncRelief runs, so that a bottom relief is there to be
  // fetched below.
  job.doubleSided = true;
  test::setCommandJob(app, job);
  syncRelief(app);
  Relief& top = *app.relief;
  Relief& bottom = *reliefOfSide(app, 1);
  std::vector<std::int64_t> ids;
  // Eight parts stand 12 apart and are 8 wide, so they do not overlap in x. The twins lie in a row
  // at y = 40 with heights of 2, 3 or 4, unlike their parts.
  for (int i = 0; i < 8; ++i) {
    const ComponentRef c = test::commandLeaf(top, 10 + i * 12, 10 + i, 8, 6, 1.0f + i);
    c->part = app.doc->nextPart++;
    const ComponentRef twin = test::commandLeaf(bottom, 10 + i * 12, 40, 8, 6, 2.0f + i % 3);
    // The shared part number is the only link between the two components.
    twin->part = c->part;
    ids.push_back(c->id);
  }
  // Both reliefs are composed now, so a later change of generation can only come from the paste.
  refreshRelief(top);
  refreshRelief(bottom);
  app.componentSelection.ids = ids;
  copySelection(app);
  const std::int64_t topGeneration = top.generation, bottomGeneration = bottom.generation;
  pasteProgramClipboard(app, {3, 2}, false);
  // An unchanged generation on both sides shows that pasting composed neither of them.
  EXPECT_EQ(top.generation, topGeneration);
  EXPECT_EQ(bottom.generation, bottomGeneration);

  struct Place {
    std::int64_t x, y;
  };
  std::vector<ComponentRef> pasted;
  std::vector<Place> places;
  // Sorts out the copies by part number: the originals have 1 to 8 and the copies start at 9. This
  // relies on a new document numbering its parts from 1.
  for (const ComponentRef& c : top.components)
    if (c->part > static_cast<std::int64_t>(ids.size())) {
      pasted.push_back(c);
      const LinkedComponent link = linkedComponent(app, *c);
      ASSERT_TRUE(link.twin);
      // The position is noted before the reliefs are composed again, so it is the one the paste
      // itself worked out.
      places.push_back({link.twin->cellX, link.twin->cellY});
    }
  ASSERT_EQ(pasted.size(), ids.size());
  refreshRelief(top);
  refreshRelief(bottom);
  // Copies the heights, since composing again may overwrite the grid they come from.
  const std::vector<float> topComposed = top.composed->data;
  const std::vector<float> bottomComposed = bottom.composed->data;
  for (std::size_t i = 0; i < pasted.size(); ++i) {
    // Composed anew on each round, because aligning the twin before may have changed the bottom
    // relief and this alignment should start from an up-to-date one.
    refreshRelief(top);
    refreshRelief(bottom);
    alignTwin(app, *pasted[i]);
    const LinkedComponent link = linkedComponent(app, *pasted[i]);
    // The index is printed on failure and tells which of the eight copies was moved by aligning.
    EXPECT_EQ(link.twin->cellX, places[i].x) << i;
    EXPECT_EQ(link.twin->cellY, places[i].y) << i;
  }
  refreshRelief(top);
  refreshRelief(bottom);
  // The heights are compared exactly, without a tolerance, because aligning twins that already lie
  // in place must not change a single cell.
  EXPECT_EQ(top.composed->data, topComposed);
  EXPECT_EQ(bottom.composed->data, bottomComposed);
}

}  // namespace
}  // namespace torlen
