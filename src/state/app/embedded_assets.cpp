#include <vector>

#include "post/builtin_posts.h"
#include "state/app/app.h"

namespace torlen {

namespace {

#include "carried_assets/data.inc"

struct CarriedAsset {
  std::string_view folder;
  std::string_view name;
  const char* bytes;
  std::size_t size;
};

// The fonts, icons, clip art and example projects in the table's order, without the posts.
constexpr CarriedAsset kCarriedAssets[] = {
#include "carried_assets/list.inc"
};

std::span<const std::uint8_t> bytesOfText(const char* data, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(data), size};
}

std::vector<EmbeddedAsset> makeEmbeddedAssets() {
  std::vector<EmbeddedAsset> out;
  for (const CarriedAsset& a : kCarriedAssets)
    if (a.folder == "assets") out.push_back({a.folder, a.name, bytesOfText(a.bytes, a.size)});
  // One copy of each post: the text the post library carries.
  for (const BuiltInPost& post : builtInPosts())
    out.push_back({"posts", post.fileName, bytesOfText(post.text.data(), post.text.size())});
  for (const CarriedAsset& a : kCarriedAssets)
    if (a.folder == "clipart") out.push_back({a.folder, a.name, bytesOfText(a.bytes, a.size)});
  for (const CarriedAsset& a : kCarriedAssets)
    if (a.folder == "examples") out.push_back({a.folder, a.name, bytesOfText(a.bytes, a.size)});
  return out;
}

}  // namespace

std::span<const EmbeddedAsset> embeddedAssets() {
  static const std::vector<EmbeddedAsset> kAssets = makeEmbeddedAssets();
  return kAssets;
}

}  // namespace torlen
