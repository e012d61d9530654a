// The Clipart tab's grid on real frames inside a clipped scroll area: tiles out of sight draw
// nothing yet ask for their previews, and a drawing's ring is drawn at pixel resolution.
#include <cmath>
#include <string>

#include "clipart/clipart.h"
#include "clipart/panel/panel.h"
#include "panels/panels_fixture.h"
#include "support/test_support.h"
#include "ui/render/renderer2d.h"

namespace torlen {
namespace {

constexpr UiRect kClipartPanel{10, 10, 320, 600};

// A ring of n points round the middle of the unit square.
Polyline circle(int n) {
  Polyline ring;
  for (int k = 0; k <= n; ++k) {
    const double a = 2 * M_PI * k / n;
    ring.push_back(Vec2{0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(a)});
  }
  return ring;
}

class ClipartGrid : public test::PanelTest {
 protected:
  void SetUp() override {
    test::PanelTest::SetUp();
    app->settingsDir = (dir / "settings").string();
    app->cacheDir = (dir / "cache").string();
    useWindow(400, 640);
    ClipartState& clipart = clipartOf(*app);
    clipart.started = clipart.firstInstalled = true;
    root = std::make_shared<ClipFolder>();
    root->path = (dir / "clipart").string();
    root->name = "My clipart";
    root->user = 1;
    clipart.libraryRoots = {root};
    clipart.selectedFolder = root;
  }
  void TearDown() override {
    stopClipartWorkers(*app);
    test::PanelTest::TearDown();
  }
  void addClips(int count, int points) {
    for (int i = 0; i < count; ++i) {
      auto item = std::make_shared<ClipItem>();
      item->name = "Drawing " + std::to_string(root->clips.size());
      item->path = root->path + "/" + item->name + ".svg";
      item->user = true;
      item->loaded = true;
      item->previewState = 2;
      item->rings = {circle(points)};
      root->clips.push_back(item);
    }
  }
  // The vertices of the last of a few frames of the panel in its clipped scroll area.
  std::int64_t drawnVertices() {
    frames(test::UiScript(), [&] {
      pushClip(*app->ui->renderer, kClipartPanel);
      beginArea(*app->ui, kClipartPanel);
      clipartPanel(*app);
      endArea(*app->ui);
      popClip(*app->ui->renderer);
    });
    return app->ui->renderer->lastVertexCount;
  }

  test::TempDir dir;
  ClipFolderRef root;
};

TEST_F(ClipartGrid, TilesOutOfSightDrawNothingButAskForTheirPreviews) {
  addClips(12, 64);
  const std::int64_t twelve = drawnVertices();
  addClips(388, 64);
  root->clips.back()->previewState = 0;
  const std::int64_t all = drawnVertices();
  // 400 tiles drawn would be some 30 times the twelve; only the rows in sight are.
  EXPECT_GT(twelve, 0);
  EXPECT_LT(all, twelve + twelve / 5);
  EXPECT_NE(root->clips.back()->previewState, 0);
}

TEST_F(ClipartGrid, ADenseRingIsDrawnAtPixelResolution) {
  addClips(1, 20000);
  // A segment is a quad: unmerged, the ring alone would draw 80,000 vertices in an 84-pixel box.
  EXPECT_LT(drawnVertices(), 20000);
}

}  // namespace
}  // namespace torlen
