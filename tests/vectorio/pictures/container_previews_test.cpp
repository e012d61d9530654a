// Oracle: a Python reader of the container (preview_oracle.py), written from the container's
// rules, works out the thumbnail and the sheet pictures of the files it generates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "imaging/png/png.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"
#include "vectorio/pictures/pictures.h"
#include "vectorio/pictures/pictures_steps.h"

namespace torlen {
namespace {

// A file held in memory that notes every range read from it.
class CountingPreviewSource final : public PreviewSource {
 public:
  explicit CountingPreviewSource(Bytes data) : data_(std::move(data)) {}
  std::int64_t size() override { return static_cast<std::int64_t>(data_.size()); }
  // The range is noted as asked for, before it is cut to the data, so reads that return nothing
  // are noted too. On 100 bytes, read(90, 20) notes (90, 20) and returns 10 bytes.
  Bytes read(std::int64_t offset, std::int64_t length) override {
    ranges.emplace_back(offset, length);
    const auto n = static_cast<std::int64_t>(data_.size());
    if (offset >= n || length <= 0) return {};
    const std::int64_t end = std::min(n, offset + length);
    return Bytes(data_.begin() + offset, data_.begin() + end);
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;

 private:
  Bytes data_;
};

Bytes previewBytesFromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// One line per preview, with the PNG shown by its byte count, so a mismatch prints readably; the
// test compares the PNG bytes separately.
std::string previewText(const std::vector<SheetPreview>& previews) {
  std::string text;
  for (const SheetPreview& p : previews) {
    text += std::to_string(p.sheet) + "/" + std::to_string(p.side) + " '" + p.name + "' " +
            std::to_string(p.png.size()) + "\n";
  }
  return text;
}

TEST(ContainerPreviews, AgreeWithPythonReaderAndSkipTheJsonPart) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  test::TempDir dir;
  // The script writes the containers and expected.json into the folder, so it must run before
  // anything is read there.
  test::runOrFail(
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/vectorio/pictures/preview_oracle.py") + " " +
      test::shellQuote(dir.path().string()) + " 64");
  const auto expected = nlohmann::json::parse(test::readFile(dir / "expected.json"));
  ASSERT_GE(expected.size(), 25u);
  for (const auto& [name, want] : expected.items()) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = dir / (name + ".torlen");
    const Bytes file = test::readFile(path);
    // The thumbnail pair is offset and length, unlike the json pair further down, which is start
    // and end.
    const auto at = want["thumbnail"][0].get<std::int64_t>();
    const auto length = want["thumbnail"][1].get<std::int64_t>();
    const Bytes thumbnail(file.begin() + at, file.begin() + at + length);
    EXPECT_EQ(readTorlenThumbnail(path), thumbnail);
    EXPECT_EQ(thumbnailFromTorlenBytes(file), thumbnail);

    std::vector<SheetPreview> wanted;
    // An entry holds sheet, side, name in hex and PNG in hex; the word thumbnail in the last place
    // stands for the thumbnail's own bytes.
    for (const auto& p : want["previews"]) {
      const std::string png = p[3].get<std::string>();
      const Bytes name = previewBytesFromHex(p[2].get<std::string>());
      wanted.push_back({p[0].get<int>(), p[1].get<int>(), std::string(name.begin(), name.end()),
                        png == "thumbnail" ? thumbnail : previewBytesFromHex(png)});
    }
    const std::vector<SheetPreview> got = readSheetPreviews(path);
    EXPECT_EQ(previewText(got), previewText(wanted));
    // The shorter length keeps the index within both lists; a difference in count has already
    // failed the text comparison.
    for (std::size_t i = 0; i < std::min(got.size(), wanted.size()); ++i) {
      EXPECT_EQ(got[i].png, wanted[i].png) << i;
    }

    // The same through a source that notes its reads: past the 128 bytes that find the header,
    // none reaches into the JSON part.
    CountingPreviewSource counted(file);
    EXPECT_EQ(previewText(readSheetPreviews(counted)), previewText(wanted));
    const auto jsonStart = want["json"][0].get<std::int64_t>();
    const auto jsonEnd = want["json"][1].get<std::int64_t>();
    for (auto [offset, size] : counted.ranges) {
      if (offset == 0 && size <= kTorlenHeaderLookAhead) continue;
      // Noted ranges may run past the end of the file, so the end is cut first. With JSON at 200
      // .. 500 in a longer file, a read of 50 bytes at 150 ends at 200 and passes, one of 60 bytes
      // fails, and a read starting at 500 passes.
      const std::int64_t end = std::min<std::int64_t>(offset + size, file.size());
      EXPECT_TRUE(end <= jsonStart || offset >= jsonEnd)
          << "read " << offset << " + " << size << " of JSON " << jsonStart << " .. " << jsonEnd;
    }
  }
}

TEST(ContainerPreviews, MissingFilesGiveEmptyResults) {
  test::TempDir dir;
  // Starting from old bytes shows that a failed read empties the output argument instead of
  // leaving it as it was.
  Bytes thumbnail = test::bytesOf("old");
  EXPECT_TRUE(readTorlenPreviewParts(dir / "none.torlen", thumbnail).empty());
  EXPECT_TRUE(thumbnail.empty());
  EXPECT_TRUE(readTorlenThumbnail(dir / "none.torlen").empty());
  EXPECT_TRUE(readSheetPreviews(dir / "none.torlen").empty());
  EXPECT_TRUE(readSheetPreviews(dir.path()).empty());  // a folder
  EXPECT_TRUE(thumbnailFromTorlenBytes({}).empty());
}

// A PNG signature and header chunk claiming the size, with nothing after it.
Bytes previewPngHead(std::uint32_t width, std::uint32_t height) {
  // The chunk length 13 and the sizes are stored with the highest byte first, so 4097 becomes 0,
  // 0, 16, 1.
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  // Bit depth 8, colour type 6 (RGBA), three zero method bytes, then four zeros in the place of
  // the CRC: 33 bytes in all.
  for (std::uint8_t b : {8, 6, 0, 0, 0, 0, 0, 0, 0}) png.push_back(b);
  return png;
}

TEST(ContainerPreviews, PicturesAboveTheBoundAreNotDecoded) {
  std::int64_t width = 0, height = 0;
  ASSERT_TRUE(readPreviewPngSize(previewPngHead(65535, 65535), width, height));
  EXPECT_EQ(width, 65535);
  EXPECT_EQ(height, 65535);
  // At four bytes a pixel this picture would need about 17 GB, so the size has to be judged from
  // the header before pixels are allocated.
  EXPECT_EQ(decodePreviewPng(previewPngHead(65535, 65535)), nullptr);
  EXPECT_EQ(decodePreviewPng(previewPngHead(4097, 1)), nullptr);
  EXPECT_EQ(decodePreviewPng(previewPngHead(1, 4097)), nullptr);
  EXPECT_FALSE(readPreviewPngSize(test::bytesOf("\x89PNG\r\n\x1a\n"), width, height));
  EXPECT_EQ(decodePreviewPng(test::bytesOf("GIF89a and more bytes than a header")), nullptr);

  // A side of 4096 is still accepted, which with the refused 4097 makes the bound inclusive.
  ImagePtr wide = newImage(4096, 1, 4);
  wide->pixels[0] = 200;
  const ImagePtr back = decodePreviewPng(encodePng(*wide, true));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 4096);
  EXPECT_EQ(back->pixels[0], 200);
}

}  // namespace
}  // namespace torlen
