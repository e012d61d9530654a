#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace torlen {

// A read-only reader of SQLite 3 database files: the ordinary tables of the
// schema and every row of one table. It runs no SQL and never looks at a
// rollback journal or a write-ahead log.
//
// Every failure raises ValueError "SQLite file: " followed by one of:
// "not a SQLite database", "bad page size", "only UTF-8 databases are read",
// "read past the end", "page N is outside the file", "b-tree page N visited
// twice", "page N is not a table page (T)", "cell past the end", "broken
// overflow chain", "reserved column type", "column past the end of its
// record", "no table NAME". A call's payloads together may not exceed the
// file's length ("cell past the end"): in a sound file each payload byte is
// stored once, so a small file cannot make a call decode more than its size.

struct SqliteFile {
  Bytes data;  // the whole file, the reader's own copy
  std::int64_t pageSize = 0;
  std::int64_t usableSize = 0;  // pageSize less the reserved bytes per page
};

enum SqlKind : std::uint8_t { sqlNull = 0, sqlInt = 1, sqlFloat = 2, sqlText = 3, sqlBlob = 4 };

struct SqlValue {
  SqlKind kind = sqlNull;
  std::int64_t i = 0;  // sqlInt
  double f = 0;        // sqlFloat
  std::string s;       // sqlText (the file's bytes, not validated) and sqlBlob
};

using SqlRow = std::vector<SqlValue>;

struct SchemaEntry {
  std::string type, name;
  std::int64_t rootPage = 0;
  std::string sql;
};

struct SqlTable {
  std::string name;                  // as the schema spells it
  std::vector<std::string> columns;  // in declaration order
  std::vector<SqlRow> rows;          // by ascending rowid
};

// Checks the file header; reads nothing else.
SqliteFile openSqliteFile(std::span<const std::uint8_t> bytes);
// The names of the schema's tables, in schema order, without those starting "sqlite_".
std::vector<std::string> tableNames(const SqliteFile& file);
// The first table whose name equals the given one ignoring ASCII case.
SqlTable readTable(const SqliteFile& file, std::string_view name);

// The first column named so ignoring ASCII case, or -1.
std::int64_t columnIndex(const SqlTable& table, std::string_view column);
// A copy of the row's value in the column; sqlNull when the column is absent or the row short.
SqlValue cellValue(const SqlTable& table, const SqlRow& row, std::string_view column);

// "" for NULL, decimal digits for integers, the shortest round-trip text of a float
// ("1.0"), the bytes of a text or blob.
std::string valueText(const SqlValue& value);
// An integer; a float cut toward zero; a text read as a decimal integer. NULL, a blob, a NaN,
// a float beyond int64 and a text that does not read or overflows give the default.
std::int64_t asInt(const SqlValue& value, std::int64_t fallback);
// A float; an integer converted; a text read as a decimal number; else the default.
double asFloat(const SqlValue& value, double fallback);
inline bool isNull(const SqlValue& value) { return value.kind == sqlNull; }

}  // namespace torlen
