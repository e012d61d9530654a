#pragma once

// Real fonts from Debian packages, the fontTools script that reads them
// (font_oracle.py) and FreeType, for the font tests.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/ttf/ttf.h"
#include "support/test_support.h"

namespace torlen::test {

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const std::string kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::string kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
inline const std::string kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const std::string kLiberationSerifItalic =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";
inline const std::string kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
inline const std::string kNimbusSans =
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
inline const std::string kNimbusRomanBold =
    "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf";
inline const std::string kFreeSerif = "/usr/share/fonts/opentype/freefont/FreeSerif.otf";
inline const std::string kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
inline const std::string kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Runs font_oracle.py with the given arguments (quoted by the caller) and
// returns its lines.
inline std::vector<std::string> fontOracle(const std::string& args) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  const std::string script = std::string(source ? source : ".") + "/tests/fonts/font_oracle.py";
  std::istringstream out(
      runOrFail(std::string(kSystemPython) + " " + shellQuote(script) + " " + args));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

// The CFF2 variable font that font_oracle.py builds from Nimbus Sans, made once
// per test process.
inline const std::string& cff2FontPath() {
  static TempDir dir;
  static const std::string path = [] {
    const std::string p = (dir / "cff2.otf").string();
    fontOracle("cff2 " + shellQuote(p));
    return p;
  }();
  return path;
}

// One face of a test font, named for the test's title; an empty path stands
// for the CFF2 font. step: every step-th glyph; sample: that many pairs, 0 all.
struct FontCase {
  std::string name;
  std::string path;
  int face = 0;
  int step = 1;
  int sample = 0;
  std::string file() const { return path.empty() ? cff2FontPath() : path; }
};
inline std::string fontCaseName(const testing::TestParamInfo<FontCase>& info) {
  return info.param.name;
}
// Keeps CTest's test titles to the name instead of the case's bytes.
inline void PrintTo(const FontCase& font, std::ostream* out) { *out << font.name; }

inline std::string faceArgs(const std::string& path, int face) {
  return shellQuote(path) + " " + std::to_string(face);
}

// Outlines as the script prints them: glyph id to contours; glyphs the script
// leaves out are absent.
inline std::map<std::int64_t, std::vector<GlyphContour>> oracleOutlines(const std::string& path,
                                                                        int face, int step) {
  std::map<std::int64_t, std::vector<GlyphContour>> outlines;
  for (const std::string& line :
       fontOracle("outlines " + faceArgs(path, face) + " " + std::to_string(step))) {
    if (line.rfind("skip", 0) == 0) continue;
    std::istringstream fields(line);
    std::string piece;
    std::getline(fields, piece, '|');
    auto& contours = outlines[std::stoll(piece)];
    while (std::getline(fields, piece, '|')) {
      GlyphContour& contour = contours.emplace_back();
      std::istringstream points(piece);
      for (std::string p; points >> p;) {
        const std::size_t a = p.find(','), b = p.rfind(',');
        const char kind = p[b + 1];
        contour.push_back({std::strtod(p.substr(0, a).c_str(), nullptr),
                           std::strtod(p.substr(a + 1, b - a - 1).c_str(), nullptr), kind == 'o',
                           kind == 'c'});
      }
    }
  }
  return outlines;
}

// "key=value" lines of the metrics command, and its per-glyph lines.
struct OracleMetrics {
  std::map<std::string, std::string> values;
  std::vector<std::array<double, 2>> hmtx;  // advance, lsb per glyph
};
inline OracleMetrics oracleMetrics(const std::string& path, int face) {
  OracleMetrics m;
  for (const std::string& line : fontOracle("metrics " + faceArgs(path, face))) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) {
      m.values[line.substr(0, eq)] = line.substr(eq + 1);
      continue;
    }
    std::istringstream fields(line);
    std::int64_t gid;
    double advance, lsb;
    fields >> gid >> advance >> lsb;
    m.hmtx.push_back({advance, lsb});
  }
  return m;
}

// Triples "a b c" of integers per line.
inline std::vector<std::array<std::int64_t, 3>> oracleTriples(const std::string& args) {
  std::vector<std::array<std::int64_t, 3>> rows;
  for (const std::string& line : fontOracle(args)) {
    std::istringstream fields(line);
    std::array<std::int64_t, 3> row{};
    fields >> row[0] >> row[1] >> row[2];
    rows.push_back(row);
  }
  return rows;
}

// A FreeType face of a font file.
class FtFace {
 public:
  explicit FtFace(const std::string& path, int face = 0) {
    FT_Init_FreeType(&library_);
    if (FT_New_Face(library_, path.c_str(), face, &face_)) face_ = nullptr;
  }
  explicit FtFace(const Bytes& data, int face = 0) : data_(data) {
    FT_Init_FreeType(&library_);
    if (FT_New_Memory_Face(library_, data_.data(), static_cast<FT_Long>(data_.size()), face,
                           &face_)) {
      face_ = nullptr;
    }
  }
  ~FtFace() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FtFace(const FtFace&) = delete;
  FtFace& operator=(const FtFace&) = delete;
  FT_Face get() const { return face_; }

 private:
  Bytes data_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// One drawing step of an outline: 'M' move, 'L' line, 'Q' conic, 'C' cubic,
// with its points (the end point last).
struct Segment {
  char kind;
  std::vector<GlyphPoint> points;
};

inline std::vector<Segment> freeTypeSegments(FT_Face face, std::int64_t glyphId) {
  std::vector<Segment> segments;
  if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyphId), FT_LOAD_NO_SCALE)) return segments;
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) {
    static_cast<std::vector<Segment>*>(user)->push_back(
        {'M', {{static_cast<double>(to->x), static_cast<double>(to->y), true, false}}});
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    static_cast<std::vector<Segment>*>(user)->push_back(
        {'L', {{static_cast<double>(to->x), static_cast<double>(to->y), true, false}}});
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
    static_cast<std::vector<Segment>*>(user)->push_back(
        {'Q',
         {{static_cast<double>(c->x), static_cast<double>(c->y), false, false},
          {static_cast<double>(to->x), static_cast<double>(to->y), true, false}}});
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<std::vector<Segment>*>(user)->push_back(
        {'C',
         {{static_cast<double>(c1->x), static_cast<double>(c1->y), false, true},
          {static_cast<double>(c2->x), static_cast<double>(c2->y), false, true},
          {static_cast<double>(to->x), static_cast<double>(to->y), true, false}}});
    return 0;
  };
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &segments);
  return segments;
}

// FreeType moves a TrueType glyph sideways by its hmtx side bearing less the
// xMin of its glyf header; this undoes it by matching the left edges of the
// control boxes.
inline std::vector<Segment> alignedFreeTypeSegments(FT_Face face, std::int64_t glyphId,
                                                    const GlyphOutline& ours) {
  std::vector<Segment> segments = freeTypeSegments(face, glyphId);
  if (segments.empty()) return segments;
  FT_BBox box;
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  const double dx = ours.xMin - static_cast<double>(box.xMin);
  for (Segment& s : segments) {
    for (GlyphPoint& p : s.points) p.x += dx;
  }
  return segments;
}

// Our contours drawn the way FT_Outline_Decompose draws an outline: a contour
// starts at its first on-curve point (or the last, or the midpoint of two
// quadratic controls) and ends with a line back to its start.
inline std::vector<Segment> outlineSegments(const GlyphOutline& outline) {
  std::vector<Segment> segments;
  // An implied point is marked off-curve: it may lie further off (below).
  auto mid = [](const GlyphPoint& a, const GlyphPoint& b) {
    return GlyphPoint{(a.x + b.x) / 2, (a.y + b.y) / 2, false, false};
  };
  for (const GlyphContour& c : outline.contours) {
    const std::size_t n = c.size();
    std::vector<GlyphPoint> rest;
    GlyphPoint start;
    if (c[0].onCurve) {
      start = c[0];
      rest.assign(c.begin() + 1, c.end());
    } else if (c[n - 1].onCurve) {
      start = c[n - 1];
      rest.assign(c.begin(), c.end() - 1);
    } else {
      start = mid(c[0], c[n - 1]);
      rest = c;
    }
    segments.push_back({'M', {start}});
    bool closed = false;
    for (std::size_t i = 0; i < rest.size();) {
      if (rest[i].onCurve) {
        segments.push_back({'L', {rest[i]}});
        ++i;
      } else if (rest[i].cubic) {
        const GlyphPoint to = i + 2 < rest.size() ? rest[i + 2] : start;
        segments.push_back({'C', {rest[i], rest[i + 1], to}});
        closed = i + 2 >= rest.size();
        i += 3;
      } else {
        GlyphPoint to = start;
        closed = true;
        if (i + 1 < rest.size()) {
          to = rest[i + 1].onCurve ? rest[i + 1] : mid(rest[i], rest[i + 1]);
          closed = false;
        }
        segments.push_back({'Q', {rest[i], to}});
        i += i + 1 < rest.size() && rest[i + 1].onCurve ? 2 : 1;
      }
    }
    if (!closed) segments.push_back({'L', {start}});
  }
  return segments;
}

// Empty when the two drawings agree within tolerance, else what differs.
// FreeType rounds points to whole units, which can empty a short line or
// give an empty one a length: lines of up to two units on either side may be
// stepped over.
inline std::string segmentDifference(const std::vector<Segment>& ours,
                                     const std::vector<Segment>& theirs, double tolerance) {
  auto close = [&](const Segment& a, const Segment& b, std::string* why) {
    if (a.kind != b.kind) {
      if (why) *why = "kind " + std::string(1, a.kind) + " against " + std::string(1, b.kind);
      return false;
    }
    for (std::size_t k = 0; k < a.points.size(); ++k) {
      // FreeType halves two rounded controls with integer division for an
      // implied on-curve point: half a unit more.
      const bool implied = k + 1 == a.points.size() && !a.points[k].onCurve;
      const double within = implied ? tolerance + 0.5 : tolerance;
      if (std::abs(a.points[k].x - b.points[k].x) > within ||
          std::abs(a.points[k].y - b.points[k].y) > within) {
        if (why) {
          *why = "point " + std::to_string(k) + ": (" + std::to_string(a.points[k].x) + ", " +
                 std::to_string(a.points[k].y) + ") against (" + std::to_string(b.points[k].x) +
                 ", " + std::to_string(b.points[k].y) + ")";
        }
        return false;
      }
    }
    return true;
  };
  auto shortLine = [](const std::vector<Segment>& s, std::size_t i) {
    return s[i].kind == 'L' && i > 0 &&
           std::abs(s[i].points[0].x - s[i - 1].points.back().x) <= 2 &&
           std::abs(s[i].points[0].y - s[i - 1].points.back().y) <= 2;
  };
  std::size_t i = 0, j = 0;
  while (i < ours.size() && j < theirs.size()) {
    std::string why;
    if (close(ours[i], theirs[j], &why)) {
      ++i, ++j;
    } else if (shortLine(ours, i)) {
      ++i;
    } else if (shortLine(theirs, j)) {
      ++j;
    } else {
      return "segment " + std::to_string(i) + ": " + why;
    }
  }
  while (i < ours.size() && shortLine(ours, i)) ++i;
  while (j < theirs.size() && shortLine(theirs, j)) ++j;
  if (i != ours.size() || j != theirs.size()) {
    return std::to_string(ours.size()) + " segments against " + std::to_string(theirs.size());
  }
  return "";
}

}  // namespace torlen::test
