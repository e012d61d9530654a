#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/core/core.h"

namespace torlen {

// Sizes of 0 or less mean textPx; bold picks the context's bold atlas.
double textWidth(UiContext& ctx, std::string_view text, double size, bool bold);
void drawUiText(UiContext& ctx, std::string_view text, const UiRect& rect, Color c, double align,
                double size, bool bold);
double drawUiTextAt(UiContext& ctx, std::string_view text, double x, double baseline, Color c,
                    double size, bool bold);
// The text, or its longest leading part that fits max width with "…" after it; measured in
// the regular face, in one pass.
std::string ellipsize(UiContext& ctx, std::string_view text, double maxWidth, double size);
// The same written over out, which keeps its storage; text must not lie in out.
void ellipsizeInto(UiContext& ctx, std::string_view text, double maxWidth, double size,
                   std::string& out);

// A link inside a label or paragraph: its words as they occur in the text, and its target.
struct LinkSpan {
  std::string text;
  std::string target;
};
using TextLink = LinkSpan;

// The lines of text broken at spaces to fit maxWidth, measured in the regular or the bold face;
// the byte 0x01 is a space that never breaks.
std::vector<std::string> wrapText(UiContext& ctx, std::string_view text, double maxWidth,
                                  double size, bool bold = false);
// The same lines as views into text, in a vector of the caller's that keeps its storage.
void wrapTextInto(UiContext& ctx, std::string_view text, double maxWidth, double size, bool bold,
                  std::vector<std::string_view>& lines);
// A wrapped block over the next layout line; returns the clicked link's target or "".
std::string paragraph(UiContext& ctx, std::string_view text, bool muted, double size,
                      const std::vector<TextLink>& links);
// The height paragraph gives text without links at the next layout line's width.
double paragraphHeight(UiContext& ctx, std::string_view text, double size = 0);
// One line in the next layout cell, ellipsized with a tooltip of the whole text when cut, or a
// small wrapped block when it cannot fit; returns the clicked link's target or "".
std::string label(UiContext& ctx, std::string_view text, double width, double align, bool muted,
                  bool bold, const std::vector<TextLink>& links);
std::string linkLine(UiContext& ctx, std::string_view line, double x, double baseline, double size,
                     Color c, const std::vector<TextLink>& links, std::string_view idTag);
std::string linkTooltip(std::string_view target);

}  // namespace torlen
