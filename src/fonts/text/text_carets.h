#pragma once

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "fonts/library/library.h"
#include "fonts/ttf/ttf.h"
#include "geometry/core/core.h"

namespace torlen {

// Where the character boundaries of a laid-out text lie, mm, y up.
struct CaretStop {
  std::int64_t line = 0;
  std::int64_t byteIndex = 0;  // of the character after it, or the line's byte length
  Vec2 position;               // on the baseline
  Vec2 xDir;                   // along the line
  Vec2 upDir;                  // towards the top of the letters
};

struct TextCaretLayout {
  std::vector<std::vector<CaretStop>> lines;
  double ascent = 0;
  double descent = 0;  // negative below the baseline
};

struct CaretMatch {
  bool found = false;
  CaretStop stop;
};

struct CaretHit {
  bool found = false;
  std::int64_t line = 0;
  std::int64_t byteIndex = 0;
  double distance = 0;
};

struct CurveHandle {
  bool found = false;
  Vec2 point;
  Vec2 dir;
};

// The stops of the text laid out as its outlines are; empty without a font.
TextCaretLayout layoutCarets(const TextSettings& text, Font* font);
// The same for a text object, with its font resolved through the library (not
// stored back); empty for anything else.
TextCaretLayout textObjectCarets(FontLibrary& library, const DocObject* object);
// The first stop of the line at or after the byte offset, else its last.
CaretMatch caretStopAt(const TextCaretLayout& layout, std::int64_t line, std::int64_t byteIndex);
// The stop whose caret segment, descent to ascent, lies nearest the point.
CaretHit nearestCaret(const TextCaretLayout& layout, Vec2 point);
// Start of a text on a curve, offset from it, and the curve's direction there.
CurveHandle curveStartHandle(const TextSettings& text);

}  // namespace torlen
