/*
 * Lays out a TIFF or BigTIFF with a single IFD in memory, in either byte order, from raw field
 * values. buildTiff appends header, image bytes and directory in file order and goes back to fill
 * in each offset once it is known. It neither checks nor sorts the fields, so a test can hand in
 * odd types, counts or tag orders. A field that points at the image takes its offset from
 * tiffDataStart, because the data follows the header directly.
 */
#pragma once

// Builds small TIFF and BigTIFF files by hand for tests of cases that real
// writers do not make.

#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace torlen::test {

struct TiffField {
  std::uint16_t tag = 0;
  std::uint16_t type = 3;  // SHORT
  std::vector<std::uint64_t> values;
  // From 0 up it is written as it stands, even if it disagrees with values, which alone decides
  // the bytes stored.
  std::int64_t count = -1;  // -1: the number of values
};

struct TiffLayout {
  bool littleEndian = true;
  bool big = false;
};

inline int tiffFieldSize(int type) {
  switch (type) {
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
      return 8;
    default:
      return 1;
  }
}

// Where image data passed to buildTiff starts.
inline std::uint64_t tiffDataStart(const TiffLayout& layout) { return layout.big ? 16 : 8; }

// A file of header, image data, the IFD and then values too long for their
// entries.
inline Bytes buildTiff(const TiffLayout& layout, const std::vector<TiffField>& fields,
                       const Bytes& imageData = {}) {
  Bytes out;
  auto put = [&](Bytes& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      // Big-endian starts with the highest byte: for 2 bytes the shifts are 8, then 0.
      const int shift = layout.littleEndian ? 8 * i : 8 * (bytes - 1 - i);
      b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  };
  auto patch = [&](std::size_t at, std::uint64_t v, int bytes) {
    Bytes tmp;
    put(tmp, v, bytes);
    for (int i = 0; i < bytes; ++i)
      out[at + static_cast<std::size_t>(i)] = tmp[static_cast<std::size_t>(i)];
  };
  out.push_back(layout.littleEndian ? 'I' : 'M');
  out.push_back(layout.littleEndian ? 'I' : 'M');
  put(out, layout.big ? 43 : 42, 2);
  if (layout.big) {
    put(out, 8, 2);
    put(out, 0, 2);
    put(out, 0, 8);
  } else {
    put(out, 0, 4);
  }
  out.insert(out.end(), imageData.begin(), imageData.end());
  // Puts the IFD at an even offset: 3 image bytes after an 8-byte header end at 11, padded to 12.
  if (out.size() % 2) out.push_back(0);
  const std::uint64_t ifd = out.size();
  patch(layout.big ? 8 : 4, ifd, layout.big ? 8 : 4);
  const int fieldBytes = layout.big ? 8 : 4;
  put(out, fields.size(), layout.big ? 8 : 2);
  std::vector<std::size_t> valueFieldAt;
  for (const TiffField& f : fields) {
    put(out, f.tag, 2);
    put(out, f.type, 2);
    put(out, f.count < 0 ? f.values.size() : static_cast<std::uint64_t>(f.count),
        layout.big ? 8 : 4);
    valueFieldAt.push_back(out.size());
    put(out, 0, fieldBytes);
  }
  put(out, 0, fieldBytes);  // no next IFD
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Bytes values;
    for (std::uint64_t v : fields[i].values) put(values, v, tiffFieldSize(fields[i].type));
    // Short values sit in the entry itself, with the zeros already there as padding: two SHORTs
    // fill a classic entry, three go behind the IFD.
    if (static_cast<int>(values.size()) <= fieldBytes) {
      for (std::size_t j = 0; j < values.size(); ++j) out[valueFieldAt[i] + j] = values[j];
    } else {
      if (out.size() % 2) out.push_back(0);
      patch(valueFieldAt[i], out.size(), fieldBytes);
      out.insert(out.end(), values.begin(), values.end());
    }
  }
  return out;
}

}  // namespace torlen::test
