/*
 * Reads a SQLite database held in memory, down to the decoded rows of one table b-tree.
 * openSqliteFile checks the file header and copies the bytes. walkTableTree then goes from a root
 * page to the leaves; for each leaf cell it reads two varints, has readPayload join the local and
 * overflow bytes, and has decodeRecord split them into values. A failed check ends in sqliteFail,
 * which throws, so partial rows are not returned. The caller's PayloadBudget is drawn down across
 * walks and bounds the payload they copy.
 */
#include <bit>
#include <cstring>
#include <string>
#include <unordered_set>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "tools/sqlite/sqlite_steps.h"

namespace torlen {

void sqliteFail(std::string_view text) { throw ValueError("SQLite file: " + std::string(text)); }

namespace {

constexpr std::string_view kMagic{"SQLite format 3\0", 16};
constexpr std::size_t kFileHeaderSize = 100;
constexpr std::uint8_t kInteriorTablePage = 5;
constexpr std::uint8_t kLeafTablePage = 13;

// The fields of the 100-byte file header that the reader uses.
struct SqliteHeader {
  std::uint32_t pageSize = 0;  // the stored 1 already made 65536
  std::uint8_t reservedBytes = 0;
  std::uint32_t textEncoding = 0;
};

SqliteHeader readSqliteHeader(ByteReader& in) {
  SqliteHeader header;
  in.seek(16);
  header.pageSize = in.u16be();
  if (header.pageSize == 1) header.pageSize = 65536;
  in.seek(20);
  header.reservedBytes = in.u8();
  in.seek(56);
  header.textEncoding = in.u32be();
  return header;
}

// The header of a b-tree page.
struct PageHeader {
  std::uint8_t type = 0;
  std::uint16_t cellCount = 0;
  std::uint32_t rightChild = 0;  // interior pages only
  std::size_t cellPointers = 0;  // file offset of the cell pointer array
};

PageHeader readPageHeader(ByteReader& in) {
  PageHeader header;
  const std::size_t start = in.position();
  header.type = in.u8();
  in.skip(2);
  header.cellCount = in.u16be();
  in.skip(3);
  if (header.type == kInteriorTablePage) header.rightChild = in.u32be();
  // An interior header takes 12 bytes because the right child's number follows the 8 bytes both
  // page types share. On page 1 `start` lies 100 bytes into the page, so this is kept as a file
  // offset.
  header.cellPointers = start + (header.type == kInteriorTablePage ? 12 : 8);
  return header;
}

// The whole payload of a table leaf cell whose local bytes start at `at`.
std::string readPayload(const SqliteFile& file, std::size_t at, std::uint64_t size,
                        PayloadBudget& budget) {
  // A payload larger than the file, or than what the call has left, cannot be stored once.
  if (size > budget.left) sqliteFail("cell past the end");
  // Charged before anything is copied, so many cells that point at the same bytes still cannot
  // yield more payload than the budget.
  budget.left -= size;
  const std::uint64_t usable = static_cast<std::uint64_t>(file.usableSize);
  std::uint64_t local = size;
  // A payload over usable - 35 bytes keeps only its start in the leaf. With usable 4096 the limit
  // is 4061 and m is 489. Size 5000 gives k = 489 + 4511 % 4092 = 908, which fits and leaves 4092
  // bytes, exactly one overflow page. Size 4100 gives k = 4100, over the limit, so 489 bytes stay
  // local.
  if (size > usable - 35) {
    const std::uint64_t m = (usable - 12) * 32 / 255 - 23;
    const std::uint64_t k = m + (size - m) % (usable - 4);
    local = k <= usable - 35 ? k : m;
  }
  if (at > file.data.size() || local > file.data.size() - at) sqliteFail("cell past the end");
  std::string out(reinterpret_cast<const char*>(file.data.data() + at), local);
  if (local == size) return out;

  ByteReader in(file.data, sqliteFail, "read past the end");
  in.seek(at + local);
  std::uint32_t page = in.u32be();
  std::unordered_set<std::uint32_t> chain;
  while (out.size() < size) {
    // Page 0 marks the end of a chain, so meeting it before `size` bytes are gathered is an error.
    // The set stops a chain that loops back.
    if (page == 0 || !chain.insert(page).second) sqliteFail("broken overflow chain");
    in.seek(static_cast<std::size_t>(pageOffset(file, page)));
    page = in.u32be();
    const std::uint64_t take = std::min<std::uint64_t>(usable - 4, size - out.size());
    const std::string_view bytes = in.text(static_cast<std::size_t>(take));
    out.append(bytes);
  }
  return out;
}

std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

SqliteFile openSqliteFile(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFileHeaderSize ||
      std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) {
    sqliteFail("not a SQLite database");
  }
  ByteReader in(bytes, sqliteFail, "read past the end");
  const SqliteHeader header = readSqliteHeader(in);
  if (header.pageSize < 512 || !std::has_single_bit(header.pageSize)) sqliteFail("bad page size");
  SqliteFile file;
  file.pageSize = header.pageSize;
  // At least 512 - 255 = 257, so the unsigned usable - 35 in readPayload cannot wrap.
  file.usableSize = std::int64_t{header.pageSize} - header.reservedBytes;
  if (header.textEncoding > 1) sqliteFail("only UTF-8 databases are read");
  file.data.assign(bytes.begin(), bytes.end());
  return file;
}

std::uint64_t readVarint(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  std::uint64_t value = 0;
  for (int n = 0; n < 9; ++n) {
    if (pos >= bytes.size()) sqliteFail("read past the end");
    const std::uint8_t byte = bytes[pos++];
    // The ninth byte gives all its 8 bits, which makes 8 * 7 + 8 = 64. Shorter values end at the
    // first byte with a clear top bit: 0x81 0x00 is 128.
    if (n == 8) return (value << 8) | byte;
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

std::int64_t pageOffset(const SqliteFile& file, std::int64_t page) {
  // The division leaves out a partial last page, so a returned offset has a whole page behind it.
  // With 4096-byte pages, page 3 starts at 8192.
  const auto pages = static_cast<std::int64_t>(file.data.size()) / file.pageSize;
  if (page <= 0 || page > pages) {
    sqliteFail("page " + std::to_string(page) + " is outside the file");
  }
  return (page - 1) * file.pageSize;
}

SqlRow decodeRecord(std::span<const std::uint8_t> payload) {
  std::size_t pos = 0;
  const std::uint64_t headerSize = readVarint(payload, pos);
  std::vector<std::uint64_t> types;
  while (pos < headerSize) types.push_back(readVarint(payload, pos));
  if (headerSize > payload.size()) sqliteFail("read past the end");

  ByteReader body(payload, sqliteFail, "read past the end");
  body.seek(static_cast<std::size_t>(headerSize));
  SqlRow row(types.size());
  for (std::size_t c = 0; c < types.size(); ++c) {
    SqlValue& v = row[c];
    const std::uint64_t type = types[c];
    // Type 0 is NULL and has no body bytes, so the value stays as constructed. Leaving here also
    // keeps the width at 1 or more and the shift below under 64.
    if (type == 0) continue;
    if (type <= 6) {
      static constexpr int kWidths[] = {0, 1, 2, 3, 4, 6, 8};
      const int width = kWidths[type];
      const std::span<const std::uint8_t> b = body.bytes(static_cast<std::size_t>(width));
      std::uint64_t u = 0;
      for (std::uint8_t byte : b) u = (u << 8) | byte;
      // For width 3 the shift is 40: the bytes FF FF FE move to the top of the 64 bits and come
      // back down as -2.
      const int shift = 64 - 8 * width;
      v.kind = sqlInt;
      // Sign extension from the field's width.
      v.i = static_cast<std::int64_t>(u << shift) >> shift;
    } else if (type == 7) {
      v.kind = sqlFloat;
      v.f = std::bit_cast<double>(body.u64be());
    } else if (type == 8 || type == 9) {
      v.kind = sqlInt;
      v.i = static_cast<std::int64_t>(type - 8);
    } else if (type == 10 || type == 11) {
      sqliteFail("reserved column type");
    } else {
      // From 12 on, even types are blobs and odd ones text: 22 and 23 both mean 5 bytes.
      const std::uint64_t length = (type - 12) / 2;
      if (length > body.remaining()) sqliteFail("column past the end of its record");
      v.kind = type % 2 == 0 ? sqlBlob : sqlText;
      v.s = body.text(static_cast<std::size_t>(length));
    }
  }
  return row;
}

TableTreeRows walkTableTree(const SqliteFile& file, std::int64_t rootPage, PayloadBudget& budget) {
  TableTreeRows out;
  ByteReader in(file.data, sqliteFail, "read past the end");
  std::vector<std::int64_t> stack{rootPage};
  std::unordered_set<std::int64_t> visited;
  visited.reserve(64);
  std::vector<std::uint32_t> children;
  while (!stack.empty()) {
    const std::int64_t page = stack.back();
    stack.pop_back();
    const std::int64_t offset = pageOffset(file, page);
    if (!visited.insert(page).second) {
      sqliteFail("b-tree page " + std::to_string(page) + " visited twice");
    }
    // Page 1 has the file header in front of its b-tree header, yet its cell pointers still count
    // from the start of the page. That is why the cell position below adds the plain `offset`.
    in.seek(static_cast<std::size_t>(offset + (page == 1 ? kFileHeaderSize : 0)));
    const PageHeader header = readPageHeader(in);
    if (header.type != kInteriorTablePage && header.type != kLeafTablePage) {
      sqliteFail("page " + std::to_string(page) + " is not a table page (" +
                 std::to_string(header.type) + ")");
    }
    // The cell pointer array lies inside its page's usable bytes.
    const std::size_t pointersEnd = header.cellPointers + 2 * std::size_t{header.cellCount};
    if (pointersEnd > static_cast<std::size_t>(offset + file.usableSize)) {
      sqliteFail("read past the end");
    }
    children.clear();
    for (std::uint16_t c = 0; c < header.cellCount; ++c) {
      in.seek(header.cellPointers + 2 * std::size_t{c});
      const std::size_t cell = static_cast<std::size_t>(offset) + in.u16be();
      if (cell >= file.data.size()) sqliteFail("read past the end");
      if (header.type == kInteriorTablePage) {
        in.seek(cell);
        children.push_back(in.u32be());
        continue;
      }
      std::size_t pos = cell;
      const std::uint64_t size = readVarint(file.data, pos);
      const auto rowid = static_cast<std::int64_t>(readVarint(file.data, pos));
      const std::string payload = readPayload(file, pos, size, budget);
      // rows and rowids must grow together, since readTable pairs them by index.
      out.rows.push_back(decodeRecord(asBytes(payload)));
      out.rowids.push_back(rowid);
    }
    if (header.type == kInteriorTablePage) {
      // The right child holds the largest keys, so it goes last. Pushing in reverse then makes the
      // stack pop the leftmost child first.
      children.push_back(header.rightChild);
      for (auto child = children.rbegin(); child != children.rend(); ++child) {
        stack.push_back(*child);
      }
    }
  }
  return out;
}

}  // namespace torlen
