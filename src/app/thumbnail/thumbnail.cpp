/*
 * Turns the picture embedded in a file into a smaller PNG. runThumbnailMode checks the arguments
 * and calls makeThumbnail, which reads the front of the file, decodes the thumbnail, works out the
 * target size, averages the pixels down and writes the result. Each step hands its value to the
 * next, and no state is shared between them. Bad input and file errors travel up as ValueError or
 * IOError and become one line on standard error and exit code 1. The output is touched last, so a
 * failure in an earlier step leaves it as it was.
 */
#include "app/thumbnail/thumbnail.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/thumbnail/thumbnail_steps.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "document/torlenfile.h"
#include "imaging/png/png.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {

namespace {

// Being noreturn lets callers use it as a guard: the code after a failed check can rely on the
// check having passed.
[[noreturn]] void thumbnailFail(const std::string& text) { throw ValueError(text); }

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct ThumbnailFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Enough is held once the header and the whole thumbnail are (a thumbnail longer than the limit
// is refused later), or more than a header line's worth without a header.
bool thumbnailInputComplete(const Bytes& held) {
  TorlenHeader header;
  if (!parseTorlenHeader(held, header)) return held.size() > 127;
  // With a capped thumbnail this exceeds the read limit by header.dataStart; the size test in
  // readThumbnailInput's loop then ends the reading.
  const std::int64_t wanted =
      header.dataStart + std::min<std::int64_t>(header.thumbnailLength,
                                                static_cast<std::int64_t>(kThumbnailReadLimit));
  return static_cast<std::int64_t>(held.size()) >= wanted;
}

// The columns (or rows) of a source side of n that target index i of m covers: from
// floor(i * n / m) to max(that + 1, floor((i + 1) * n / m)), end exclusive.
struct ThumbnailBoxSpan {
  std::int64_t begin = 0, end = 0;
};

std::vector<ThumbnailBoxSpan> thumbnailBoxSpans(std::int64_t n, std::int64_t m) {
  std::vector<ThumbnailBoxSpan> spans(static_cast<std::size_t>(m));
  for (std::int64_t i = 0; i < m; ++i) {
    const std::int64_t begin = i * n / m;
    // For n = 10 and m = 4 the spans are 0-2, 2-5, 5-7 and 7-10: no gap and no overlap. The max
    // keeps a span at least one wide even if m exceeds n, so boxScaleThumbnail never divides by a
    // zero pixel count.
    spans[static_cast<std::size_t>(i)] = {begin, std::max(begin + 1, (i + 1) * n / m)};
  }
  return spans;
}

}  // namespace

void writeThumbnailOutput(const std::filesystem::path& output, std::span<const std::uint8_t> png) {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a symbolic link counts as not regular and takes
  // the writeFileAtomic way, as does a missing file.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(output, ignored))) {
    writeFileAtomic(output, png);
    return;
  }
  // A caller that made the file may read it back through the handle it keeps open (tumbler
  // does): a rename would leave that handle on the old, empty file, so it is written in place.
  const int fd = ::open(output.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw IOError("cannot open: " + output.string());
  std::size_t done = 0;
  while (done < png.size()) {
    const ssize_t wrote = ::write(fd, png.data() + done, png.size() - done);
    // A signal may interrupt the call before anything is written; that is no failure, and the same
    // bytes are tried again.
    if (wrote < 0 && errno == EINTR) continue;
    // A result of 0 also ends the loop, which could otherwise spin without progress; the shortfall
    // is then reported below.
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  if (done < png.size()) {
    // No half picture is left for the caller to read.
    (void)::ftruncate(fd, 0);
    ::close(fd);
    throw IOError("cannot write: " + output.string());
  }
  if (::close(fd) != 0) throw IOError("cannot write: " + output.string());
}

Bytes readThumbnailInput(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, ThumbnailFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw IOError("cannot open: " + path.string());
  Bytes held;
  std::vector<std::uint8_t> chunk(kThumbnailReadChunk);
  // The limit is tested before each read, so the result can pass it by less than one chunk: 31
  // full chunks hold 2,031,616 bytes.
  while (held.size() < kThumbnailReadLimit && !thumbnailInputComplete(held)) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (got == 0) {
      if (std::ferror(file.get())) throw IOError("cannot read: " + path.string());
      // The end of the file is no error here: a short or empty file is returned as it is, and
      // decodeThumbnailOf judges it.
      break;
    }
    held.insert(held.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return held;
}

std::int64_t parseThumbnailSize(std::string_view text) {
  std::int64_t size = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, size);
  // from_chars stops at the first character that is no digit, so "128px" is caught by at != end.
  // It accepts a minus sign, hence the test for negatives, and reports a number too big for 64
  // bits through error.
  if (text.empty() || error != std::errc() || at != end || size < 0)
    thumbnailFail("the size is not a number of pixels: " + std::string(text));
  return std::max<std::int64_t>(size, 1);
}

ImagePtr decodeThumbnailOf(std::span<const std::uint8_t> data) {
  TorlenHeader header;
  if (!parseTorlenHeader(data, header)) thumbnailFail("the file is not a Torlen file");
  const Bytes png = thumbnailFromTorlenBytes(data);
  if (png.empty()) thumbnailFail("the file carries no thumbnail");
  // A short PNG may claim gigabytes of pixels: its header is read before anything is decoded.
  std::int64_t width = 0, height = 0;
  if (!readPreviewPngSize(png, width, height))
    thumbnailFail("the thumbnail could not be read: not a PNG");
  if (width > kMaxPreviewSide || height > kMaxPreviewSide)
    thumbnailFail("the thumbnail is larger than " + std::to_string(kMaxPreviewSide) + " x " +
                  std::to_string(kMaxPreviewSide) + " pixels");
  ImagePtr image;
  try {
    image = decodePng(png);
  } catch (const ValueError& e) {
    thumbnailFail(std::string("the thumbnail could not be read: ") + e.what());
  }
  // boxScaleThumbnail steps four bytes per pixel and thumbnailTargetSize divides by the longer
  // side, so both depend on this check.
  if (!image || image->width <= 0 || image->height <= 0 || image->channels != 4)
    thumbnailFail("the thumbnail could not be read: it has no pixels");
  return image;
}

void thumbnailTargetSize(std::int64_t width, std::int64_t height, std::int64_t size,
                         std::int64_t& targetWidth, std::int64_t& targetHeight) {
  // An 800 x 600 picture at size 256 gives s = 0.32 and a target of 256 x 192. At s of 1 or more
  // the source size is kept.
  const double s = static_cast<double>(std::max<std::int64_t>(size, 1)) /
                   static_cast<double>(std::max(width, height));
  targetWidth = width;
  targetHeight = height;
  if (s < 1) {
    targetWidth = static_cast<std::int64_t>(static_cast<double>(width) * s + 0.5);
    targetHeight = static_cast<std::int64_t>(static_cast<double>(height) * s + 0.5);
  }
  // A very narrow picture can round to nothing: 1000 x 3 at size 100 gives a height of 0.3 + 0.5,
  // cut to 0, which becomes 1 here.
  targetWidth = std::max<std::int64_t>(targetWidth, 1);
  targetHeight = std::max<std::int64_t>(targetHeight, 1);
}

ImagePtr boxScaleThumbnail(const Image& source, std::int64_t targetWidth,
                           std::int64_t targetHeight) {
  ImagePtr out = newImage(targetWidth, targetHeight, 4);
  const std::vector<ThumbnailBoxSpan> columns = thumbnailBoxSpans(source.width, targetWidth);
  const std::vector<ThumbnailBoxSpan> rows = thumbnailBoxSpans(source.height, targetHeight);
  // Per target pixel of a row: the sums of r*a, g*a, b*a and a. A covered block holds at most
  // 4096 x 4096 pixels of at most 255 * 255 each, far inside 64 bits.
  std::vector<std::array<std::uint64_t, 4>> sums(static_cast<std::size_t>(targetWidth));
  const std::size_t sourceRow = static_cast<std::size_t>(source.width) * 4;
  std::uint8_t* to = out->pixels.data();
  for (const ThumbnailBoxSpan& r : rows) {
    // The sums belong to one target row, so they start again from zero for each.
    std::fill(sums.begin(), sums.end(), std::array<std::uint64_t, 4>{});
    for (std::int64_t y = r.begin; y < r.end; ++y) {
      const std::uint8_t* line = source.pixels.data() + static_cast<std::size_t>(y) * sourceRow;
      for (std::size_t x = 0; x < columns.size(); ++x) {
        std::array<std::uint64_t, 4>& sum = sums[x];
        for (std::int64_t c = columns[x].begin; c < columns[x].end; ++c) {
          const std::uint8_t* p = line + static_cast<std::size_t>(c) * 4;
          const std::uint64_t a = p[3];
          // Weighting by alpha keeps the hidden colour of transparent pixels out of the average.
          // An opaque red pixel and a fully transparent green one sum to 65025 red, 0 green and
          // 255 alpha, which gives red 255, green 0 and alpha 127.
          sum[0] += p[0] * a;
          sum[1] += p[1] * a;
          sum[2] += p[2] * a;
          sum[3] += a;
        }
      }
    }
    const std::uint64_t rowCount = static_cast<std::uint64_t>(r.end - r.begin);
    for (std::size_t x = 0; x < columns.size(); ++x) {
      const std::array<std::uint64_t, 4>& sum = sums[x];
      const std::uint64_t n =
          rowCount * static_cast<std::uint64_t>(columns[x].end - columns[x].begin);
      const std::uint64_t alpha = sum[3];
      // Colours divide by the alpha sum, not by the pixel count n, which undoes the weighting; a
      // weighted mean of bytes cannot exceed 255, so the cast loses only the fraction.
      for (int c = 0; c < 3; ++c) *to++ = static_cast<std::uint8_t>(alpha ? sum[c] / alpha : 0);
      *to++ = static_cast<std::uint8_t>(alpha / n);
    }
  }
  return out;
}

void makeThumbnail(std::int64_t size, const std::filesystem::path& input,
                   const std::filesystem::path& output) {
  const ImagePtr picture = decodeThumbnailOf(readThumbnailInput(input));
  std::int64_t width = 0, height = 0;
  thumbnailTargetSize(picture->width, picture->height, size, width, height);
  const ImagePtr scaled = boxScaleThumbnail(*picture, width, height);
  writeThumbnailOutput(output, encodePng(*scaled, true));
}

int runThumbnailMode(int argc, char** argv) {
  std::string failure;
  try {
    // The count of 5 includes the program's name and the option itself, before SIZE, INPUT and
    // OUTPUT.
    if (argc != 5) thumbnailFail("usage: torlen --thumbnail SIZE INPUT OUTPUT");
    makeThumbnail(parseThumbnailSize(argv[2]), argv[3], argv[4]);
    return 0;
  } catch (const ValueError& e) {
    failure = e.what();
  } catch (const IOError& e) {
    failure = e.what();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  }
  const std::string line = "Torlen: thumbnail: " + failure + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

}  // namespace torlen
