#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/sqlite/sqlite.h"

namespace torlen {

[[noreturn]] void sqliteFail(std::string_view text);

// The format's variable-length integer at pos, which moves past it.
std::uint64_t readVarint(std::span<const std::uint8_t> bytes, std::size_t& pos);
// The byte offset of a page that lies wholly inside the file.
std::int64_t pageOffset(const SqliteFile& file, std::int64_t page);
// One record's values.
SqlRow decodeRecord(std::span<const std::uint8_t> payload);

// The rows of one table b-tree with their rowids, depth first, left to right.
struct TableTreeRows {
  std::vector<std::int64_t> rowids;
  std::vector<SqlRow> rows;
};
// The bytes the payloads of one call may still take; starts at the file's length.
struct PayloadBudget {
  std::uint64_t left = 0;
};
TableTreeRows walkTableTree(const SqliteFile& file, std::int64_t rootPage, PayloadBudget& budget);

std::vector<SchemaEntry> readSchema(const SqliteFile& file, PayloadBudget& budget);
// (name, definition) of each column of a CREATE TABLE text.
std::vector<std::pair<std::string, std::string>> tableColumns(std::string_view createSql);

}  // namespace torlen
