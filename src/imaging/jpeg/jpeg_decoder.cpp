#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/jpeg/jpeg.h"
#include "imaging/jpeg/jpeg_color.h"
#include "imaging/jpeg/jpeg_entropy.h"

namespace torlen {

namespace {

struct JpegComponent {
  std::int64_t id = 0;
  std::int64_t h = 1, v = 1;
  std::int64_t tq = 0;
  std::int64_t td = 0, ta = 0;
  std::int64_t width = 0, height = 0;
  std::int64_t blocksPerRow = 0, blockRows = 0;
  std::int64_t planeBlocksPerRow = 0, planeBlockRows = 0;
  Bytes plane;
  std::vector<std::int16_t> coefficients;
  std::int64_t dcPredictor = 0;

  std::int64_t stride() const { return planeBlocksPerRow * 8; }
  std::uint8_t* blockPixels(std::int64_t row, std::int64_t col) {
    return plane.data() + row * 8 * stride() + col * 8;
  }
  std::int16_t* blockCoefficients(std::int64_t row, std::int64_t col) {
    return coefficients.data() + (row * planeBlocksPerRow + col) * 64;
  }
};

struct JpegDecoder {
  std::span<const std::uint8_t> data;
  const ProgressFn& progress;

  std::int32_t quant[4][64] = {};
  JpegHuffTable dcTables[4] = {};
  JpegHuffTable acTables[4] = {};
  bool frameSeen = false;
  bool progressive = false;
  std::int64_t width = 0, height = 0;
  std::int64_t hmax = 1, vmax = 1;
  std::int64_t mcusPerRow = 0, mcuRows = 0;
  std::vector<JpegComponent> components;
  std::int64_t restartInterval = 0;
  std::int64_t scanCount = 0;
  bool jfif = false;
  bool adobe = false;
  std::uint8_t adobeTransform = 0;
  std::int64_t orientation = 1;
  JpegBitReader reader;
  std::int64_t eobRun = 0;
  std::int64_t lastProgress = -1;

  // Blocks decoded after the entropy-coded data ran out, over all scans, and
  // the most that a file cut short inside one scan can need: every block of
  // the frame once.
  std::int64_t starvedBlocks = 0;
  std::int64_t starvedLimit = 0;
  // Block visits of all scans. A valid progression sends each bit of each
  // coefficient once, which is at most 1 DC and 13 refinement scans plus 63 x
  // 14 AC scans per component, so more than 1024 visits per block of the frame
  // can only come from scans repeated to make decoding endless.
  std::int64_t scanVisits = 0;

  JpegDecoder(std::span<const std::uint8_t> d, const ProgressFn& p) : data(d), progress(p) {}

  std::int64_t size() const { return static_cast<std::int64_t>(data.size()); }
  std::uint32_t u16(std::int64_t at) const { return data[at] << 8 | data[at + 1]; }

  void report(std::int64_t done) {
    if (!progress || done == lastProgress) return;
    lastProgress = done;
    progress(done, 1000);
  }
  void reportScanPosition() {
    if (progress)
      report(
          std::min(reader.position * 800 / std::max<std::int64_t>(size(), 1), std::int64_t{800}));
  }

  void parse();
  void readFrame(std::uint8_t marker, std::int64_t at, std::int64_t length);
  void readHuffmanTables(std::int64_t at, std::int64_t end);
  void readQuantTables(std::int64_t at, std::int64_t end);
  std::int64_t readScan(std::int64_t at, std::int64_t length);
  void decodeScan(const std::vector<JpegComponent*>& scan, int ss, int se, int ah, int al);
  void decodeBlock(JpegComponent& c, std::int64_t row, std::int64_t col, int ss, int se, int ah,
                   int al);
  void countStarved(std::int64_t blocks);
  void finishProgressive();
  ImagePtr output();
};

void JpegDecoder::parse() {
  std::int64_t pos = 2;
  while (pos < size()) {
    if (data[pos] != 0xFF) {
      ++pos;
      continue;
    }
    while (pos < size() && data[pos] == 0xFF) ++pos;
    if (pos >= size()) break;
    const std::uint8_t m = data[pos++];
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;
    if (m == 0xD9) break;
    if (pos + 2 > size()) jpegFail("truncated header");
    const std::int64_t length = u16(pos);
    if (length < 2 || length > size() - pos) jpegFail("truncated segment");
    const std::int64_t payload = pos + 2;
    const std::int64_t end = pos + length;
    pos = end;
    switch (m) {
      case 0xC0:
      case 0xC1:
      case 0xC2:
        readFrame(m, payload, length);
        break;
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
        jpegFail("lossless / hierarchical JPEG is not supported");
      case 0xC9:
      case 0xCA:
      case 0xCB:
      case 0xCD:
      case 0xCE:
      case 0xCF:
        jpegFail("arithmetic coding is not supported");
      case 0xC4:
        readHuffmanTables(payload, end);
        break;
      case 0xDB:
        readQuantTables(payload, end);
        break;
      case 0xDD:
        if (length <= 3) jpegFail("truncated restart interval");
        restartInterval = u16(payload);
        break;
      case 0xE0:
        if (length >= 7 && std::memcmp(&data[payload], "JFIF", 5) == 0) jfif = true;
        break;
      case 0xE1:
        if (orientation == 1) orientation = readExifOrientation(data, payload, length - 2);
        break;
      case 0xEE:
        if (length >= 14 && std::memcmp(&data[payload], "Adobe", 5) == 0) {
          adobe = true;
          adobeTransform = data[payload + 11];
        }
        break;
      case 0xDA:
        pos = readScan(payload, length);
        break;
      default:
        break;
    }
  }
}

void JpegDecoder::readFrame(std::uint8_t marker, std::int64_t at, std::int64_t length) {
  if (frameSeen) jpegFail("more than one frame");
  if (length <= 7) jpegFail("truncated frame header");
  const int precision = data[at];
  if (precision != 8) {
    jpegFail("only 8-bit precision is supported (got " + std::to_string(precision) + ")");
  }
  height = u16(at + 1);
  width = u16(at + 3);
  if (width == 0 || height == 0) jpegFail("image size missing (DNL is not supported)");
  if (width * height > kMaxImagePixels) jpegFail("image too large");
  const int nf = data[at + 5];
  if (nf != 1 && nf != 3 && nf != 4) jpegFail("unsupported component count " + std::to_string(nf));
  if (length < 3 * nf + 8) jpegFail("truncated frame header");
  components.resize(static_cast<std::size_t>(nf));
  for (int i = 0; i < nf; ++i) {
    JpegComponent& c = components[static_cast<std::size_t>(i)];
    const std::int64_t p = at + 6 + 3 * i;
    c.id = data[p];
    c.h = data[p + 1] >> 4;
    c.v = data[p + 1] & 15;
    c.tq = data[p + 2];
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) jpegFail("bad sampling factors");
    if (c.tq > 3) jpegFail("bad quantization table index");
    hmax = std::max(hmax, c.h);
    vmax = std::max(vmax, c.v);
  }
  if (nf == 1) components[0].h = components[0].v = hmax = vmax = 1;

  mcusPerRow = (width + 8 * hmax - 1) / (8 * hmax);
  mcuRows = (height + 8 * vmax - 1) / (8 * vmax);
  std::int64_t dataBlocks = 0;
  for (auto& c : components) {
    c.width = (width * c.h + hmax - 1) / hmax;
    c.height = (height * c.v + vmax - 1) / vmax;
    c.blocksPerRow = (c.width + 7) / 8;
    c.blockRows = (c.height + 7) / 8;
    c.planeBlocksPerRow = c.h * mcusPerRow;
    c.planeBlockRows = c.v * mcuRows;
    dataBlocks += c.blocksPerRow * c.blockRows;
    starvedLimit += c.planeBlocksPerRow * c.planeBlockRows;
  }
  // Every block of the frame takes at least one bit of entropy-coded data (a
  // DC code); a file far shorter than that cannot describe the image, and the
  // planes are not allocated for it.
  if (dataBlocks > 8 * size()) jpegFail("file too short for its image size");
  for (auto& c : components) {
    const auto blocks = static_cast<std::size_t>(c.planeBlocksPerRow * c.planeBlockRows);
    c.plane.assign(blocks * 64, 0);
    if (marker == 0xC2) c.coefficients.assign(blocks * 64, 0);
  }
  frameSeen = true;
  progressive = marker == 0xC2;
}

void JpegDecoder::readHuffmanTables(std::int64_t at, std::int64_t end) {
  while (at < end) {
    const std::uint8_t tcth = data[at];
    if (tcth > 31 || (tcth & 0x0C) != 0) jpegFail("bad Huffman table");
    if (end - at < 17) jpegFail("truncated Huffman table");
    std::span<const std::uint8_t, 16> counts(&data[at + 1], 16);
    std::int64_t total = 0;
    for (auto c : counts) total += c;
    if (total > 256 || total > end - at - 17) jpegFail("truncated Huffman table");
    JpegHuffTable table = buildJpegHuffTable(counts, data.subspan(at + 17, total));
    (tcth >> 4 == 0 ? dcTables : acTables)[tcth & 3] = table;
    at += 17 + total;
  }
}

void JpegDecoder::readQuantTables(std::int64_t at, std::int64_t end) {
  while (at < end) {
    const int pq = data[at] >> 4;
    const int tq = data[at] & 15;
    if (tq > 3 || pq > 1) jpegFail("bad quantization table");
    const std::int64_t bytes = 64 * (pq + 1);
    if (end - at - 1 < bytes) jpegFail("truncated quantization table");
    for (int i = 0; i < 64; ++i) {
      quant[tq][JPEG_ZIGZAG[i]] =
          static_cast<std::int32_t>(pq == 0 ? data[at + 1 + i] : u16(at + 1 + 2 * i));
    }
    at += 1 + bytes;
  }
}

std::int64_t JpegDecoder::readScan(std::int64_t at, std::int64_t length) {
  if (!frameSeen) jpegFail("scan before frame header");
  if (length <= 2) jpegFail("truncated scan header");
  const int ns = data[at];
  if (ns < 1 || ns > 4 || length < 2 * ns + 6) jpegFail("bad scan header");
  std::vector<JpegComponent*> scan;
  for (int i = 0; i < ns; ++i) {
    const std::uint8_t selector = data[at + 1 + 2 * i];
    JpegComponent* found = nullptr;
    for (auto& c : components) {
      if (c.id == selector) found = &c;
    }
    if (!found) jpegFail("scan names an unknown component");
    const std::uint8_t tables = data[at + 2 + 2 * i];
    if ((tables >> 4) > 3 || (tables & 15) > 3) jpegFail("bad Huffman table index");
    found->td = tables >> 4;
    found->ta = tables & 15;
    scan.push_back(found);
  }
  const std::int64_t p = at + 1 + 2 * ns;
  const int ss = data[p];
  const int se = data[p + 1];
  const int ah = data[p + 2] >> 4;
  const int al = data[p + 2] & 15;
  if (progressive) {
    if (se < ss || se > 63 || al > 13) jpegFail("bad progressive scan");
    if (ss == 0 && se != 0) jpegFail("bad progressive DC scan");
    if (ss > 0 && ns != 1) jpegFail("progressive AC scan with several components");
  }
  const bool needDc = !progressive || (ss == 0 && ah == 0);
  const bool needAc = !progressive || ss > 0;
  for (const JpegComponent* c : scan) {
    if (needDc && !dcTables[c->td].defined) jpegFail("missing DC Huffman table");
    if (needAc && !acTables[c->ta].defined) jpegFail("missing AC Huffman table");
  }

  std::int64_t visits = scan[0]->blocksPerRow * scan[0]->blockRows;
  if (ns > 1) {
    visits = 0;
    for (const JpegComponent* c : scan) visits += c->h * c->v * mcusPerRow * mcuRows;
  }
  scanVisits += visits;
  if (scanVisits > 1024 * starvedLimit) jpegFail("too many scans");

  ++scanCount;
  reader = JpegBitReader{};
  reader.data = data;
  reader.position = at + length - 2;
  for (auto& c : components) c.dcPredictor = 0;
  eobRun = 0;
  decodeScan(scan, ss, se, ah, al);

  for (std::int64_t q = reader.position; q + 1 < size(); ++q) {
    const std::uint8_t next = data[q + 1];
    if (data[q] == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) return q;
  }
  return size();
}

void JpegDecoder::decodeBlock(JpegComponent& c, std::int64_t row, std::int64_t col, int ss, int se,
                              int ah, int al) {
  if (!progressive) {
    decodeBlockBaseline(reader, c.dcPredictor, dcTables[c.td], acTables[c.ta], quant[c.tq],
                        c.blockPixels(row, col), c.stride());
    return;
  }
  std::int16_t* coefficients = c.blockCoefficients(row, col);
  if (ss == 0) {
    decodeDcProgressive(reader, c.dcPredictor, &dcTables[c.td], coefficients, ah > 0, al);
  } else if (ah > 0) {
    decodeAcRefine(reader, acTables[c.ta], coefficients, ss, se, al, eobRun);
  } else if (eobRun > 0) {
    --eobRun;
  } else {
    decodeAcFirst(reader, acTables[c.ta], coefficients, ss, se, al, eobRun);
  }
}

void JpegDecoder::countStarved(std::int64_t blocks) {
  if (!jpegDataExhausted(reader)) return;
  starvedBlocks += blocks;
  if (starvedBlocks > starvedLimit) jpegFail("image data ends too early");
}

void JpegDecoder::decodeScan(const std::vector<JpegComponent*>& scan, int ss, int se, int ah,
                             int al) {
  std::int64_t countdown = restartInterval;
  auto restartStep = [&] {
    if (restartInterval == 0) return;
    if (countdown == 0) {
      processRestart(reader);
      for (auto& c : components) c.dcPredictor = 0;
      eobRun = 0;
      countdown = restartInterval;
    }
    --countdown;
  };

  if (scan.size() == 1) {
    JpegComponent& c = *scan[0];
    for (std::int64_t row = 0; row < c.blockRows; ++row) {
      for (std::int64_t col = 0; col < c.blocksPerRow; ++col) {
        restartStep();
        decodeBlock(c, row, col, ss, se, ah, al);
      }
      countStarved(c.blocksPerRow);
      if (row % 8 == 0) reportScanPosition();
    }
    return;
  }
  std::int64_t blocksPerMcu = 0;
  for (const JpegComponent* c : scan) blocksPerMcu += c->h * c->v;
  for (std::int64_t mcuRow = 0; mcuRow < mcuRows; ++mcuRow) {
    for (std::int64_t mcu = 0; mcu < mcusPerRow; ++mcu) {
      restartStep();
      for (JpegComponent* c : scan) {
        for (std::int64_t r = 0; r < c->v; ++r) {
          for (std::int64_t col = 0; col < c->h; ++col) {
            decodeBlock(*c, mcuRow * c->v + r, mcu * c->h + col, ss, se, ah, al);
          }
        }
      }
    }
    countStarved(blocksPerMcu * mcusPerRow);
    reportScanPosition();
  }
}

void JpegDecoder::finishProgressive() {
  alignas(16) std::int32_t block[64];
  for (auto& c : components) {
    const std::int32_t* q = quant[c.tq];
    for (std::int64_t row = 0; row < c.blockRows; ++row) {
      for (std::int64_t col = 0; col < c.blocksPerRow; ++col) {
        const std::int16_t* coefficients = c.blockCoefficients(row, col);
        for (int i = 0; i < 64; ++i) block[i] = coefficients[i] * q[i];
        idctBlock(block, c.blockPixels(row, col), c.stride());
      }
    }
    c.coefficients = {};
  }
}

ImagePtr JpegDecoder::output() {
  std::vector<JpegPlane> planes;
  for (const auto& c : components) {
    planes.push_back(JpegPlane{c.id, c.h, c.v, c.width, c.height, c.plane.data(), c.stride()});
  }
  JpegColorInputs inputs{
      static_cast<std::int64_t>(components.size()), jfif, adobe, adobeTransform, hmax, vmax};
  ImagePtr image = convertJpegRows(planes, inputs, width, height, progress, lastProgress);
  components = {};
  return image;
}

}  // namespace

bool isJpeg(std::span<const std::uint8_t> data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

ImagePtr decodeJpeg(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  if (!isJpeg(data)) jpegFail("not a JPEG");
  // The decoder's tables are large; keep them off the caller's stack.
  auto decoder = std::make_unique<JpegDecoder>(data, progress);
  decoder->parse();
  if (!decoder->frameSeen) jpegFail("no frame header");
  if (decoder->scanCount == 0) jpegFail("no image data");
  if (decoder->progressive) decoder->finishProgressive();
  decoder->report(800);
  ImagePtr image = decoder->output();
  if (decoder->orientation != 1) image = applyOrientation(*image, decoder->orientation);
  decoder->report(1000);
  return image;
}

}  // namespace torlen
