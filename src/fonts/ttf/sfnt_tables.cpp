/*
 * Converts big-endian sfnt structures to structs and, for the header and table record, back to
 * bytes. Each reader expects a ByteReader standing at the start of its structure and moves it
 * forward field by field, so the order of reads and the widths of the skips decide which bytes
 * land in which field. The append functions write the same fields in the same order as their
 * readers.
 */
#include "fonts/ttf/sfnt_tables.h"

namespace torlen {

SfntHeader readSfntHeader(ByteReader& in) {
  SfntHeader h;
  h.sfntVersion = in.u32be();
  h.numTables = in.u16be();
  h.searchRange = in.u16be();
  h.entrySelector = in.u16be();
  h.rangeShift = in.u16be();
  return h;
}

void appendSfntHeader(Bytes& out, const SfntHeader& h) {
  appendU32be(out, h.sfntVersion);
  appendU16be(out, h.numTables);
  appendU16be(out, h.searchRange);
  appendU16be(out, h.entrySelector);
  appendU16be(out, h.rangeShift);
}

TableRecord readTableRecord(ByteReader& in) {
  TableRecord r;
  r.tag = std::string(in.text(4));
  r.checksum = in.u32be();
  r.offset = in.u32be();
  r.length = in.u32be();
  return r;
}

void appendTableRecord(Bytes& out, const TableRecord& r) {
  // Copies exactly four bytes, so the tag must hold at least four; a three-letter name needs its
  // trailing space, as in "cvt ".
  out.insert(out.end(), r.tag.begin(), r.tag.begin() + 4);
  appendU32be(out, r.checksum);
  appendU32be(out, r.offset);
  appendU32be(out, r.length);
}

HeadTable readHeadTable(ByteReader& in) {
  HeadTable h;
  in.skip(18);  // version, fontRevision, checkSumAdjustment, magicNumber, flags
  h.unitsPerEm = in.u16be();
  in.skip(16);  // created, modified
  h.xMin = in.i16be();
  h.yMin = in.i16be();
  h.xMax = in.i16be();
  h.yMax = in.i16be();
  h.macStyle = in.u16be();
  in.skip(4);  // lowestRecPPEM, fontDirectionHint
  // 18 + 2 + 16 + 8 + 2 + 4 bytes come before, which puts this field at byte 50.
  h.indexToLocFormat = in.i16be();
  return h;
}

HheaTable readHheaTable(ByteReader& in) {
  HheaTable h;
  in.skip(4);  // version
  h.ascender = in.i16be();
  h.descender = in.i16be();
  h.lineGap = in.i16be();
  in.skip(24);  // advanceWidthMax .. metricDataFormat
  h.numberOfHMetrics = in.u16be();
  return h;
}

Os2Table readOs2Table(ByteReader& in, std::int64_t tableLength) {
  Os2Table t;
  // A short table is no error: the flags stay false and tell the caller which fields were read.
  if (tableLength < 64) return t;
  in.skip(62);  // version up to achVendID
  t.hasFsSelection = true;
  t.fsSelection = in.u16be();
  if (tableLength < 78) return t;
  // The cursor stands at 64; these 4 bytes and five 16-bit fields end at 78.
  in.skip(4);  // usFirstCharIndex, usLastCharIndex
  t.hasMetrics = true;
  t.typoAscender = in.i16be();
  t.typoDescender = in.i16be();
  t.typoLineGap = in.i16be();
  t.winAscent = in.u16be();
  t.winDescent = in.u16be();
  return t;
}

}  // namespace torlen
