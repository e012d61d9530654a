/*
 * Builds settings items and one full sample archive in memory, so that the reader and writer tests
 * check the same data. everySectionArchive makes its items through settingsItem and adds the
 * payloads last. Items and the sheets section's further key refer to payloads by name, so a
 * renamed entry in archive.files must be renamed there too. The writer tests spell out these
 * names, counts and times, so a change here changes the text they expect.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "settingsfile/settingsfile.h"

namespace torlen::test {

inline Bytes bytesOfText(std::string_view text) { return Bytes(text.begin(), text.end()); }

// data is set on each call, so passing nullptr gives an item that holds a JSON null, which differs
// from an item without data. deleted keeps its default.
inline SettingsItem settingsItem(std::string uid, std::string name, double modified,
                                 nlohmann::ordered_json data, std::string file = {}) {
  SettingsItem item;
  item.uid = std::move(uid);
  item.name = std::move(name);
  item.modified = modified;
  item.data = JsonValue(std::move(data));
  item.file = std::move(file);
  return item;
}

// An archive of all eight sections, with settings, items, a further key and payloads whose
// names take both deflate levels.
inline SettingsArchive everySectionArchive() {
  using Json = nlohmann::ordered_json;
  SettingsArchive archive;
  archive.appVersion = "1.1.2";
  archive.createdAt = 1777624200.75;
  archive.device = {"0123456789abcdef0123456789abcdef", "Workshop PC", "linux", "desktop"};
  for (int value = 0; value < kSettingsSectionCount; ++value) {
    const auto kind = static_cast<SettingsSectionKind>(value);
    SettingsSection section = newSettingsSection(kind);
    // The section times are 1700000000 plus the number of the kind. Some items below are later
    // than that and some earlier, so both outcomes of taking the latest time occur.
    section.modified = 1700000000.0 + value;
    archive.sections[kind] = section;
  }
  auto& sections = archive.sections;
  sections[sskPreferences].settings = JsonValue(Json{{"themeMode", 1}, {"showGrid", false}});
  sections[sskLayout].settings = JsonValue(Json{{"uiScale", 1.25}, {"toolbar", {"open", "save"}}});
  sections[sskSheets].settings = JsonValue(Json{{"companyName", "Oak & Ash Ltd"}});
  sections[sskSheets].extra = JsonValue(Json{{"logo", "files/sheets/logo.PNG"}});
  sections[sskMachines].items = {settingsItem(std::string(32, 'a'), "Shop router", 1700000100.5,
                                              Json{{"name", "Shop router"}, {"travelX", 600}})};
  sections[sskPosts].settings = JsonValue(Json{{"lastPost", "Mine"}});
  sections[sskPosts].items = {
      settingsItem(std::string(32, 'b'), "mine.torlenpost", 1700000200.0,
                   Json{{"file", "mine.torlenpost"}, {"text", "G21\nG90 ; \"quoted\" \u00b5m\n"}})};
  sections[sskTools].items = {
      settingsItem(std::string(32, 'c'), "End Mill", 1700000300.25, Json{{"diameter", 6.0}}),
      settingsItem(std::string(32, 'd'), "V-Bit 60\u00b0", 1600000000.0, Json{{"angle", 60}})};
  sections[sskMaterials].items = {
      settingsItem(std::string(32, 'e'), "Oak", 0.0, Json{{"name", "Oak"}, {"density", 0.75}})};
  sections[sskClipart].items = {
      settingsItem(std::string(32, 'f'), "Signs/a.torlenclip", 1700000400.0,
                   Json{{"path", "Signs/a.torlenclip"}}, "files/clipart/Signs/a.torlenclip"),
      settingsItem("", "b.svg", 1700000500.0, Json{{"path", "b.svg"}}, "files/clipart/b.svg")};
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  // Two hundred near-identical elements bring the text to 4936 bytes that deflate well, unlike the
  // ten bytes of the logo.
  for (int i = 0; i < 200; ++i) svg += "<rect x=\"" + std::to_string(i) + "\" width=\"4\"/>";
  svg += "</svg>";
  archive.files["files/clipart/b.svg"] = bytesOfText(svg);
  archive.files["files/clipart/Signs/a.torlenclip"] = bytesOfText(std::string(3000, 'x'));
  archive.files["files/sheets/logo.PNG"] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
  archive.files["files/clipart/Z.JPG"] = bytesOfText(std::string(500, 'j'));
  // An empty payload must still come back as an entry after a round trip.
  archive.files["files/empty.txt"] = {};
  return archive;
}

}  // namespace torlen::test
