#pragma once
// Steps of the pack reader and writer that the tests, benchmarks and fuzzers call.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include "clipart/library/library.h"
#include "clipart/packs/packs.h"
#include "imaging/image.h"

namespace torlen {

struct ClipPackShared;

// readClipPack of a file's bytes; fileStem names a pack whose JSON has no usable name.
ClipPack readClipPackBytes(Bytes data, const std::string& fileStem);

// The "clips" entry of the pack JSON for one clip file.
nlohmann::ordered_json clipSummary(std::span<const std::uint8_t> clipFile);

struct PackPixel {
  double red = 0, green = 0, blue = 0, alpha = 0;
};
PackPixel pixelAt(const Image& image, std::int64_t x, std::int64_t y);
// The smallest RGBA copy holding every pixel whose alpha is over alphaThreshold; none when
// there is no such pixel. (The clip-art threshold is 8.)
std::optional<Image> cropToContent(const Image& image, int alphaThreshold);
inline constexpr int kPackAlphaThreshold = 8;
struct PackCell {
  double x = 0, y = 0, width = 0, height = 0;
};
// Draws source fitted and centred into the cell of a 4-channel canvas, with up to 8 x 8
// samples a pixel.
void drawImageFitted(Image& canvas, const Image& source, const PackCell& cell);

// The folder's ClipFolder with its items, listed to the given depth.
ClipFolderRef scanAddedFolder(const std::string& folder, bool user, int depth,
                              const std::string& cacheDir);
// The clip pack thread's loop, until it is stopped.
void clipPackWorker(ClipPackShared& shared);

}  // namespace torlen
