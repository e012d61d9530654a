// Oracle: databases written by SQLite itself (Python's sqlite3 module and the sqlite3 command),
// with the rows that SQLite reads back from them.
#include "tools/sqlite/sqlite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <span>

#include "base/json_parse.h"
#include "base/sha256.h"
#include "sqlite_db.h"
#include "support/error_text.h"
#include "tools/sqlite/sqlite_steps.h"

namespace torlen {
namespace {

using PlainJson = nlohmann::json;

// Makes a database in one of several layouts and prints every table's column names (from
// PRAGMA table_info) and rows (SELECT rowid, * in rowid order), each value as [kind, text].
constexpr const char* kMakeDatabase = R"py(
import json, random, sqlite3, subprocess, sys
path, page, reserved, mode, big = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5] == '1'
if reserved:
    subprocess.run(['sqlite3', path], input=f'PRAGMA page_size={page};\n.filectrl reserve_bytes {reserved}\nCREATE TABLE seed(x);\n', text=True, check=True, capture_output=True)
db = sqlite3.connect(path)
db.execute(f'PRAGMA page_size={page}')
if mode == 'autovacuum': db.execute('PRAGMA auto_vacuum=FULL')
if mode == 'wal': db.execute('PRAGMA journal_mode=WAL')
rng = random.Random(7)
def text(n): return ''.join(rng.choice('abcdefghij klmnopqrstuvwxyz0123456789') for _ in range(n))
db.execute('CREATE TABLE kinds(a, b)')
values = [None, 0, 1, 2, -1, 127, 128, -128, -129, 32767, 32768, -32768, -32769, 8388607, 8388608,
          -8388608, -8388609, 2**31 - 1, 2**31, -2**31, -2**31 - 1, 2**47 - 1, 2**47, -2**47, -2**47 - 1,
          2**63 - 1, -2**63, 0.5, -1e300, 3.141592653589793, 1e-310, float('inf'), '', 'abc',
          'h\u00e9llo w\u00f6rld \u2713 \u65e5\u672c \U0001f600', b'', b'\x00\x01\xff', bytes(range(256))]
for v in values: db.execute('INSERT INTO kinds VALUES (?, ?)', (v, v))
db.execute('CREATE TABLE "long one"(id INTEGER PRIMARY KEY, body, data)')
usable = page - reserved
for n in [usable - 36, usable - 35, usable - 34, usable, usable * 2 + 17, 10000]:
    db.execute('INSERT INTO "long one"(body, data) VALUES (?, ?)', (text(n), bytes(rng.randrange(256) for _ in range(n // 3))))
if big:
    db.execute('INSERT INTO "long one"(body, data) VALUES (?, ?)', (text(3000000), rng.randbytes(2000000)))
db.execute('CREATE TABLE many(n, name)')
for i in range(3000): db.execute('INSERT INTO many VALUES (?, ?)', (i, text(20 + i % 40)))
db.execute('CREATE TABLE grown(a, b)')
db.execute("INSERT INTO grown VALUES (1, 'before')")
db.execute('ALTER TABLE grown ADD COLUMN c')
db.execute("INSERT INTO grown VALUES (2, 'after', 3.5)")
db.execute('CREATE INDEX many_name ON many(name)')
db.execute('CREATE VIEW many_view AS SELECT n FROM many')
db.commit()
if mode == 'freelist':
    db.execute('DELETE FROM many WHERE n % 3 = 0')
    db.execute('DELETE FROM "long one" WHERE id % 2 = 0')
    db.commit()
if mode == 'wal': db.execute('PRAGMA wal_checkpoint(TRUNCATE)')
def enc(v):
    if v is None: return ['n', '']
    if isinstance(v, int): return ['i', str(v)]
    if isinstance(v, float): return ['f', v.hex()]
    if isinstance(v, str): return ['t', v.encode().hex()]
    return ['b', v.hex()]
out = {'names': [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) != 'sqlite_' ORDER BY rowid")], 'tables': {}}
for name in out['names']:
    q = '"' + name.replace('"', '""') + '"'
    cols = [r[1] for r in db.execute(f'PRAGMA table_info({q})')]
    rows = [[enc(v) for v in r[1:]] for r in db.execute(f'SELECT rowid, * FROM {q} ORDER BY rowid')]
    out['tables'][name] = {'columns': cols, 'rows': rows}
db.close()
print(json.dumps(out))
)py";

// digestHex serves here as a plain bytes-to-hex function; no hash is taken. Its digits must be
// lower case, like those of Python's hex(), for the texts to compare equal.
std::string hexOf(const std::string& bytes) {
  return digestHex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Compares one value with SQLite's [kind, text]. A REAL column may store a whole number as
// an integer, which SQLite turns back into a float when it reads it.
void expectValue(const SqlValue& got, const PlainJson& want, const std::string& where) {
  const std::string kind = want[0], text = want[1];
  if (kind == "n") {
    EXPECT_EQ(got.kind, sqlNull) << where;
  } else if (kind == "i") {
    // An ASSERT leaves only this function, so a wrong kind is reported without reading the wrong
    // field, and the caller goes on to the next value.
    ASSERT_EQ(got.kind, sqlInt) << where;
    EXPECT_EQ(std::to_string(got.i), text) << where;
  } else if (kind == "f") {
    ASSERT_TRUE(got.kind == sqlFloat || got.kind == sqlInt) << where;
    // The text is Python's hexadecimal form, such as 0x1.8000000000000p-1 for 0.75, which strtod
    // reads back to the same bits; inf works too. The NAN fallback equals nothing, so a value that
    // does not convert fails here.
    EXPECT_EQ(asFloat(got, NAN), std::strtod(text.c_str(), nullptr)) << where;
  } else {
    ASSERT_EQ(got.kind, kind == "t" ? sqlText : sqlBlob) << where;
    EXPECT_EQ(hexOf(got.s), text) << where;
  }
}

// One way of laying out the test database; the members become the script's words after the path,
// in this order. The modes autovacuum, wal and freelist each switch on a branch there, while plain
// matches none. The big flag adds a row with a text of 3,000,000 characters and a blob of
// 2,000,000 bytes, which need long overflow chains.
struct Layout {
  int pageSize, reserved;
  const char* mode;
  bool big;
};

class SqliteLayouts : public testing::TestWithParam<Layout> {};

// The script writes a database and prints what SQLite itself reads from it; the reader must give
// the same names, columns and rows. The ASSERTs on sizes come before the loops they guard, which
// would otherwise index past the end of a shorter table or row.
TEST_P(SqliteLayouts, ReadsEveryTableAsSqliteDoes) {
  const Layout layout = GetParam();
  std::string printed;
  const Bytes bytes =
      test::pythonDatabase(kMakeDatabase,
                           std::to_string(layout.pageSize) + " " + std::to_string(layout.reserved) +
                               " " + layout.mode + " " + (layout.big ? "1" : "0"),
                           &printed);
  // The program's reader, built optimised: the big layouts print many rows.
  const PlainJson want = parseJsonSorted(printed);
  const SqliteFile file = openSqliteFile(bytes);
  // 65536 does not fit the header's 16-bit field and is stored there as 1, so the reader has to
  // translate it.
  EXPECT_EQ(file.pageSize, layout.pageSize);
  // SQLite keeps content out of the reserved bytes at the end of each page: 4096 - 32 = 4064
  // remain, and the limits for payload kept in a cell are worked out from that.
  EXPECT_EQ(file.usableSize, layout.pageSize - layout.reserved);
  EXPECT_EQ(tableNames(file), want["names"].get<std::vector<std::string>>());
  for (const auto& [name, table] : want["tables"].items()) {
    const SqlTable got = readTable(file, name);
    EXPECT_EQ(got.name, name);
    ASSERT_EQ(got.columns, table["columns"].get<std::vector<std::string>>()) << name;
    ASSERT_EQ(got.rows.size(), table["rows"].size()) << name;
    for (std::size_t r = 0; r < got.rows.size(); ++r) {
      const PlainJson& row = table["rows"][r];
      // The first row of "grown" was stored with two values before the third column was added. It
      // must still come out with three, the last one null.
      ASSERT_EQ(got.rows[r].size(), row.size()) << name << " row " << r;
      for (std::size_t c = 0; c < row.size(); ++c) {
        expectValue(got.rows[r][c], row[c], name + " row " + std::to_string(r));
      }
    }
  }
}

// The page sizes run from SQLite's smallest, 512, to its largest, 65536, with and without reserved
// bytes. The script derives its text lengths from them, so that some records just fit a page and
// others spill into overflow pages.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SqliteLayouts,
    testing::Values(Layout{512, 0, "plain", true}, Layout{1024, 8, "plain", false},
                    Layout{4096, 32, "freelist", false}, Layout{65536, 0, "plain", true},
                    Layout{2048, 0, "autovacuum", false}, Layout{4096, 0, "wal", false},
                    Layout{8192, 8, "freelist", false}, Layout{32768, 32, "autovacuum", false}));

// Tables declared in the ways the column list must cope with.
constexpr const char* kMakeDeclarations = R"py(
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
tables = {
  'lower': 'CREATE TABLE lower(id integer primary key, v)',
  'spaced': 'CREATE TABLE spaced(v TEXT, "id" Integer\t  Primary\n KEY ASC)',
  'quoted': 'CREATE TABLE quoted("a b" TEXT, [c, d] INT, `e(f` REAL, g TEXT CHECK (g IN (\'x,y\', \'z\')), h DEFAULT (1), PRIMARY KEY ("a b"), CHECK (coalesce(g, \'a,b\') != \'q,r\'))',
  'MixedCase': 'CREATE TABLE MixedCase(x)',
  'single': "CREATE TABLE single('sq' TEXT, [id] INTEGER PRIMARY KEY)",
}
for sql in tables.values(): db.execute(sql)
db.execute('INSERT INTO lower(v) VALUES (10), (20)')
db.execute("INSERT INTO spaced(v) VALUES ('one'), ('two')")
db.execute("INSERT INTO quoted VALUES ('k', 1, 2.5, 'z', 3)")
db.execute("INSERT INTO single('sq') VALUES ('w')")
db.execute('CREATE TABLE seq(id INTEGER PRIMARY KEY AUTOINCREMENT, v)')
db.execute("INSERT INTO seq(v) VALUES ('a')")
db.commit()
out = {}
for name in list(tables) + ['seq']:
    out[name] = {'columns': [r[1] for r in db.execute(f'PRAGMA table_info("{name}")')],
                 'ids': [r[0] for r in db.execute(f'SELECT rowid FROM "{name}" ORDER BY rowid')]}
print(json.dumps(out))
)py";

TEST(SqliteColumns, NamesAndRowidAliasesFollowTheDeclarations) {
  std::string printed;
  const Bytes bytes = test::pythonDatabase(kMakeDeclarations, "", &printed);
  const PlainJson want = PlainJson::parse(printed);
  const SqliteFile file = openSqliteFile(bytes);
  // AUTOINCREMENT makes SQLite add a table sqlite_sequence, which must be left out of the list.
  EXPECT_EQ(tableNames(file),
            (std::vector<std::string>{"lower", "spaced", "quoted", "MixedCase", "single", "seq"}));
  for (const auto& [name, table] : want.items()) {
    std::vector<std::string> columns = table["columns"];
    // A name in single quotes keeps them.
    if (name == "single") columns[0] = "'sq'";
    EXPECT_EQ(readTable(file, name).columns, columns) << name;
  }
  // The integer primary key column holds the rowid, which the record stores as NULL.
  const struct {
    const char* table;
    const char* column;
  } aliases[] = {{"lower", "ID"}, {"spaced", "id"}, {"single", "id"}, {"seq", "id"}};
  for (const auto& alias : aliases) {
    const SqlTable table = readTable(file, alias.table);
    // A key column left with the record's NULL would give the fallback -1 for each row instead of
    // 1, 2 and so on.
    std::vector<std::int64_t> ids;
    for (const SqlRow& row : table.rows)
      ids.push_back(asInt(cellValue(table, row, alias.column), -1));
    EXPECT_EQ(ids, want[alias.table]["ids"].get<std::vector<std::int64_t>>()) << alias.table;
  }
  // The table is declared as "quoted", so the lookup ignores case. Its column names hold a comma
  // and a parenthesis, which must not end a column early.
  const SqlTable quoted = readTable(file, "QUOTED");
  EXPECT_EQ(valueText(cellValue(quoted, quoted.rows[0], "C, D")), "1");
  EXPECT_EQ(valueText(cellValue(quoted, quoted.rows[0], "e(f")), "2.5");
  EXPECT_TRUE(isNull(cellValue(quoted, quoted.rows[0], "missing")));
  // This is the fifth column; the PRIMARY KEY and CHECK clauses after it do not count as columns.
  EXPECT_EQ(columnIndex(quoted, "H"), 4);
  EXPECT_EQ(columnIndex(quoted, "nothing"), -1);
  EXPECT_EQ(readTable(file, "mixedcase").name, "MixedCase");
}

TEST(SqliteColumns, TableColumnsSplitsOnlyTopLevelCommas) {
  using Columns = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(tableColumns("CREATE TABLE t ( a INT , [b c] , \"d\"\"\" x, CONSTRAINT k UNIQUE (a) )"),
            (Columns{{"a", "a INT"}, {"b c", "[b c]"}, {"d", "\"d\"\"\" x"}}));
  // Broken statements raise no error: without a closing parenthesis, or with one ahead of the
  // opening one, there are no columns.
  EXPECT_EQ(tableColumns("CREATE TABLE t(\"open"), Columns{});
  EXPECT_EQ(tableColumns("CREATE TABLE t)("), Columns{});
  EXPECT_EQ(tableColumns("CREATE TABLE t(`unclosed)"), (Columns{{"unclosed", "`unclosed"}}));
}

// A small database of two tables, the first with enough rows for an interior root page and a
// text long enough for an overflow chain.
constexpr const char* kMakeSmall = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute('PRAGMA page_size=512')
db.execute('CREATE TABLE t(n, s)')
for i in range(200): db.execute('INSERT INTO t VALUES (?, ?)', (i, 'row %d' % i))
db.execute('CREATE TABLE long(s)')
db.execute('INSERT INTO long VALUES (?)', ('x' * 5000,))
db.execute('CREATE TABLE n(v)')
db.execute('INSERT INTO n VALUES (1)')
db.execute('CREATE TABLE k(a, b) WITHOUT ROWID' if False else 'CREATE TABLE w(a PRIMARY KEY, b) WITHOUT ROWID')
db.execute("INSERT INTO w VALUES (1, 'x')")
db.execute('CREATE VIRTUAL TABLE v USING fts5(a)')
db.execute('CREATE VIEW vw AS SELECT n FROM t')
db.commit()
)py";

// Python runs once, on the first call, and later calls share the bytes. The tests that damage the
// file thousands of times rely on this for speed, and copy the bytes before changing them.
const Bytes& smallDatabase() {
  static const Bytes bytes = test::pythonDatabase(kMakeSmall);
  return bytes;
}

// Finds a table's root page through the reader's own schema, or gives -1 when the name is absent.
// The budget is as large as the file itself.
std::int64_t rootOf(const SqliteFile& file, std::string_view name) {
  PayloadBudget budget{file.data.size()};
  for (const SchemaEntry& e : readSchema(file, budget)) {
    if (e.name == name) return e.rootPage;
  }
  return -1;
}

// Pages count from 1, and 512 is the page size set in kMakeSmall, so page 3 starts at 1024. Page 1
// does not suit the helpers below: its b-tree header comes after the 100 bytes of the file header.
std::size_t at(std::int64_t page) { return static_cast<std::size_t>(page - 1) * 512; }
std::uint32_t u16(const Bytes& b, std::size_t i) { return b[i] << 8 | b[i + 1]; }
std::uint32_t u32(const Bytes& b, std::size_t i) { return u16(b, i) << 16 | u16(b, i + 2); }
void put16(Bytes& b, std::size_t i, std::uint32_t v) {
  b[i] = static_cast<std::uint8_t>(v >> 8);
  b[i + 1] = static_cast<std::uint8_t>(v);
}
void put32(Bytes& b, std::size_t i, std::uint32_t v) {
  put16(b, i, v >> 16);
  put16(b, i + 2, v & 0xFFFF);
}

// Offset of the page's n-th cell.
std::size_t cellAt(const Bytes& b, std::int64_t page, int n) {
  // An interior table page (type 5) has a header of 12 bytes, the last four being its rightmost
  // child; a leaf has 8. The two-byte cell pointers follow and count from the start of the page.
  const std::size_t header = at(page), pointers = header + (b[header] == 5 ? 12 : 8);
  return at(page) + u16(b, pointers + 2 * n);
}

// Makes the page a leaf holding the one cell given, written at byte 200 of the page.
void setOnlyCell(Bytes& b, std::int64_t page, const Bytes& cell) {
  const std::size_t header = at(page);
  // 13 marks a table leaf. The number of cells is at offset 3 and the first pointer at 8, right
  // behind a leaf's header. Older cells keep their bytes, but nothing points to them any more. A
  // cell of more than 312 bytes would run into the next page.
  b[header] = 13;
  put16(b, header + 3, 1);
  put16(b, header + 8, 200);
  std::copy(cell.begin(), cell.end(), b.begin() + static_cast<std::ptrdiff_t>(header + 200));
}

TEST(SqliteFile, RefusesWhatItDoesNotRead) {
  const SqliteFile file = openSqliteFile(smallDatabase());
  // A virtual table has no b-tree of its own and carries root page 0 in the schema.
  EXPECT_EQ(test::valueErrorOf([&] { readTable(file, "v"); }),
            "SQLite file: page 0 is outside the file");
  // The root of a WITHOUT ROWID table is an index page, here a leaf.
  EXPECT_EQ(test::valueErrorOf([&] { readTable(file, "w"); }),
            "SQLite file: page " + std::to_string(rootOf(file, "w")) + " is not a table page (10)");
  EXPECT_EQ(test::valueErrorOf([&] { readTable(file, "vw"); }), "SQLite file: no table vw");
  EXPECT_EQ(test::valueErrorOf([&] { readTable(file, "absent"); }), "SQLite file: no table absent");
}

TEST(SqliteFile, HeaderChecks) {
  const Bytes good = smallDatabase();
  const struct {
    // Offset in the file header: 15 is the last byte of the 16-byte signature, 16 the start of the
    // page size and 56 that of the text encoding, where 2 and 3 are the two UTF-16 forms.
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {15, {' '}, "not a SQLite database"},
      {16, {0x03, 0xE8}, "bad page size"},  // 1000
      {16, {0x01, 0x00}, "bad page size"},  // 256
      {16, {0x00, 0x00}, "bad page size"},
      {56, {0, 0, 0, 2}, "only UTF-8 databases are read"},
      {56, {0, 0, 0, 3}, "only UTF-8 databases are read"},
  };
  for (const auto& c : cases) {
    Bytes bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_EQ(test::valueErrorOf([&] { openSqliteFile(bad); }),
              std::string("SQLite file: ") + c.message);
  }
  EXPECT_EQ(test::valueErrorOf([&] { openSqliteFile(Bytes(good.begin(), good.begin() + 99)); }),
            "SQLite file: not a SQLite database");
  // Encoding 0 must be read as UTF-8 and not refused.
  Bytes encodingZero = good;
  put32(encodingZero, 56, 0);
  EXPECT_EQ(readTable(openSqliteFile(encodingZero), "t").rows.size(), 200u);
}

TEST(SqliteFile, DamagedTreesFailWithTheirMessages) {
  const Bytes good = smallDatabase();
  const SqliteFile file = openSqliteFile(good);
  const std::int64_t root = rootOf(file, "t"), longRoot = rootOf(file, "long"),
                     nRoot = rootOf(file, "n");
  // The child cases rewrite cells of an interior page, and only that type has a rightmost child at
  // offset 8.
  ASSERT_EQ(good[at(root)], 5) << "the table's root is an interior page";
  const std::int64_t pages = static_cast<std::int64_t>(good.size()) / 512;
  const std::size_t longCell = cellAt(good, longRoot, 0);
  // Payload varint (2 bytes for 5000+), rowid (1 byte), local bytes, the first overflow page.
  const std::size_t local =
      (512 - 12) * 32 / 255 - 23 + (5003 - ((512 - 12) * 32 / 255 - 23)) % 508;
  // With 512-byte pages, 500 * 32 / 255 - 23 = 39, and 39 + (5003 - 39) % 508 = 431 bytes stay in
  // the cell. The number of the first overflow page follows them. The other 4572 bytes fill nine
  // overflow pages of 508 bytes each.
  const std::size_t firstOverflowAt = longCell + 3 + (local <= 512 - 35 ? local : 0);
  ASSERT_LE(local, 512u - 35);
  const std::uint32_t firstOverflow = u32(good, firstOverflowAt);
  // An overflow page starts with the number of the next one, 0 at the end of the chain, and then
  // holds payload.
  const std::uint32_t secondOverflow = u32(good, at(firstOverflow));

  const struct {
    const char* what;
    const char* table;
    std::function<void(Bytes&)> damage;
    std::string message;
  } cases[] = {
      {"child 0", "t", [&](Bytes& b) { put32(b, cellAt(b, root, 0), 0); },
       "page 0 is outside the file"},
      {"child past the end", "t",
       [&](Bytes& b) { put32(b, cellAt(b, root, 1), static_cast<std::uint32_t>(pages + 1)); },
       "page " + std::to_string(pages + 1) + " is outside the file"},
      {"child is its ancestor", "t",
       [&](Bytes& b) { put32(b, at(root) + 8, static_cast<std::uint32_t>(root)); },
       "b-tree page " + std::to_string(root) + " visited twice"},
      {"child shared by two cells", "t",
       [&](Bytes& b) { put32(b, cellAt(b, root, 1), u32(b, cellAt(b, root, 0))); },
       "b-tree page " + std::to_string(u32(good, cellAt(good, root, 0))) + " visited twice"},
      {"overflow to itself", "long", [&](Bytes& b) { put32(b, at(firstOverflow), firstOverflow); },
       "broken overflow chain"},
      {"overflow to an earlier page of the chain", "long",
       [&](Bytes& b) { put32(b, at(secondOverflow), firstOverflow); }, "broken overflow chain"},
      {"overflow ends early", "long", [&](Bytes& b) { put32(b, at(firstOverflow), 0); },
       "broken overflow chain"},
      {"overflow past the end", "long",
       [&](Bytes& b) { put32(b, firstOverflowAt, static_cast<std::uint32_t>(pages + 5)); },
       "page " + std::to_string(pages + 5) + " is outside the file"},
      {"cell count beyond the page", "n", [&](Bytes& b) { put16(b, at(nRoot) + 3, 65535); },
       "read past the end"},
      {"root page is an index", "n", [&](Bytes& b) { b[at(nRoot)] = 10; },
       "page " + std::to_string(nRoot) + " is not a table page (10)"},
      // Payload size 2^63 as a nine-byte varint, rowid 1.
      {"payload of 2^63", "n",
       [&](Bytes& b) {
         setOnlyCell(b, nRoot, {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 1});
       },
       "cell past the end"},
      {"serial type 10", "n",
       [&](Bytes& b) {
         // Payload of 3 bytes, rowid 1, then the record: a header of 2 bytes that counts itself,
         // the column type, and one byte of content. SQLite reserves types 10 and 11 for its own
         // use.
         setOnlyCell(b, nRoot, {3, 1, 2, 10, 0});
       },
       "reserved column type"},
      {"serial type 11", "n",
       [&](Bytes& b) {
         setOnlyCell(b, nRoot, {3, 1, 2, 11, 0});
       },
       "reserved column type"},
      {"record header longer than its payload", "n",
       [&](Bytes& b) {
         // The record header claims 5 bytes, but the payload has only 2.
         setOnlyCell(b, nRoot, {2, 1, 5, 1});
       },
       "read past the end"},
      {"text past its record", "n",
       [&](Bytes& b) {
         // Odd types from 13 up are texts of (type - 13) / 2 bytes: 23 asks for 5, and only one is
         // there.
         setOnlyCell(b, nRoot, {3, 1, 2, 23, 'a'});
       },
       "column past the end of its record"},
      {"integer past its record", "n",
       [&](Bytes& b) {
         // Type 6 is an integer of 8 bytes, of which only one is there.
         setOnlyCell(b, nRoot, {3, 1, 2, 6, 1});
       },
       "read past the end"},
      // Every cell pointer names the one long cell: more payload than the file holds.
      {"one cell read many times", "long",
       [&](Bytes& b) {
         const std::uint32_t pointer = u16(b, at(longRoot) + 8);
         // 30 cells of 5003 bytes ask for 150,090 bytes in all. The cell itself is sound, so only
         // a limit over the whole read can stop this.
         put16(b, at(longRoot) + 3, 30);
         // The long cell takes 3 + 431 + 4 = 438 bytes. At the end of the page it starts at byte
         // 74, and the pointers end at 8 + 60 = 68, so they do not overwrite it.
         for (int i = 0; i < 30; ++i) put16(b, at(longRoot) + 8 + 2 * i, pointer);
       },
       "cell past the end"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that no case sees the damage of another.
    Bytes bad = good;
    c.damage(bad);
    EXPECT_EQ(test::valueErrorOf([&] { readTable(openSqliteFile(bad), c.table); }),
              "SQLite file: " + c.message)
        << c.what;
  }
}

// The messages a damaged file may give.
bool isSqliteMessage(std::string_view message) {
  constexpr std::string_view kPrefix = "SQLite file: ";
  if (!message.starts_with(kPrefix)) return false;
  message.remove_prefix(kPrefix.size());
  for (std::string_view whole :
       {"not a SQLite database", "bad page size", "only UTF-8 databases are read",
        "read past the end", "cell past the end", "broken overflow chain", "reserved column type",
        "column past the end of its record"}) {
    if (message == whole) return true;
  }
  // These messages name a page, so only the text around the number is compared.
  const bool numbered = message.starts_with("page ") || message.starts_with("b-tree page ");
  return (numbered &&
          (message.ends_with(" is outside the file") || message.ends_with(" visited twice") ||
           message.find(" is not a table page (") != message.npos)) ||
         message.starts_with("no table ");
}

// Reads every table; a file that fails gives one of the reader's messages.
void expectReadOrMessage(const Bytes& bytes, const std::string& what) {
  // Only ValueError is caught: an exception of another type leaves the function and fails the
  // test.
  try {
    const SqliteFile file = openSqliteFile(bytes);
    for (const std::string& name : tableNames(file)) {
      // These two fail even in an undamaged file, and the exception would end the loop.
      if (name != "v" && name != "w") readTable(file, name);
    }
  } catch (const ValueError& e) {
    EXPECT_TRUE(isSqliteMessage(e.what())) << what << ": " << e.what();
  }
}

// A cut file may fail, but a table that does read must be whole, with the same number of rows and
// the same last value; a silently shortened table is an error.
TEST(SqliteFile, TruncatedFilesFailOrReadWhatIsLeft) {
  const Bytes good = smallDatabase();
  const SqliteFile whole = openSqliteFile(good);
  std::vector<SqlTable> tables;
  for (const char* name : {"t", "long", "n"}) tables.push_back(readTable(whole, name));
  // Steps of a quarter page cut at page borders as well as inside pages; size 0 is an empty file.
  for (std::size_t size = 0; size < good.size(); size += 128) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    expectReadOrMessage(cut, "cut at " + std::to_string(size));
    for (const SqlTable& table : tables) {
      try {
        const SqlTable read = readTable(openSqliteFile(cut), table.name);
        EXPECT_EQ(read.rows.size(), table.rows.size()) << size;
        EXPECT_EQ(valueText(read.rows.back().back()), valueText(table.rows.back().back())) << size;
      } catch (const ValueError&) {}
    }
  }
}

TEST(SqliteFile, MutatedFilesReadOrFailWithAMessage) {
  // The fixed seed gives the same cases in every run, so the case number in a failure is enough to
  // find its bytes again.
  std::mt19937 random(20261217);
  for (int n = 0; n < 3000; ++n) {
    Bytes bytes = smallDatabase();
    const int kind = static_cast<int>(random() % 4);
    if (kind == 0) {
      bytes.resize(random() % bytes.size());
    } else {
      // Kinds 1, 2 and 3 write 3, 5 and 7 bytes, since k starts at 0 and includes the limit.
      for (int k = 0; k <= kind * 2; ++k) {
        // Mostly within the page headers and cell pointers, where damage matters most.
        std::size_t i = random() % bytes.size();
        // About half of the offsets move to the first 24 bytes of their page: 1300 becomes 1024
        // plus 0 to 23.
        if (random() % 2 == 0) i = (i / 512) * 512 + random() % 24;
        bytes[i] = static_cast<std::uint8_t>(random());
      }
    }
    expectReadOrMessage(bytes, "case " + std::to_string(n));
  }
}

TEST(SqliteValues, ConversionsAndTexts) {
  auto integer = [](std::int64_t i) {
    SqlValue v;
    v.kind = sqlInt;
    v.i = i;
    return v;
  };
  auto real = [](double f) {
    SqlValue v;
    v.kind = sqlFloat;
    v.f = f;
    return v;
  };
  auto text = [](std::string s) { return SqlValue{.kind = sqlText, .s = std::move(s)}; };
  // A blob is not converted even when its bytes look like a number, unlike the text " 12 ".
  const SqlValue blob{.kind = sqlBlob, .s = "12"};
  // In these rows -7 and -7.5 are the fallbacks and mean that no conversion was made. The float
  // -2.75 is cut to -2; 1e19, and 2^63 as text, do not fit 64 signed bits and must give the
  // fallback, not a wrapped number. The text 2.5e1 converts only as a float. A whole float prints
  // as 1.0, which tells it from the integer 1.
  const struct {
    SqlValue value;
    std::int64_t asInteger;
    double asReal;
    const char* text;
  } cases[] = {
      {SqlValue{}, -7, -7.5, ""},
      {integer(-42), -42, -42, "-42"},
      {real(1), 1, 1, "1.0"},
      {real(-2.75), -2, -2.75, "-2.75"},
      {real(NAN), -7, NAN, "nan"},
      {real(1e19), -7, 1e19, "1e+19"},
      {real(-9.3e18), -7, -9.3e18, "-9.3e+18"},
      {text(" 12 "), 12, 12, " 12 "},
      {text("+3"), 3, 3, "+3"},
      {text("2.5e1"), -7, 25, "2.5e1"},
      {text("9223372036854775808"), -7, 9223372036854775808.0, "9223372036854775808"},
      {text("abc"), -7, -7.5, "abc"},
      {text(""), -7, -7.5, ""},
      {blob, -7, -7.5, "12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(asInt(c.value, -7), c.asInteger) << c.text;
    const double real = asFloat(c.value, -7.5);
    // NaN is not equal to itself, so EXPECT_EQ would fail on a right answer.
    if (std::isnan(c.asReal)) {
      EXPECT_TRUE(std::isnan(real)) << c.text;
    } else {
      EXPECT_EQ(real, c.asReal) << c.text;
    }
    EXPECT_EQ(valueText(c.value), c.text);
  }
}

}  // namespace
}  // namespace torlen
