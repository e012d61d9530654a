// The manual's pictures as page images, each decoded or rendered once per build.

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "help/manualbuild/manualbuild_steps.h"
#include "imaging/image_sniff.h"
#include "vectorio/svgrender/svgrender.h"

namespace torlen {

PageImage pageImageOf(const Image& image) {
  if (image.width <= 0 || image.height <= 0 || image.channels < 1) return nullptr;
  const auto pixels = static_cast<std::size_t>(image.width * image.height);
  const auto channels = static_cast<std::size_t>(image.channels);
  if (image.pixels.size() < pixels * channels) return nullptr;
  std::vector<std::uint8_t> rgba(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* from = image.pixels.data() + i * channels;
    std::uint8_t* to = rgba.data() + i * 4;
    // One or two channels mean grey, with the second as alpha. A grey and alpha pixel {80, 200}
    // becomes {80, 80, 80, 200}, while {80} alone becomes {80, 80, 80, 255}.
    const bool grey = channels < 3;
    to[0] = from[0];
    to[1] = grey ? from[0] : from[1];
    to[2] = grey ? from[0] : from[2];
    to[3] = channels == 2 ? from[1] : channels == 4 ? from[3] : 255;
  }
  return newPageImage(image.width, image.height, rgba);
}

ManualImages::ManualImages(HelpBookRef book, std::array<FontPtr, 5> fonts)
    : book_(std::move(book)), fonts_(std::move(fonts)) {}

// Looks up the whole reference, so a picture asked for at two scales gets one entry per reference.
// A reference without the "help:" prefix, or one the book does not have, skips decoding and gives
// nullptr.
PageImage ManualImages::operator()(std::string_view ref) {
  const auto cached = cache_.find(ref);
  if (cached != cache_.end()) return cached->second;
  PageImage out;
  const auto picture = ref.starts_with("help:") ? book_->pictures.find(std::string(ref.substr(5)))
                                                : book_->pictures.end();
  if (picture != book_->pictures.end()) {
    try {
      ImagePtr image;
      if (isHelpSvgRef(ref)) {
        const SvgFonts fonts{fonts_[0], fonts_[1], fonts_[2], fonts_[3]};
        const std::string text(picture->second.begin(), picture->second.end());
        image = renderSvgImage(text, fonts, helpImageScale(ref));
      } else {
        image = decodeImage(picture->second);
      }
      if (image) out = pageImageOf(*image);
    } catch (const std::exception&) {
      // A picture that does not decode is drawn as a placeholder.
      out = nullptr;
    }
  }
  // Failures are cached as well, so a broken picture used on many lines costs one attempt. The key
  // is copied into a string because the caller's view may not outlive this call.
  cache_.emplace(std::string(ref), out);
  return out;
}

}  // namespace torlen
