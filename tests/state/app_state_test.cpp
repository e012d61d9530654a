/*
 * Checks the values a new application state starts with and the order in which the state and its
 * windows let go of what they hold. Shared pointers with logging deleters stand in for the real
 * parts, so the log shows the order of the last releases. The deleters refer to the log, which
 * therefore has to outlive every handle. The tests copy, move, drop and reassign handles, then
 * compare the log with the expected sequence.
 */
#include "state/app_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/material.h"
#include "fonts/atlas/glyph_atlas.h"
#include "imaging/image.h"
#include "platform/platform.h"
#include "post/post.h"
#include "relief/relief.h"
#include "simulation/scene/renderer.h"
#include "simulation/stock/stock_sim.h"
#include "tools/tool.h"
#include "ui/core/context.h"
#include "ui/render/renderer2d.h"

namespace torlen {
namespace {

using Log = std::vector<std::string>;

// A shared object whose last release writes its name into the log.
template <class T>
std::shared_ptr<T> logged(Log& log, std::string name) {
  // The deleter keeps its own copy of the name but only a reference to the log.
  return std::shared_ptr<T>(new T{}, [&log, name](T* p) {
    // Logged before the delete, so that anything the object itself owns would appear after it.
    log.push_back(name);
    delete p;
  });
}

// A reference to a type that does not exist yet: no object, only the release.
template <class T>
std::shared_ptr<T> loggedEmpty(Log& log, std::string name) {
  // A shared pointer made from null with a deleter still counts its owners and calls the deleter
  // at the last release, though it tests as false. No complete type is needed, since nothing is
  // deleted.
  return std::shared_ptr<T>(nullptr, [&log, name](T*) { log.push_back(name); });
}

TEST(AppState, ANewStateHoldsTheStartUpValues) {
  auto window = std::make_shared<OsWindow>();
  AppStateRef state = newAppState(window);
  EXPECT_EQ(state->window, window);
  EXPECT_EQ(state->view.view2D.zoom, 2.0);
  EXPECT_TRUE(state->view.view2D.center == (Vec2{0, 0}));
  EXPECT_TRUE(state->pointer.guideDialog);
  EXPECT_EQ(state->hover.hoveredIndex, -1);
  EXPECT_EQ(state->simulation.speed, 40.0);
  EXPECT_TRUE(state->showWelcome);
  const DrawingFormState& f = state->drawingForms;
  EXPECT_EQ(f.shapeWidth, 50);
  EXPECT_EQ(f.shapeHeight, 30);
  EXPECT_EQ(f.circleRadius, 20);
  EXPECT_EQ(f.polygonSides, 6);
  EXPECT_EQ(f.starPoints, 5);
  EXPECT_EQ(f.starInnerPercent, 50);
  EXPECT_EQ(f.arrayColumns, 3);
  EXPECT_EQ(f.arrayRows, 2);
  EXPECT_EQ(f.arrayGapX, 5.0);
  EXPECT_EQ(f.textHeight, 20);
  EXPECT_EQ(f.textCharSpacing, 100);
  EXPECT_EQ(f.textLineSpacing, 100);
  // Everything else waits for the start-up's later steps.
  EXPECT_FALSE(state->ui || state->renderer || state->doc || state->relief || state->appIcon);
  EXPECT_TRUE(state->tools.empty() && state->posts.empty() && state->machines.empty());
  EXPECT_EQ(state->settingsDir, "");
  EXPECT_FALSE(state->quitRequested || state->redrawRequest);
}

TEST(AppState, TheLastDropReleasesMembersInReverseOrderTheWindowLast) {
  Log log;
  {
    AppStateRef state = newAppState(logged<OsWindow>(log, "window"));
    state->ui = logged<UiContext>(log, "ui");
    state->renderer = logged<Renderer2D>(log, "renderer");
    state->doc = logged<Document>(log, "doc");
    state->relief = logged<Relief>(log, "relief");
    state->sideReliefs[0] = logged<Relief>(log, "sideRelief0");
    state->sideReliefs[1] = logged<Relief>(log, "sideRelief1");
    state->tools.push_back(logged<Tool>(log, "tool"));
    state->materials.push_back(logged<Material>(log, "material"));
    state->posts.push_back(logged<Post>(log, "post"));
    auto own = std::make_shared<OwnWindow>();
    own->window = logged<OsWindow>(log, "ownWindow");
    state->ownWindows.push_back(own);
    state->simulation.toolpaths.push_back(logged<Toolpath>(log, "simulatedToolpath"));
    state->appIcon = logged<Image>(log, "appIcon");
    state->postEditor = logged<PostEditorState>(log, "postEditor");
    state->pageFonts[0] = logged<GlyphAtlas>(log, "pageFont0");
    state->pageFonts[4] = logged<GlyphAtlas>(log, "pageFont4");
    state->helpViewer.helpBook = loggedEmpty<HelpBook>(log, "helpBook");
    state->print.jobDoc = loggedEmpty<PageDoc>(log, "printPages");
    // The state's list must be the only owner left. Otherwise "ownWindow" would be logged at the
    // end of the block, after "window".
    own.reset();
    AppStateRef second = copyAppState(state);
    // This only lowers the count, because the second handle still owns the state.
    dropAppState(state);
    EXPECT_TRUE(log.empty()) << "a handle is still held";
    dropAppState(second);
    // The drop also clears the handle it was given.
    EXPECT_FALSE(second);
  }
  // C++ destroys members in reverse order of declaration and array elements from the highest
  // index, hence pageFont4 before pageFont0. Reordering the members of AppState changes this list.
  EXPECT_EQ(log, (Log{"printPages", "helpBook", "pageFont4", "pageFont0", "postEditor", "appIcon",
                      "simulatedToolpath", "ownWindow", "post", "material", "tool", "sideRelief1",
                      "sideRelief0", "relief", "doc", "renderer", "ui", "window"}));
}

TEST(AppState, AHookThatHoldsAHandleKeepsTheStateAlive) {
  Log log;
  AppStateRef global = newAppState(logged<OsWindow>(log, "window"));
  std::function<std::string()> hook = [held = copyAppState(global)] { return std::string(); };
  // A weak pointer does not count as an owner, so it can watch the state without keeping it alive.
  std::weak_ptr<AppState> watch = global;
  dropAppState(global);
  EXPECT_FALSE(watch.expired());
  EXPECT_TRUE(log.empty());
  // Clearing the function destroys its capture, which was the last handle.
  hook = nullptr;
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(log, Log{"window"});

  // A holder that takes another handle drops the one it had.
  AppStateRef holder = newAppState(logged<OsWindow>(log, "first"));
  holdAppState(holder, newAppState(logged<OsWindow>(log, "second")));
  EXPECT_EQ(log, (Log{"window", "first"}));
  holdAppState(holder, nullptr);
  EXPECT_EQ(log, (Log{"window", "first", "second"}));
}

TEST(AppState, OwnWindowsReleaseTheirPartsInReverseOrder) {
  Log log;
  // The callbacks have no release of their own to log, so each captures one of these and logs when
  // the function object is destroyed.
  auto captured = [&log](const char* name) { return logged<int>(log, name); };
  {
    auto own = std::make_shared<OwnWindow>();
    own->window = logged<OsWindow>(log, "window");
    own->ui = logged<UiContext>(log, "ui");
    own->renderer = logged<Renderer2D>(log, "renderer");
    own->afterFrame = [held = captured("afterFrame")](OwnWindow&) {};
    own->owner = loggedEmpty<UiWindow>(log, "owner");
    own->content = [held = captured("content")](AppState&) {};
    own->parent = logged<OsWindow>(log, "parent");
    std::vector<OwnWindowRef> list{own};
    // Copying the list copies handles, so both lists own the same window.
    std::vector<OwnWindowRef> copy = list;
    own.reset();
    list.clear();
    EXPECT_TRUE(log.empty()) << "the copied list still holds the window";
    // Assigning a list to itself keeps it.
    copy = *&copy;
    EXPECT_EQ(copy.size(), 1u);
    std::vector<OwnWindowRef> moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
  }
  EXPECT_EQ(log, (Log{"parent", "content", "owner", "afterFrame", "renderer", "ui", "window"}));
}

TEST(AppState, ToolpathDisplayRecordsShareTheirBatch) {
  Log log;
  AppStateRef state = newAppState(nullptr);
  ToolpathViewObj view{loggedEmpty<LineBatchObject>(log, "batch")};
  state->modelTools.toolpathViews.push_back(view);
  std::vector<ToolpathViewObj> workerCopy = state->modelTools.toolpathViews;
  // Of the three owners, the local record and the state's list let go here; the worker's copy
  // remains.
  view = {};
  state->modelTools.toolpathViews = {};
  EXPECT_TRUE(log.empty()) << "the copy keeps the batch";
  // Moving the record empties the source, so clearing the worker's list afterwards releases
  // nothing.
  ToolpathViewObj taken = std::move(workerCopy[0]);
  EXPECT_FALSE(workerCopy[0].batch);
  workerCopy.clear();
  EXPECT_TRUE(log.empty());
  taken = {};
  EXPECT_EQ(log, Log{"batch"});
}

}  // namespace
}  // namespace torlen
