// Oracle: shapely checks the polygons, flute marks and labels of every built-in tool's diagram.
#include "tools/cutterdiagram/cutterdiagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tools/python_oracle.h"
#include "tools/toolfile/toolfile.h"
#include "tools/trimmed_number.h"

namespace torlen {
namespace {

// Label widths count bytes, not characters: at text size 12 a byte takes 6.6, so "90°", four bytes
// in UTF-8, measures 26.4. The lambda copies textSize because the style outlives this call.
DiagramStyle styleOf(double width, double height, double textSize, bool window) {
  DiagramStyle style;
  style.unit = textSize / 10.5;
  style.textHeight = textSize * (window ? 1.25 : 1.15);
  style.labelWidth = [textSize](const std::string& text) {
    return 0.55 * textSize * static_cast<double>(text.size());
  };
  style.lengthLabel = [](double mm) { return trimmedNumber(mm, 2) + " mm"; };
  style.width = width;
  style.height = height;
  style.maxToolWidth = window ? 150 : width / 2;
  style.showReach = window;
  return style;
}

// Reads cases of "P n x y ..." lines (outline, cutting part, flutes) and "L x y w h" labels with
// "S width height"; prints one line per broken rule, then "ok N".
constexpr const char* kCheckDiagrams = R"py(
import sys
from shapely.geometry import Point, Polygon, LineString, box
from shapely.validation import explain_validity
cases, cur = [], None
for line in open(sys.argv[1]):
    w = line.split()
    if not w: continue
    if w[0] == 'case': cur = {'name': ' '.join(w[1:]), 'flutes': [], 'labels': []}; cases.append(cur); continue
    nums = list(map(float, w[1:]))
    pts = list(zip(nums[0::2], nums[1::2]))
    if w[0] == 'O': cur['outline'] = pts
    elif w[0] == 'C': cur['cut'] = pts
    elif w[0] == 'F': cur['flutes'].append(pts)
    elif w[0] == 'L': cur['labels'].append(nums)
    elif w[0] == 'S': cur['size'] = nums
for c in cases:
    outline, cut = Polygon(c['outline']), Polygon(c['cut'])
    if not outline.is_valid: print(c['name'], 'outline', explain_validity(outline))
    if not cut.is_valid: print(c['name'], 'cutting part', explain_validity(cut))
    tol = 1e-6 * max(c['size'])
    if not outline.buffer(tol).contains(cut): print(c['name'], 'cutting part outside the outline')
    for f in c['flutes']:
        # Points inside; a chord between two samples may clip a corner of a thread tooth.
        if not all(cut.buffer(tol).contains(Point(p)) for p in f): print(c['name'], 'flute mark outside the cutting part')
        if not cut.buffer(1e-3 * max(c['size'])).contains(LineString(f)): print(c['name'], 'flute mark crosses the outline')
    W, H = c['size']
    page = box(-tol, -tol, W + tol, H + tol)
    for x, y, w, h in c['labels']:
        if not page.contains(box(x, y, x + w, y + h)): print(c['name'], 'label outside the picture', x, y, w, h, W, H)
print('ok', len(cases))
)py";

// Writes a ring as one line without repeating its first point; the script's Polygon closes it. The
// caller sets the stream's precision.
void writeRing(std::ostringstream& out, const char* tag, const std::vector<Vec2>& points) {
  out << tag;
  for (Vec2 p : points) out << " " << p.x << " " << p.y;
  out << "\n";
}

// Each built-in tool is drawn in four spaces, two for each value of the window flag. The geometry
// of all drawings goes to Python as one text, so the script starts only once; the gaps between
// labels are checked here instead.
TEST(CutterDiagram, BuiltinToolsGiveSoundPictures) {
  std::ostringstream out;
  // Seventeen digits bring a double back unchanged in Python, so the text adds no error to the
  // script's tolerance of a millionth of the size.
  out.precision(17);
  int cases = 0;
  const struct {
    double width, height, text;
    bool window;
  } spaces[] = {
      {400, 300, 12, true}, {180, 420, 10, true}, {90, 60, 2.1, false}, {60, 120, 2.1, false}};
  for (const ToolPtr& tool : builtinTools()) {
    for (const auto& space : spaces) {
      const CutterDiagram d =
          buildCutterDiagram(*tool, styleOf(space.width, space.height, space.text, space.window));
      out << "case " << tool->name << " " << space.width << "x" << space.height << "\n";
      writeRing(out, "O", d.outline);
      writeRing(out, "C", d.cuttingPart);
      for (const Polyline& f : d.flutes) writeRing(out, "F", f);
      for (const DiagramLabel& l : d.labels) {
        out << "L " << l.x << " " << l.y << " " << l.width << " " << l.height << "\n";
      }
      out << "S " << d.width << " " << d.height << "\n";
      ++cases;
      // Labels of one side keep their gap where the space allows.
      const double u = space.text / 10.5;
      std::vector<const DiagramLabel*> side;
      for (const DiagramLabel& l : d.labels) {
        // Takes the labels more than 20 units right of the middle; y > 0 leaves out those at the
        // top edge.
        if (l.x > d.width / 2 + 20 * u && l.y > 0) side.push_back(&l);
      }
      std::sort(side.begin(), side.end(), [](auto a, auto b) { return a->y < b->y; });
      // Only the spaces 300 and 420 high must keep the gap; those of 60 and 120 may be too low for
      // all the labels.
      if (space.height >= 300) {
        for (std::size_t i = 1; i < side.size(); ++i) {
          // At text size 12 a unit is 1.143, so a label starts at least 2.286 below the end of the
          // one above it, less a rounding allowance.
          EXPECT_GE(side[i]->y, side[i - 1]->y + side[i - 1]->height + 2 * u - 1e-9) << tool->name;
        }
      }
    }
  }
  // A broken rule prints its own line ahead of "ok N", so the texts differ and the rule appears in
  // the failure. The count shows that no case got lost.
  EXPECT_EQ(test::runPythonOn(kCheckDiagrams, out.str()), "ok " + std::to_string(cases) + "\n");
}

std::vector<std::string> labelTexts(const CutterDiagram& d) {
  std::vector<std::string> texts;
  for (const DiagramLabel& l : d.labels) texts.push_back(l.text);
  return texts;
}

bool hasLabel(const CutterDiagram& d, const std::string& text) {
  const auto texts = labelTexts(d);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The pointer leads into d.labels, so it lasts only until d is assigned again or destroyed. Null
// means that no label has exactly this text.
const DiagramLabel* labelOf(const CutterDiagram& d, const std::string& text) {
  for (const DiagramLabel& l : d.labels) {
    if (l.text == text) return &l;
  }
  return nullptr;
}

TEST(CutterDiagram, LabelsOfEachKind) {
  const DiagramStyle style = styleOf(400, 300, 12, true);
  ToolPtr laser = newTool("l", tkLaser, 0.1);
  laser->numFlutes = 0;
  laser->fluteLength = 0;
  CutterDiagram d = buildCutterDiagram(*laser, style);
  EXPECT_TRUE(d.flutes.empty());
  EXPECT_TRUE(hasLabel(d, "laser"));
  EXPECT_FALSE(hasLabel(d, "0.3 mm"));
  laser->focalLength = 50.8;
  EXPECT_TRUE(hasLabel(buildCutterDiagram(*laser, style), "laser, focus 50.8 mm"));

  ToolPtr thread = newTool("t", tkThreadMill, 4.8);
  thread->includedAngle = 60;
  EXPECT_TRUE(hasLabel(buildCutterDiagram(*thread, style), "any pitch"));

  ToolPtr vbit = newTool("v", tkVBit, 12.7);
  vbit->fluteLength = 12.7;
  d = buildCutterDiagram(*vbit, style);
  EXPECT_TRUE(hasLabel(d, "90\u00B0"));
  EXPECT_FALSE(hasLabel(d, "tip 0 mm"));
  vbit->tipDiameter = 0.2;
  d = buildCutterDiagram(*vbit, style);
  const DiagramLabel *angle = labelOf(d, "90\u00B0"), *tip = labelOf(d, "tip 0.2 mm");
  ASSERT_TRUE(angle && tip);
  // The tip label follows the angle with a gap of two units: 15 + 2.286 = 17.286 lower at this
  // text size.
  EXPECT_NEAR(tip->y, angle->y + style.textHeight + 2 * style.unit, 1e-9);

  ToolPtr tapered = newTool("b", tkTaperedBallNose, 6);
  tapered->includedAngle = 5;
  tapered->tipDiameter = 1;
  // The label gives the slope of one side, half the included angle: 5 / 2 = 2.5.
  EXPECT_TRUE(hasLabel(buildCutterDiagram(*tapered, style), "2.5\u00B0 taper"));

  ToolPtr drill = newTool("d", tkDrill, 3);
  drill->tipDiameter = 0.5;
  drill->includedAngle = 118;
  d = buildCutterDiagram(*drill, style);
  EXPECT_TRUE(hasLabel(d, "118\u00B0"));
  EXPECT_FALSE(hasLabel(d, "tip 0.5 mm"));

  ToolPtr eight = newTool("e", tkEndMill, 12);
  eight->numFlutes = 8;
  d = buildCutterDiagram(*eight, style);
  // The marks level off: eight flutes must give as many as six do, and at least six.
  EXPECT_GE(d.flutes.size(), 6u);
  eight->numFlutes = 6;
  EXPECT_EQ(buildCutterDiagram(*eight, style).flutes.size(), d.flutes.size());
}

TEST(CutterDiagram, ScaleAndWidthLimits) {
  ToolPtr tool = newTool("e", tkEndMill, 6);
  tool->shankDiameter = 6;
  // A picture of 1 by 1 has no room for text of size 12, which drives the scale down to its lower
  // limit.
  const CutterDiagram tiny = buildCutterDiagram(*tool, styleOf(1, 1, 12, true));
  ASSERT_FALSE(tiny.outline.empty());
  // The scale is 1e-6: the whole tool is drawn within a millionth-sized box.
  double lo = 1e300, hi = -1e300;
  for (Vec2 p : tiny.outline) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  EXPECT_NEAR(hi - lo, 6e-6, 1e-12);

  // A narrow tool with a long shank text: the picture is as wide as the text + 4u, the tool
  // centred.
  DiagramStyle style = styleOf(400, 300, 12, false);
  style.maxToolWidth = 2;
  style.lengthLabel = [](double mm) { return trimmedNumber(mm, 2) + " millimetres long text"; };
  const CutterDiagram d = buildCutterDiagram(*tool, style);
  // The text has 29 bytes: 29 * 6.6 = 191.4, plus 4 * 1.143, gives about 195.97.
  const double textWidth = style.labelWidth("shank 6 millimetres long text") + 4 * style.unit;
  EXPECT_GE(d.width, textWidth - 1e-9);
  // Without a centre line the axis would stay 0 and the check of the middle would fail, since the
  // outline must lie right of 0.
  double axis = 0, lo2 = 1e300, hi2 = -1e300;
  for (const DiagramLine& line : d.lines) {
    if (line.kind == dlCentre) axis = line.from.x;
  }
  for (Vec2 p : d.outline) {
    lo2 = std::min(lo2, p.x);
    hi2 = std::max(hi2, p.x);
  }
  EXPECT_NEAR((lo2 + hi2) / 2, axis, 1e-9);
  EXPECT_GT(lo2, 0);
  EXPECT_LT(hi2, d.width);
}

TEST(CutterDiagram, SpreadLabelsAndDegrees) {
  std::vector<DiagramLabel> labels(3);
  for (auto& l : labels) l.height = 10;
  labels[0].y = 50;
  labels[1].y = 52;
  labels[2].y = 20;
  const std::size_t all[] = {0, 1, 2};
  // The third label ends at 30 and the first starts at 50, so both stay. The second, at 52, would
  // lie inside the first and moves to 50 + 10 + 2 = 62.
  spreadLabels(labels, all, 2, 0, 1000);
  EXPECT_EQ(labels[2].y, 20);
  EXPECT_EQ(labels[0].y, 50);
  EXPECT_EQ(labels[1].y, 62);
  // Starts from the positions the call before left. The limit 65 pushes the lowest label up to 65
  // - 10 = 55, which pushes the next to 55 - 2 - 10 = 43; the label at 20 has room and stays.
  spreadLabels(labels, all, 2, 0, 65);
  EXPECT_EQ(labels[1].y, 55);
  EXPECT_EQ(labels[0].y, 43);
  EXPECT_EQ(labels[2].y, 20);
  // The upper limit 30 moves the top label down. It then ends at 40 and, with the gap of 2, still
  // clears the label at 43.
  spreadLabels(labels, all, 2, 30, 65);
  EXPECT_EQ(labels[2].y, 30);

  EXPECT_EQ(formatDegrees(90), "90\u00B0");
  EXPECT_EQ(formatDegrees(22.5), "22.5\u00B0");
  EXPECT_EQ(formatDegrees(7.14), "7.1\u00B0");
  // Rounded to one decimal this is minus zero, which must not show its sign.
  EXPECT_EQ(formatDegrees(-0.04), "0\u00B0");
}

}  // namespace
}  // namespace torlen
