// The font preview cache of the Text form's family list. Oracle: fontTools reads the same font
// files (cmap and glyph outlines) for canDrawText; the fixture fonts are made with its subsetter.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/ttf/ttf.h"
#include "panels/drawing/drawing_steps.h"
#include "panels/drawing/font_folder.h"
#include "panels/panels_fixture.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

std::string familyName(int i) {
  std::string n = std::to_string(i);
  return "Torlen Family " + std::string(n.size() < 2 ? "0" : "") + n;
}

// Atlas textures that record when they are freed: before or after the frame that drew them was
// submitted.
struct TextureLog {
  int made = 0;
  bool submitted = true;
  std::vector<int> freed, freedBeforeSubmit;
};

class CountingTexture : public AtlasTexture {
 public:
  CountingTexture(std::shared_ptr<TextureLog> log) : log_(std::move(log)), id_(++log_->made) {}
  ~CountingTexture() override {
    log_->freed.push_back(id_);
    if (!log_->submitted) log_->freedBeforeSubmit.push_back(id_);
  }
  void update(int, int, int, int, std::span<const std::uint8_t>) override {}
  void resize(int, int, std::span<const std::uint8_t>) override {}

 private:
  std::shared_ptr<TextureLog> log_;
  int id_;
};

class FontPreviews : public test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    test::useFontFolder();
    log = std::make_shared<TextureLog>();
    resetFontPreviews(*app, [l = log](int, int) { return std::make_shared<CountingTexture>(l); });
  }
  void TearDown() override {
    resetFontPreviews(*app);
    PanelTest::TearDown();
  }
  GlyphAtlasPtr ask(const std::string& name, std::int64_t frame) {
    bool notReady = false;
    GlyphAtlasPtr atlas = fontPreviewAtlas(*app, name, frame, notReady);
    lastNotReady = notReady;
    return atlas;
  }
  std::shared_ptr<TextureLog> log;
  bool lastNotReady = false;
};

TEST_F(FontPreviews, CanDrawTextAgreesWithFontTools) {
  const std::vector<std::string> texts = {"Aé€😀",
                                          "ab\xff"
                                          "c",
                                          "Torlen Test Symbols", " ", "\xe2\x98\x80\xe2\x98\x81"};
  const fs::path dir = test::drawingFontFolder();
  for (const fs::path& file : {dir / "family03.ttf", dir / "symbols.ttf", dir / "family00-bold.ttf",
                               fs::path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}) {
    FontPtr font = loadFontFile(file.string());
    std::vector<std::string> asked = texts;
    std::ostringstream lines;
    for (std::size_t i = 0; i < asked.size(); ++i) lines << (i ? "\n" : "") << asked[i];
    test::TempDir tmp;
    const std::string text = lines.str();
    test::writeFile(tmp / "texts.txt", Bytes(text.begin(), text.end()));
    const std::string out = test::runOrFail(std::string(test::kSystemPython) + " " +
                                            test::shellQuote(test::fontFixtureScript().string()) +
                                            " draws " + test::shellQuote(file.string()) + " " +
                                            test::shellQuote((tmp / "texts.txt").string()));
    std::istringstream answers(out);
    for (const std::string& t : asked) {
      int expected = -1;
      answers >> expected;
      EXPECT_EQ(canDrawText(*font, t), expected == 1) << file << " " << t;
    }
  }
}

TEST_F(FontPreviews, ThrottledFramesFillTheListWithRedrawsInBetween) {
  useWindow(400, 300);
  std::vector<int> readyPerFrame;
  bool redrawAsked = true;
  for (int f = 0; f < 12 && redrawAsked; ++f) {
    frames(test::UiScript().next(), [&] {
      const RowFontSource source = fontPreviewFor(*app);
      int ready = 0;
      for (int i = 0; i < 30; ++i) ready += source(familyName(i)) != nullptr;
      readyPerFrame.push_back(ready);
      redrawAsked = app->ui->needsFrame;
    });
  }
  const std::vector<int> expected = {3, 6, 9, 12, 15, 18, 21, 24, 27, 30};
  EXPECT_EQ(readyPerFrame, expected);
  EXPECT_FALSE(redrawAsked);  // the last frame had everything
  EXPECT_EQ(fontPreviewEntries(*app), 30u);
}

TEST_F(FontPreviews, EvictedTexturesLiveUntilALaterFrame) {
  std::int64_t frame = 1;
  for (int i = 0; i < 40; ++frame)
    for (int k = 0; k < 3 && i < 40; ++k, ++i) ASSERT_NE(ask(familyName(i), frame), nullptr) << i;
  ASSERT_EQ(fontPreviewEntries(*app), 40u);
  // One frame draws all 40 (its batch holds their textures' handles), then a 41st family: the
  // first of the equally old entries goes, but its texture outlives the frame's draw.
  log->submitted = false;
  for (int i = 0; i < 40; ++i) ask(familyName(i), frame);
  ASSERT_NE(ask(familyName(40), frame), nullptr);
  EXPECT_EQ(fontPreviewEntries(*app), 40u);
  EXPECT_TRUE(log->freedBeforeSubmit.empty());
  log->submitted = true;
  ++frame;
  EXPECT_TRUE(log->freed.empty());
  ask(familyName(1), frame);  // the next frame's first ask releases it
  EXPECT_EQ(log->freed, std::vector<int>{1});
  // Family 0 was the one dropped: asking again makes it anew, and drops the least recently
  // used of the others, family 2 (family 1 was asked in this frame).
  const int made = log->made;
  ASSERT_NE(ask(familyName(0), frame), nullptr);
  EXPECT_EQ(log->made, made + 1);
  ++frame;
  ask(familyName(0), frame);
  EXPECT_EQ(log->freed, (std::vector<int>{1, 3}));
  EXPECT_EQ(fontPreviewEntries(*app), 40u);
}

TEST_F(FontPreviews, UnusableFacesGetEmptyEntriesAndAreNotTriedAgain) {
  // Damaged after the scan listed it: the read fails inside the cache, not in the list.
  const fs::path damaged = test::drawingFontFolder() / "damaged.ttf";
  const Bytes bytes = test::readFile(damaged);
  test::writeFile(damaged, Bytes(bytes.begin(), bytes.begin() + 600));
  GlyphAtlasPtr atlas;
  EXPECT_NO_THROW(atlas = ask("Torlen Damaged", 1));
  test::writeFile(damaged, bytes);
  EXPECT_EQ(atlas, nullptr);
  EXPECT_EQ(ask("Torlen Big", 1), nullptr);   // 4,000,001 bytes
  EXPECT_NE(ask("Torlen Fits", 1), nullptr);  // 4,000,000 bytes
  EXPECT_EQ(ask("Torlen Test Symbols", 2), nullptr);
  EXPECT_EQ(ask("torlen test symbols", 2), nullptr);  // names compare as the library's do
  EXPECT_EQ(ask("Not Installed", 2), nullptr);
  EXPECT_FALSE(lastNotReady);
  // The empty entries cost no creation in a later frame: three new ones are all made.
  for (const char* name : {"Torlen Big", "Torlen Test Symbols", "Torlen Damaged"})
    EXPECT_EQ(ask(name, 3), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_NE(ask(familyName(i), 3), nullptr) << i;
  EXPECT_EQ(ask(familyName(3), 3), nullptr);
  EXPECT_TRUE(lastNotReady);
}

}  // namespace
}  // namespace torlen
