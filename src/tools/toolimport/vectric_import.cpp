/*
 * Turns a SQLite tool database into import items. Tree entries give the folders and point at
 * geometry rows, from which the tools are built; entity rows then link each geometry to its
 * cutting data and materials. Entries are sorted before conversion, so the first of several like
 * tools becomes the item and the later ones only add cutting data to it. Rows are held by pointer
 * into the loaded tables, which must stay in place until the last tool is done. A closing pass
 * over the items adjusts flutes and notes.
 */
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

#include "base/byte_reader.h"
#include "base/constants.h"
#include "base/errors.h"
#include "tools/sqlite/sqlite.h"
#include "tools/tool_profile.h"
#include "tools/toolimport/toolimport_steps.h"
#include "tools/trimmed_number.h"

namespace torlen {

namespace {

// Folder paths stop at this depth, which also ends a cycle of groups.
constexpr std::size_t kVectricMaxFolderDepth = 64;

// Serves both as a direct call and as the byte reader's failure handler. It must not return,
// because vectricOutline goes on after its checks as if they had passed.
void outlineFail(std::string_view text) { throw ValueError(std::string(text)); }

// A table's rows by the text of one column; a later row replaces an earlier one.
std::unordered_map<std::string, const SqlRow*> rowsBy(const SqlTable& table, std::string_view key) {
  // The pointers lead into the table's own rows, so the table must outlive the map and its rows
  // must not be changed meanwhile.
  std::unordered_map<std::string, const SqlRow*> rows;
  for (const SqlRow& row : table.rows) rows[valueText(cellValue(table, row, key))] = &row;
  return rows;
}

struct Group {
  // The parent is another group's id, and an empty one marks the top of the tree.
  std::string name, parent;
};

struct TreeItem {
  std::vector<std::string> folders;
  // The folder names joined by "/"; it is the first sort key and later becomes the item's folder.
  std::string joined;
  std::int64_t siblingOrder = 0;
  const SqlRow* geometry = nullptr;
};

std::string textOf(const SqlTable& table, const SqlRow& row, std::string_view column) {
  return valueText(cellValue(table, row, column));
}

// The rate unit and feed factor of Vectric's "rate_units".
struct Tables {
  // The indexes below point into the rows of these tables. A copied Tables would therefore still
  // point at the rows of the one it was copied from.
  SqlTable geometry, entity, cutting;
  std::unordered_map<std::string, const SqlRow*> cuttingById;
  std::unordered_map<std::string, std::vector<const SqlRow*>> entitiesByGeometry;
  std::unordered_map<std::string, std::string> materialNames;
};

void addCuttingData(const Tables& t, Tool& tool, const TreeItem& item, double geometryScale) {
  std::vector<std::string> folderMaterials;
  // Materials named by the folders take precedence: when there are any, the material linked to the
  // entity is not looked at.
  for (const std::string& folder : item.folders) {
    for (std::string& m : mapMaterials(folder)) folderMaterials.push_back(std::move(m));
  }
  const auto entities = t.entitiesByGeometry.find(textOf(t.geometry, *item.geometry, "id"));
  if (entities == t.entitiesByGeometry.end()) return;
  for (const SqlRow* entity : entities->second) {
    const auto found = t.cuttingById.find(textOf(t.entity, *entity, "tool_cutting_data_id"));
    if (found == t.cuttingById.end()) continue;
    const SqlRow& data = *found->second;
    const auto value = [&](std::string_view column) { return cellValue(t.cutting, data, column); };
    // Skipped before the units are looked at, so a row without a feed rate cannot fix the tool's
    // feed unit.
    if (isNull(value("feed_rate"))) continue;
    const SqlValue lengthUnits = value("length_units");
    // Cutting data may have a length unit of their own; without one they follow the geometry. A
    // stepdown of 0.125 in inches becomes 3.175 mm.
    const double u =
        isNull(lengthUnits) ? geometryScale : (asInt(lengthUnits, 0) == 1 ? kMmPerInch : 1);
    const ForeignRateUnits units = foreignRateUnits(asInt(value("rate_units"), 1));
    // A tool has one feed unit for all its rates. The first usable row sets it, and later rows in
    // another unit are left out, not converted.
    if (tool.rates.empty()) tool.feedUnits = units.units;
    if (units.units != tool.feedUnits) continue;
    ToolRate rate;
    rate.spindleSpeed = asFloat(value("spindle_speed"), 0);
    rate.feedRate = asFloat(value("feed_rate"), 0) * units.factor;
    rate.plungeRate = asFloat(value("plunge_rate"), 0) * units.factor;
    rate.passDepth = asFloat(value("stepdown"), 0) * u;
    rate.stepover = asFloat(value("stepover"), 0) * u;
    std::vector<std::string> materials = folderMaterials;
    if (materials.empty()) {
      const auto name = t.materialNames.find(textOf(t.entity, *entity, "material_id"));
      const std::string materialName = name == t.materialNames.end() ? "" : name->second;
      materials = mapMaterials(materialName);
      // A name with no known word is kept as it stands, even when empty, so the list handed to
      // addRates has at least one entry and the first row can set the tool's own values.
      if (materials.empty()) materials.push_back(materialName);
    }
    addRates(tool, materials, rate);
    const SqlValue number = value("tool_number");
    // The last row with a positive number decides the tool number.
    if (!isNull(number) && asInt(number, 0) > 0) tool.toolNumber = asInt(number, 0);
  }
  // Done after the loop because an unnamed rate may have been the first and so given the tool its
  // own cutting values in addRates. Those values stay; only the list entry goes.
  removeUnnamedRates(tool);
}

// Two tools count as the same when kind, name and these sizes agree to two decimals, so diameters
// of 6.35 and 6.3499 match. Flute length and flute count are not compared.
std::string duplicateKey(const Tool& tool) {
  const auto two = [](double v) {
    // Fixed notation of the largest double takes 309 digits before the point, so with sign, point
    // and two decimals it fits in this buffer.
    char buffer[400];
    return std::string(
        buffer, std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2).ptr);
  };
  return std::string(toolKindName(tool.kind)) + "|" + tool.name + "|" + two(tool.diameter) + "|" +
         two(tool.tipDiameter) + "|" + two(tool.includedAngle) + "|" + two(tool.cornerRadius);
}

}  // namespace

std::string lengthText(double mm, bool inch) {
  return trimmedNumber(inch ? mm / kMmPerInch : mm, 4);
}

std::string angleText(double angle) { return trimmedNumber(angle, 2); }

std::vector<Vec2> vectricOutline(std::string_view blob, double scale) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(blob.data()),
                                            blob.size());
  if (bytes.size() < 20) outlineFail("not a version 1 outline");
  ByteReader in(bytes, outlineFail, "the outline is cut short");
  if (in.u32le() != 1) outlineFail("not a version 1 outline");
  // The header is 20 bytes long: the version at 0, the span count at 12, and the spans from 20 on.
  // The bytes between are passed over unread.
  in.seek(12);
  const std::uint32_t spans = in.u32le();
  in.seek(20);
  std::vector<Vec2> points;
  const auto f64 = [&] { return std::bit_cast<double>(in.u64le()) * scale; };
  // Each span takes at least 36 bytes, so the count is bounded by the blob before any point.
  for (std::uint32_t i = 0; i < spans; ++i) {
    const std::uint32_t kind = in.u32le();
    // Braces fix the order of evaluation from left to right, so x is read before y; a call with
    // parentheses would not promise that.
    const Vec2 start{f64(), f64()};
    const Vec2 end{f64(), f64()};
    // An unknown kind cannot be skipped, because the length depends on the kind: 36 bytes for kind
    // 1 and 44 for kind 2, which adds the bulge.
    if (kind != 1 && kind != 2) {
      outlineFail("outline span kind " + std::to_string(kind) + " is not known");
    }
    // Only the first span's start becomes a point. Later spans add just what follows their start,
    // and for an arc the start also serves to find the centre.
    if (points.empty()) points.push_back(start);
    if (kind == 1) {
      points.push_back(end);
    } else {
      // Read without the scale that f64 applies, since a bulge is a ratio and does not change with
      // the unit.
      const double bulge = std::bit_cast<double>(in.u64le());
      arcPoints(points, start, end, bulge);
    }
  }
  return points;
}

std::string expandNameFormat(std::string_view format, const Tool& tool, bool inch) {
  if (format.find('{') == std::string_view::npos) return collapseSpaces(format);
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = format.find('{', at);
    // When no brace opens, the second search is skipped. A brace that is never closed is kept as
    // plain text with all that follows it.
    const std::size_t close = open == std::string_view::npos ? open : format.find('}', open);
    if (close == std::string_view::npos) {
      out += format.substr(at);
      break;
    }
    out += format.substr(at, open - at);
    const std::string_view field = format.substr(open + 1, close - open - 1);
    // Whatever follows "|" in a field is ignored, so "12{Units Short|x} bit" becomes "12mm bit"
    // for a metric tool. A field with an unknown name adds nothing.
    const std::string name = trimSpace(field.substr(0, field.find('|')));
    if (name == "Diameter") {
      out += lengthText(tool.diameter, inch);
    } else if (name == "Flat Diameter") {
      out += lengthText(tool.tipDiameter, inch);
    } else if (name == "Tip Radius") {
      out += lengthText(tool.tipDiameter / 2, inch);
    } else if (name == "Corner Radius") {
      out += lengthText(tool.cornerRadius, inch);
    } else if (name == "Included Angle") {
      out += angleText(tool.includedAngle);
    } else if (name == "Side Angle") {
      out += angleText(tool.includedAngle / 2);
    } else if (name == "Num Flutes") {
      out += std::to_string(tool.numFlutes);
    } else if (name == "Tool Type") {
      out += toolKindName(tool.kind);
    } else if (name == "Units") {
      out += inch ? "inch" : "mm";
    } else if (name == "Units Short") {
      out += inch ? "\"" : "mm";
    }
    at = close + 1;
  }
  // Also closes the gaps that fields without text leave between words.
  return collapseSpaces(out);
}

namespace {

// The geometry, entity, cutting and material tables, with the indexes into them.
void readVectricTables(const SqliteFile& file, Tables& t) {
  t.geometry = readTable(file, "tool_geometry");
  t.entity = readTable(file, "tool_entity");
  t.cutting = readTable(file, "tool_cutting_data");
  const std::vector<std::string> names = tableNames(file);
  // The material table is optional. Without it the name map stays empty and cutting data fall back
  // to folder materials or an empty name.
  if (std::find(names.begin(), names.end(), "material") != names.end()) {
    const SqlTable material = readTable(file, "material");
    for (const SqlRow& row : material.rows) {
      // Names are copied as text, since the material table itself is gone when this block ends.
      t.materialNames[textOf(material, row, "id")] = validUtf8(textOf(material, row, "name"));
    }
  }
  // The indexes may be built only after the tables are in their final place in t, as they point
  // into its rows.
  t.cuttingById = rowsBy(t.cutting, "id");
  for (const SqlRow& row : t.entity.rows) {
    t.entitiesByGeometry[textOf(t.entity, row, "tool_geometry_id")].push_back(&row);
  }
}

// The tools of the tree with their folder paths, in folder then sibling order.
std::vector<TreeItem> vectricTreeItems(const SqlTable& tree, const Tables& t) {
  const auto geometryById = rowsBy(t.geometry, "id");
  std::unordered_map<std::string, Group> groups;
  // All rows are gathered before any path is built, because a group's parent may come later in the
  // table.
  for (const SqlRow& row : tree.rows) {
    groups[textOf(tree, row, "id")] = {textOf(tree, row, "name"),
                                       textOf(tree, row, "parent_group_id")};
  }
  const auto folderPath = [&](std::string id) {
    std::vector<std::string> path;
    while (!id.empty() && path.size() < kVectricMaxFolderDepth) {
      const auto group = groups.find(id);
      if (group == groups.end()) break;
      // The walk goes from the innermost group upward, so each name is put in front of those
      // already found.
      path.insert(path.begin(), cleanFolderName(group->second.name));
      id = group->second.parent;
    }
    return path;
  };

  std::vector<TreeItem> items;
  for (const SqlRow& row : tree.rows) {
    const std::string geometryId = textOf(tree, row, "tool_geometry_id");
    if (geometryId.empty()) continue;
    const auto geometry = geometryById.find(geometryId);
    // An entry whose geometry row does not exist is dropped without a warning.
    if (geometry == geometryById.end()) continue;
    TreeItem item;
    item.folders = folderPath(textOf(tree, row, "parent_group_id"));
    for (const std::string& f : item.folders) item.joined += (item.joined.empty() ? "" : "/") + f;
    item.siblingOrder = asInt(cellValue(tree, row, "sibling_order"), 0);
    item.geometry = geometry->second;
    items.push_back(std::move(item));
  }
  // Entries equal in folder and order keep their table order. The order matters beyond display: it
  // decides which of several like tools becomes the item.
  std::stable_sort(items.begin(), items.end(), [](const TreeItem& a, const TreeItem& b) {
    if (a.joined != b.joined) return a.joined < b.joined;
    return a.siblingOrder < b.siblingOrder;
  });
  return items;
}

// One geometry row's cells by column name.
struct VectricGeometry {
  // Holds references only, so it must not outlive the table and row it was made from.
  const SqlTable& table;
  const SqlRow& row;
  SqlValue operator()(std::string_view column) const { return cellValue(table, row, column); }
};

// The sizes each Vectric type adds to its kind; false, with the reason, when a form tool's
// outline gives no section.
bool setVectricTypeSizes(Tool& tool, std::int64_t type, const VectricGeometry& value, double scale,
                         std::string& failure) {
  switch (type) {
    case 2:
      tool.cornerRadius = asFloat(value("tip_radius"), 0) * scale;
      break;
    case 3:
      tool.includedAngle = asFloat(value("included_angle"), 90);
      break;
    case 4:
      tool.includedAngle = asFloat(value("included_angle"), 90);
      tool.tipDiameter = asFloat(value("flat_diameter"), 0) * scale;
      // An engraving tool without a flat tip comes to a point, so it is taken as a V-Bit.
      if (!(tool.tipDiameter > 0)) tool.kind = tkVBit;
      break;
    case 5:
      tool.includedAngle = asFloat(value("included_angle"), 0);
      // The file gives a radius and the tool keeps a diameter: a tip radius of 0.5 becomes a tip
      // diameter of 1.
      tool.tipDiameter = 2 * asFloat(value("tip_radius"), 0) * scale;
      break;
    case 6:
      tool.includedAngle = asFloat(value("included_angle"), 118);
      break;
    case 8: {
      const SqlValue blob = value("outline");
      std::vector<Vec2> points;
      try {
        // A null outline is passed on as an empty blob, which is under the 20 byte minimum and so
        // ends as a warning for this tool alone.
        points = vectricOutline(isNull(blob) ? "" : blob.s, scale);
      } catch (const ValueError& e) {
        failure = std::string("its form tool outline does not read (") + e.what() + ")";
        return false;
      }
      setProfile(tool, points);
      // Tests the profile the tool ended up with, not the points that were read.
      if (tool.profile.size() < 2) {
        failure = "a form tool with no outline";
        return false;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

// The tool of one geometry row; null, with a warning unless the type is skipped in silence, for
// a type Torlen has no kind of or a form tool that does not read.
ToolPtr vectricTool(const VectricGeometry& value, std::vector<std::string>& warnings) {
  // Indexed by the type number. Slot 7 only keeps the later entry in its place, since type 7 is
  // turned away before the lookup.
  static constexpr ToolKind kKinds[] = {tkBallNose, tkEndMill,   tkRadiusedEndMill,
                                        tkVBit,     tkEngraving, tkTaperedBallNose,
                                        tkDrill,    tkEndMill,   tkFormTool};
  const std::int64_t type = asInt(value("tool_type"), 0);
  const bool inch = asInt(value("units"), 0) == 1;
  const double scale = inch ? kMmPerInch : 1;
  const std::string format = validUtf8(valueText(value("name_format")));
  const std::string description = collapseSpaces(format);
  const double diameter = asFloat(value("diameter"), 0) * scale;
  if (type == 12) return nullptr;
  if (type < 0 || type > 8 || type == 7) {
    warnings.push_back(description + ": Vectric tool type " + std::to_string(type) +
                       " has no Torlen kind");
    return nullptr;
  }
  // The raw format serves as a first name, because its fields can be filled in only once the sizes
  // below are set; the real name follows at the end.
  ToolPtr tool = newTool(format, kKinds[type], diameter);
  std::string failure;
  if (!setVectricTypeSizes(*tool, type, value, scale, failure)) {
    warnings.push_back(description + ": " + failure);
    return nullptr;
  }
  tool->inchUnits = inch;
  tool->numFlutes = asInt(value("num_flutes"), 2);
  if (type != 8) {
    const SqlValue flute = value("flute_length");
    if (isNull(flute)) {
      // Zero lets fitFluteToCone raise the flute to the cone's height later. Other kinds keep the
      // flute length that newTool gave them.
      if (tool->kind == tkVBit || tool->kind == tkEngraving) tool->fluteLength = 0;
    } else {
      tool->fluteLength = asFloat(flute, 0) * scale;
    }
  }
  tool->neckLength = asFloat(value("neck_length"), 0) * scale;
  tool->name = expandNameFormat(format, *tool, inch);
  return tool;
}

// A tool like one read before gives that one its cutting data; a new one becomes an item.
void addVectricTool(const Tables& t, const TreeItem& item, const VectricGeometry& value,
                    ToolPtr tool, std::map<std::string, std::size_t>& byKey,
                    ToolImportResult& result) {
  const std::int64_t type = asInt(value("tool_type"), 0);
  const double scale = asInt(value("units"), 0) == 1 ? kMmPerInch : 1;
  const std::string key = duplicateKey(*tool);
  const auto earlier = byKey.find(key);
  Tool* target = nullptr;
  if (earlier != byKey.end()) {
    // The earlier item keeps its folder, notes and sizes. Its tool still receives this entry's
    // cutting data below, with materials taken from this entry's folders.
    target = result.items[earlier->second].tool.get();
  } else {
    // The list must start empty, since addCuttingData takes an empty list as the sign that the
    // next row sets the feed unit.
    tool->rates.clear();
    tool->notes = trimSpace(validUtf8(valueText(value("notes"))));
    // Taken before the push, so it is the index the new item will get. An index stays right when
    // the vector grows, where a pointer to the item would not.
    byKey[key] = result.items.size();
    ImportItem entry;
    // Copied and not moved, because the target pointer is still taken from it below.
    entry.tool = tool;
    entry.description = collapseSpaces(validUtf8(valueText(value("name_format"))));
    entry.folder = validUtf8(item.joined);
    entry.kindText = "Vectric type " + std::to_string(type);
    result.items.push_back(std::move(entry));
    target = tool.get();
  }
  addCuttingData(t, *target, item, scale);
}

// Each tool's notes start with its description, unless they hold it already.
void finishVectricItems(ToolImportResult& result) {
  for (ImportItem& item : result.items) {
    Tool& tool = *item.tool;
    // Runs once all sizes are final, and after the duplicate keys have been made.
    fitFluteToCone(tool);
    if (tool.notes.empty()) {
      // Notes "Long reach" with description "Ball 6" become two lines, description first. An empty
      // description is found in any text, so it leaves the notes alone.
      tool.notes = item.description;
    } else if (tool.notes.find(item.description) == std::string::npos) {
      tool.notes = item.description + "\n" + tool.notes;
    }
  }
}

}  // namespace

void vectricToolDatabase(std::span<const std::uint8_t> data, ToolImportResult& result) {
  result = {};
  const SqliteFile file = openSqliteFile(data);
  const SqlTable tree = readTable(file, "tool_tree_entry");
  Tables t;
  readVectricTables(file, t);
  std::map<std::string, std::size_t> byKey;
  // The items point into the tables of t, which therefore has to stay alive and unmoved through
  // this loop.
  for (const TreeItem& item : vectricTreeItems(tree, t)) {
    const VectricGeometry value{t.geometry, *item.geometry};
    if (ToolPtr tool = vectricTool(value, result.warnings))
      addVectricTool(t, item, value, std::move(tool), byKey, result);
  }
  finishVectricItems(result);
}

}  // namespace torlen
