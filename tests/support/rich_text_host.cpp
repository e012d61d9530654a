#include "support/rich_text_host.h"

#include <cmath>

#include "gpu/gpu_atlas.h"
#include "ui/render/primitives.h"

namespace torlen::test {

RichFonts loadRichFonts(const AtlasTextureMaker& makeTexture) {
  const std::string dir = TORLEN_FONTS_DIR;
  const char* files[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                         "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf"};
  RichFonts fonts;
  for (std::size_t i = 0; i < fonts.size(); ++i)
    fonts[i] = loadGlyphAtlas(dir + "/" + files[i], makeTexture);
  return fonts;
}

void freeRichFonts(RichFonts& fonts) {
  for (GlyphAtlasPtr& atlas : fonts) {
    // The window's context is current when textures were made.
    if (atlas && atlas->texture)
      freeGpuTexture(static_cast<const GpuAtlasTexture&>(*atlas->texture).texture());
    atlas.reset();
  }
}

RichMetrics richHostMetrics(const RichFonts& fonts, double fontSize,
                            std::map<std::string, std::pair<double, double>> images) {
  RichMetrics m;
  m.widthOf = [fonts](std::string_view text, std::uint8_t font, double size) {
    return measureText(*fonts.at(font), text, size);
  };
  m.ascentOf = [fonts](std::uint8_t font, double size) { return fontAscent(*fonts.at(font), size); };
  m.descentOf = [fonts](std::uint8_t font, double size) {
    return -fontDescent(*fonts.at(font), size);
  };
  m.imageSizeOf = [images = std::move(images)](std::string_view url) {
    const auto found = images.find(std::string(url));
    return found == images.end() ? std::pair<double, double>{0, 0} : found->second;
  };
  m.fontSize = fontSize;
  m.sizeScale = 1;
  return m;
}

const std::array<Color, 18>& richTestPalette() {
  static const std::array<Color, 18> palette = {
      hexColor(0x101010, 1),  // body text
      hexColor(0x707070, 1),  // dimmed
      hexColor(0x0050E0, 1),  // links
      hexColor(0xA02060, 1),  // code text
      hexColor(0xE8E0D0, 1),  // code background
      hexColor(0x8090A0, 1),  // quote bar
      hexColor(0x40A040, 1),  // rules
      hexColor(0xC04000, 1),  // grid
      hexColor(0xD0E8F8, 1),  // header background
      hexColor(0x806000, 1),  // raw HTML
      hexColor(0x6000A0, 1),  // list markers
      hexColor(0xE00000, 1),  // danger bar and label
      hexColor(0xF0F0E0, 1),  // quote background
      hexColor(0x00A080, 1),  // tip
      hexColor(0xF0A000, 1),  // warning bar
      hexColor(0xFFF0C0, 1),  // warning background
      hexColor(0xB06000, 1),  // warning label
      hexColor(0xFFE0E0, 1),  // danger background
  };
  return palette;
}

void drawRichLines(Renderer2D& renderer, const RichFonts& fonts, const RichLayout& layout,
                   double x, double y, const std::array<Color, 18>& palette) {
  for (const RichLine& line : layout.lines) {
    const double top = y + line.y;
    for (const RichItem& item : line.items) {
      const Color c = palette.at(item.colour);
      const double ix = x + item.x, iy = top + item.y;
      switch (item.kind) {
        case RichItemKind::riText:
          drawText(renderer, *fonts.at(item.font), item.text, ix, iy, item.size, c);
          break;
        case RichItemKind::riRect:
          fillRect(renderer, UiRect{ix, iy, item.w, item.h}, c);
          break;
        case RichItemKind::riLine:
          // A 1 px line along whole pixels.
          if (item.h == 0)
            fillRect(renderer, UiRect{std::floor(ix), std::floor(iy), item.w, 1}, c);
          else if (item.w == 0)
            fillRect(renderer, UiRect{std::floor(ix), std::floor(iy), 1, item.h}, c);
          else
            drawLineXY(renderer, ix, iy, ix + item.w, iy + item.h, 1, c);
          break;
        case RichItemKind::riImage:
          strokeRect(renderer, UiRect{ix, iy, item.w, item.h}, 1, palette[1]);
          break;
        case RichItemKind::riCheckbox:
          strokeRect(renderer, UiRect{ix, iy, item.w, item.h}, 1, c);
          if (item.checked)
            fillRect(renderer, UiRect{ix + 2, iy + 2, item.w - 4, item.h - 4}, c);
          break;
        case RichItemKind::riBullet:
          if (item.bulletStyle == 0)
            fillCircle(renderer, ix + item.w / 2, iy + item.h / 2, item.w / 2, c);
          else if (item.bulletStyle == 1)
            strokeCircle(renderer, ix + item.w / 2, iy + item.h / 2, item.w / 2, 1, c);
          else
            fillRect(renderer, UiRect{ix, iy, item.w, item.h}, c);
          break;
      }
    }
  }
}

}  // namespace torlen::test
