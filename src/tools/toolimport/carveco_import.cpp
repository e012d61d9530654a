/*
 * Reads a binary tool database as a run of tagged objects and turns each tool object into an
 * import item. Group objects push and pop a stack of folder names, which gives the tools between
 * them their folder path and materials. Objects carry no overall length, so each reader must
 * consume exactly its own bytes or everything after it is misread. A ValueError therefore ends the
 * reading, with a warning, and the items already read are kept.
 */
#include <bit>
#include <unordered_map>

#include "base/byte_reader.h"
#include "base/constants.h"
#include "base/errors.h"
#include "base/utf8.h"
#include "tools/tool_profile.h"
#include "tools/toolimport/toolimport_steps.h"

namespace torlen {

namespace {

// A tag of 0xFFFF is followed by a new class name; a tag above 0x8000 refers back to a class by
// the index left after subtracting 0x8000.
constexpr std::uint16_t kNewClass = 0xFFFF;
constexpr std::uint16_t kClassIndex = 0x8000;
// Folder names and materials come from at most this many open groups; deeper ones still nest.
constexpr std::size_t kMaxFolderDepth = 64;

void tdbFail(std::string_view text) { throw ValueError(std::string(text)); }

[[noreturn]] void reject(const std::string& reason) { throw ValueError(reason); }

double f64(ByteReader& in) { return std::bit_cast<double>(in.u64le()); }

// A text field: FF FE FF, a length in UTF-16 units (0xFF: a uint16 follows), the units.
// Surrogates that do not pair become U+FFFD, so the text is always valid UTF-8.
std::string cstr(ByteReader& in) {
  if (!in.has(4)) in.fail();
  if (in.u8() != 0xFF || in.u8() != 0xFE || in.u8() != 0xFF) tdbFail("a text field does not read");
  std::size_t length = in.u8();
  if (length == 0xFF) length = in.u16le();
  // Checked before the loop, so a length that runs past the end fails before any text is built.
  if (!in.has(2 * length)) in.fail();
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint16_t unit = in.u16le();
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
      const std::size_t at = in.position();
      const std::uint16_t low = in.u16le();
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i counts
        // the second unit.
        appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
      // The unit after an unpaired high surrogate is a character of its own, so the reader goes
      // back to read it again.
      in.seek(at);
    }
    appendUtf8(out, unit);  // a lone surrogate is written as U+FFFD
  }
  return out;
}

bool isOgee(std::string_view name) {
  return name == "tpmDB_OgeeTool" || name == "tpmDB_RomanOgeeTool" ||
         name == "tpmDB_RaisedPanelOgeeTool" || name == "tpmDB_RaisedPanelCoveTool" ||
         name == "tpmDB_RaisedPanelStraightTool";
}

std::string kindText(std::string name) {
  // The longer prefix goes first; removing "tpmDB" first would leave its underscore behind.
  // "tpmDB_VBitTool" becomes "VBitTool" and "tpmDBCustomFormTool" becomes "CustomFormTool".
  for (std::string_view prefix : {"tpmDB_", "tpmDB"}) {
    for (std::size_t at = name.find(prefix); at != std::string::npos; at = name.find(prefix, at)) {
      name.erase(at, prefix.size());
    }
  }
  return name;
}

// Rebuilds a section from its segments, each of which stores only its end point. The list starts
// at the origin, so the first segment has a start too. Coordinates are scaled by w; the bulge of
// an arc is passed on unscaled.
std::vector<Vec2> customProfile(ByteReader& in, double w) {
  const std::uint32_t count = in.u32le();
  in.skip(4 + 13);
  std::vector<Vec2> points{{0, 0}};
  // Each segment takes at least 21 bytes, so the count is bounded by the file as it is read.
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t kind = in.u8();
    // Braced initialisers are evaluated left to right, so x is read before y. A parenthesised call
    // would not promise that order.
    const Vec2 p{f64(in) * w, f64(in) * w};
    if (kind == 2) {
      points.push_back(p);
    } else if (kind == 8) {
      const double bulge = f64(in);
      arcPoints(points, points.back(), p, bulge);
    } else {
      // The size of an unknown segment cannot be told, so there is no way to step over it.
      tdbFail("form tool segment kind " + std::to_string(kind) + " is not known");
    }
    in.skip(4);
  }
  in.skip(25);
  return points;
}

// The common fields of a tool.
struct TdbTool {
  std::uint32_t number = 0;
  std::string name;
  bool inch = false;
  // w is the factor from the tool's own unit to millimetres, already applied to the diameter, pass
  // depth, stepover and the six values of p.
  double w = 1, diameter = 0, passDepth = 0;
  std::string notes;
  double stepover = 0, spindle = 0, feed = 0, plunge = 0;
  std::uint32_t rateUnits = 0;
  double p[6] = {};
};

// The order of these reads is the layout of the record. Feed and plunge stay in the file's units
// here; the caller converts them with rateUnits.
TdbTool readTdbTool(ByteReader& in) {
  TdbTool t;
  t.number = in.u32le();
  t.name = collapseSpaces(cstr(in));
  // Zero means inches. The unit comes before the lengths, so w is known when they are scaled.
  t.inch = in.u32le() == 0;
  t.w = t.inch ? kMmPerInch : 1;
  t.diameter = f64(in) * t.w;
  t.passDepth = f64(in) * t.w;
  t.notes = cstr(in);
  t.stepover = f64(in) * t.w;
  t.spindle = f64(in);
  t.feed = f64(in);
  t.plunge = f64(in);
  t.rateUnits = in.u32le();
  in.skip(1);
  for (double& v : t.p) v = f64(in) * t.w;
  return t;
}

// One tool object: its tool, or a reason (a warning) for leaving it out.
ToolPtr readToolBody(ByteReader& in, const std::string& cls, const TdbTool& t,
                     std::string& reason) {
  const double d = t.diameter;
  // This class has its own layout after the common fields, so it is handled before the skip that
  // the other kinds share.
  if (cls == "tpmDBCustomFormTool") {
    const std::vector<Vec2> points = customProfile(in, t.w);
    ToolPtr tool = newTool(t.name, tkFormTool, d);
    setProfile(*tool, points);
    // The caller drops the tool whenever a reason is set, so returning it here does no harm.
    if (!hasFormProfile(*tool)) {
      reason = "a form tool with no section";
    } else if (!(tool->diameter > 0)) {
      tool->diameter = 2 * tool->profile.back().x;
    }
    return tool;
  }
  in.skip(4 + 4 + 8 + 13);
  if (cls == "tpmDB_SlotDrillTool") return newTool(t.name, tkEndMill, d);
  if (cls == "tpmDB_BallnoseTool") return newTool(t.name, tkBallNose, d);
  if (cls == "tpmDB_RadiusedSlotDrillTool") {
    const double r = f64(in) * t.w;
    if (!(r > 0)) return newTool(t.name, tkEndMill, d);
    // With d 6, a radius of 3 gives a ball nose, 1 a radiused end mill and 0 a plain end mill.
    if (r >= d / 2 - 1e-6) return newTool(t.name, tkBallNose, d);
    ToolPtr tool = newTool(t.name, tkRadiusedEndMill, d);
    tool->cornerRadius = r;
    return tool;
  }
  if (cls == "tpmDB_VBitTool") {
    ToolPtr tool = newTool(t.name, tkVBit, d);
    tool->includedAngle = f64(in);
    tool->fluteLength = 0;
    return tool;
  }
  if (cls == "tpmDB_FlatConicalTool" || cls == "tpmDB_RadiusedConicalTool") {
    // The file holds the angle per side, while includedAngle is the whole cone: 15 becomes 30. The
    // size is a diameter for the flat kind and a radius for the rounded one, hence the second
    // doubling.
    const double half = f64(in);
    in.skip(1);
    const double size = f64(in) * t.w;
    const bool flat = cls == "tpmDB_FlatConicalTool";
    ToolPtr tool = newTool(t.name, flat ? tkEngraving : tkTaperedBallNose, d);
    tool->includedAngle = 2 * half;
    tool->tipDiameter = flat ? size : 2 * size;
    if (flat) {
      tool->fluteLength = 0;
      // Without a flat at the tip, the engraving tool is a plain V-bit.
      if (!(tool->tipDiameter > 0)) tool->kind = tkVBit;
    }
    return tool;
  }
  if (cls == "tpmDB_RoundoverTool") {
    in.skip(1);
    ToolPtr tool = newTool(t.name, tkFormTool, d);
    if (!(t.p[0] > 0)) {
      reason = "a roundover bit with no radius";
      return tool;
    }
    setProfile(*tool, cornerRoundProfile(t.p[2], t.p[0], 0, t.p[0]));
    return tool;
  }
  if (isOgee(cls)) {
    // The byte is read even though the tool is left out, so the next object starts at the right
    // place. The null tool is not touched, because the caller looks at the reason first.
    in.skip(1);
    reason =
        "an ogee or panel raiser bit; the file has only its maker's sizes, so draw it in the Form "
        "Tool Designer";
    return nullptr;
  }
  reject("the tool kind " + cls + " is not known");
}

}  // namespace

void carvecoToolDatabase(std::span<const std::uint8_t> data, ToolImportResult& result) {
  result = {};
  ByteReader in(data, tdbFail, "the file is cut short");
  std::vector<std::string> groups;
  std::unordered_map<std::uint32_t, std::string> classes;
  std::uint32_t nextIndex = 1;
  try {
    in.u16le();
    while (!in.atEnd()) {
      const std::uint16_t tag = in.u16le();
      std::string cls;
      if (tag == kNewClass) {
        in.skip(2);
        const std::uint16_t length = in.u16le();
        cls = validUtf8(in.text(length));
        // Classes and objects share one numbering. The first class takes 1 and its object 2, so a
        // second new class takes 3, and tag 0x8001 means the first class again.
        classes[nextIndex++] = cls;
      } else if (tag > kClassIndex && classes.contains(tag - kClassIndex)) {
        cls = classes[tag - kClassIndex];
      } else {
        // A tag that fits neither form means the position is lost, so reading stops and the items
        // so far stand.
        result.warnings.push_back("the rest of the file does not read (entry " +
                                  std::to_string(result.items.size() + 1) + ")");
        return;
      }
      // Group objects take an index too, so this comes before they are told apart.
      ++nextIndex;
      in.skip(1);
      if (cls == "tpmDB_GroupStart") {
        groups.push_back(cleanFolderName(cstr(in)));
        // The second text is read only to move past it.
        cstr(in);
        in.skip(4);
        continue;
      }
      if (cls == "tpmDB_GroupEnd") {
        // An end without a start is ignored.
        if (!groups.empty()) groups.pop_back();
        continue;
      }
      const TdbTool t = readTdbTool(in);
      std::string reason;
      ToolPtr tool = readToolBody(in, cls, t, reason);
      if (!reason.empty()) {
        result.warnings.push_back(t.name + ": " + reason);
        continue;
      }
      tool->inchUnits = t.inch;
      if (t.number > 0) tool->toolNumber = t.number;
      const ForeignRateUnits units = foreignRateUnits(t.rateUnits);
      tool->feedUnits = units.units;
      const std::size_t depth = std::min(groups.size(), kMaxFolderDepth);
      std::vector<std::string> materials;
      std::string folder;
      for (std::size_t g = 0; g < depth; ++g) {
        // Materials are gathered from the outermost group inward, and a tool can collect them from
        // several levels.
        for (std::string& m : mapMaterials(groups[g])) materials.push_back(std::move(m));
        folder += (g == 0 ? "" : "/") + groups[g];
      }
      ToolRate rate;
      rate.passDepth = t.passDepth;
      rate.stepover = t.stepover;
      rate.spindleSpeed = t.spindle;
      rate.feedRate = t.feed * units.factor;
      rate.plungeRate = t.plunge * units.factor;
      const std::string unnamed[] = {""};
      addRates(*tool, unnamed, rate);
      // Drops any rate listed by the unnamed call, so a tool in folders that name no material
      // keeps an empty list.
      tool->rates.clear();
      if (!materials.empty()) addRates(*tool, materials, rate);
      fitFluteToCone(*tool);
      const std::string notes = trimSpace(t.notes);
      tool->notes = notes.empty() ? t.name : t.name + "\n" + notes;
      ImportItem item;
      item.tool = tool;
      item.description = t.name;
      item.folder = folder;
      item.kindText = kindText(cls);
      result.items.push_back(std::move(item));
    }
  } catch (const ValueError& e) {
    result.warnings.push_back("the rest of the file does not read (" + std::string(e.what()) + ")");
  }
}

}  // namespace torlen
