#pragma once

// The undo table: a project with every kind of object, two sheets, two sides, three layers,
// toolpaths, model tabs and components on both sides, and the check each row of editing
// commands passes: one command adds exactly one Undo, Undo gives back the project as a save
// writes it, byte for byte, and Redo the project after the command.
//
// A row is a name, a selection set-up and a command call. A row marked idle has nothing to act
// on: the command returns false, records nothing and changes nothing.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "document/document.h"
#include "document/object_edit.h"
#include "document/projectjson/project_json.h"
#include "document/selection.h"
#include "document/sheets.h"
#include "document/undo.h"
#include "geometry/path/path_build.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/new_component.h"
#include "relief/relief.h"
#include "relief/relief_json.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"

namespace torlen::test {

struct UndoRow {
  std::string name;
  std::function<void(AppState&)> setUp;
  std::function<bool(AppState&)> command;
  bool idle = false;
};

// The components of the fixture, by id.
struct UndoFixtureIds {
  std::int64_t path = 0, text = 0, group = 0, bitmap = 0, avoid = 0;
  std::int64_t componentGroup = 0, member = 0, part = 0, masked = 0;
  std::int64_t bottomTwin = 0, bottomLeaf = 0;
  std::int64_t partNumber = 0;
};

inline ComponentRef undoTableLeaf(Relief& relief, std::int64_t cx, std::int64_t cy, std::int64_t w,
                                  std::int64_t h, float height) {
  ComponentRef c = newComponent(relief, "Leaf", "shape");
  c->field = newHeightGrid(w, h,
                           {relief.ox + static_cast<double>(cx) * relief.cell,
                            relief.oy + static_cast<double>(cy) * relief.cell},
                           relief.cell, height);
  for (std::size_t i = 0; i < c->field->data.size(); ++i)
    c->field->data[i] = height + 0.125f * static_cast<float>(i % 5);
  c->cellX = cx;
  c->cellY = cy;
  return c;
}

inline DocObjectPtr undoTablePath(std::vector<Vec2> points, bool closed) {
  auto object = std::make_shared<DocObject>();
  object->kind = okPath;
  object->path = pathFromPoints(points, closed);
  return object;
}

// A 60 x 30 x 12 mm two-sided job at the lowest resolution (cells of 0.1 mm), with the
// fixture's objects and components; the top side active.
inline AppStateRef undoTableApp(UndoFixtureIds& ids) {
  AppStateRef appRef = newAppState(nullptr);
  AppState& app = *appRef;
  app.doc = newDocument();
  Document& doc = *app.doc;
  JobSetup job = doc.job;
  job.width = 60;
  job.height = 30;
  job.thickness = 12;
  job.resolution = rsLow;
  job.doubleSided = true;
  setJobSetup(doc, job);
  addSheet(doc, "Sheet 2");
  Sheet thin;
  thin.thickness = 8;
  setSheetStock(doc, 1, thin);
  addLayer(doc, "Hidden")->visible = false;
  addLayer(doc, "Locked")->locked = true;

  Path curved = newPath(false);
  addVertex(curved, {2, 2});
  lineTo(curved, {10, 2});
  arcTo(curved, {14, 6}, 0.4);
  bezierTo(curved, {15, 9}, {12, 12}, {8, 11});
  DocObjectPtr path = std::make_shared<DocObject>();
  path->path = curved;
  path->name = "Curve";
  addObject(doc, path);
  ids.path = path->id;

  DocObjectPtr text = std::make_shared<DocObject>();
  text->kind = okText;
  text->name = "Label";
  text->text.text = "Oak";
  text->text.fontFamily = "Sans";
  text->text.size = 5;
  text->text.anchor = {20, 4};
  text->outlines.push_back(pathFromPoints(std::vector<Vec2>{{20, 4}, {23, 4}, {23, 9}}, true));
  addObject(doc, text);
  ids.text = text->id;

  DocObjectPtr inner = std::make_shared<DocObject>();
  inner->kind = okGroup;
  inner->children.push_back(undoTablePath({{30, 2}, {34, 2}, {34, 6}}, true));
  DocObjectPtr outer = std::make_shared<DocObject>();
  outer->kind = okGroup;
  outer->name = "Group";
  outer->children.push_back(inner);
  outer->children.push_back(undoTablePath({{36, 2}, {40, 6}}, false));
  addObject(doc, outer);
  ids.group = outer->id;

  auto image = std::make_shared<Image>();
  image->width = 2;
  image->height = 2;
  image->channels = 4;
  image->pixels = Bytes(16, 200);
  DocObjectPtr bitmap = std::make_shared<DocObject>();
  bitmap->kind = okBitmap;
  bitmap->bitmap = newBitmap(image, {}, false);
  bitmap->origin = {44, 2};
  bitmap->size = {4, 4};
  addObject(doc, bitmap);
  ids.bitmap = bitmap->id;

  DocObjectPtr avoid = undoTablePath({{50, 20}, {56, 20}, {56, 26}, {50, 26}}, true);
  avoid->avoid = true;
  avoid->clearance = 1;
  addObject(doc, avoid);
  ids.avoid = avoid->id;

  ToolpathPtr tp = newToolpath("Profile 1", "profile", nullptr);
  tp->moves = {{mkRapid, 0, 0, 5}, {mkFeed, 2, 2, -1}, {mkFeed, 10, 2, -1}};
  tp->sourceIds = {ids.path};
  doc.toolpaths.push_back(tp);

  syncRelief(app);
  Relief& top = *app.relief;
  ComponentRef a = undoTableLeaf(top, 20, 20, 30, 20, 1);
  ComponentRef b = undoTableLeaf(top, 60, 20, 20, 30, 2);
  addComponent(top, a, true);
  addComponent(top, b, true);
  ComponentRef group = groupComponents(top, {a->id, b->id}, "Group");
  ids.componentGroup = group->id;
  ids.member = a->id;

  ids.partNumber = doc.nextPart++;
  ComponentRef part = undoTableLeaf(top, 200, 100, 80, 60, 3);
  part->part = ids.partNumber;
  addComponent(top, part, true);
  ids.part = part->id;

  ComponentRef masked = undoTableLeaf(top, 400, 150, 40, 40, 1.5f);
  masked->mask.assign(masked->field->data.size(), 0);
  for (std::size_t i = 0; i < masked->mask.size(); i += 2) masked->mask[i] = 255;
  addComponent(top, masked, true);
  ids.masked = masked->id;

  Relief& bottom = *reliefOfSide(app, 1);
  ComponentRef twin = undoTableLeaf(bottom, 240, 140, 80, 60, 2);
  twin->part = ids.partNumber;
  addComponent(bottom, twin, true);
  ids.bottomTwin = twin->id;
  ComponentRef other = undoTableLeaf(bottom, 20, 20, 25, 25, 1);
  addComponent(bottom, other, true);
  ids.bottomLeaf = other->id;
  ComponentRef c = undoTableLeaf(bottom, 100, 200, 20, 20, 1);
  ComponentRef d = undoTableLeaf(bottom, 130, 200, 20, 20, 2);
  addComponent(bottom, c, true);
  addComponent(bottom, d, true);
  groupComponents(bottom, {c->id, d->id}, "Group");
  ComponentRef holed = undoTableLeaf(bottom, 450, 50, 30, 30, 1);
  holed->mask.assign(holed->field->data.size(), 255);
  for (std::size_t i = 0; i < holed->mask.size(); i += 3) holed->mask[i] = 0;
  addComponent(bottom, holed, true);
  alignTwin(app, *part);

  ModelTab tab;
  tab.part = ids.partNumber;
  tab.x = 28;
  tab.y = 13;
  tab.dx = 1;
  tab.width = 6;
  tab.length = 4;
  tab.thickness = 2;
  doc.modelTabs.push_back(tab);
  tab.x = 20;
  tab.dx = -1;
  doc.modelTabs.push_back(tab);
  clearUndo(doc);
  deselectAll(doc);
  doc.changed = false;
  return appRef;
}

// The project as a save writes it: the document's JSON with the reliefs of both sides, each
// composed, as the frame leaves them.
inline nlohmann::ordered_json undoTableJson(AppState& app) {
  nlohmann::ordered_json node = documentToJson(*app.doc);
  const ReliefRef top = reliefOfSide(app, 0);
  const ReliefRef bottom = reliefOfSide(app, 1);
  refreshRelief(*top);
  refreshRelief(*bottom);
  node["relief"] = reliefToJson(*top);
  node["reliefBottom"] = reliefToJson(*bottom);
  return node;
}

// The text of the JSON without the id counters, which never go back; the counters are checked
// not to have decreased against the reference.
inline std::string undoTableText(nlohmann::ordered_json node,
                                 const nlohmann::ordered_json& reference) {
  for (const char* key : {"nextId", "nextPart"}) {
    EXPECT_GE(node[key].get<std::int64_t>(), reference[key].get<std::int64_t>()) << key;
    node.erase(key);
  }
  return node.dump();
}

// Empty when the texts are equal; else where they first differ, with some text of each there.
inline std::string undoTableDiff(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t from = i > 60 ? i - 60 : 0;
  return "at " + std::to_string(i) + ": ..." + a.substr(from, 160) + "\n  vs ..." +
         b.substr(from, 160);
}

inline std::size_t undoTableSteps(const AppState& app) {
  return app.doc->undoSteps.size() + app.reliefUndo.modelUndo.size();
}

inline void checkUndoRow(const UndoRow& row) {
  SCOPED_TRACE(row.name);
  UndoFixtureIds ids;
  AppStateRef appRef = undoTableApp(ids);
  AppState& app = *appRef;
  if (row.setUp) row.setUp(app);
  const nlohmann::ordered_json before = undoTableJson(app);
  const std::string beforeText = undoTableText(before, before);
  const std::size_t docSteps = app.doc->undoSteps.size();
  const std::size_t modelSteps = app.reliefUndo.modelUndo.size();
  const bool done = row.command(app);
  if (row.idle) {
    EXPECT_FALSE(done);
    EXPECT_EQ(undoTableSteps(app), docSteps + modelSteps);
    EXPECT_EQ(undoTableDiff(undoTableText(undoTableJson(app), before), beforeText), "");
    return;
  }
  ASSERT_TRUE(done);
  const std::size_t docAdded = app.doc->undoSteps.size() - docSteps;
  const std::size_t modelAdded = app.reliefUndo.modelUndo.size() - modelSteps;
  const bool joinedPair =
      docAdded == 1 && modelAdded == 1 && app.reliefUndo.modelUndo.back().joined;
  EXPECT_TRUE(docAdded + modelAdded == 1 || joinedPair)
      << docAdded << " document and " << modelAdded << " model steps";
  const nlohmann::ordered_json after = undoTableJson(app);
  const std::string afterText = undoTableText(after, after);
  EXPECT_NE(afterText, beforeText) << "the command changed nothing saved";
  undoCommand(app);
  EXPECT_EQ(undoTableDiff(undoTableText(undoTableJson(app), after), beforeText), "")
      << "after Undo";
  EXPECT_EQ(undoTableSteps(app), docSteps + modelSteps);
  redoCommand(app);
  EXPECT_EQ(undoTableDiff(undoTableText(undoTableJson(app), after), afterText), "") << "after Redo";
}

}  // namespace torlen::test
