/*
 * Turns table b-trees into named tables. readSchema walks the schema tree at page 1 and keeps its
 * entries; tableNames lists the tables among them. readTable finds one by name, takes the column
 * names from its CREATE TABLE text through tableColumns, walks its tree and fits the rows to those
 * columns. The column text is scanned for commas, parentheses and quotes rather than parsed as
 * SQL. columnIndex and cellValue look up cells in the finished SqlTable.
 */
#include <string>

#include "tools/sqlite/sqlite_steps.h"

namespace torlen {

namespace {

constexpr std::int64_t kSchemaRoot = 1;
constexpr std::string_view kSpace = " \t\n\v\f\r";

bool isSpace(char c) { return kSpace.find(c) != std::string_view::npos; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::string_view stripped(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

char closingQuote(char open) {
  switch (open) {
    case '"':
    case '\'':
    case '`':
      return open;
    case '[':
      return ']';
    default:
      return 0;
  }
}

// The pieces of a column list split at commas outside parentheses and quotes.
std::vector<std::string_view> splitColumnList(std::string_view list) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0, i = 0;
  int depth = 0;
  while (i < list.size()) {
    const char c = list[i];
    // A quoted part is jumped over whole, so commas and parentheses in it do not count; a doubled
    // quote closes and at once reopens. Without a closing quote the rest of the list stays in one
    // piece.
    if (const char close = closingQuote(c)) {
      const std::size_t end = list.find(close, i + 1);
      i = end == std::string_view::npos ? list.size() : end + 1;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // Only a comma at depth 0 splits: "a DECIMAL(10,2), b TEXT" gives two pieces.
    if (c == ',' && depth == 0) {
      pieces.push_back(list.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  pieces.push_back(list.substr(start));
  return pieces;
}

std::string upperFirstWord(std::string_view piece) {
  std::string word;
  for (char c : piece) {
    if (isSpace(c)) break;
    word += upperAscii(c);
  }
  return word;
}

// The piece must not be empty; tableColumns skips empty ones first. In "[my col] TEXT" the closing
// bracket is at 7, so 6 characters from 1 on give "my col".
std::string columnName(std::string_view piece) {
  const char open = piece.front();
  if (open == '"' || open == '`' || open == '[') {
    const std::size_t end = piece.find(closingQuote(open), 1);
    return std::string(piece.substr(1, end == std::string_view::npos ? piece.npos : end - 1));
  }
  std::size_t end = 0;
  while (end < piece.size() && !isSpace(piece[end])) ++end;
  return std::string(piece.substr(0, end));
}

// Upper case with every run of white space one space.
std::string normalisedDefinition(std::string_view definition) {
  std::string out;
  bool space = false;
  for (char c : definition) {
    if (isSpace(c)) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += upperAscii(c);
  }
  return out;
}

// readSchema has already made sure of five values with text in the first two. The root page and
// the SQL keep their defaults when the stored kind differs, as with the NULL SQL of an automatic
// index.
SchemaEntry schemaEntry(const SqlRow& row) {
  SchemaEntry entry;
  entry.type = row[0].s;
  entry.name = row[1].s;
  if (row[3].kind == sqlInt) entry.rootPage = row[3].i;
  if (row[4].kind == sqlText) entry.sql = row[4].s;
  return entry;
}

PayloadBudget fileBudget(const SqliteFile& file) { return {file.data.size()}; }

}  // namespace

std::vector<SchemaEntry> readSchema(const SqliteFile& file, PayloadBudget& budget) {
  std::vector<SchemaEntry> entries;
  // The loop binds to a member of the returned temporary, which keeps the whole TableTreeRows
  // alive until the loop ends.
  for (const SqlRow& row : walkTableTree(file, kSchemaRoot, budget).rows) {
    if (row.size() < 5 || row[0].kind != sqlText || row[1].kind != sqlText) continue;
    entries.push_back(schemaEntry(row));
  }
  return entries;
}

std::vector<std::pair<std::string, std::string>> tableColumns(std::string_view createSql) {
  std::vector<std::pair<std::string, std::string>> columns;
  // Taking the first opening and the last closing parenthesis keeps nested ones such as
  // DECIMAL(10,2) inside and drops table options that follow the list.
  const std::size_t open = createSql.find('('), close = createSql.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
    return columns;
  }
  for (std::string_view piece : splitColumnList(createSql.substr(open + 1, close - open - 1))) {
    piece = stripped(piece);
    if (piece.empty()) continue;
    const std::string word = upperFirstWord(piece);
    if (word == "PRIMARY" || word == "FOREIGN" || word == "CHECK" || word == "CONSTRAINT" ||
        word == "UNIQUE") {
      continue;
    }
    columns.emplace_back(columnName(piece), std::string(piece));
  }
  return columns;
}

std::vector<std::string> tableNames(const SqliteFile& file) {
  PayloadBudget budget = fileBudget(file);
  std::vector<std::string> names;
  for (const SchemaEntry& entry : readSchema(file, budget)) {
    if (entry.type == "table" && !entry.name.starts_with("sqlite_")) names.push_back(entry.name);
  }
  return names;
}

SqlTable readTable(const SqliteFile& file, std::string_view name) {
  // One budget covers both the schema walk and the table walk of this call.
  PayloadBudget budget = fileBudget(file);
  const std::vector<SchemaEntry> schema = readSchema(file, budget);
  const SchemaEntry* found = nullptr;
  for (const SchemaEntry& entry : schema) {
    if (entry.type == "table" && equalsIgnoringCase(entry.name, name)) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) sqliteFail("no table " + std::string(name));

  SqlTable table;
  table.name = found->name;
  std::int64_t rowidAlias = -1;
  for (const auto& [column, definition] : tableColumns(found->sql)) {
    if (normalisedDefinition(definition).find("INTEGER PRIMARY KEY") != std::string::npos) {
      rowidAlias = static_cast<std::int64_t>(table.columns.size());
    }
    table.columns.push_back(column);
  }
  TableTreeRows tree = walkTableTree(file, found->rootPage, budget);
  table.rows = std::move(tree.rows);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    SqlRow& row = table.rows[r];
    // A record may hold fewer values than the table has columns, as after ALTER TABLE ADD COLUMN.
    // Padding comes first so that the alias index below is in range.
    if (row.size() < table.columns.size()) row.resize(table.columns.size());
    // SQLite stores NULL in a column that stands for the rowid and keeps the number only in the
    // cell's key, so it is put back here from the rowid of the same index.
    if (rowidAlias >= 0 && row[static_cast<std::size_t>(rowidAlias)].kind == sqlNull) {
      SqlValue& v = row[static_cast<std::size_t>(rowidAlias)];
      v.kind = sqlInt;
      v.i = tree.rowids[r];
    }
  }
  return table;
}

std::int64_t columnIndex(const SqlTable& table, std::string_view column) {
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (equalsIgnoringCase(table.columns[i], column)) return static_cast<std::int64_t>(i);
  }
  return -1;
}

SqlValue cellValue(const SqlTable& table, const SqlRow& row, std::string_view column) {
  const std::int64_t index = columnIndex(table, column);
  // An unknown column and a row that is too short both give a default SqlValue, not an error.
  if (index < 0 || static_cast<std::size_t>(index) >= row.size()) return {};
  return row[static_cast<std::size_t>(index)];
}

}  // namespace torlen
