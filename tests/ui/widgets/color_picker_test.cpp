// The colour picker. Oracles: Python's colorsys for the HSV conversions and its "%02X" % round()
// for the hex digits, ImageMagick for three-digit hex colours; the picker itself on real frames
// in a window (the UI driver), driven by scripted drags, clicks and keys.
#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ui_driver.h"
#include "ui/widgets/color_picker_steps.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// Writes the shortest text that reads back as the same double, so Python computes on exactly the
// values used here. to_chars adds no terminator; the string ends at the returned pointer.
std::string exactText(double v) {
  char buf[40];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The fixed seed repeats the same colours on each run. Eight chosen ones come first: black, white,
// a grey, the primaries, a red whose hue wraps from below 0, and a tie between red and green. They
// all go through one Python process, as starting one per colour would be far too slow.
TEST(ColorModel, ConversionsMatchColorsysOnSeededColours) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<Color> colours = {{0, 0, 0, 1},     {1, 1, 1, 1},         {0.5f, 0.5f, 0.5f, 1},
                                {1, 0, 0, 1},     {0, 1, 0, 1},         {0, 0, 1, 1},
                                {1, 0, 0.25f, 1}, {0.2f, 0.2f, 0.9f, 1}};
  while (colours.size() < 100000) colours.push_back({unit(rng), unit(rng), unit(rng), 1});
  test::TempDir dir;
  std::string input;
  for (const Color& c : colours)
    input += exactText(c.r) + " " + exactText(c.g) + " " + exactText(c.b) + "\n";
  test::writeFile(dir / "in", Bytes(input.begin(), input.end()));
  const std::string script =
      "import colorsys,sys\n"
      "for line in open(sys.argv[1]):\n"
      "  r,g,b=map(float,line.split())\n"
      "  h,s,v=colorsys.rgb_to_hsv(r,g,b)\n"
      "  x,y,z=colorsys.hsv_to_rgb(r*0.9999,g,b)\n"
      "  print(repr(h),repr(s),repr(v),repr(x),repr(y),repr(z),"
      "'%02X%02X%02X'%(round(r*255),round(g*255),round(b*255)))\n";
  test::writeFile(dir / "o.py", Bytes(script.begin(), script.end()));
  const std::string out = test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "o.py").string()) + " " +
                                          test::shellQuote((dir / "in").string()));
  std::istringstream lines(out);
  int bad = 0;
  for (const Color& c : colours) {
    double h, s, v, x, y, z;
    std::string hex;
    // Output lines pair with colours by order alone, so a missing or unreadable value has to end
    // the test.
    ASSERT_TRUE(lines >> h >> s >> v >> x >> y >> z >> hex);
    const Hsv got = rgbToHsv(c);
    // The three channels serve as hue, saturation and value here. The factor 0.9999, also in the
    // script, keeps a red of 1 from becoming hue 1.
    const auto rgb = hsvToRgbChannels(c.r * 0.9999, c.g, c.b);
    const bool ok = std::abs(got.hue - h) <= 1e-12 && std::abs(got.saturation - s) <= 1e-12 &&
                    std::abs(got.value - v) <= 1e-12 && std::abs(rgb[0] - x) <= 1e-12 &&
                    std::abs(rgb[1] - y) <= 1e-12 && std::abs(rgb[2] - z) <= 1e-12 &&
                    colorToHex(c) == "#" + hex;
    // Every mismatch is counted, but only the first five are printed.
    if (!ok && ++bad <= 5)
      ADD_FAILURE() << "colour " << c.r << " " << c.g << " " << c.b << ": hsv " << got.hue << " "
                    << got.saturation << " " << got.value << " want " << h << " " << s << " " << v
                    << "; rgb " << rgb[0] << " " << rgb[1] << " " << rgb[2] << " want " << x << " "
                    << y << " " << z << "; hex " << colorToHex(c) << " want " << hex;
  }
  EXPECT_EQ(bad, 0);
}

TEST(ColorModel, ChannelsThatAreNotNumbersGiveAColourNotAnIndex) {
  const float nan = std::nanf("");
  // The value 0.5 is the largest channel that is a number, so the NaN must not win the maximum.
  const Hsv hsv = rgbToHsv(Color{nan, 0.5f, 0.25f, 1});
  EXPECT_TRUE(std::isfinite(hsv.hue) && std::isfinite(hsv.saturation));
  EXPECT_EQ(hsv.value, 0.5);
  // These are hues that could select a colour sector out of range. -1e-20 minus its floor rounds
  // to exactly 1.0, and 1e300 does not fit an integer.
  for (const double hue : {double(nan), -1e-20, 1.0, 7.25, -3.5, 1e300, double(INFINITY)}) {
    const Color c = hsvToRgb(hue, 1, 1);
    EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) << hue;
  }
  EXPECT_EQ(hex2(nan), "00");
  EXPECT_EQ(hex2(-2), "00");
  EXPECT_EQ(hex2(7), "FF");
}

TEST(ColorModel, HexTextsParseAsThePickerAcceptsThem) {
  struct Case {
    const char* text;
    const char* hex;  // nullptr: refused
  };
  // Surrounding white space is dropped, the no-break and ideographic spaces included; after at
  // most one # there must be three or six hex digits.
  for (const Case& c : std::vector<Case>{{"abc", "#AABBCC"},
                                         {"#abc", "#AABBCC"},
                                         {"  #2d7fe0 \t", "#2D7FE0"},
                                         {"\u00a0#2D7FE0\u3000", "#2D7FE0"},
                                         {"#12345", nullptr},
                                         {"xyz", nullptr},
                                         {"##abc", nullptr},
                                         {"#abcdeg", nullptr},
                                         {"", nullptr}}) {
    const std::optional<Color> got = parseHexColor(c.text);
    ASSERT_EQ(got.has_value(), c.hex != nullptr) << c.text;
    if (got) {
      EXPECT_EQ(colorToHex(*got), c.hex);
      EXPECT_EQ(got->a, 1);
    }
  }
  // Three digits expand as ImageMagick reads them.
  for (const char* three : {"#abc", "#09f", "#FE1"}) {
    const std::string magick = test::runOrFail(std::string("convert xc:'") + three +
                                               "' -depth 8 -format '%[hex:p{0,0}]' info:");
    EXPECT_EQ(colorToHex(*parseHexColor(three)), "#" + magick) << three;
  }
  // The limit lies between 0.0019 and 0.0021 per channel. Alpha is not compared: 1 and 0.1 pass as
  // close.
  EXPECT_TRUE(colorsClose(Color{0.5f, 0.5f, 0.5f, 1}, Color{0.5019f, 0.4981f, 0.5f, 0.1f}));
  EXPECT_FALSE(colorsClose(Color{0.5f, 0.5f, 0.5f, 1}, Color{0.5021f, 0.5f, 0.5f, 1}));
}

// The picker's swatch at (20, 20), 38 x 24 at scale 1; its popup opens below it.
struct PickerRun {
  // The alpha of 0.5 is there to be preserved: the picker edits hue, saturation and value, and the
  // tests check that alpha survives.
  Color colour{0.2f, 0.4f, 0.6f, 0.5f};
  std::vector<Color> presets;
  std::vector<ColorPickResult> results;
  std::vector<Color> colours;
  UiRect swatch{20, 20, 0, 0};
  // Adds one result and one colour per frame, so an index into either list is a frame number,
  // continuing across runs that reuse the same object.
  void frame(UiContext& c) {
    beginArea(c, UiRect{swatch.x, swatch.y, 100, 40});
    results.push_back(colorPicker(c, "layer", colour, presets, 0, "Colour"));
    colours.push_back(colour);
    endArea(c);
  }
  int commits() const {
    int n = 0;
    for (const ColorPickResult& r : results) n += r.committed;
    return n;
  }
};

// Swatch position plus the popup's padding of 8 gives x 28; y 54 adds the swatch height 24, a gap
// of 2 and the same padding to 20.
constexpr double kFieldX = 28, kFieldY = 20 + 24 + 2 + 8;  // field inside the popup

TEST(ColorPicker, DragsChangeTheColourLiveAndCommitOnceWhenThePopupCloses) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 400);
  PickerRun run;
  UiScript s;
  s.click(30, 30).next();                       // open
  s.press(kFieldX + 200, kFieldY + 10).next();  // into the field
  s.moveTo(kFieldX + 150, kFieldY + 40).next();
  s.moveTo(kFieldX + 100, kFieldY + 60).next().release(kFieldX + 100, kFieldY + 60).next();
  s.press(kFieldX + 50, kFieldY + 150 + 8 + 8).next();  // the hue bar
  s.moveTo(kFieldX + 120, kFieldY + 166).next().release(kFieldX + 120, kFieldY + 166).next();
  s.click(380, 380).next().next();  // outside: closes
  d.run(s, [&](UiContext& c, int) { run.frame(c); });
  ASSERT_GE(run.results.size(), 11u);
  // The expected numbers fit a click that takes two frames: opening fills 0 and 1, the field press
  // and its moves are 2 to 4, and the hue press and move are 6 and 7. Frames 5 and 8 only release,
  // and the press outside comes in frame 9.
  for (int f : {2, 3, 4, 6, 7}) {
    EXPECT_TRUE(run.results[f].changed) << "frame " << f;
    EXPECT_FALSE(colorsClose(run.colours[f], run.colours[f - 1])) << "frame " << f;
  }
  EXPECT_EQ(run.commits(), 1);
  EXPECT_TRUE(run.results[9].committed);
  for (const Color& c : run.colours) EXPECT_EQ(c.a, 0.5f);
  // Value and saturation from the last field point, hue from the bar.
  const Hsv hsv = rgbToHsv(run.colour);
  // The field is 220 wide and 150 high, with saturation growing to the right and value falling
  // downwards. The last point (100, 60) gives 100 / 220 and 1 - 60 / 150 = 0.6.
  EXPECT_NEAR(hsv.saturation, 100.0 / 220, 0.01);
  EXPECT_NEAR(hsv.value, 1 - 60.0 / 150, 0.01);
  EXPECT_NEAR(hsv.hue, 120.0 / 220, 0.01);

  // Opened and closed without a change: no commit, by the swatch, Escape or an outside press.
  for (int way = 0; way < 3; ++way) {
    PickerRun quiet;
    UiScript q;
    q.click(30, 30).next().next();
    if (way == 0) q.click(30, 30).next();
    if (way == 1) q.keyPress(keyEscape).next();
    if (way == 2) q.click(390, 10).next();
    d.run(q, [&](UiContext& c, int) { quiet.frame(c); });
    EXPECT_EQ(quiet.commits(), 0) << way;
    EXPECT_EQ(d.ctx().popupId, 0u) << way;
  }
  // A preset click, then Escape or the swatch: one commit each, in the closing frame.
  for (int way = 0; way < 2; ++way) {
    PickerRun preset;
    preset.presets = {Color{1, 0, 0, 1}, Color{0, 1, 0, 1}};
    UiScript q;
    // Presets are 26 apart, so this hits the second one, green. It is opaque, yet the colour must
    // keep its own alpha of 0.5.
    q.click(30, 30).next().next().click(kFieldX + 26 + 11, kFieldY + 174 + 11).next().next();
    if (way == 0) q.keyPress(keyEscape).next();
    if (way == 1) q.click(30, 30).next();
    d.run(q, [&](UiContext& c, int) { preset.frame(c); });
    EXPECT_TRUE(colorsClose(preset.colour, Color{0, 1, 0, 1})) << way;
    EXPECT_EQ(preset.colour.a, 0.5f);
    EXPECT_EQ(preset.commits(), 1) << way;
    EXPECT_EQ(d.ctx().popupId, 0u) << way;
  }
}

// A grey has no hue in its RGB channels, so the picker must remember the bar's position itself.
// Hue 110 / 220 = 0.5 is picked while the colour is grey, and the field click then adds
// saturation, which brings that hue out.
TEST(ColorPicker, AGreyKeepsTheHueTheUserChose) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 400);
  PickerRun run;
  run.colour = Color{0.5f, 0.5f, 0.5f, 1};
  UiScript s;
  s.click(30, 30).next();
  s.press(kFieldX + 110, kFieldY + 166).next().release(kFieldX + 110, kFieldY + 166).next();
  s.press(kFieldX + 200, kFieldY + 20).next().release(kFieldX + 200, kFieldY + 20).next();
  d.run(s, [&](UiContext& c, int) { run.frame(c); });
  EXPECT_FALSE(run.results[2].changed);  // a grey of any hue is the same grey
  const Hsv hsv = rgbToHsv(run.colour);
  EXPECT_NEAR(hsv.hue, 0.5, 0.01);
  EXPECT_GT(hsv.saturation, 0.8);

  // Dragging the hue past the bar's right end stops short of the wrap to red's hue 0.
  UiScript end;
  // The popup is still open from the run before, so this drag starts on the hue bar without
  // opening it again.
  end.press(kFieldX + 100, kFieldY + 166).next().moveTo(kFieldX + 300, kFieldY + 166).next();
  end.release(kFieldX + 300, kFieldY + 166).next();
  d.run(end, [&](UiContext& c, int) { run.frame(c); });
  // The state's id joins "colorpick" with the name "layer" that PickerRun passes to the picker.
  const auto st = colorPickerState(ctx, widgetId(ctx, "colorpicklayer"));
  EXPECT_EQ(st->hue, 0.9999);
  EXPECT_GT(run.colour.r, run.colour.g + 0.5f);
  EXPECT_GT(run.colour.r, run.colour.b + 0.5f);
}

TEST(ColorPicker, TypedHexSetsTheColourAndPresetRowsSizeThePopup) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(1000, 500);
  PickerRun run;
  // Aims inside the hex field, to the right of its "Hex" caption. With no presets that row comes
  // right below the hue bar, which puts its middle at y 54 + 194 = 248.
  const double hexX = kFieldX + 8 + textWidth(ctx, "Hex", 0, false) + 45;
  const double hexY = kFieldY + 150 + 8 + 16 + 8 + 12;
  UiScript s;
  s.click(30, 30).next().next().click(hexX, hexY).next();
  s.keyPress(keyA, 2).type("#abc").next().keyPress(keyEnter).next().next();
  d.run(s, [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(colorToHex(run.colour), "#AABBCC");
  EXPECT_EQ(run.colour.a, 0.5f);
  // The accepted text is rewritten in full form, from the typed "#abc" to six capital digits.
  EXPECT_EQ(colorPickerState(ctx, widgetId(ctx, "colorpicklayer"))->hexText, "#AABBCC");

  // Text that is no colour changes nothing and stays as typed.
  UiScript wrong;
  wrong.click(hexX, hexY).next().keyPress(keyA, 2).type("#12345").next().keyPress(keyEnter);
  wrong.next().next();
  d.run(wrong, [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(colorToHex(run.colour), "#AABBCC");
  EXPECT_EQ(colorPickerState(ctx, widgetId(ctx, "colorpicklayer"))->hexText, "#12345");
  // Closes the popup, because the pickers made below use the same "layer" id and their first click
  // has to open it.
  d.run(UiScript().keyPress(keyEscape).next(), [&](UiContext& c, int) { run.frame(c); });

  const auto popupHeight = [&](std::size_t presets, double x) {
    PickerRun p;
    p.presets.assign(presets, Color{0, 0, 1, 1});
    p.swatch.x = x;
    UiScript open;
    open.click(x + 10, 30).next().next();
    d.run(open, [&](UiContext& c, int) { p.frame(c); });
    // Copied before the run that presses Escape, since closing the popup may change the context's
    // rectangle.
    const UiRect popup = ctx.popupRect;
    d.run(UiScript().keyPress(keyEscape).next(), [&](UiContext& c, int) { p.frame(c); });
    return popup;
  };
  const UiRect eight = popupHeight(8, 20), nine = popupHeight(9, 20), none = popupHeight(0, 20);
  // Eight presets at a pitch of 26 take 208 of the field's 220, so the ninth starts a second row
  // and makes the popup 26 higher. With no presets the row is left out altogether.
  EXPECT_EQ(nine.h - eight.h, 26);
  EXPECT_EQ(eight.h - none.h, 26);
  EXPECT_EQ(none.h, 8 + 150 + 8 + 16 + 8 + 24 + 8);
  // Opened at 940, a popup of 8 + 220 + 8 = 236 would end at 1176. Starting at 762 it ends at 998,
  // 2 short of the window's edge.
  EXPECT_EQ(popupHeight(8, 940).x, 762);  // kept inside the window's right edge
}

}  // namespace
}  // namespace torlen
