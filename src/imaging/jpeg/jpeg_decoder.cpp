/*
 * Decodes a JPEG held in memory into an image, accepting sequential and progressive Huffman-coded
 * frames with 8-bit samples. decodeJpeg() creates one JpegDecoder, whose parse() walks the marker
 * segments in file order and keeps tables, frame geometry and flags as shared state for later
 * scans. A sequential scan writes pixels straight into the component planes, while progressive
 * scans build up coefficients that finishProgressive() turns into pixels after parsing. output()
 * then converts the planes to the final image and frees them. The frame header and the Huffman
 * tables a scan needs must come before that scan.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/jpeg/jpeg.h"
#include "imaging/jpeg/jpeg_blocks.h"
#include "imaging/jpeg/jpeg_colour.h"
#include "imaging/jpeg/jpeg_fail.h"
#include "imaging/jpeg/jpeg_idct.h"
#include "imaging/jpeg/jpeg_markers.h"

namespace torlen {

namespace {

// The identifiers of a JFIF APP0 segment and an Adobe APP14 segment.
constexpr std::string_view kJfifIdentifier{"JFIF\0", 5};
constexpr std::string_view kAdobeIdentifier{"Adobe", 5};

// The Adobe APP14 segment: its identifier, a version, two flag words and the
// colour transform (0 none, 1 YCbCr, 2 YCCK).
struct AdobeSegment {
  std::uint16_t version = 0;
  std::uint16_t flags0 = 0;
  std::uint16_t flags1 = 0;
  std::uint8_t transform = 0;
};
// The identifier takes 5 bytes, the three words 6 and the transform 1, so readAdobe() can check
// the size once before reading.
constexpr std::size_t kAdobeSegmentSize = 12;

AdobeSegment readAdobeSegment(ByteReader& in) {
  AdobeSegment adobe;
  in.skip(kAdobeIdentifier.size());
  adobe.version = in.u16be();
  adobe.flags0 = in.u16be();
  adobe.flags1 = in.u16be();
  adobe.transform = in.u8();
  return adobe;
}

// A scan header (T.81 B.2.3): Ns component selectors Cs, each with its DC
// and AC table selectors Td and Ta, then Ss, Se, Ah and Al.
struct JpegScanHeader {
  int componentCount = 0;
  int selectors[4] = {};
  int td[4] = {};
  int ta[4] = {};
  int ss = 0, se = 0, ah = 0, al = 0;
};

// Fails with "bad scan header" when Ns is outside 1 to 4 or the segment is
// too short for it.
JpegScanHeader readScanHeader(ByteReader& in) {
  JpegScanHeader scan;
  scan.componentCount = in.u8();
  const int ns = scan.componentCount;
  // Two bytes per component and three closing bytes must remain, which is 9 for a three-component
  // scan. The upper limit of 4 also keeps the loop inside the fixed arrays.
  if (ns < 1 || ns > 4 || !in.has(2 * static_cast<std::size_t>(ns) + 3)) {
    jpegFail("bad scan header");
  }
  for (int i = 0; i < ns; ++i) {
    scan.selectors[i] = in.u8();
    const std::uint8_t tables = in.u8();
    // The high nibble picks the DC table and the low one the AC table: 0x12 gives td 1 and ta 2.
    // Values up to 15 pass here; readScan() rejects those above 3.
    scan.td[i] = tables >> 4;
    scan.ta[i] = tables & 15;
  }
  scan.ss = in.u8();
  scan.se = in.u8();
  const std::uint8_t approximation = in.u8();
  scan.ah = approximation >> 4;
  scan.al = approximation & 15;
  return scan;
}

// One colour component with its own sample grid. Sizes exist twice: the blocks that cover the
// component's real samples, and the larger plane grid padded to whole MCUs, which is what the
// buffers are allocated for.
struct JpegComponent {
  std::int64_t id = 0;
  std::int64_t h = 1, v = 1;
  std::int64_t tq = 0;
  // Set again by each scan header that names this component.
  std::int64_t td = 0, ta = 0;
  std::int64_t width = 0, height = 0;
  std::int64_t blocksPerRow = 0, blockRows = 0;
  std::int64_t planeBlocksPerRow = 0, planeBlockRows = 0;
  Bytes plane;
  // Allocated for progressive frames only, 64 values per block of the plane grid, and kept across
  // scans because each scan adds to them.
  std::vector<std::int16_t> coefficients;
  std::int64_t dcPredictor = 0;

  std::int64_t stride() const { return planeBlocksPerRow * 8; }
  std::uint8_t* blockPixels(std::int64_t row, std::int64_t col) {
    return plane.data() + row * 8 * stride() + col * 8;
  }
  // Blocks lie one after another here, unlike in the pixel plane, where the 8 rows of a block are
  // stride() bytes apart.
  std::int16_t* blockCoefficients(std::int64_t row, std::int64_t col) {
    return coefficients.data() + (row * planeBlocksPerRow + col) * 64;
  }
};

struct JpegDecoder {
  // Both the file bytes and the progress callback are borrowed, so they must outlive the decoder.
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
  // Starts at -1 so that a first report of 0 is not taken for a repeat.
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

  // Progress runs from 0 to 1000; parsing fills the first 800 and the conversion to rows the rest.
  // Repeated values are dropped.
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

  // Where a view into the file starts.
  std::int64_t offsetOf(std::span<const std::uint8_t> part) const {
    // Only meaningful for views into data, since it subtracts pointers.
    return part.data() - data.data();
  }

  void parse();
  void readFrame(const JpegSegment& segment);
  void readHuffmanTables(const JpegSegment& segment);
  void readQuantTables(const JpegSegment& segment);
  void readAdobe(const JpegSegment& segment);
  // Decodes the scan; returns the position of the marker after its
  // entropy-coded data, or the end of the file.
  std::int64_t readScan(const JpegSegment& segment);
  void decodeScan(const std::vector<JpegComponent*>& scan, int ss, int se, int ah, int al);
  void decodeBlock(JpegComponent& c, std::int64_t row, std::int64_t col, int ss, int se, int ah,
                   int al);
  void countStarved(std::int64_t blocks);
  void finishProgressive();
  ImagePtr output();
};

// Handles segments strictly in file order, so a table sent between two scans affects only what is
// decoded after it. Reaching the end without a frame or scan is not an error here; decodeJpeg()
// checks for both.
void JpegDecoder::parse() {
  JpegMarkerWalk walk(data);
  JpegSegment segment;
  for (;;) {
    const JpegWalkStep step = walk.next(segment);
    if (step == jwEnd) return;
    if (step == jwTruncatedHeader) jpegFail("truncated header");
    if (!segment.complete()) jpegFail("truncated segment");
    switch (segment.marker) {
      case kSof0:
      case kSof1:
      case kSof2:
        readFrame(segment);
        break;
      case kSof3:
      case kSof5:
      case kSof6:
      case kSof7:
        jpegFail("lossless / hierarchical JPEG is not supported");
      case kSof9:
      case kSof10:
      case kSof11:
      case kSof13:
      case kSof14:
      case kSof15:
        jpegFail("arithmetic coding is not supported");
      case kDht:
        readHuffmanTables(segment);
        break;
      case kDqt:
        readQuantTables(segment);
        break;
      case kDri:
        // An interval of 0 turns restarts off. A later segment replaces the value for the scans
        // after it.
        restartInterval = jpegPayloadReader(segment, "truncated restart interval").u16be();
        break;
      case kApp0:
        if (hasJpegIdentifier(segment.payload, kJfifIdentifier)) jfif = true;
        break;
      case kApp1:
        // Once an orientation other than 1 has been found, further APP1 segments are not looked
        // at.
        if (orientation == 1) {
          orientation = readExifOrientation(data, offsetOf(segment.payload),
                                            static_cast<std::int64_t>(segment.payload.size()));
        }
        break;
      case kApp14:
        readAdobe(segment);
        break;
      case kSos:
        // Entropy-coded data has no length field, so the walk must be moved past it to the
        // position where readScan() found the next marker.
        walk.seek(static_cast<std::size_t>(readScan(segment)));
        break;
      default:
        break;
    }
  }
}

// Validates the frame and derives its block geometry before allocating anything of image size. The
// order matters: hmax and vmax must be final before the component sizes can be computed from them.
void JpegDecoder::readFrame(const JpegSegment& segment) {
  if (frameSeen) jpegFail("more than one frame");
  ByteReader in = jpegPayloadReader(segment, "truncated frame header");
  if (!in.has(6)) in.fail();  // P, Y, X and Nf
  const JpegFrameHeader frame = readJpegFrameHeader(in);
  if (frame.precision != 8) {
    jpegFail("only 8-bit precision is supported (got " + std::to_string(frame.precision) + ")");
  }
  height = frame.height;
  width = frame.width;
  if (width == 0 || height == 0) jpegFail("image size missing (DNL is not supported)");
  if (width * height > kMaxImagePixels) jpegFail("image too large");
  const int nf = in.u8();
  if (nf != 1 && nf != 3 && nf != 4) jpegFail("unsupported component count " + std::to_string(nf));
  if (!in.has(3 * static_cast<std::size_t>(nf))) in.fail();
  components.resize(static_cast<std::size_t>(nf));
  for (JpegComponent& c : components) {
    const JpegFrameComponent given = readJpegFrameComponent(in);
    c.id = given.id;
    c.h = given.h;
    c.v = given.v;
    c.tq = given.tq;
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) jpegFail("bad sampling factors");
    if (c.tq > 3) jpegFail("bad quantization table index");
    hmax = std::max(hmax, c.h);
    vmax = std::max(vmax, c.v);
  }
  // A lone component is coded block by block whatever its sampling factors say, so they are reset
  // to 1. Otherwise a 2x2 grey image would be laid out in 16x16 MCUs.
  if (nf == 1) components[0].h = components[0].v = hmax = vmax = 1;

  // Divisions round up. With width 100 and hmax 2 there are 7 MCUs per row; a component with h 2
  // has 13 blocks per row in a plane 14 blocks wide, and one with h 1 has width 50 and 7 blocks in
  // both.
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
  progressive = segment.marker == kSof2;
  for (auto& c : components) {
    const auto blocks = static_cast<std::size_t>(c.planeBlocksPerRow * c.planeBlockRows);
    c.plane.assign(blocks * 64, 0);
    if (progressive) c.coefficients.assign(blocks * 64, 0);
  }
  // Set last, so that readScan() only runs with complete geometry and allocated planes.
  frameSeen = true;
}

// One segment may carry several tables, each a class and index byte, 16 length counts and the
// symbols. A table sent again replaces the earlier one.
void JpegDecoder::readHuffmanTables(const JpegSegment& segment) {
  ByteReader in = jpegPayloadReader(segment, "truncated Huffman table");
  while (!in.atEnd()) {
    const std::uint8_t tcth = in.u8();
    // Bit 4 is the class and the low two bits the index, so 0x11 is AC table 1, while 0x20 and
    // 0x04 are rejected.
    if (tcth > 31 || (tcth & 0x0C) != 0) jpegFail("bad Huffman table");
    const std::span<const std::uint8_t, 16> counts = in.bytes(16).first<16>();
    std::size_t total = 0;
    for (auto c : counts) total += c;
    // Sixteen byte counts can add up to 4080, but the table holds 256 symbols and
    // buildJpegHuffTable() copies as many as the counts say.
    if (total > 256) in.fail();
    (tcth >> 4 == 0 ? dcTables : acTables)[tcth & 3] = buildJpegHuffTable(counts, in.bytes(total));
  }
}

void JpegDecoder::readQuantTables(const JpegSegment& segment) {
  ByteReader in = jpegPayloadReader(segment, "truncated quantization table");
  while (!in.atEnd()) {
    const std::uint8_t pqtq = in.u8();
    const int pq = pqtq >> 4;
    const int tq = pqtq & 15;
    if (tq > 3 || pq > 1) jpegFail("bad quantization table");
    // Entries are one byte for pq 0 and two for pq 1, so a table takes 64 or 128 bytes.
    ByteReader table = in.sub(64 * static_cast<std::size_t>(pq + 1));
    for (int i = 0; i < 64; ++i) {
      // Values arrive in zig-zag order and are stored in natural order, which lets
      // finishProgressive() multiply coefficient and quantizer by the same index.
      quant[tq][JPEG_ZIGZAG[i]] = static_cast<std::int32_t>(pq == 0 ? table.u8() : table.u16be());
    }
  }
}

// A later Adobe segment overrides an earlier one; a short one is ignored.
void JpegDecoder::readAdobe(const JpegSegment& segment) {
  if (segment.payload.size() < kAdobeSegmentSize) return;
  if (!hasJpegIdentifier(segment.payload, kAdobeIdentifier)) return;
  ByteReader in = jpegPayloadReader(segment, "truncated Adobe segment");
  adobe = true;
  adobeTransform = readAdobeSegment(in).transform;
}

// Checks the header against the frame and the tables before any block is decoded, because the
// block functions index the tables and coefficient arrays with these values.
std::int64_t JpegDecoder::readScan(const JpegSegment& segment) {
  if (!frameSeen) jpegFail("scan before frame header");
  ByteReader in = jpegPayloadReader(segment, "truncated scan header");
  const JpegScanHeader header = readScanHeader(in);
  const int ns = header.componentCount;
  std::vector<JpegComponent*> scan;
  for (int i = 0; i < ns; ++i) {
    JpegComponent* found = nullptr;
    for (auto& c : components) {
      if (c.id == header.selectors[i]) found = &c;
    }
    if (!found) jpegFail("scan names an unknown component");
    if (header.td[i] > 3 || header.ta[i] > 3) jpegFail("bad Huffman table index");
    found->td = header.td[i];
    found->ta = header.ta[i];
    scan.push_back(found);
  }
  const int ss = header.ss;
  const int se = header.se;
  const int ah = header.ah;
  const int al = header.al;
  if (progressive) {
    // Keeping the band within 0 to 63 keeps coefficient positions inside a block. DC and AC must
    // travel in separate scans, and an AC scan covers a single component.
    if (se < ss || se > 63 || al > 13) jpegFail("bad progressive scan");
    if (ss == 0 && se != 0) jpegFail("bad progressive DC scan");
    if (ss > 0 && ns != 1) jpegFail("progressive AC scan with several components");
  }
  // A DC refinement scan sends plain bits, so it is not required to have a DC table.
  const bool needDc = !progressive || (ss == 0 && ah == 0);
  const bool needAc = !progressive || ss > 0;
  for (const JpegComponent* c : scan) {
    if (needDc && !dcTables[c->td].defined) jpegFail("missing DC Huffman table");
    if (needAc && !acTables[c->ta].defined) jpegFail("missing AC Huffman table");
  }

  // A scan of one component visits only the blocks covering its real samples. An interleaved scan
  // visits whole MCUs, padding blocks included.
  std::int64_t visits = scan[0]->blocksPerRow * scan[0]->blockRows;
  if (ns > 1) {
    visits = 0;
    for (const JpegComponent* c : scan) visits += c->h * c->v * mcusPerRow * mcuRows;
  }
  scanVisits += visits;
  // Tested before decoding, so the scan that would exceed the limit costs no work.
  if (scanVisits > 1024 * starvedLimit) jpegFail("too many scans");

  ++scanCount;
  // Each scan starts byte-aligned right after its header, with no bits, DC predictions or
  // end-of-band run left from the scan before.
  reader = JpegBitReader{};
  reader.data = data;
  reader.position = offsetOf(segment.payload) + static_cast<std::int64_t>(segment.payload.size());
  for (auto& c : components) c.dcPredictor = 0;
  eobRun = 0;
  decodeScan(scan, ss, se, ah, al);

  // Skips stuffed zeros (FF 00), fill bytes and restart markers, which belong to the scan data.
  // The position returned is that of the 0xFF itself, so for FF D9 the walk still sees the whole
  // marker.
  for (std::int64_t q = reader.position; q + 1 < size(); ++q) {
    const std::uint8_t next = data[q + 1];
    if (data[q] == 0xFF && next != 0x00 && next != 0xFF && !isJpegRestartMarker(next)) return q;
  }
  return size();
}

// Picks the coding step for one block. Sequential blocks become pixels at once, using the
// quantization table held at that moment; progressive ones only update coefficients.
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
    // Refinement gets a pending end-of-band run passed in, since blocks inside the run can still
    // hold correction bits for coefficients that are already nonzero.
    decodeAcRefine(reader, acTables[c.ta], coefficients, ss, se, al, eobRun);
  } else if (eobRun > 0) {
    // This block lies inside an end-of-band run, so its band stays zero and no bits are read. A
    // run of 3 skips the next three blocks.
    --eobRun;
  } else {
    decodeAcFirst(reader, acTables[c.ta], coefficients, ss, se, al, eobRun);
  }
}

// Called after each row of blocks or MCUs. Once the reader has run dry the whole row counts as
// starved, so a truncated file still yields a picture, but many scans over missing data end in an
// error.
void JpegDecoder::countStarved(std::int64_t blocks) {
  if (!jpegDataExhausted(reader)) return;
  starvedBlocks += blocks;
  if (starvedBlocks > starvedLimit) jpegFail("image data ends too early");
}

void JpegDecoder::decodeScan(const std::vector<JpegComponent*>& scan, int ss, int se, int ah,
                             int al) {
  std::int64_t countdown = restartInterval;
  // Runs before each unit, not after, so no restart marker is expected behind the last one. With
  // an interval of 2 the countdown goes 2, 1, 0 over two units, and the marker is consumed before
  // the third.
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
    // With one component the restart unit is a single block and the loop leaves out the padding
    // blocks.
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
  // Factors of 2x2, 1x1 and 1x1 give 4 + 1 + 1 = 6 blocks per MCU.
  for (const JpegComponent* c : scan) blocksPerMcu += c->h * c->v;
  for (std::int64_t mcuRow = 0; mcuRow < mcuRows; ++mcuRow) {
    for (std::int64_t mcu = 0; mcu < mcusPerRow; ++mcu) {
      restartStep();
      for (JpegComponent* c : scan) {
        for (std::int64_t r = 0; r < c->v; ++r) {
          for (std::int64_t col = 0; col < c->h; ++col) {
            // Each component advances by its own v rows and h columns per MCU: with h 2, MCU 3
            // covers block columns 6 and 7.
            decodeBlock(*c, mcuRow * c->v + r, mcu * c->h + col, ss, se, ah, al);
          }
        }
      }
    }
    countStarved(blocksPerMcu * mcusPerRow);
    reportScanPosition();
  }
}

// Dequantises and transforms the collected coefficients. It must wait until all scans are read,
// since a later scan may still refine any coefficient, and it uses the quantization tables as they
// stand after parsing.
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
    // Frees this component's coefficients before the next one is processed, which lowers the
    // memory held when the image is made.
    c.coefficients = {};
  }
}

ImagePtr JpegDecoder::output() {
  std::vector<JpegPlane> planes;
  for (const auto& c : components) {
    // The plane entry borrows the pixel pointer, so the components may be released only after the
    // conversion.
    planes.push_back(JpegPlane{c.id, c.h, c.v, c.width, c.height, c.plane.data(), c.stride()});
  }
  JpegColourInputs inputs{
      static_cast<std::int64_t>(components.size()), jfif, adobe, adobeTransform, hmax, vmax};
  ImagePtr image = convertJpegRows(planes, inputs, width, height, progress, lastProgress);
  components = {};
  return image;
}

}  // namespace

bool isJpeg(std::span<const std::uint8_t> data) {
  // The third byte is the 0xFF that starts the marker following SOI.
  return data.size() >= 3 && data[0] == 0xFF && data[1] == kSoi && data[2] == 0xFF;
}

ImagePtr decodeJpeg(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  if (!isJpeg(data)) jpegFail("not a JPEG");
  // The decoder's tables are large; keep them off the caller's stack.
  auto decoder = std::make_unique<JpegDecoder>(data, progress);
  decoder->parse();
  if (!decoder->frameSeen) jpegFail("no frame header");
  if (decoder->scanCount == 0) jpegFail("no image data");
  // Progressive planes hold only zeros until this step, so it has to precede output().
  if (decoder->progressive) decoder->finishProgressive();
  decoder->report(800);
  ImagePtr image = decoder->output();
  // Orientation is applied to the finished image, so all decoding before it works in the stored
  // layout.
  if (decoder->orientation != 1) image = applyOrientation(*image, decoder->orientation);
  decoder->report(1000);
  return image;
}

}  // namespace torlen
