#pragma once

// The steps of the CFF reader and the charstring interpreter, for tests.

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/cff/cff.h"

namespace torlen {

[[noreturn]] void cffFail(std::string_view reason);

// Guarded big-endian reads inside [tableStart, tableEnd) ("read past the
// table"); readCard32 also refuses a value above tableEnd ("offset out of
// range"). readOffset reads size bytes (1 to 4).
std::int64_t readCard16(const CffReader& reader, std::int64_t position);
std::int64_t readCard32(const CffReader& reader, std::int64_t position);
std::int64_t readOffset(const CffReader& reader, std::int64_t position, int size);

// An operand used as an offset, size, count or index: truncated toward zero,
// NaN as 0 and magnitudes clamped to 2^62, so sums with table positions never
// overflow.
std::int64_t operandToInt(double value);

struct CffIndex {
  CffRanges items;
  std::int64_t next = 0;  // the position just after the INDEX
};
// The INDEX at a position; CFF2 INDEXes have 32-bit counts, at most 1,000,000.
CffIndex readIndex(const CffReader& reader, std::int64_t position, bool isCff2);

// op is the operator byte 0 to 27, or 1200 plus the second byte of an escape.
struct CffDictEntry {
  int op = 0;
  std::vector<double> operands;
};
using CffDict = std::vector<CffDictEntry>;

inline constexpr int kCffCharStrings = 17, kCffPrivate = 18, kCffSubrs = 19, kCffVsindex = 22,
                     kCffBlend = 23, kCffVstore = 24, kCffFontMatrix = 1207, kCffFdArray = 1236,
                     kCffFdSelect = 1237;

// Region count of a vsindex; empty for no variation store (blend then drops
// only its count).
using RegionsFor = std::function<std::int64_t(std::int64_t vsindex)>;

CffDict parseDict(const CffReader& reader, std::int64_t start, std::int64_t end,
                  const RegionsFor& regionsFor);
// A real operand; position is the byte after the 30 and ends past the number.
double readDictReal(const CffReader& reader, std::int64_t& position, std::int64_t end);
std::vector<double> dictOperands(const CffDict& dict, int op);

// The INDEXes and Private DICTs read for one table, each once per position:
// font dicts that name one Private DICT or one Subrs INDEX share it.
struct CachedCffIndex {
  SharedCffRanges items;
  std::int64_t next = 0;
};
struct CffPrivateDict {
  SharedCffRanges localSubrs;  // never null
  std::int64_t vsindex = 0;
};
struct CffTableCache {
  std::map<std::int64_t, CachedCffIndex> indexes;
  std::map<std::pair<std::int64_t, std::int64_t>, CffPrivateDict> privateDicts;  // (start, size)
  std::int64_t itemsRead = 0;  // items of all INDEXes read, at most the table's length
};
const CachedCffIndex& sharedIndex(const CffReader& reader, CffTableCache& cache,
                                  std::int64_t position);

CffPrivateDict readPrivateDict(const CffReader& reader, const CffDict& dict,
                               const RegionsFor& regionsFor, CffTableCache& cache);
SharedCffRanges readLocalSubrs(const CffReader& reader, const CffDict& privateDict,
                               std::int64_t privateStart, CffTableCache& cache);
std::int64_t regionCountFor(const CffReader& reader, std::int64_t vsindex);

}  // namespace torlen
