#pragma once

// The toolpath form in a 480 px column of real frames, over the calculation commands' small job:
// a 40 x 30 mm square to cut, a 3 mm ball nose (id 7) and the 6 mm "End mill" (id 1).

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "commands/toolpaths/calc_scene.h"
#include "document/selection.h"
#include "panels/panels_fixture.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"

namespace torlen::test {

class ToolpathFormTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    app = scene.app;
    ToolPtr small = newTool("Ball 3", tkBallNose, 3);
    small->id = 7;
    app->tools.insert(app->tools.begin(), small);  // the 6 mm "End mill" (id 1) is second
    app->toolpathForm.toolIdx = 0;
    applyToolRates(*app);
    app->dock.activeFeature = fkProfile;
  }

  UiContext& window() { return useWindow(520, 1000); }

  void form(const UiScript& script, int count = 0) {
    frames(
        script,
        [&] {
          beginArea(*app->ui, UiRect{10, 10, 480, 2000});
          toolpathForm(*app);
          endArea(*app->ui);
        },
        count);
  }
  // One frame to lay the form out, then a click on the text.
  void clickAfterLayout(const std::string& text) {
    form(UiScript().next());
    form(clickOn(text));
  }
  UiScript clickOn(const std::string& text) {
    const UiRect r = rectOf(text);
    EXPECT_GT(r.w, 0) << text;
    UiScript script;
    script.click(r.x + 4, r.y + r.h / 2).next();
    return script;
  }
  // Clicks the field, replaces its text and presses Enter.
  void typeInto(const std::string& field, std::string_view text) {
    form(UiScript().next());
    const auto it = app->ui->fieldRects.find(field);
    ASSERT_NE(it, app->ui->fieldRects.end()) << field;
    const UiRect r = it->second;
    UiScript script;
    script.click(r.x + r.w / 2, r.y + r.h / 2).next();
    script.keyPress(keyA, keyModCtrl).type(text).next().keyPress(keyEnter).next();
    form(script);
  }
  // Clicks the point, replaces the text of the field there and presses Enter.
  void typeAt(double x, double y, std::string_view text) {
    form(UiScript().next());
    UiScript script;
    script.click(x, y).next();
    script.keyPress(keyA, keyModCtrl).type(text).next().keyPress(keyEnter).next();
    form(script);
  }
  // The field in the right-hand column of the row whose label is text, at fraction f across it.
  void typeInRow(const std::string& text, double f, std::string_view typed) {
    form(UiScript().next());
    const UiRect r = rectOf(text);
    typeAt(10 + 480 * f, r.y + r.h / 2, typed);
  }
  // A text of the last frame that starts with prefix (or contains part); empty when none does.
  std::string shownStarting(std::string_view prefix) const {
    for (const auto& entry : reported)
      if (entry.second.starts_with(prefix)) return entry.second;
    return {};
  }
  std::string shownContaining(std::string_view part) const {
    for (const auto& entry : reported)
      if (entry.second.find(part) != std::string::npos) return entry.second;
    return {};
  }
  // Opens the combo of the label and clicks its item (0 the first of the list), the list
  // scrolled by the given rows.
  void pickComboItem(const std::string& combo, int item, double scrolledRows = 0) {
    form(UiScript().next());
    const auto it = app->ui->fieldRects.find(combo);
    ASSERT_NE(it, app->ui->fieldRects.end()) << combo;
    const UiRect field = it->second;
    form(UiScript().click(field.x + 20, field.y + field.h / 2).next(2));
    const double rowY = field.y + field.h + 6 + (item - scrolledRows + 0.5) * boxPx(*app->ui);
    form(UiScript().click(field.x + 20, rowY).next());
  }
  // A tool added at the end of the library; its index.
  std::int64_t addTool(const std::string& name, ToolKind kind, double diameter,
                       double includedAngle = 90) {
    ToolPtr tool = newTool(name, kind, diameter);
    tool->id = 100 + static_cast<std::int64_t>(app->tools.size());
    tool->includedAngle = includedAngle;
    app->tools.push_back(tool);
    return static_cast<std::int64_t>(app->tools.size()) - 1;
  }
  // The lowest Z of the cutting moves.
  static double deepestZ(const Toolpath& t) {
    double z = INFINITY;
    for (const Move& m : t.moves)
      if (m.kind != mkRapid) z = std::min(z, m.z);
    return z;
  }
  void useTool(std::int64_t index) {
    app->toolpathForm.toolIdx = index;
    applyToolRates(*app);
  }
  void selectSquare() {
    const std::vector<std::int64_t> ids = {scene.square->id};
    selectByIds(*app->doc, ids);
  }
  ToolpathPtr calculate() {
    const std::size_t before = app->doc->toolpaths.size();
    const FeatureKey kind = app->dock.activeFeature;
    clickAfterLayout("Calculate");
    EXPECT_TRUE(app->calcQueue.calcRunning) << app->statusMessage;
    EXPECT_TRUE(scene.runCalcFrames());
    // The stored result closes the form; the user opens it again.
    app->dock.activeFeature = kind;
    if (app->doc->toolpaths.size() != before + 1) return nullptr;
    return app->doc->toolpaths.back();
  }

  CalcScene scene;
};

}  // namespace torlen::test
