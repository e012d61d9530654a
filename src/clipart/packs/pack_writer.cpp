// Clip packs written from clip files: the pack JSON, the picture of the first previews and the
// CLIPS part, and the Export Clip Pack command.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include "base/date_text.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "base/json_parse.h"
#include "clipart/clipart.h"
#include "clipart/clips/clips.h"
#include "clipart/packs/packs.h"
#include "clipart/packs/packs_steps.h"
#include "commands/files/files.h"
#include "document/torlenfile.h"
#include "platform/thumbnailer/thumbnailer.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {

namespace {

constexpr int kPackPictureSize = 512;
constexpr std::size_t kMostPreviews = 9;
constexpr int kMostSamples = 8;

// Blank text gives an empty string, which exportClipPack relies on to fall back to the file's
// stem. Past that test a last non-blank character must exist, so end needs no check.
std::string trimmedCopy(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n\v\f");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r\n\v\f");
  return std::string(text.substr(start, end - start + 1));
}

// Rounds up so that a size just over a limit doesn't read as the limit itself: 512 MiB plus one
// byte shows as 513, exactly 512 MiB as 512.
std::string mebibytesUp(std::uint64_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20);
}

double aspectOf(const Image& image) {
  return static_cast<double>(image.width) / static_cast<double>(image.height);
}

// Images dealt in order into rows, each row taking ceil(left / rows left).
std::vector<std::vector<std::size_t>> dealRows(std::size_t count, std::size_t rows) {
  std::vector<std::vector<std::size_t>> out(rows);
  std::size_t next = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    // Seven images in three rows take (7 + 3 - 1) / 3 = 3, then (4 + 2 - 1) / 2 = 2, then 2. No
    // row is empty while rows is at most count, and packPicture's row.size() - 1 depends on that.
    const std::size_t take = (count - next + (rows - r) - 1) / (rows - r);
    for (std::size_t i = 0; i < take; ++i) out[r].push_back(next++);
  }
  return out;
}

// The cast truncates, so adding 0.5 rounds to nearest. Clamping first keeps the sum at 255.5 or
// less, which still becomes 255.
std::uint8_t roundedChannel(double value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0) + 0.5);
}

}  // namespace

// A file that isn't a clip container throws out of unpackTorlen, but a missing key or one of the
// wrong type falls back to a default, so incomplete metadata alone doesn't stop a pack from being
// written.
nlohmann::ordered_json clipSummary(std::span<const std::uint8_t> clipFile) {
  const TorlenParts parts = unpackTorlen(clipFile, "clip");
  const nlohmann::ordered_json root = parseJson(parts.json);
  auto text = [&](const char* key, const char* fallback) {
    if (root.is_object()) {
      const auto it = root.find(key);
      if (it != root.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(fallback);
  };
  // Hands back the JSON number itself rather than a double, so a width stored as the integer 40 is
  // written as 40 and not as 40.0.
  auto number = [&](const char* key) -> nlohmann::ordered_json {
    if (root.is_object()) {
      const auto it = root.find(key);
      if (it != root.end() && it->is_number()) return *it;
    }
    return 0;
  };
  nlohmann::ordered_json entry;
  entry["name"] = text("name", "Clip");
  entry["kind"] = text("kind", "vectors");
  entry["width"] = number("width");
  entry["height"] = number("height");
  if (root.is_object() && root.contains("backComponent")) entry["twoSided"] = true;
  return entry;
}

// Grey is repeated into the three colours, and an image without alpha counts as opaque. There is
// no bounds check, so callers must keep x and y inside the image.
PackPixel pixelAt(const Image& image, std::int64_t x, std::int64_t y) {
  const std::int64_t c = image.channels;
  const std::uint8_t* p = image.pixels.data() + (y * image.width + x) * c;
  switch (c) {
    case 1:
      return {double(p[0]), double(p[0]), double(p[0]), 255};
    case 2:
      return {double(p[0]), double(p[0]), double(p[0]), double(p[1])};
    case 3:
      return {double(p[0]), double(p[1]), double(p[2]), 255};
    default:
      return {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
  }
}

std::optional<Image> cropToContent(const Image& image, int alphaThreshold) {
  // The box starts inside out: the first pixel found sets all four edges, and right still at -1
  // afterwards means there was none. Edges are inclusive, hence the + 1 in the sizes below:
  // columns 3 to 7 give a width of 5.
  std::int64_t left = image.width, top = image.height, right = -1, bottom = -1;
  for (std::int64_t y = 0; y < image.height; ++y)
    for (std::int64_t x = 0; x < image.width; ++x)
      if (pixelAt(image, x, y).alpha > alphaThreshold) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return std::nullopt;
  Image out;
  out.width = right - left + 1;
  out.height = bottom - top + 1;
  out.channels = 4;
  out.pixels.resize(static_cast<std::size_t>(out.width * out.height * 4));
  std::uint8_t* to = out.pixels.data();
  // The whole box is copied, so faint pixels inside it keep their alpha; the threshold decides the
  // edges of the box and nothing else.
  for (std::int64_t y = top; y <= bottom; ++y)
    for (std::int64_t x = left; x <= right; ++x) {
      const PackPixel p = pixelAt(image, x, y);
      *to++ = static_cast<std::uint8_t>(p.red);
      *to++ = static_cast<std::uint8_t>(p.green);
      *to++ = static_cast<std::uint8_t>(p.blue);
      *to++ = static_cast<std::uint8_t>(p.alpha);
    }
  return out;
}

void drawImageFitted(Image& canvas, const Image& source, const PackCell& cell) {
  const double sw = static_cast<double>(source.width);
  const double sh = static_cast<double>(source.height);
  if (sw <= 0 || sh <= 0 || cell.width <= 0 || cell.height <= 0) return;
  // e is source pixels per canvas pixel; the larger ratio wins so that the image fits both ways. A
  // 200 x 100 source in a 50 x 50 cell gives e = max(4, 2) = 4, a drawn size of 50 x 25 and 12.5
  // left above and below.
  const double e = std::max(sw / cell.width, sh / cell.height);
  const double fw = sw / e, fh = sh / e;
  const double left = cell.x + (cell.width - fw) / 2;
  const double top = cell.y + (cell.height - fh) / 2;
  // About one sample per source pixel along each axis: e = 4 takes 4 x 4 samples and an
  // enlargement takes one. Beyond e = 8 the cap bounds the cost and some source pixels are passed
  // over.
  const int n = std::clamp(static_cast<int>(std::ceil(e)), 1, kMostSamples);
  // The ranges are cut to the canvas, so a cell that reaches past its edge can't write outside the
  // pixel buffer.
  const auto rowStart = static_cast<std::int64_t>(std::max(std::floor(top), 0.0));
  const auto rowEnd = std::min(canvas.height, static_cast<std::int64_t>(std::ceil(top + fh)));
  const auto colStart = static_cast<std::int64_t>(std::max(std::floor(left), 0.0));
  const auto colEnd = std::min(canvas.width, static_cast<std::int64_t>(std::ceil(left + fw)));
  for (std::int64_t py = rowStart; py < rowEnd; ++py) {
    for (std::int64_t px = colStart; px < colEnd; ++px) {
      double red = 0, green = 0, blue = 0, alpha = 0;
      for (int i = 0; i < n; ++i) {
        const auto sy = static_cast<std::int64_t>(((i + 0.5) / n + double(py) - top) * e);
        if (sy < 0 || sy >= source.height) continue;
        for (int j = 0; j < n; ++j) {
          const auto sx = static_cast<std::int64_t>(((j + 0.5) / n + double(px) - left) * e);
          if (sx < 0 || sx >= source.width) continue;
          const PackPixel p = pixelAt(source, sx, sy);
          // Colours are weighted by alpha so that the stored colour of a transparent pixel doesn't
          // bleed into the edges of the picture.
          red += p.red * p.alpha;
          green += p.green * p.alpha;
          blue += p.blue * p.alpha;
          alpha += p.alpha;
        }
      }
      // With no alpha gathered the canvas pixel stays as it was, and the divisions below never
      // divide by zero.
      if (alpha <= 0) continue;
      std::uint8_t* to = canvas.pixels.data() + (py * canvas.width + px) * 4;
      to[0] = roundedChannel(red / alpha);
      to[1] = roundedChannel(green / alpha);
      to[2] = roundedChannel(blue / alpha);
      // The divisor counts skipped samples too, which softens the edges: with n = 2, two opaque
      // samples of four give 510 / 4 = 127.5, stored as 128. The pixel is replaced, not blended
      // with what the canvas held.
      to[3] = roundedChannel(alpha / (n * n));
    }
  }
}

Image packPicture(std::span<const Bytes> previews, int size) {
  Image canvas;
  canvas.width = canvas.height = size;
  canvas.channels = 4;
  canvas.pixels.assign(static_cast<std::size_t>(size) * size * 4, 0);
  std::vector<Image> images;
  for (const Bytes& png : previews) {
    if (images.size() >= kMostPreviews) break;
    const ImagePtr decoded = decodePreviewPng(png);
    if (!decoded || decoded->width <= 0 || decoded->height <= 0) continue;
    if (std::optional<Image> cropped = cropToContent(*decoded, kPackAlphaThreshold))
      images.push_back(std::move(*cropped));
  }
  // Blank or unreadable previews leave a fully transparent picture. Going on would keep bestHeight
  // at -1 and wrap row.size() - 1 for the single empty row.
  if (images.empty()) return canvas;
  const double g = size / 40.0;
  const double s = size - 2 * g;
  const std::size_t k = images.size();
  std::size_t bestRows = 1;
  double bestHeight = -1;
  for (std::size_t r = 1; r <= k; ++r) {
    // Images share one height, limited by the stacked rows and by the width of each row. Four
    // square previews at size 512 (g = 12.8, s = 486.4) get 112 in one row, (486.4 - 12.8) / 2 =
    // 236.8 in two, 153.6 in three and 112 in four, so two rows win.
    double height = (s - double(r - 1) * g) / double(r);
    for (const auto& row : dealRows(k, r)) {
      double aspects = 0;
      for (std::size_t at : row) aspects += aspectOf(images[at]);
      height = std::min(height, (s - double(row.size() - 1) * g) / aspects);
    }
    if (height > bestHeight) {  // on equal heights the fewer rows stay
      bestHeight = height;
      bestRows = r;
    }
  }
  const double h = bestHeight;
  // Centres the block of rows; each row is then centred on its own width. In the example of four
  // squares both margins come to 12.8.
  const double rowsTop = (size - double(bestRows) * h - double(bestRows - 1) * g) / 2;
  const auto rows = dealRows(k, bestRows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    double aspects = 0;
    for (std::size_t at : rows[i]) aspects += aspectOf(images[at]);
    const double width = double(rows[i].size() - 1) * g + h * aspects;
    double x = (size - width) / 2;
    const double y = double(i) * (g + h) + rowsTop;
    for (std::size_t at : rows[i]) {
      const double w = aspectOf(images[at]) * h;
      drawImageFitted(canvas, images[at], {x, y, w, h});
      x += w + g;
    }
  }
  return canvas;
}

Bytes packClipFiles(std::span<const Bytes> clipFiles, const std::string& name,
                    const std::string& description, std::span<const std::string> tags) {
  if (clipFiles.empty()) throw ValueError("there are no clips to pack");
  if (clipFiles.size() > static_cast<std::size_t>(kMaxPackClips))
    throw ValueError("a clip pack holds at most 64 clips");
  nlohmann::ordered_json summaries = nlohmann::ordered_json::array();
  std::vector<Bytes> previews;
  std::uint64_t total = 0;
  for (const Bytes& clip : clipFiles) {
    // The summary is made before the size check because the error names the clip by it.
    nlohmann::ordered_json summary = clipSummary(clip);
    // A pack this writer makes must be one its reader takes.
    if (static_cast<std::int64_t>(clip.size()) > kMaxClipFileBytes)
      throw ValueError("a clip in a pack holds at most 512 MiB (" +
                       summary["name"].get<std::string>() + ": " + mebibytesUp(clip.size()) +
                       " MiB)");
    total += clip.size();
    summaries.push_back(std::move(summary));
    if (previews.size() < kMostPreviews) previews.push_back(peekTorlen(clip, "clip").thumbnail);
  }
  // The JSON and picture come on top; 1 MiB covers them with room to spare.
  if (total + (std::uint64_t{1} << 20) > static_cast<std::uint64_t>(kMaxClipPackBytes))
    throw ValueError("a clip pack holds at most 2,048 MiB (these clips come to " +
                     mebibytesUp(total) + " MiB)");
  nlohmann::ordered_json root;
  root["format"] = "torlenclips";
  root["version"] = 1;
  root["name"] = name;
  root["description"] = description;
  root["tags"] = nlohmann::ordered_json::array();
  for (const std::string& tag : tags) root["tags"].push_back(tag);
  // Entries stand in the order of clipFiles, the same order appendClipsSection receives, so entry
  // i describes clip i.
  root["clips"] = std::move(summaries);
  root["created"] = formatIsoDate(dateTimeNow());
  const Bytes picture =
      imageToPng(std::make_shared<Image>(packPicture(previews, kPackPictureSize)));
  // The clips are copied once, straight into the pack.
  Bytes out = packTorlenJson("clips", root, picture, {}, {});
  appendClipsSection(out, clipFiles);
  return out;
}

// With no clips chosen it returns false without a message. After that, errors thrown by packing or
// writing end up in the status line, not with the caller.
bool exportClipPack(AppState& app, const std::string& chosenPath) {
  ClipExportState& state = clipartOf(app).exportState;
  if (state.packClips.empty()) return false;
  try {
    std::string path = chosenPath;
    std::string lower = path;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!lower.ends_with(".torlenclips")) {
      path += ".torlenclips";
      // The chooser asked about replacing the name it was given, not this one.
      struct stat info {};
      // lstat doesn't follow links, so a symbolic link whose target is gone still counts as an
      // existing entry.
      if (::lstat(path.c_str(), &info) == 0)
        throw IOError(statusFileName(path) + " already exists");
    }
    std::string name = trimmedCopy(state.name);
    if (name.empty()) name = std::filesystem::path(path).stem().string();
    // Takes the first 64 clips at most, so packClipFiles's limit on the number isn't hit from
    // here; the status line reports this count.
    const std::size_t count = std::min<std::size_t>(state.packClips.size(), kMaxPackClips);
    const std::span<const Bytes> clips(state.packClips.data(), count);
    const Bytes bytes =
        packClipFiles(clips, name, trimmedCopy(state.description), parseTags(state.tagsText));
    writeFileAtomic(path, bytes);
    refreshFilePreview(path, peekTorlen(bytes, "clips").thumbnail);
    showStatus(app, "Saved " + std::to_string(count) + (count == 1 ? " clip" : " clips") + " in " +
                        statusFileName(path));
    return true;
  } catch (const std::exception& error) {
    showStatus(app, std::string("Export failed: ") + error.what());
    return false;
  }
}

}  // namespace torlen
