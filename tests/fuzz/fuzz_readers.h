#pragma once

// How each reader is fed untrusted bytes: by its fuzz target and by the test that reads every
// file under tests/fixtures/. Limits a reader takes are set low so that one input stays small;
// the image decoders have none beyond their pixel limits.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>

#include "base/errors.h"
#include "base/json_parse.h"
#include "document/projectjson/projectjson.h"
#include "document/torlenfile.h"
#include "imaging/bmp/bmp.h"
#include "imaging/compress/compress.h"
#include "imaging/gif/gif.h"
#include "imaging/image_sniff.h"
#include "imaging/jpeg/jpeg.h"
#include "imaging/png/png.h"
#include "imaging/tiff/tiff.h"
#include "imaging/webp/webp.h"
#include "relief/mesh/mesh_steps.h"
#include "tools/sqlite/sqlite.h"
#include "tools/toolfile/toolfile.h"
#include "tools/toolimport/toolimport.h"

namespace torlen::fuzz {

using Input = std::span<const std::uint8_t>;

// The most bytes an archive or stream may unpack to.
inline constexpr std::int64_t kMaxOutput = std::int64_t{1} << 24;

inline void readPng(Input data) { decodePng(data); }
inline void readJpeg(Input data) { decodeJpeg(data); }
inline void readGif(Input data) { decodeGif(data); }
inline void readTiff(Input data) { decodeTiff(data); }
inline void readBmp(Input data) { decodeBmp(data); }  // a BMP file, or a bare DIB without "BM"
inline void readWebp(Input data) { decodeWebp(data); }
inline void readImage(Input data) { decodeImage(data); }

// A stream with a valid zlib header (RFC 1950: deflate, check bits) is read as zlib, any other
// as raw deflate.
inline void readInflate(Input data) {
  const bool zlib =
      data.size() >= 2 && (data[0] & 0x0F) == 8 && (data[0] * 256 + data[1]) % 31 == 0;
  inflate(data, zlib, {}, 0, kMaxOutput);
}

inline void readGunzip(Input data) { gunzip(data, kMaxOutput); }
inline void readZip(Input data) { unzipBytes(data, {}, kMaxOutput); }
inline void readTar(Input data) { tarFile(data, "version.txt"); }
// An update package as the installer opens it: the program taken out of a gzipped tar.
inline void readUpdatePackage(Input data) {
  tarFileEndingWith(gunzip(data, kMaxOutput), "/bin/torlen");
}
inline void readStl(Input data) { parseStl(data, "input.stl"); }
inline void readObj(Input data) {
  parseObj({reinterpret_cast<const char*>(data.data()), data.size()});
}

inline void readTorlen(Input data) { unpackTorlen(data, "", kMaxOutput); }
// Project JSON text through the bounded parse into a document.
inline void readProject(Input data) {
  const JsonLimits limits{.maxValues = std::int64_t{1} << 20};
  const auto json = parseJson({reinterpret_cast<const char*>(data.data()), data.size()}, limits);
  documentFromJson(json, {.pictureBytes = kMaxOutput});
}

// A SQLite database: every table it lists.
inline void readSqlite(Input data) {
  const SqliteFile file = openSqliteFile(data);
  for (const std::string& name : tableNames(file)) readTable(file, name);
}

// A tool file or a bare JSON list of tools.
inline void readToolFile(Input data) { toolsFromTorltool(data); }
// Another program's tool library, whichever reader its first bytes pick.
inline void readToolImport(Input data) {
  ToolImportResult result;
  importToolLibrary(data, "library", result);
}

// Runs a reader on the bytes. The project's errors are its answer to bad input and pass; a
// crash, a sanitizer report or any other exception is a finding.
inline int feed(void (*read)(Input), const std::uint8_t* data, std::size_t size) {
  try {
    read(Input(data, size));
  } catch (const ValueError&) {
  } catch (const IOError&) {}
  return 0;
}

}  // namespace torlen::fuzz
