/*
 * Drives an editable rich text inside test frames and paints its layout with plain 2D primitives.
 * The loaded glyph atlases feed both the metrics that the layout measures with and the drawing of
 * text, so the two agree on widths. In the host, each frame turns typed runes, keys and mouse into
 * calls on one editor, and the layout is the state they share: vertical moves and hit tests read
 * it, edits make it stale. It is therefore brought up to date before keys, before the mouse and
 * before drawing.
 */
#include "support/rich_text_host.h"

#include <cmath>

#include "base/utf8.h"
#include "gpu/gpu_atlas.h"
#include "platform/platform.h"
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

// The cast needs every texture to be a GpuAtlasTexture, so makeTexture must have produced that
// type. Atlases loaded only for measuring have no texture and are just released. The slots end up
// null, so a second call does nothing.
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
  // The lambda captures its own copy of the array of atlas pointers. A font index above 4 throws
  // from at() instead of reading past the array.
  m.widthOf = [fonts](std::string_view text, std::uint8_t font, double size) {
    return measureText(*fonts.at(font), text, size);
  };
  m.ascentOf = [fonts](std::uint8_t font, double size) {
    return fontAscent(*fonts.at(font), size);
  };
  m.descentOf = [fonts](std::uint8_t font, double size) {
    // The sign is flipped: a fontDescent of -3 reaches the layout as 3.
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

void drawRichLines(Renderer2D& renderer, const RichFonts& fonts, const RichLayout& layout, double x,
                   double y, const std::array<Color, 18>& palette) {
  for (const RichLine& line : layout.lines) {
    // Positions nest: an item is relative to its line and a line to the layout. With y = 100,
    // line.y = 20 and item.y = 3, the item is drawn at 123.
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
        // A zero height means horizontal and a zero width vertical; both snap to whole pixels, so
        // a line at 10.6, 20.7 with width 50 fills 50 by 1 at 10, 20. Other lines run from corner
        // to opposite corner, unsnapped.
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
          // Pictures are not drawn, only their frame, and always in role 1 whatever colour the
          // item carries.
          break;
        case RichItemKind::riCheckbox:
          strokeRect(renderer, UiRect{ix, iy, item.w, item.h}, 1, c);
          // The tick is a fill inset by 2 on each side: a 12 by 12 box gets an 8 by 8 square.
          if (item.checked) fillRect(renderer, UiRect{ix + 2, iy + 2, item.w - 4, item.h - 4}, c);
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

// ---- The editing host ----

RichTextHost::RichTextHost(const RichFonts& fonts, std::string_view markdown, double fontSize)
    : fonts_(fonts), metrics_(richHostMetrics(fonts, fontSize)), editor_(newRichEditor(markdown)) {}

Color RichTextHost::selectionColour() { return hexColor(0xB0D0FF, 1); }
Color RichTextHost::caretColour() { return hexColor(0x000000, 1); }

void RichTextHost::layOut(double width) {
  // The width starts at -1, so the first call with a real width always lays out.
  if (editor_->version == laidOutVersion_ && width == laidOutWidth_) return;
  layout_ = RichLayout{};
  layoutRichText(*editor_->doc, metrics_, width, {}, layout_);
  laidOutVersion_ = editor_->version;
  laidOutWidth_ = width;
}

void RichTextHost::typeRune(std::int64_t rune) {
  // Enter, Tab and Backspace act through handleKey, so their control codes are dropped here.
  // Negative values go too, before the cast to an unsigned type.
  if (rune <= 31 || rune == 127) return;
  std::string utf8;
  appendUtf8(utf8, static_cast<char32_t>(rune));
  typeRichText(*editor_, utf8);
}

namespace {

bool inVerbatim(const RichEditor& ed) {
  return isVerbatimBlock(*ed.doc->blocks[static_cast<std::size_t>(ed.caret.block)]);
}

bool isListItemStart(const RichEditor& ed) {
  const RichBlock& b = *ed.doc->blocks[static_cast<std::size_t>(ed.caret.block)];
  return ed.caret.offset == 0 && !b.listPath.empty();
}

}  // namespace

void RichTextHost::handleKey(UiContext& ctx, const KeyPress& key) {
  RichEditor& ed = *editor_;
  const bool shift = key.modifiers & keyModShift, ctrl = key.modifiers & keyModCtrl;
  switch (key.key) {
    case keyEnter:
    case keyKpEnter:
      if (!shift)
        richEnter(ed);
      else if (inVerbatim(ed))
        typeRichText(ed, "\n");
      else
        insertRichLineBreak(ed);
      return;
    case keyTab:
      // The order decides: a table takes Tab first, then the start of a list item. An item that
      // cannot be indented further gets a typed tab, while Shift+Tab outside both does nothing.
      if (richTableAtCaret(ed))
        richTableTab(ed, shift);
      else if (isListItemStart(ed) && shift)
        outdentRich(ed);
      else if (isListItemStart(ed) && canIndentRich(ed))
        indentRich(ed);
      else if (!shift)
        typeRichText(ed, inVerbatim(ed) ? "    " : "\t");
      return;
    case keyLeft:
    case keyRight: {
      const bool left = key.key == keyLeft;
      // Without Shift, an arrow only collapses the selection to its near end; the caret does not
      // step beyond it.
      if (hasRichSelection(ed) && !shift) {
        setRichCaret(ed, left ? richSelStart(ed) : richSelEnd(ed), false);
        return;
      }
      const RichPos to =
          ctrl ? (left ? richWordLeft(*ed.doc, ed.caret) : richWordRight(*ed.doc, ed.caret))
               : (left ? richPosLeft(*ed.doc, ed.caret) : richPosRight(*ed.doc, ed.caret));
      setRichCaret(ed, to, shift);
      // A negative goalX means no column is remembered, so the next Up or Down takes it from the
      // caret again.
      ed.goalX = -1;
      return;
    }
    case keyUp:
    case keyDown: {
      // Earlier keys of the same frame may have edited the document, and the caret lookup below
      // needs lines that match it.
      layOut(laidOutWidth_);
      if (ed.goalX < 0) ed.goalX = richCaretRect(layout_.lines, ed.caret).x;
      const double goal = ed.goalX;
      const auto [moved, to] = richCaretVertical(layout_.lines, ed.caret, goal, key.key == keyDown);
      if (moved) setRichCaret(ed, to, shift);
      ed.goalX = goal;
      return;
    }
    case keyBackspace:
    case keyDelete: {
      const bool back = key.key == keyBackspace;
      if (ctrl && !hasRichSelection(ed)) {
        const RichPos edge =
            back ? richWordLeft(*ed.doc, ed.caret) : richWordRight(*ed.doc, ed.caret);
        // Moving the anchor to the word edge makes the word a selection for the delete below. If
        // the edge lies in another text, the anchor stays and the key acts as it does without
        // Ctrl.
        if (sameRichText(edge, ed.caret)) ed.anchor = edge;
      }
      if (back)
        richBackspace(ed);
      else
        richDeleteForward(ed);
      return;
    }
    default:
      break;
  }
  // Plain letters arrive through the typed text, so from here on only Ctrl shortcuts count.
  if (!ctrl) return;
  switch (key.key) {
    case keyA:
      selectAllRich(ed);
      break;
    case keyB:
      toggleRichStyle(ed, 0);
      break;
    case keyI:
      toggleRichStyle(ed, 1);
      break;
    case keyX:
      if (shift) {
        toggleRichStyle(ed, 2);
      } else if (hasRichSelection(ed)) {
        // The copy must come first, as the deletion removes the text it reads.
        setClipboardText(*ctx.window, selectedRichMarkdown(ed));
        deleteRichSelection(ed);
      }
      break;
    case keyE:
      toggleRichStyle(ed, 3);
      break;
    case keyZ:
      if (shift)
        richRedo(ed);
      else
        richUndo(ed);
      break;
    case keyY:
      richRedo(ed);
      break;
    case keyC:
      if (hasRichSelection(ed)) setClipboardText(*ctx.window, selectedRichMarkdown(ed));
      break;
    case keyV:
      pasteRichMarkdown(ed, getClipboardText(*ctx.window));
      break;
    default:
      break;
  }
}

void RichTextHost::mouse(UiContext& ctx, double x, double y) {
  RichEditor& ed = *editor_;
  const double mx = ctx.mouse.x - x, my = ctx.mouse.y - y;
  // The minimum height of 1 leaves an empty layout a strip to click. A drag outside the bounds
  // leaves the selection as it was.
  if (mx < 0 || my < 0 || mx > laidOutWidth_ || my > std::max(layout_.height, 1.0)) return;
  const bool shift = ctx.modifiers & keyModShift;
  if (ctx.buttonsPressed[1]) {
    // A click on a task box ticks it.
    for (const RichLine& line : layout_.lines) {
      for (const RichItem& item : line.items) {
        if (item.kind != RichItemKind::riCheckbox) continue;
        const double top = line.y + item.y;
        if (mx >= item.x && mx <= item.x + item.w && my >= top && my <= top + item.h) {
          toggleTaskChecked(ed, item.block);
          // Returning here keeps the caret and selection where they were when a box is ticked.
          return;
        }
      }
    }
    setRichCaret(ed, richHitTest(layout_.lines, mx, my), shift);
    ed.goalX = -1;
    // The caret was placed just above because wordRangeAt looks around it. The anchor then goes to
    // the word's start and the caret to its end.
    if (ctx.doubleClicked[1]) {
      const auto [start, stop] = wordRangeAt(*ed.doc, ed.caret);
      RichPos from = ed.caret, to = ed.caret;
      from.offset = start;
      to.offset = stop;
      setRichCaret(ed, from, false);
      setRichCaret(ed, to, true);
    }
  } else if (ctx.buttonsHeld[1] &&
             (ctx.mouse.x != ctx.prevMouse.x || ctx.mouse.y != ctx.prevMouse.y)) {
    setRichCaret(ed, richHitTest(layout_.lines, mx, my), true);
  }
}

void RichTextHost::draw(UiContext& ctx, double x, double y) {
  Renderer2D& r = *ctx.renderer;
  const RichEditor& ed = *editor_;
  if (hasRichSelection(ed)) {
    // Every character boundary inside the selection, run by run.
    const RichPos s = richSelStart(ed), e = richSelEnd(ed);
    for (const RichLine& line : layout_.lines) {
      for (const CaretLine& run : line.carets) {
        // Stop k is the x of the boundary k characters into the run. For a run at offset 10 with 5
        // stops and a selection from 12 to 20 in the same text, k = 2 to 4 match, so the band
        // spans stops[2] to stops[4]. A run touched at a single boundary gets no band.
        double from = -1, to = -1;
        for (std::size_t k = 0; k < run.stops.size(); ++k) {
          RichPos at = run.pos;
          at.offset += static_cast<std::int64_t>(k);
          if (at < s || e < at) continue;
          if (from < 0) from = run.stops[k];
          to = run.stops[k];
        }
        if (to > from)
          fillRect(r, UiRect{x + from, y + line.y + run.top, to - from, run.bottom - run.top},
                   selectionColour());
      }
    }
  }
  // Text goes over the selection bands, and the caret over both.
  drawRichLines(r, fonts_, layout_, x, y, richTestPalette());
  const CaretRect caret = richCaretRect(layout_.lines, ed.caret);
  if (caret.found)
    fillRect(r, UiRect{std::floor(x + caret.x), y + caret.top, 1, caret.bottom - caret.top},
             caretColour());
}

void RichTextHost::frame(UiContext& ctx, double x, double y, double width) {
  layOut(width);
  std::size_t typed = 0;
  for (const KeyPress& key : ctx.keys) {
    // typedBefore counts the runes typed before this key, which keeps the order of input: "ab",
    // Left, "c" gives "acb". The index runs on across keys, so each rune is typed once.
    for (; typed < key.typedBefore && typed < ctx.typedText.size(); ++typed)
      typeRune(ctx.typedText[typed]);
    handleKey(ctx, key);
  }
  for (; typed < ctx.typedText.size(); ++typed) typeRune(ctx.typedText[typed]);
  layOut(width);
  mouse(ctx, x, y);
  // A click may have ticked a task and changed the document, so the lines are refreshed before
  // drawing.
  layOut(width);
  draw(ctx, x, y);
}

}  // namespace torlen::test
