/*
 * Turns a job and its stock into the named byte entries of a saved job, and checks such entries
 * when they are read back. savedJobFiles builds one JSON document and writes it twice: indented as
 * job.json, and compact with the program lines appended as jobJsonWithLines. readSavedJobEntries
 * insists on job.json and program.gcode and returns both as text. Stock is optional there:
 * stock.json gives the grid size that the byte counts of stock.f32 and stock.rgba must fit.
 * Heights are little-endian 32-bit floats in both directions.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_parse.h"
#include "document/projectjson/project_json.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

Bytes bytesOfText(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string textOfBytes(const Bytes& data) { return std::string(data.begin(), data.end()); }

// The program as program.gcode holds it, one entry per program line.
std::vector<std::string> writtenProgram(const MachineJob& job) {
  std::vector<std::string> out;
  out.reserve(job.program.size());
  // One entry in gives one entry out, so an index into job.program also fits the result. A pause
  // point loses its first character and becomes the comment of an M0: a marker followed by "Flip
  // (B)" is written as "M0 (Flip [B])".
  for (const std::string& entry : job.program)
    out.push_back(isPausePoint(entry) ? "M0 (" + commentSafeText(entry.substr(1)) + ")" : entry);
  return out;
}

// The toolpath of the program line, or -1 when no entry of lines makes it.
std::int64_t toolpathOfProgramLine(const MachineJob& job, std::int64_t index) {
  std::int64_t count = 0;
  for (const JobLine& line : job.lines) {
    // An entry without text makes no program line, so it must not advance the count. With the
    // texts "G21", "" and "G0 X1", index 1 means the third entry.
    if (line.text.empty()) continue;
    if (count++ == index) return line.toolpath;
  }
  return -1;
}

Bytes floatsLe(std::span<const float> values) {
  Bytes out(values.size() * 4);
  if constexpr (std::endian::native == std::endian::little) {
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
  } else {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Puts the low byte first whatever the host's byte order: 1.0 has the bits 0x3F800000 and is
      // written as 00 00 80 3F.
      std::uint32_t bits = 0;
      std::memcpy(&bits, &values[i], 4);
      for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
  }
  return out;
}

// The text as a JSON string: printable ASCII as it stands, anything else through the JSON
// writer (escapes, ill-formed UTF-8 replaced).
void appendJsonString(std::string& out, const std::string& text) {
  // Bytes from 0x80 up fail this test whether char is signed (negative, so below 0x20) or unsigned
  // (not below 0x7f), so UTF-8 text goes to the JSON writer.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  out += nlohmann::ordered_json(text).dump(-1, ' ', false,
                                           nlohmann::ordered_json::error_handler_t::replace);
}

// 0 for a missing key or one of another kind.
std::int64_t stockInteger(const nlohmann::ordered_json& node, const char* key) {
  auto it = node.find(key);
  // A value written as 40.0 is a floating-point number to the JSON library and gives 0 here, which
  // the reader then refuses as a grid size.
  if (it == node.end() || !it->is_number_integer()) return 0;
  return it->get<std::int64_t>();
}

double stockNumber(const nlohmann::ordered_json& node, const char* key) {
  auto it = node.find(key);
  // Integers pass too, so a cell size written as 1 reads as 1.0.
  if (it == node.end() || !it->is_number()) return 0;
  return it->get<double>();
}

}  // namespace

// Makes text fit inside a G-code comment: a parenthesis of its own could end the comment early and
// a line break would split the program line. Each byte is replaced by one byte, so the length
// stays the same, and UTF-8 sequences pass through unchanged.
std::string commentSafeText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '(')
      c = '[';
    else if (c == ')')
      c = ']';
    else if (byte < 0x20 || byte == 0x7f)
      c = ' ';
  }
  return out;
}

SavedJobFiles savedJobFiles(const MachineJob& job, std::int64_t resumeIndex,
                            const std::string& savedAt, const JobSetup& setup,
                            const StockSnapshot& stock) {
  SavedJobFiles out;
  const std::vector<std::string> program = writtenProgram(job);
  out.total = static_cast<std::int64_t>(program.size());
  // With 10 lines an index of 12 becomes 9. The inner max keeps the upper bound at 0 for an empty
  // program, because std::clamp needs a range that is not reversed.
  out.resumeIndex =
      std::clamp<std::int64_t>(resumeIndex, 0, std::max<std::int64_t>(0, out.total - 1));

  ToolPtr tool;
  // The tool is that of the line the job resumes at. If the line has no valid toolpath, tool stays
  // null: "tool" is then an empty string and "toolJson" is left out.
  if (!job.lines.empty() && !job.programLines.empty()) {
    const std::int64_t t = toolpathOfProgramLine(job, out.resumeIndex);
    if (t >= 0 && t < static_cast<std::int64_t>(job.toolpaths.size()) && job.toolpaths[t])
      tool = job.toolpaths[t]->tool;
  }

  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["name"] = job.name;
  doc["savedAt"] = savedAt;
  doc["resumeIndex"] = out.resumeIndex;
  doc["total"] = out.total;
  doc["tool"] = tool ? tool->name : std::string();
  doc["inches"] = job.inches;
  doc["source"] = static_cast<std::int64_t>(job.source);
  doc["path"] = job.source == jsrProgramFile ? job.path : std::string();
  if (tool) doc["toolJson"] = toolToJson(*tool);
  doc["job"] = jobToJson(setup);
  nlohmann::ordered_json tools = nlohmann::ordered_json::array();
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  // Both arrays get one element per toolpath, null or an empty name where there is nothing to
  // write. Leaving one out would shift the positions that the numbers in lineTools refer to.
  for (const ToolpathPtr& toolpath : job.toolpaths) {
    if (toolpath && toolpath->tool)
      tools.push_back(toolToJson(*toolpath->tool));
    else
      tools.push_back(nullptr);
    names.push_back(toolpath ? toolpath->name : std::string());
  }
  doc["tools"] = std::move(tools);
  doc["toolpathNames"] = std::move(names);
  // The two arrays of one element per line are written as text: a program of 500,000 lines
  // would otherwise keep the UI thread for tens of milliseconds.
  std::string lineToolsPretty, lineToolsCompact;
  for (const JobLine& line : job.lines) {
    // Skips the same entries as toolpathOfProgramLine, so both count program lines alike.
    if (line.text.empty()) continue;
    const std::string t = std::to_string(line.toolpath);
    lineToolsPretty += (lineToolsPretty.empty() ? "\n    " : ",\n    ") + t;
    lineToolsCompact += (lineToolsCompact.empty() ? "" : ",") + t;
  }

  const auto replace = nlohmann::ordered_json::error_handler_t::replace;
  std::string programText;
  for (const std::string& line : program) {
    programText += line;
    programText += '\n';
  }
  std::string pretty = doc.dump(2, ' ', false, replace);
  pretty.pop_back();  // the closing brace
  // doc already has members, so a comma may follow. Only the brace was removed and not the line
  // break before it, so the comma starts a line of its own, which JSON allows.
  pretty +=
      ",\n  \"lineTools\": [" + lineToolsPretty + (lineToolsPretty.empty() ? "]" : "\n  ]") + "\n}";
  out.files.push_back({"job.json", bytesOfText(pretty)});
  out.files.push_back({"program.gcode", bytesOfText(programText)});
  // One level for each entry of files, in the same order. An entry added to one list needs its
  // counterpart in the other, as the three stock entries have below.
  out.levels = {6, 6};
  if (stock.width > 0 && stock.height > 0) {
    nlohmann::ordered_json grid = nlohmann::ordered_json::object();
    grid["width"] = stock.width;
    grid["height"] = stock.height;
    grid["zTop"] = stock.zTop;
    grid["zBottom"] = stock.zBottom;
    grid["cell"] = stock.cell;
    Bytes heights = floatsLe(stock.heights);
    out.files.push_back({"stock.json", bytesOfText(grid.dump(-1, ' ', false, replace))});
    out.files.push_back({"stock.f32", std::move(heights)});
    out.files.push_back({"stock.rgba", stock.colours});
    out.levels.insert(out.levels.end(), {6, 1, 1});
  }

  std::string compact = doc.dump(-1, ' ', false, replace);
  compact.pop_back();
  compact += ",\"lineTools\":[" + lineToolsCompact + "],\"lines\":[";
  for (std::size_t i = 0; i < program.size(); ++i) {
    if (i > 0) compact += ',';
    appendJsonString(compact, program[i]);
  }
  out.jobJsonWithLines = compact + "]}";
  return out;
}

SavedJobRead readSavedJobEntries(const std::vector<ZipEntry>& entries) {
  const ZipEntry* job = nullptr;
  const ZipEntry* program = nullptr;
  const ZipEntry* grid = nullptr;
  const ZipEntry* heights = nullptr;
  const ZipEntry* colours = nullptr;
  // The later of two entries of one name counts.
  for (const ZipEntry& entry : entries) {
    if (entry.name == "job.json") job = &entry;
    if (entry.name == "program.gcode") program = &entry;
    if (entry.name == "stock.json") grid = &entry;
    if (entry.name == "stock.f32") heights = &entry;
    if (entry.name == "stock.rgba") colours = &entry;
  }
  // An entry with no bytes counts as a missing one. The contents of job.json are not parsed here,
  // only handed on.
  if (!job || !program || job->data.empty() || program->data.empty())
    throw ValueError("not a saved job");
  SavedJobRead out;
  out.jobJson = textOfBytes(job->data);
  out.programText = textOfBytes(program->data);
  if (!grid) return out;

  const nlohmann::ordered_json node = parseJson(textOfBytes(grid->data));
  const std::int64_t width = node.is_object() ? stockInteger(node, "width") : 0;
  const std::int64_t height = node.is_object() ? stockInteger(node, "height") : 0;
  const double cell = node.is_object() ? stockNumber(node, "cell") : 0;
  const double zTop = node.is_object() ? stockNumber(node, "zTop") : 0;
  const double zBottom = node.is_object() ? stockNumber(node, "zBottom") : 0;
  // Set before the checks so that each early return below reports the stock as dropped while the
  // job itself is still returned. It is cleared only once the whole stock has passed.
  out.stockDropped = true;
  // Dividing first keeps the product below from overflowing. If the limit were 100 and the height
  // 30, 100 / 30 gives 3: width 3 passes with 90 cells and width 4 is refused.
  if (width <= 0 || height <= 0 || width > kMaxStockCells / height) return out;
  const std::int64_t cells = width * height;
  if (cells > kMaxStockCells) return out;
  // Heights need exactly four bytes per cell. Colours need at least that many, and the copy at the
  // end takes only the first cells * 4.
  if (!heights || static_cast<std::int64_t>(heights->data.size()) != cells * 4) return out;
  if (!colours || static_cast<std::int64_t>(colours->data.size()) < cells * 4) return out;
  if (!std::isfinite(cell) || !std::isfinite(zTop) || !std::isfinite(zBottom) || cell <= 0)
    return out;
  out.stockDropped = false;
  StockSnapshot& stock = out.stock;
  stock.width = width;
  stock.height = height;
  stock.cell = cell;
  stock.zTop = zTop;
  stock.zBottom = zBottom;
  stock.heights.resize(static_cast<std::size_t>(cells));
  for (std::size_t i = 0; i < stock.heights.size(); ++i) {
    // Assembles the value from its low byte up, so the result does not depend on the host's byte
    // order: 00 00 80 3F becomes 0x3F800000, which is 1.0.
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= std::uint32_t{heights->data[i * 4 + b]} << (8 * b);
    std::memcpy(&stock.heights[i], &bits, 4);
  }
  stock.colours.assign(colours->data.begin(), colours->data.begin() + cells * 4);
  return out;
}

}  // namespace torlen
