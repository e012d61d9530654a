#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tool.h"

namespace torlen {

// Import of other programs' tool libraries, recognised by their first bytes: Vectric tool
// databases (SQLite), Fusion 360 libraries (JSON, plain or zipped), Carveco tool databases
// and Carbide Create CSV files. Each foreign tool that cannot be imported
// gives one warning line, "<description>: <reason>"; only a file that is not of its kind, or
// is damaged as a whole, raises.

struct ImportItem {
  ToolPtr tool;
  std::string productId;
  std::string description;  // the source's own name of the tool
  std::string productLink;
  std::string folder;    // the source's folder path, names joined by "/"
  std::string kindText;  // the source's own name of the tool's type
};

struct ToolImportResult {
  std::vector<ImportItem> items;
  std::vector<std::string> warnings;
};

// Detects the kind, reads the file and fills in missing shank diameters. ValueError "not a
// tool library Torlen reads" when no reader takes it; the readers' own errors pass unchanged.
void importToolLibrary(std::span<const std::uint8_t> data, std::string_view fileName,
                       ToolImportResult& result);
// Shank diameters from the tools' texts, the file's name, or a guess by size.
void guessShankDiameters(ToolImportResult& result, std::string_view fileName);
// The shank diameter a text names ("1/4\" shank", "8mm shank"), in mm; 0 when it names none.
double shankFromText(std::string_view text);

// The readers, each emptying the result first. Vectric: the SQLite reader's errors pass.
void vectricToolDatabase(std::span<const std::uint8_t> data, ToolImportResult& result);
// Fusion 360, JSON plain or zipped: ValueError "no tools JSON in the Fusion 360 library",
// "not a Fusion 360 tool library"; the zip and JSON errors pass.
void fusionToolLibrary(std::span<const std::uint8_t> data, ToolImportResult& result);
// Carveco (.tdb): never raises; a damaged entry ends the reading with a warning.
void carvecoToolDatabase(std::span<const std::uint8_t> data, ToolImportResult& result);
// ValueError "not a Carbide Create tool library".
void carbideCreateToolDatabase(std::span<const std::uint8_t> data, ToolImportResult& result);
bool looksLikeCarbideCsv(std::span<const std::uint8_t> data);

}  // namespace torlen
