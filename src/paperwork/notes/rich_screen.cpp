/*
 * Measures and paints rich text on screen. richMetricsFor supplies the measuring callbacks for
 * layout, and drawRichRun paints one laid out item at an offset. Both take their faces from
 * screenFont and their pictures from refTexture, so what is measured matches what is drawn.
 * Pictures are cached in st.textures; layout loads them without a limit because it needs their
 * size, while painting may put off a slow one to a later frame.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "fonts/atlas/glyph_atlas.h"
#include "gpu/gpu.h"
#include "paperwork/notes/notes.h"
#include "state/app/app.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Slots above 4 fall back to face 4, the same clamp the metric callbacks use.
GlyphAtlasPtr screenFont(AppState& app, std::uint8_t slot) {
  return loadPageFonts(app, static_cast<PageFontStyle>(std::min<std::uint8_t>(slot, 4)));
}

// The prefix must match exactly, but the ending may be in either case: "help:Gear.SVG" passes,
// "Help:gear.svg" does not.
bool isHelpSvg(std::string_view ref) {
  if (ref.substr(0, 5) != "help:" || ref.size() < 4) return false;
  std::string tail(ref.substr(ref.size() - 4));
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".svg";
}

}  // namespace

// Builds the measuring callbacks for layout. A size of 0 or less picks the default: at scale 1.5,
// 19.5 rounds to 20, and 1.1 times that gives 22.
RichMetrics richMetricsFor(AppState& app, double size) {
  const double scale = app.ui ? app.ui->scale : 1.0;
  if (size <= 0) size = std::round(1.1 * std::round(13 * scale));
  RichMetrics m;
  std::array<GlyphAtlasPtr, 5> fonts;
  for (std::uint8_t i = 0; i < 5; ++i) fonts[i] = screenFont(app, i);
  // Each callback holds its own copy of the font pointers. A face that failed to load measures 0
  // wide, but the ascent and descent callbacks still return 0.8 and 0.2 of the size, so lines keep
  // their height.
  m.widthOf = [fonts](std::string_view text, std::uint8_t font, double px) {
    const GlyphAtlasPtr& f = fonts[std::min<std::uint8_t>(font, 4)];
    return f ? measureText(*f, text, px) : 0.0;
  };
  m.ascentOf = [fonts](std::uint8_t font, double px) {
    const GlyphAtlasPtr& f = fonts[std::min<std::uint8_t>(font, 4)];
    return f ? fontAscent(*f, px) : px * 0.8;
  };
  m.descentOf = [fonts](std::uint8_t font, double px) {
    const GlyphAtlasPtr& f = fonts[std::min<std::uint8_t>(font, 4)];
    // fontDescent is negative below the baseline, while the layout gets a positive depth, hence
    // the sign change.
    return f ? -fontDescent(*f, px) : px * 0.2;
  };
  // The callback keeps a plain pointer, so the metrics must not be used after app is gone.
  AppState* state = &app;
  m.imageSizeOf = [state](std::string_view url) { return richImageSize(*state, url); };
  m.fontSize = size;
  m.sizeScale = 1;
  // The faces are loaded once for the run, so their addresses name them.
  for (const GlyphAtlasPtr& font : fonts)
    m.identity = m.identity * 1000003 + reinterpret_cast<std::uintptr_t>(font.get());
  return m;
}

// Maps a layout colour code to a screen colour. Most follow the theme, with faint backgrounds made
// by lowering the alpha of a theme colour; 14 to 16 are fixed. Codes not listed, such as 1, give
// the dim text colour.
Color richColor(const UiContext& ui, std::uint8_t code) {
  const Theme& t = ui.theme;
  const auto alpha = [](Color c, double a) {
    c.a = static_cast<float>(a);
    return c;
  };
  switch (code) {
    case 0:
    case 3:
      return t.textColor;
    case 2:
    case 5:
      return t.accentColor;
    case 4:
      return alpha(t.textColor, 0.07);
    case 6:
    case 7:
      return t.borderColor;
    case 8:
      return alpha(t.textColor, 0.045);
    case 11:
      return t.dangerColor;
    case 12:
      return t.panelFill;
    case 13:
      return t.successColor;
    case 14:
      return rgba(0.941, 0.573, 0.169, 1);
    case 15:
      return rgba(0.94, 0.573, 0.169, 0.12);
    case 16:
      return rgba(0.722, 0.502, 0.243, 1);
    case 17:
      return alpha(t.dangerColor, 0.12);
    default:
      return t.dimTextColor;
  }
}

// Returns the cached picture for ref, loading it on first use. Null means there is no key for it
// or its loading was put off. A picture that failed is cached too, with no texture, so it isn't
// loaded again on every frame; callers must check texture and size.
const RichScreenPicture* refTexture(AppState& app, std::string_view ref, bool limited) {
  const std::string key = imageKey(app, ref);
  if (key.empty()) return nullptr;
  ProjectNotesState& st = app.projectNotes;
  if (const auto it = st.textures.find(key); it != st.textures.end()) return &it->second;
  const bool helpSvg = isHelpSvg(ref);
  // Limits the time spent on help SVGs in one frame, told apart by ui.time. With pictures of 5 ms
  // each, two load (the sum before them is 0, then 5) and the third finds 10, asks for a redraw
  // and waits. The first one in a new frame always loads, so progress is certain.
  if (limited && helpSvg && app.ui) {
    const double clock = app.ui->time;
    if (clock != st.pictureClock) {
      st.pictureClock = clock;
      st.pictureTime = 0;
    } else if (st.pictureTime > 8) {
      app.redrawRequest = true;
      return nullptr;
    }
  }
  const auto started = std::chrono::steady_clock::now();
  const RgbaImage image = loadRefImage(app, ref);
  if (limited && helpSvg)
    st.pictureTime +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
  RichScreenPicture picture;
  if (image.width > 0 && image.height > 0) {
    // A help SVG counts as two pixels per unit: an image 300 pixels wide is shown 150 units wide
    // and stays sharp when scaled up.
    const double density = helpSvg ? 2 : 1;
    try {
      picture.texture =
          newGpuTexture(image.width, image.height, tfRGBA8,
                        std::as_bytes(std::span<const std::uint8_t>(image.pixels)), true, true);
    } catch (const std::exception&) {
      // The size is still recorded below, so the layout keeps the room and drawRichRun shows the
      // placeholder.
      picture.texture.reset();
    }
    picture.width = std::round(static_cast<double>(image.width) / density);
    picture.height = std::round(static_cast<double>(image.height) / density);
  }
  return &st.textures.emplace(key, std::move(picture)).first->second;
}

// Size in screen pixels, or zeros for an unusable picture. Loading is not limited here, since a
// missing size would change the layout.
std::pair<double, double> richImageSize(AppState& app, std::string_view ref) {
  const double scale = app.ui ? app.ui->scale : 1.0;
  const RichScreenPicture* p = refTexture(app, ref, false);
  if (!p || p->width <= 0 || p->height <= 0) return {0, 0};
  return {p->width * scale, p->height * scale};
}

// Paints one item, shifted by ox and oy. For text, y is the baseline; for the boxed kinds it is
// the top edge.
void drawRichRun(AppState& app, const RichItem& item, double ox, double oy) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const double x = ox + item.x, y = oy + item.y;
  const Color c = richColor(ui, item.colour);
  switch (item.kind) {
    case RichItemKind::riText:
      if (const GlyphAtlasPtr f = screenFont(app, item.font))
        drawText(r, *f, item.text, x, y, item.size, c);
      break;
    case RichItemKind::riRect:
      // Only low boxes of colour 4 get rounded corners; from 40 units of height they are drawn
      // square.
      if (item.colour == 4 && item.h < 40 * s)
        fillRoundRect(r, UiRect{x, y, item.w, item.h}, 3 * s, c);
      else
        fillRect(r, UiRect{x, y, item.w, item.h}, c);
      break;
    case RichItemKind::riLine: {
      const double t = std::max(1.0, s);
      // A height above 0 means an upright line, otherwise a level one. The thin axis is rounded to
      // a whole pixel to keep the line crisp.
      if (item.h > 0)
        fillRect(r, UiRect{std::round(x), y, t, item.h}, c);
      else
        fillRect(r, UiRect{x, std::round(y), item.w, t}, c);
      break;
    }
    case RichItemKind::riImage: {
      const UiRect rect{x, y, item.w, item.h};
      const RichScreenPicture* p = refTexture(app, item.image, true);
      if (p && p->texture) {
        drawTexture(r, p->texture, rect, rgba(1, 1, 1, 1), 0, 0, 1, 1);
        break;
      }
      // Placeholder for a picture that is put off or failed: a frame, an icon and the item's text,
      // or its reference if the text is empty.
      strokeRoundRect(r, rect, 3 * s, 1, ui.theme.borderColor);
      drawIcon(r, icImage, UiRect{x + 6 * s, y + (item.h - 18 * s) / 2, 18 * s, 18 * s},
               ui.theme.dimTextColor, 1);
      const std::string& shown = item.text.empty() ? item.image : item.text;
      const double room = item.w - 34 * s;
      if (room > 0)
        drawUiText(ui, ellipsize(ui, shown, room, smallTextPx(ui)),
                   UiRect{x + 30 * s, y, room, item.h}, ui.theme.dimTextColor, 0, smallTextPx(ui),
                   false);
      break;
    }
    case RichItemKind::riCheckbox: {
      const UiRect rect{x, y, item.w, item.h};
      if (item.checked) {
        fillRoundRect(r, rect, 3 * s, ui.theme.accentColor);
        drawIcon(r, icCheck, UiRect{x + s, y + s, item.w - 2 * s, item.h - 2 * s}, rgba(1, 1, 1, 1),
                 1);
      } else {
        fillRoundRect(r, rect, 3 * s, ui.theme.buttonFill);
        strokeRoundRect(r, rect, 3 * s, 1, ui.theme.borderHoverColor);
      }
      break;
    }
    case RichItemKind::riBullet: {
      const double cx = x + item.w / 2, cy = y + item.h / 2;
      // For an item 10 wide, style 1 is a ring of radius 4.5, style 2 a square of side 8, and
      // anything else a disc of radius 5.
      if (item.bulletStyle == 1)
        strokeCircle(r, cx, cy, 0.45 * item.w, std::max(1.0, s), c);
      else if (item.bulletStyle == 2)
        fillRect(r, UiRect{x + 0.1 * item.w, y + 0.1 * item.h, 0.8 * item.w, 0.8 * item.h}, c);
      else
        fillCircle(r, cx, cy, item.w / 2, c);
      break;
    }
  }
}

}  // namespace torlen
