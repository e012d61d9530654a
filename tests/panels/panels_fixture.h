#pragma once

// The panels' window tests: an application state on the UI driver's window, with the texts the
// widgets report in the last frame (and the help scope they were reported under).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen::test {

// One X server and window for the whole program.
inline const auto* const kPanelsUi = testing::AddGlobalTestEnvironment(new UiDriverEnvironment);

class PanelTest : public testing::Test {
 protected:
  void SetUp() override {
    app = newAppState(nullptr);
    app->doc = newDocument();
  }
  void TearDown() override { app.reset(); }

  UiContext& useWindow(int width = 900, int height = 760, double scale = 1, bool dark = false) {
    UiContext& ctx = UiDriver::get().setUp(width, height, dark, scale);
    app->ui = UiDriver::get().contextRef();
    ctx.labelHook = [this](std::string_view scope, std::string_view text) {
      reported.emplace_back(std::string(scope), std::string(text));
      const auto it = app->ui->labelTexts.find(std::string(text));
      reportedRects.push_back(it == app->ui->labelTexts.end() ? UiRect{} : it->second);
    };
    ctx.collectLabels = true;
    return ctx;
  }

  // Runs frames of the panel under the script; reported holds the last frame's texts.
  const UiPicture& frames(const UiScript& script, const std::function<void()>& panel,
                          int count = 0) {
    return UiDriver::get().run(
        script,
        [&](UiContext&, int) {
          reported.clear();
          reportedRects.clear();
          panel();
        },
        count);
  }

  bool shown(std::string_view text) const {
    return std::any_of(reported.begin(), reported.end(),
                       [&](const auto& entry) { return entry.second == text; });
  }
  // Where the text was first reported in the last frame; -1 when it was not.
  std::ptrdiff_t order(std::string_view text) const {
    for (std::size_t i = 0; i < reported.size(); ++i)
      if (reported[i].second == text) return static_cast<std::ptrdiff_t>(i);
    return -1;
  }
  std::string scopeOf(std::string_view text) const {
    for (const auto& entry : reported)
      if (entry.second == text) return entry.first;
    return "<none>";
  }
  // The rectangle of the first widget that reported the text in the last frame.
  UiRect firstRectOf(std::string_view text) const {
    const std::ptrdiff_t i = order(text);
    return i < 0 ? UiRect{} : reportedRects[static_cast<std::size_t>(i)];
  }
  UiRect rectOf(const std::string& text) const {
    const auto it = app->ui->labelTexts.find(text);
    return it == app->ui->labelTexts.end() ? UiRect{} : it->second;
  }

  AppStateRef app;
  std::vector<std::pair<std::string, std::string>> reported;
  std::vector<UiRect> reportedRects;
};

}  // namespace torlen::test
