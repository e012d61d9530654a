/*
 * Reads and writes settings.json through one table that ties each key to a field of the settings
 * record and a rule. settingsFromJson sets the defaults, walks the table, checks ranges and keeps
 * unknown keys; settingsToJson walks the same table to write. loadSettings must run before
 * saveSettings, since it decides whether saving is allowed and sets the hash baseline for the
 * section times. saveSettings builds the JSON once, stamps the times, and writes the text only
 * when it differs from the last one written.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/json_fields.h"
#include "base/json_parse.h"
#include "base/utf8.h"
#include "platform/platform.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/record_text.h"
#include "state/settings/settings.h"
#include "state/settings/settings_steps.h"
#include "tools/tool.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// How a key is read and written beyond its field's kind.
enum SettingsKeyRule : std::uint8_t {
  // Read and written by the C++ type of the field alone.
  krPlain,
  krThemeMode,       // int; missing or not an integer: 1 when darkTheme, else 0
  krToolbarVersion,  // int, 0 when missing; below 1 the toolbar is upgraded, then 1
  krInches,          // bool; missing or not a bool: the older "defaultInches"
  krSpeedUnits,      // feedUnitsName; missing: 2 with inches, else 0
  krLastForms,       // an object, else absent
  krSectionTimes,    // an object, else a new empty one
  // This and the next two are nested objects with a reader and writer of their own; their table
  // rows leave the field empty.
  krQuoting,
  krGamepad,
  krPathOpt,
};

using SettingsField =
    std::variant<std::monostate, bool Settings::*, std::int64_t Settings::*, double Settings::*,
                 std::string Settings::*, std::vector<std::string> Settings::*>;

// One row of the key table. The field is empty when the rule does both the reading and the
// writing; themeMode, toolbarVersion and inches have a rule as well as a field, because they need
// special care in reading but are written as plain values.
struct SettingsKey {
  std::string_view key;
  SettingsField field;
  SettingsKeyRule rule = krPlain;
};

// The file's keys in the order written.
constexpr SettingsKey kSettingsKeys[] = {
    {"darkTheme", &Settings::darkTheme},
    {"themeMode", &Settings::themeMode, krThemeMode},
    {"showGrid", &Settings::showGrid},
    {"snapGrid", &Settings::snapGrid},
    {"snapObjects", &Settings::snapObjects},
    {"gridSpacing", &Settings::gridSpacing},
    {"lastPost", &Settings::lastPost},
    {"recentFiles", &Settings::recentFiles},
    {"eulaAccepted", &Settings::eulaAccepted},
    {"simResolution", &Settings::simResolution},
    {"simResolutionChosen", &Settings::simResolutionChosen},
    {"rapidRate", &Settings::rapidRate},
    {"lastDir", &Settings::lastDir},
    {"showRulers", &Settings::showRulers},
    {"autosaveMinutes", &Settings::autosaveMinutes},
    {"consoleLogMB", &Settings::consoleLogMB},
    {"simColorCuts", &Settings::simColorCuts},
    {"simSolidSides", &Settings::simSolidSides},
    {"antialias3D", &Settings::antialias3D},
    {"viewCube", &Settings::viewCube},
    {"uiScale", &Settings::uiScale},
    {"simBothSides", &Settings::simBothSides},
    {"showToolpaths2D", &Settings::showToolpaths2D},
    {"showToolpaths3D", &Settings::showToolpaths3D},
    {"showToolpathArrows", &Settings::showToolpathArrows},
    {"showVectors3D", &Settings::showVectors3D},
    {"showImages3D", &Settings::showImages3D},
    {"showToolpathsMachine", &Settings::showToolpathsMachine},
    {"showToolInPreview", &Settings::showToolInPreview},
    {"spinTools", &Settings::spinTools},
    {"hoverHelp", &Settings::hoverHelp},
    {"nodeHints", &Settings::nodeHints},
    {"toolChangeMode", &Settings::toolChangeMode},
    {"toolChangePark", &Settings::toolChangePark},
    {"toolChangeX", &Settings::toolChangeX},
    {"toolChangeY", &Settings::toolChangeY},
    {"toolChangeZ", &Settings::toolChangeZ},
    {"probeChangesZOnly", &Settings::probeChangesZOnly},
    {"toolChangeExtra", &Settings::toolChangeExtra},
    {"probeAtStart", &Settings::probeAtStart},
    {"probeAtChanges", &Settings::probeAtChanges},
    {"probeX", &Settings::probeX},
    {"probeY", &Settings::probeY},
    {"probeZ", &Settings::probeZ},
    {"probeCentreMark", &Settings::probeCentreMark},
    {"probeCorner", &Settings::probeCorner},
    {"probePlateX", &Settings::probePlateX},
    {"probePlateY", &Settings::probePlateY},
    {"probePlateZ", &Settings::probePlateZ},
    {"probeFeed", &Settings::probeFeed},
    {"probeDistance", &Settings::probeDistance},
    {"switchTabOnPick", &Settings::switchTabOnPick},
    {"previewAfterCalc", &Settings::previewAfterCalc},
    {"recentFonts", &Settings::recentFonts},
    {"recentFontCount", &Settings::recentFontCount},
    {"toolFolders", &Settings::toolFolders},
    {"toolFoldersClosed", &Settings::toolFoldersClosed},
    {"toolDbUnits", &Settings::toolDbUnits},
    {"dockLayout", &Settings::dockLayout},
    {"toolbar", &Settings::toolbar},
    {"toolbarHidden", &Settings::toolbarHidden},
    {"toolbarVersion", &Settings::toolbarVersion, krToolbarVersion},
    {"lastForms", {}, krLastForms},
    {"sectionTimes", {}, krSectionTimes},
    {"showComponents2D", &Settings::showComponents2D},
    {"showOtherSide", &Settings::showOtherSide},
    {"inches", &Settings::inches, krInches},
    {"speedUnits", {}, krSpeedUnits},
    {"toolLibraryVersion", &Settings::toolLibraryVersion},
    {"leftPanelOpen", &Settings::leftPanelOpen},
    {"rightPanelOpen", &Settings::rightPanelOpen},
    {"helpPlace", &Settings::helpPlace},
    {"ownWindows", &Settings::ownWindows},
    {"filePreviews", &Settings::filePreviews},
    {"jobAwake", &Settings::jobAwake},
    {"checkUpdates", &Settings::checkUpdates},
    {"skippedVersion", &Settings::skippedVersion},
    {"graphics", &Settings::graphics},
    {"softwareWarned", &Settings::softwareWarned},
    {"majorUpdates", &Settings::majorUpdates},
    {"crashReports", &Settings::crashReports},
    {"lastUpdateCheck", &Settings::lastUpdateCheck},
    {"companyName", &Settings::companyName},
    {"companyAddress", &Settings::companyAddress},
    {"companyPhone", &Settings::companyPhone},
    {"companyEmail", &Settings::companyEmail},
    {"companyWeb", &Settings::companyWeb},
    {"companyLogo", &Settings::companyLogo},
    {"sheetFooter", &Settings::sheetFooter},
    {"sheetPaper", &Settings::sheetPaper},
    {"sheetLandscape", &Settings::sheetLandscape},
    {"quoting", {}, krQuoting},
    {"lastMachine", &Settings::lastMachine},
    {"consoleShowStatus", &Settings::consoleShowStatus},
    {"consoleShowOk", &Settings::consoleShowOk},
    {"demoMachinesAdded", &Settings::demoMachinesAdded},
    {"localNetworkAsked", &Settings::localNetworkAsked},
    {"gamepad", {}, krGamepad},
    {"pathOpt", {}, krPathOpt},
};
// The rows are read in the order written, and three rules lean on it: darkTheme must come before
// themeMode, toolbar before toolbarVersion, and inches before speedUnits, because the later key
// uses the value the earlier one has already stored.
static_assert(std::size(kSettingsKeys) == 99);

// Read by older versions' files, never written.
constexpr std::string_view kOldInchesKey = "defaultInches";

// Null means the key is missing or node is not an object; a member holding JSON null still gives a
// pointer. The pointer looks into node and lasts no longer than it.
const Json* settingsMember(const Json& node, std::string_view key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

// The number rule: a JSON number as float64. An integer beyond int64, which the parser keeps
// unsigned, and a number too large for float64 count as another kind.
double settingsNumber(const Json& node, std::string_view key, double fallback) {
  const Json* value = settingsMember(node, key);
  if (!value || !value->is_number()) return fallback;
  // 9223372036854775807 still passes and is rounded to a double; 9223372036854775808 is the first
  // integer to give the fallback.
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return fallback;
  const double number = value->get<double>();
  // The strings "nan" and "inf" that the writer uses for non-finite fields are not JSON numbers,
  // so they have already returned the fallback above.
  return std::isfinite(number) ? number : fallback;
}

// An element that is not a string becomes an empty one, so the others keep their positions: [1,
// "a"] gives "" and "a". Unlike the other plain kinds, a missing list gives an empty list and not
// the field's current value.
std::vector<std::string> settingsList(const Json& node, std::string_view key) {
  const Json* value = settingsMember(node, key);
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  out.reserve(value->size());
  for (const Json& element : *value)
    out.push_back(element.is_string() ? element.get<std::string>() : std::string());
  return out;
}

// Starting from an explicit array makes an empty list come out as [] and not as null.
Json listToJson(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const std::string& entry : list) out.push_back(entry);
  return out;
}

// nlohmann turns a braced list into an object only while each element is a pair that starts with a
// string; any other element would make the whole an array.
Json quotingToJson(const QuoteSettings& q) {
  return Json{{"rates", ratesToJson(q.rates)},
              {"prefix", q.prefix},
              {"nextNumber", q.nextNumber},
              {"footer", q.footer},
              {"invoicePrefix", q.invoicePrefix},
              {"nextInvoice", q.nextInvoice},
              {"detail", pricingDetailName(q.detail)},
              {"setupApart", q.setupApart},
              {"showDrawings", q.showDrawings},
              {"showRenders", q.showRenders},
              {"showToolpaths", q.showToolpaths},
              {"showBreakdown", q.showBreakdown},
              {"showSignature", q.showSignature}};
}

// The group goes back to its defaults first, so each read below can pass the field's current value
// as the fallback, and a missing node leaves a complete group.
void quotingFromJson(const Json* node, QuoteSettings& q) {
  defaultQuoteSettings(q);
  if (!node || !node->is_object()) return;
  const Json& n = *node;
  q.rates = ratesFromJson(settingsMember(n, "rates"));
  q.prefix = jsonString(n, "prefix", q.prefix);
  // Numbering starts at 1, so a stored 0 or -3 becomes 1; the invoice number below follows the
  // same rule.
  q.nextNumber = std::max<std::int64_t>(jsonInt(n, "nextNumber", 1), 1);
  q.footer = jsonString(n, "footer", q.footer);
  q.invoicePrefix = jsonString(n, "invoicePrefix", q.invoicePrefix);
  q.nextInvoice = std::max<std::int64_t>(jsonInt(n, "nextInvoice", 1), 1);
  // The detail is stored by name. An unknown or missing name matches nothing and leaves the
  // default, and a new PricingDetail has to join this list before it can be read back.
  const std::string detail = jsonString(n, "detail");
  for (PricingDetail d : {pdOnePrice, pdMaterialMachiningLabour})
    if (detail == pricingDetailName(d)) q.detail = d;
  q.setupApart = jsonBool(n, "setupApart", q.setupApart);
  q.showDrawings = jsonBool(n, "showDrawings", q.showDrawings);
  q.showRenders = jsonBool(n, "showRenders", q.showRenders);
  q.showToolpaths = jsonBool(n, "showToolpaths", q.showToolpaths);
  q.showBreakdown = jsonBool(n, "showBreakdown", q.showBreakdown);
  q.showSignature = jsonBool(n, "showSignature", q.showSignature);
}

// The gap goes through realToJson, which gives a string for a non-finite number; pathOptFromJson
// then takes the default for it.
Json pathOptToJson(const CutOrderOptions& p) {
  return Json{{"stayDown", p.stayDown},   {"lowLifts", p.lowLifts},
              {"areaFirst", p.areaFirst}, {"partsFirst", p.partsFirst},
              {"rapidDown", p.rapidDown}, {"mergeLines", p.mergeLines},
              {"fitArcs", p.fitArcs},     {"gap", realToJson(p.gap)}};
}

void pathOptFromJson(const Json* node, CutOrderOptions& p) {
  p = defaultCutOrderOptions();
  if (!node || !node->is_object()) return;
  const Json& n = *node;
  // The first entry names std::pair so that the type of the list can be deduced; the others
  // convert to it. Each flag falls back to the default set above.
  for (auto [key, flag] : {std::pair{"stayDown", &CutOrderOptions::stayDown},
                           {"lowLifts", &CutOrderOptions::lowLifts},
                           {"areaFirst", &CutOrderOptions::areaFirst},
                           {"partsFirst", &CutOrderOptions::partsFirst},
                           {"rapidDown", &CutOrderOptions::rapidDown},
                           {"mergeLines", &CutOrderOptions::mergeLines},
                           {"fitArcs", &CutOrderOptions::fitArcs}})
    p.*flag = jsonBool(n, key, p.*flag);
  // A gap of 80 becomes 50 and -1 becomes 0, while a value that is not a number keeps the default.
  p.gap = std::clamp(settingsNumber(n, "gap", p.gap), 0.0, 50.0);
}

// Rules whose JSON differs from the plain field return from the switch; the remaining keys are
// written by the type of their field.
Json settingsKeyToJson(const Settings& s, const SettingsKey& k) {
  switch (k.rule) {
    case krSpeedUnits:
      return feedUnitsName(s.speedUnits);
    // An absent value is written as {}, so after a save and a load it is an empty object and no
    // longer null. Readers must treat the two alike.
    case krLastForms:
      return s.lastForms.get().is_null() ? Json::object() : s.lastForms.get();
    case krSectionTimes:
      return s.sectionTimes.get().is_null() ? Json::object() : s.sectionTimes.get();
    case krQuoting:
      return quotingToJson(s.quoting);
    case krGamepad:
      return gamepadSettingsToJson(s.gamepad);
    case krPathOpt:
      return pathOptToJson(s.pathOpt);
    default:
      break;
  }
  return std::visit(
      [&](auto field) -> Json {
        using Field = decltype(field);
        // Rows without a field have returned from the switch, but the visitor must compile for
        // this alternative too. A new row with neither a field nor a case above would be written
        // as null.
        if constexpr (std::is_same_v<Field, std::monostate>)
          return nullptr;
        else if constexpr (std::is_same_v<Field, double Settings::*>)
          return realToJson(s.*field);
        else if constexpr (std::is_same_v<Field, std::vector<std::string> Settings::*>)
          return listToJson(s.*field);
        else
          return s.*field;
      },
      k.field);
}

// A plain key by the rule of its field's kind; the current value is the default.
void readPlainSettingsKey(const Json& node, const SettingsKey& k, Settings& s) {
  // An empty field matches no branch and changes nothing. The number branch uses settingsNumber,
  // so a value beyond the range of a double counts as missing.
  std::visit(
      [&](auto field) {
        using Field = decltype(field);
        if constexpr (std::is_same_v<Field, bool Settings::*>)
          s.*field = jsonBool(node, k.key, s.*field);
        else if constexpr (std::is_same_v<Field, std::int64_t Settings::*>)
          s.*field = jsonInt(node, k.key, s.*field);
        else if constexpr (std::is_same_v<Field, double Settings::*>)
          s.*field = settingsNumber(node, k.key, s.*field);
        else if constexpr (std::is_same_v<Field, std::string Settings::*>)
          s.*field = jsonString(node, k.key, s.*field);
        else if constexpr (std::is_same_v<Field, std::vector<std::string> Settings::*>)
          s.*field = settingsList(node, k.key);
      },
      k.field);
}

// Handles one table row. The special cases may look at fields that earlier rows have filled, so
// this is meant to be called in table order on settings that start from their defaults.
void readSettingsKey(const Json& node, const SettingsKey& k, Settings& s) {
  const Json* value = settingsMember(node, k.key);
  switch (k.rule) {
    case krPlain:
      readPlainSettingsKey(node, k, s);
      break;
    case krThemeMode:
      // Without a usable value the result is 0 or 1 from darkTheme, not the record's default of 2.
      // An integer outside the range goes to the nearest end, so 7 becomes 2.
      s.themeMode = std::clamp<std::int64_t>(jsonInt(node, k.key, s.darkTheme ? 1 : 0), 0, 2);
      break;
    case krToolbarVersion:
      // A missing version counts as 0, so the toolbar read a few rows earlier is migrated. Storing
      // 1 afterwards keeps the next load from migrating it again.
      if (jsonInt(node, k.key, 0) < 1) migrateToolbarZoom(s.toolbar);
      s.toolbarVersion = 1;
      break;
    case krInches:
      // The older key also counts when "inches" is present but is not a bool.
      s.inches =
          value && value->is_boolean() ? value->get<bool>() : jsonBool(node, kOldInchesKey, false);
      break;
    case krSpeedUnits:
      // Only a missing key takes its unit from inches: 2 (inch/min) when set, else 0 (mm/min). A
      // key that is present goes through parseFeedUnits.
      s.speedUnits = !value ? FeedUnits{static_cast<std::uint8_t>(s.inches ? 2 : 0)}
                            : parseFeedUnits(jsonString(node, k.key));
      break;
    case krLastForms:
      // Anything but an object gives null here, meaning no remembered forms, while the section
      // times below get an empty object.
      s.lastForms.set(value && value->is_object() ? *value : Json());
      break;
    case krSectionTimes:
      s.sectionTimes.set(value && value->is_object() ? *value : Json::object());
      break;
    case krQuoting:
      quotingFromJson(value, s.quoting);
      break;
    case krGamepad:
      gamepadSettingsFromJson(value, s.gamepad);
      break;
    case krPathOpt:
      pathOptFromJson(value, s.pathOpt);
      break;
  }
}

// Values the program cannot work with (a grid step of 0 hangs the grid drawing, a rapid rate of
// 0 divides by zero, a probe feed of 0 goes to the machine) give their key's default.
void checkSettingsRanges(Settings& s) {
  // The member initialisers supply the fallback values, so a grid spacing of 0 becomes 10 and a
  // rapid rate of -5 becomes 3000.
  const Settings defaults;
  // Written as a negated comparison so that NaN, which fails every comparison, is replaced too.
  for (double Settings::*field : {&Settings::gridSpacing, &Settings::rapidRate,
                                  &Settings::probeFeed, &Settings::probeDistance})
    if (!(s.*field > 0)) s.*field = defaults.*field;
  // Zero is allowed here because it means off.
  for (double Settings::*field : {&Settings::autosaveMinutes, &Settings::consoleLogMB})
    if (!(s.*field >= 0)) s.*field = defaults.*field;
  // A count out of range goes back to the default and not to the nearest end: 200 becomes 5.
  if (s.recentFontCount < 0 || s.recentFontCount > 100)
    s.recentFontCount = defaults.recentFontCount;
  // Any stored size is moved to a preset, so 2000 becomes 2048; the scale below is treated alike,
  // and 1.2 becomes 1.25. The presets can be indexed directly because both index functions return
  // a position inside their list.
  s.simResolution = simResolutionPresets()[simResolutionIndex(s.simResolution)].size;
  s.uiScale = uiScalePresets()[uiScaleIndex(s.uiScale)];
  s.toolDbUnits = std::clamp<std::int64_t>(s.toolDbUnits, 0, 2);
  s.jobAwake = std::clamp<std::int64_t>(s.jobAwake, 0, 2);
  if (s.helpPlace != 1) s.helpPlace = 2;
}

// The older inches key counts as known although it is not in the table. Otherwise it would land
// among the kept unknown keys and be written back on each save.
bool knownSettingsKey(std::string_view key) {
  if (key == kOldInchesKey) return true;
  return std::any_of(std::begin(kSettingsKeys), std::end(kSettingsKeys),
                     [&](const SettingsKey& k) { return k.key == key; });
}

// Seconds since 1970 with their fraction, the unit of the section times.
double epochSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The text with each sequence that is not UTF-8 replaced by U+FFFD.
std::string validUtf8Text(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  // nextCodePoint moves the position on by itself, so the loop has no step of its own.
  for (std::size_t at = 0; at < text.size();) appendUtf8(out, nextCodePoint(text, at));
  return out;
}

// A JSON string as nlohmann and Python write it: the quote, the backslash and control
// characters escaped (\b \f \n \r \t, else \u00xx), everything else as UTF-8. Bytes that
// are not UTF-8 become U+FFFD.
void appendSettingsString(std::string& out, std::string_view text) {
  // Declared out here because text becomes a view of it and is used until the end of the function.
  std::string valid;
  if (!isValidUtf8(text)) {
    valid = validUtf8Text(text);
    text = valid;
  }
  out += '"';
  // The start of the stretch not yet copied. Plain characters are copied in one piece before each
  // escape: for a"b the loop copies a, adds \" and moves the start to b, which the append after
  // the loop adds.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes of a multi-byte character would be negative
    // and pass for control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kSettingsHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kSettingsHex[c >> 4];
        out += kSettingsHex[c & 15];
      }
    }
  }
  // Adds what follows the last escape, or the whole text when there was none; after an escape at
  // the very end this is an empty stretch.
  out.append(text, run);
  out += '"';
}

// The pretty print of settings.json, at the depth of indent blanks. nlohmann's own dump lays
// the file out the same way but writes floats from 1e15 to 1e16 with an exponent, where
// Python's json module and recordNumberText write them whole.
void appendSettingsJson(std::string& out, const Json& value, std::size_t indent) {
  switch (value.type()) {
    case Json::value_t::object:
    case Json::value_t::array: {
      const bool object = value.is_object();
      // Empty containers stay on one line, without the line breaks written below.
      if (value.empty()) {
        out += object ? "{}" : "[]";
        return;
      }
      out += object ? "{\n" : "[\n";
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        // The comma goes before each entry but the first, so none trails after the last, which
        // JSON does not allow.
        if (!first) out += ",\n";
        first = false;
        out.append(indent + 2, ' ');
        // An array iterator has no key, and asking nlohmann for one throws.
        if (object) {
          appendSettingsString(out, it.key());
          out += ": ";
        }
        appendSettingsJson(out, *it, indent + 2);
      }
      out += '\n';
      // The closing bracket goes back to the depth of the container itself; its entries stand two
      // blanks deeper.
      out.append(indent, ' ');
      out += object ? '}' : ']';
      return;
    }
    case Json::value_t::string:
      appendSettingsString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    // Kept apart from the signed case so that integers above the int64 range, which a kept unknown
    // key may hold, are written with their own digits instead of wrapping to a negative number.
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      // JSON has no number for NaN or infinity, so these become strings. The reference into the
      // temporary holds because the temporary lives until the call has ended.
      if (std::isfinite(number))
        out += recordNumberText(number);
      else
        appendSettingsString(out, realToJson(number).get_ref<const std::string&>());
      return;
    }
    default:
      out += "null";  // null, and binary values, which JSON text cannot hold
  }
}

// The difference between the last two decides what happens to the file: a damaged one was reached
// but its content is no use, so loadSettings tries to rename it, while an unreadable one is left
// where it is. An absent file is an ordinary start without a message.
enum SettingsFileOutcome : std::uint8_t { sfAbsent, sfRead, sfDamaged, sfUnreadable };

struct SettingsFileRead {
  SettingsFileOutcome outcome = sfAbsent;
  // Filled for the damaged and unreadable outcomes, and shown to the user inside a longer
  // sentence, so it has no capital and no full stop.
  std::string reason;
};

// Reads the file into settings, which keep the defaults unless it is read whole.
SettingsFileRead readSettingsFile(const fs::path& path, Settings& settings) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // No file, or a part of the path that is not a folder, counts as absent. Any other error, such
    // as a refused permission, means there may be a file that must not be overwritten.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {sfUnreadable, std::strerror(errno)};
  }
  if (S_ISDIR(info.st_mode)) return {sfUnreadable, "it is a folder"};
  // Checked before opening, since reading from something like a pipe could wait without end.
  if (!S_ISREG(info.st_mode)) return {sfUnreadable, "it is not a file"};
  // Tested on the size alone, before the text is loaded into memory. A file of exactly the limit
  // is still read.
  if (info.st_size > kSettingsFileLimit) return {sfDamaged, "the file is larger than 16 MB"};
  std::string text;
  try {
    text = readWholeTextFile(path);
  } catch (const IOError&) {
    return {sfUnreadable, "the file could not be read"};
  }
  try {
    // A settings file nests a few levels and holds some thousands of values.
    const Json node = parseJson(text, JsonLimits{64, std::int64_t{1} << 20, std::int64_t{1} << 14});
    if (!node.is_object()) return {sfDamaged, "it does not hold a JSON object"};
    // The values go into a local record that is moved out only when the conversion has finished,
    // so an exception on the way leaves the caller's settings as they were.
    Settings read;
    settingsFromJson(node, read);
    settings = std::move(read);
  } catch (const ValueError& e) {
    // The parser quotes the bytes it stopped at, which need not be UTF-8.
    return {sfDamaged, validUtf8Text(e.what())};
  }
  return {sfRead, {}};
}

}  // namespace

// Starts at no indent and ends with the closing brace, without a final line break. The 64 KiB
// reserved are just a starting size; the string grows when needed.
std::string settingsFileText(const Json& json) {
  std::string out;
  out.reserve(1 << 16);
  appendSettingsJson(out, json, 0);
  return out;
}

// An indent of -1 puts the text on one line. The replace handler turns bytes that are not UTF-8
// into U+FFFD, where nlohmann's default handler would throw.
std::string compactJsonText(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json settingsToJson(const Settings& settings) {
  Json out = Json::object();
  for (const SettingsKey& k : kSettingsKeys)
    out[std::string(k.key)] = settingsKeyToJson(settings, k);
  const Json& other = settings.otherKeys.get();
  // The kept keys are assigned after the table's keys, so one that shared a name would overwrite
  // the known value; settingsFromJson prevents this by keeping only names that knownSettingsKey
  // rejects.
  if (other.is_object())
    for (auto it = other.begin(); it != other.end(); ++it) out[it.key()] = it.value();
  return out;
}

void settingsFromJson(const Json& node, Settings& settings) {
  // Has to come first: the plain readers take the field's current value as the default for a
  // missing key.
  initSettings(settings);
  for (const SettingsKey& k : kSettingsKeys) readSettingsKey(node, k, settings);
  // Runs after the whole table because the readers store numbers without checking that the program
  // can use them.
  checkSettingsRanges(settings);
  if (!node.is_object()) return;
  Json other = Json::object();
  for (auto it = node.begin(); it != node.end(); ++it)
    if (!knownSettingsKey(it.key())) other[it.key()] = it.value();
  settings.otherKeys.set(std::move(other));
}

void loadSettings(AppState& app) {
  initSettings(app.settings);
  // Forgets the last written text as well, so the first save after a load writes the file even
  // when nothing has changed.
  app.settingsFile = {};
  const fs::path path = fs::path(app.settingsDir) / "settings.json";
  // Without a settings folder the outcome stays absent, so the defaults hold and no message is
  // shown.
  const SettingsFileRead read =
      app.settingsDir.empty() ? SettingsFileRead{} : readSettingsFile(path, app.settings);
  if (read.outcome == sfDamaged || read.outcome == sfUnreadable) {
    std::string message = "Settings could not be read: " + read.reason + ". ";
    const std::string kept = path.string() + ".bad";
    // The rename is tried only for a damaged file and replaces an earlier .bad file. Once it
    // succeeds the name is free, so saving stays on and the next save creates a new settings.json.
    if (read.outcome == sfDamaged && ::rename(path.c_str(), kept.c_str()) == 0) {
      message += "The file was kept as " + kept + "; Torlen started with the default settings.";
    } else {
      // Nothing may overwrite a file that could not be read or set aside.
      app.settingsFile.saveOff = true;
      message +=
          "Torlen started with the default settings and does not save settings in this "
          "run, so " +
          path.string() + " stays as it is.";
    }
    showMessageBox(app, "Settings", message);
    showStatus(app, message);
  }
  // Without this baseline stampItem would find no remembered hash at the first save and set the
  // times of all six sections to now.
  rememberSettingsHashes(app.settings);
  // Where the platform has a single window, help goes to the side panel and separate windows are
  // turned off, whatever the file says.
  if (!supportsMultipleWindows()) {
    app.settings.helpPlace = 1;
    app.settings.ownWindows = false;
  }
}

// An empty result covers both a finished write and a text that did not need writing; any other
// result is the reason for the failure.
std::string saveSettings(AppState& app) {
  // Without a settings folder there is nowhere to write; never the working folder.
  if (app.settingsDir.empty()) return "there is no settings folder";
  if (app.settingsFile.saveOff) return "settings.json could not be read, so it is left alone";
  Json json = settingsToJson(app.settings);
  stampSectionTimes(app.settings, json, epochSeconds());
  // The JSON was built before stamping and still holds the old times. Assigning to the existing
  // key keeps its place in the file.
  json["sectionTimes"] = app.settings.sectionTimes.get();
  std::string text = settingsFileText(json);
  // Unchanged settings get no new section time, so their text repeats exactly and the disk is left
  // alone.
  if (text == app.settingsFile.lastWritten) return "";
  std::error_code error;
  // A folder that already exists is not an error here; the error code form reports failures
  // without throwing.
  fs::create_directories(app.settingsDir, error);
  std::string failure;
  if (error) {
    failure = "cannot create " + app.settingsDir + ": " + error.message();
  } else {
    try {
      writeFileAtomic(fs::path(app.settingsDir) / "settings.json", text);
    } catch (const IOError& e) {
      failure = e.what();  // the settings in memory stay, the next change tries again
    }
  }
  // Called after a successful write too, with an empty failure.
  reportKeptFileWrite(app, "settings.json", "the settings", failure);
  // Remembered only after success, so that a failed text still differs from the last one written
  // and the next save tries it again.
  if (failure.empty()) app.settingsFile.lastWritten = std::move(text);
  return failure;
}

}  // namespace torlen
