/*
 * Runs a text layout through the Python oracle and compares its answer with ours. oracleText
 * writes the settings to a JSON file, has the script read it, and parses the lines that come back
 * into caret stops and outline paths. The outline and caret tests then check these with samePath
 * and near. Since the script is a separate process, the JSON file has to be complete and closed
 * before it starts.
 */
#pragma once

// Text laid out by font_oracle.py's textpaths (fontTools pens) for the text tests.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "fonts/font_oracles.h"
#include "geometry/path/path.h"

namespace torlen::test {

// The control points c1 and c2 are filled only when cubic is true and stay at their defaults
// otherwise.
struct OracleVertex {
  Vec2 p;
  bool cubic = false;
  Vec2 c1, c2;
};
struct OracleStop {
  std::int64_t line = 0, byte = 0;
  Vec2 position;
};
struct OracleText {
  std::vector<std::vector<OracleVertex>> paths;
  std::vector<OracleStop> stops;
};

inline std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The settings as JSON; a curve is taken as its vertices (straight segments).
inline OracleText oracleText(const std::string& font, const TextSettings& t) {
  std::ostringstream json;
  // With 17 significant digits a double survives the trip through text unchanged, which the
  // tolerance of 1e-9 in the tests relies on.
  json << std::setprecision(17) << "{\"text\":" << jsonString(t.text) << ",\"size\":" << t.size
       << ",\"align\":" << int(t.align) << ",\"charSpacing\":" << t.charSpacing
       << ",\"lineSpacing\":" << t.lineSpacing << ",\"anchor\":[" << t.anchor.x << "," << t.anchor.y
       << "],\"rotation\":" << t.rotation << ",\"onCurve\":" << (t.onCurve ? "true" : "false")
       << ",\"curve\":[";
  for (std::size_t i = 0; i < t.curve.verts.size(); ++i) {
    json << (i ? "," : "") << "[" << t.curve.verts[i].p.x << "," << t.curve.verts[i].p.y << "]";
  }
  json << "],\"closed\":" << (t.curve.closed ? "true" : "false")
       << ",\"curveOffset\":" << t.curveOffset << ",\"curvePos\":";
  // A position of 0 is a real place on the curve, so an unset one is sent as null instead.
  if (t.hasCurvePos) {
    json << t.curvePos;
  } else {
    json << "null";
  }
  json << "}";
  TempDir dir;
  const std::string spec = (dir / "spec.json").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the script opens it.
  std::ofstream(spec) << json.str();
  OracleText out;
  for (const std::string& line :
       fontOracle("textpaths " + faceArgs(font, 0) + " " + shellQuote(spec))) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "S") {
      OracleStop s;
      in >> s.line >> s.byte >> s.position.x >> s.position.y;
      out.stops.push_back(s);
      continue;
    }
    // Any first word other than "S" marks a path and is dropped. The path is added before its
    // vertices are read, so one without vertices still counts.
    std::vector<OracleVertex>& path = out.paths.emplace_back();
    for (std::string word; in >> word;) {
      std::vector<double> v;
      std::string kindText;
      std::istringstream parts(word);
      // A word mixes one letter with comma-separated numbers. The numbers are kept in order, so
      // 1,2,3,4,5,6 with a "C" means the point (1, 2), c1 (3, 4) and c2 (5, 6).
      for (std::string piece; std::getline(parts, piece, ',');) {
        if (piece == "L" || piece == "C") {
          kindText = piece;
        } else {
          v.push_back(std::stod(piece));
        }
      }
      OracleVertex vertex{{v[0], v[1]}, kindText == "C", {}, {}};
      if (vertex.cubic) {
        vertex.c1 = {v[2], v[3]};
        vertex.c2 = {v[4], v[5]};
      }
      path.push_back(vertex);
    }
  }
  return out;
}

// The tolerance holds for each axis on its own, and a NaN coordinate compares as not near.
inline bool near(Vec2 a, Vec2 b, double tolerance) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

// Our path equals the oracle's up to where each contour starts.
inline ::testing::AssertionResult samePath(const Path& ours,
                                           const std::vector<OracleVertex>& theirs,
                                           double tolerance) {
  const std::size_t n = ours.verts.size();
  if (!ours.closed) return ::testing::AssertionFailure() << "open path";
  if (n != theirs.size())
    return ::testing::AssertionFailure() << n << " vertices against " << theirs.size();
  // Tries each vertex of theirs as the starting one. With 4 vertices and a shift of 2, our vertex
  // 3 meets theirs at (3 + 2) % 4 = 1. The order is never reversed, so a contour running the other
  // way does not match.
  for (std::size_t shift = 0; shift < n; ++shift) {
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i) {
      const Vertex& v = ours.verts[i];
      const OracleVertex& o = theirs[(i + shift) % n];
      // Control points count only for cubic segments, because line vertices carry no meaningful
      // ones.
      same = near(v.p, o.p, tolerance) && (v.kind == skBezier) == o.cubic &&
             (!o.cubic || (near(v.c1, o.c1, tolerance) && near(v.c2, o.c2, tolerance)));
    }
    if (same) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "vertices differ, first at (" << ours.verts[0].p.x << ", " << ours.verts[0].p.y << ")";
}

}  // namespace torlen::test
