/*
 * Builds pseudo-random Markdown from a twelve-word vocabulary. A loop draws one block kind at a
 * time and appends it; the blocks take their text from the sentence and word helpers. All draws
 * come from one generator with a fixed seed, so repeated calls in one build give the same text for
 * the same size, and adding or removing a draw changes what follows it.
 */
#pragma once

// Markdown inputs that the benchmarks share.

#include <random>
#include <string>

namespace torlen::bench {

// A notes-like document of about the given size: headings, paragraphs with emphasis, links and
// code spans, nested lists with task items, quotes, tables and fenced code.
inline std::string notesDocument(std::size_t bytes) {
  std::mt19937 rng(7);
  // The standard leaves the distribution's algorithm open, so another standard library may give
  // other text for the same seed.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const char* const words[] = {"spindle", "feed", "pocket", "tab",  "offset", "ramp",
                                      "stock",   "bit",  "depth",  "pass", "corner", "clamp"};
  auto word = [&] { return std::string(words[pick(0, 11)]); };
  auto sentence = [&] {
    std::string s;
    const int n = pick(6, 16);
    for (int i = 0; i < n; ++i) {
      if (i) s += ' ';
      switch (pick(0, 11)) {
        case 0:
          s += "*" + word() + "*";
          break;
        case 1:
          s += "**" + word() + " " + word() + "**";
          break;
        case 2:
          s += "`" + word() + "`";
          break;
        case 3:
          s += "[" + word() + "](https://example.org/" + word() + ")";
          break;
        case 4:
          s += "~~" + word() + "~~";
          break;
        case 5:
          s += "www." + word() + ".org";
          break;
        default:
          s += word();
          break;
      }
    }
    return s + ".";
  };
  std::string out;
  // Blocks go in whole, so the result can run past the requested size; 0 gives an empty string.
  while (out.size() < bytes) {
    switch (pick(0, 7)) {
      case 0:
        out += std::string(static_cast<std::size_t>(pick(1, 3)), '#') + " " + word() + " " +
               word() + "\n\n";
        break;
      case 1:
        for (int i = 0, n = pick(2, 5); i < n; ++i) {
          out += std::string(pick(0, 1) ? "- [ ] " : "- ") + sentence() + "\n";
          // The two-space indent puts the numbered list inside the bullet item above.
          if (pick(0, 2) == 0) out += "  1. " + sentence() + "\n  2. " + sentence() + "\n";
        }
        out += "\n";
        break;
      case 2:
        out += "> " + sentence() + "\n> " + sentence() + "\n\n";
        break;
      case 3:
        out += "| " + word() + " | " + word() + " | " + word() + " |\n|---|:-:|--:|\n";
        for (int i = 0, n = pick(1, 6); i < n; ++i) {
          out += "| " + word() + " | *" + word() + "* | `" + word() + "` |\n";
        }
        out += "\n";
        break;
      case 4:
        out += "```gcode\nG0 X1 Y2\nG1 Z-0.5 F300\n```\n\n";
        break;
      // Draws 5, 6 and 7 land here, so three blocks in eight are paragraphs.
      default:
        out += sentence() + " " + sentence() + "\n" + sentence() + "\n\n";
        break;
    }
  }
  return out;
}

}  // namespace torlen::bench
