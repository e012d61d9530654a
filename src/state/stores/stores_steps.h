#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "document/material.h"
#include "tools/tool.h"

namespace torlen {

struct AppState;

// The largest tools.json or materials.json read; a larger file counts as damaged.
inline constexpr std::int64_t kStoreFileLimit = std::int64_t{256} << 20;

// One element of tools.json: toolFromJson, then "uid" when a string and "modified" when a
// number. ValueError "entry <n> of the list is not a JSON object" (n counted from 1).
ToolPtr toolFromStore(const nlohmann::ordered_json& element, std::size_t index);
// toolToJson with "uid" and "modified" appended.
nlohmann::ordered_json toolToStore(const Tool& tool);
// The compact text of toolToJson without "id": a new id alone is no change.
std::string toolFingerprint(const Tool& tool);
// Ids of 0 or less and repeated ids become fresh ones, in library order.
void normalizeToolIds(std::vector<ToolPtr>& tools);
// Unique uids, then each tool's fingerprint remembered under "tool:<uid>".
void rememberToolHashes(std::vector<ToolPtr>& tools);
// Unique uids, then modified = now for each tool whose fingerprint changed.
void stampToolChanges(std::vector<ToolPtr>& tools, double now);
// The library upgrade steps after toolLibraryVersion, up to 5.
void upgradeToolLibrary(AppState& app);
// The ids new tools get one after another: one more than the largest id, at least 1; once an id
// is the largest int64, the smallest positive id that no tool holds.
class ToolIdSequence {
 public:
  explicit ToolIdSequence(const std::vector<ToolPtr>& tools);
  std::int64_t next();

 private:
  std::unordered_set<std::int64_t> held_;
  std::int64_t largest_ = 0;
  std::int64_t free_ = 1;
};
std::int64_t freshToolId(const std::vector<ToolPtr>& tools);

MaterialPtr materialFromStore(const nlohmann::ordered_json& element, std::size_t index);
nlohmann::ordered_json materialToStore(const Material& material);
// The compact text of materialToJson.
std::string materialFingerprint(const Material& material);

// A store file as read: whether it exists, and why it cannot be used (empty when it was read).
struct StoreFileRead {
  bool exists = false;
  std::string failure;
  std::string text;  // the file's bytes when it was read
};

// Reads and parses the file; elements gets the JSON array it holds. A file that is not one JSON
// array fails.
StoreFileRead readStoreFile(const std::filesystem::path& path, nlohmann::ordered_json& elements);
// Renames the damaged file to <path>.bad and tells the user in a message box titled title;
// saveOff is set when the rename fails.
void setAsideStoreFile(AppState& app, const std::filesystem::path& path, std::string_view title,
                       std::string_view reason, bool& saveOff);
// The text of a store file, built one element at a time: a JSON array laid out as the JSON
// library's dump(2) lays it out.
class StoreFileText {
 public:
  // Adds the element given as compact JSON text (dump() with no indent).
  void add(std::string_view compact);
  // The whole text; the builder is left empty.
  std::string finish();

 private:
  std::string text_;
};
// The compact text of an element with "uid" and "modified" appended.
std::string withStoreKeys(std::string compact, std::string_view uid, double modified);
// Writes the text into <settingsDir>/<fileName> atomically, making the folder first, unless it
// is the text last read or written (written) and the file is still there. A failure is reported
// (reportKeptFileWrite, as what) and leaves written as it was, so the next save tries again; a
// success clears an earlier failure. Without a settings folder nothing is written.
void writeStoreFile(AppState& app, std::string_view fileName, std::string_view what,
                    std::string text, std::string& written);
double storeEpochSeconds();

}  // namespace torlen
