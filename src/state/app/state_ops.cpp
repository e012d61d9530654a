/*
 * Small helpers that work on the shared application state or on plain values. Page fonts are
 * resolved on first request and kept in a slot per style, falling back to the UI's own atlases.
 * The recent files list is rebuilt and saved at once, while the remaining functions only read
 * state, ask the system or rank values.
 */
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "base/errors.h"
#include "gpu/gpu_atlas.h"
#include "state/app_state.h"
#include "ui/core/core.h"

namespace torlen {
namespace {

// The files of the page styles the UI has no font of, in assetsDir/fonts.
std::string_view pageFontFile(PageFontStyle style) {
  switch (style) {
    case pfOblique:
      return "DejaVuSans-Oblique.ttf";
    case pfBoldOblique:
      return "DejaVuSans-BoldOblique.ttf";
    default:
      return "DejaVuSansMono.ttf";
  }
}

// The font file's atlas, made like the UI's own (on the GPU when the UI's atlas is); none when
// the file is missing or cannot be read.
GlyphAtlasPtr loadPageFontFile(const AppState& app, PageFontStyle style) {
  const std::filesystem::path path =
      std::filesystem::path(app.assetsDir) / "fonts" / pageFontFile(style);
  std::error_code error;
  // The error_code overload reports a failed lookup as false instead of throwing, so it ends in
  // the same null result as a missing file.
  if (!std::filesystem::exists(path, error)) return nullptr;
  const bool onGpu = app.ui && app.ui->regularAtlas && app.ui->regularAtlas->texture;
  try {
    return loadGlyphAtlas(path.string(), onGpu ? gpuAtlasTextureMaker() : AtlasTextureMaker());
  } catch (const ValueError&) {
  } catch (const IOError&) {}
  return nullptr;
}

}  // namespace

GlyphAtlasPtr loadPageFonts(AppState& app, PageFontStyle style) {
  // A style past the end of the array shares the last slot instead of indexing out of range.
  const std::size_t slot = std::min<std::size_t>(style, app.pageFonts.size() - 1);
  if (app.pageFonts[slot]) return app.pageFonts[slot];
  const GlyphAtlasPtr uiRegular = app.ui ? app.ui->regularAtlas : nullptr;
  const GlyphAtlasPtr uiBold = app.ui ? app.ui->boldAtlas : nullptr;
  GlyphAtlasPtr atlas;
  if (style == pfRegular) {
    atlas = uiRegular;
  } else if (style == pfBold) {
    atlas = uiBold;
  } else {
    atlas = loadPageFontFile(app, style);
    // The fallback is cached too, so a missing file is not looked for again; without a UI the
    // result stays null and the next call retries.
    if (!atlas) atlas = style == pfBoldOblique ? uiBold : uiRegular;
  }
  app.pageFonts[slot] = atlas;
  return atlas;
}

void addRecentFile(AppState& app, std::string_view path) {
  std::vector<std::string> list{std::string(path)};
  for (const std::string& entry : app.settings.recentFiles) {
    if (list.size() >= kMaxRecentFiles) break;
    if (entry != path) list.push_back(entry);
  }
  // Replaced only after the loop, so a path that views an entry of the old list stays valid while
  // it is compared.
  app.settings.recentFiles = std::move(list);
  saveSettings(app);
}

bool multiSelectOn(const AppState& app) {
  return app.interactiveTools.addToSelectionToggle != 0 || (app.ui && shiftHeld(*app.ui));
}

std::string currentDir() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a too small buffer is retried: it doubles from 4096 bytes up to 2 MiB, and any other
    // error gives an empty string.
    if (errno != ERANGE || buffer.size() > (std::size_t{1} << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

void stampNow(TimingStamp& stamp) {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Monotonic time has no calendar meaning, so only differences between stamps are useful; 2 s and
  // 5 ns become 2000000005.
  stamp.timeNs = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::vector<std::pair<std::string, double>> topByValue(std::span<const std::string> names,
                                                       std::span<const double> values,
                                                       std::int64_t n) {
  std::vector<std::pair<std::string, double>> pairs;
  const std::size_t count = std::min(names.size(), values.size());
  pairs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) pairs.emplace_back(names[i], values[i]);
  // NaN goes last, so the order stays a strict weak one.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return !std::isnan(a.second) && (std::isnan(b.second) || a.second > b.second);
  });
  // A negative n gives an empty list; values 3, NaN, 5 with n = 2 leave 5, 3, and equal values
  // keep their input order.
  pairs.resize(
      std::min<std::size_t>(pairs.size(), static_cast<std::size_t>(std::max<std::int64_t>(n, 0))));
  return pairs;
}

}  // namespace torlen
