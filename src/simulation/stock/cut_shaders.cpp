// The cut pass: each queued segment drawn as strips over the cells its tool can reach, and the
// fragment stage that finds the lowest height the tool's surface reaches over a cell.
#include <string>

#include "simulation/stock/stock_steps.h"

namespace torlen {

namespace {

// The general program's uniforms that a program for one plain kind makes constants.
constexpr const char* kGeneralKind = R"(uniform int uKind;
uniform float uRFull;
uniform float uShankR;
)";

// Both stages declare these uniforms, and the kind's declarations, before kToolRise.
constexpr const char* kToolUniforms = R"(uniform float uR;
uniform float uTipR;
uniform float uTanHalf;
uniform vec3 uTaper;
uniform float uCornerR;
)";

// How far the surface of a tool of kind 1 ... 4 lies above its tip at distance d from the axis,
// d held to the cutting radius; 0 for every other kind.
constexpr const char* kToolRise = R"(float toolRise(float d) {
  d = min(d, uR);
  if (uKind == 1) return uR - sqrt(max(0.0, uR * uR - d * d));
  if (uKind == 2) return d <= uTipR ? 0.0 : (d - uTipR) / max(uTanHalf, 1e-6);
  if (uKind == 3) {
    float rb = uTipR, rt = rb * uTaper.x;
    if (d <= rt) return rb - sqrt(max(0.0, rb * rb - d * d));
    return rb * (1.0 - uTaper.y) + (d - rt) / max(uTaper.z, 1e-6);
  }
  if (uKind == 4) {
    float cr = min(uCornerR, uR);
    if (d <= uR - cr) return 0.0;
    float e = d - (uR - cr);
    return cr - sqrt(max(0.0, cr * cr - e * e));
  }
  return 0.0;
}
)";

// Everything comes per instance from a segment's start, end and colour; there is no vertex
// attribute, since the corners are worked out from gl_VertexID. uOrigin and uSize map the stock's
// rectangle to clip space: with origin 0 and size 100, x = 25 lands at -0.5. The fragment stage
// rebuilds the cell's position from gl_FragCoord and uCell, so uSize has to equal the grid's cell
// counts times uCell or the two stages disagree. uRadius must be no less than the widest radius
// the fragment stage tests, or the outermost cells are never shaded.
constexpr const char* kCutVertexHead = R"(#version 330 core
layout(location = 1) in vec3 aP0;
layout(location = 2) in vec3 aP1;
layout(location = 3) in vec4 aColor;
uniform vec2 uOrigin;
uniform vec2 uSize;
uniform float uZBottom;
uniform float uZTop;
uniform float uRadius;
)";

constexpr const char* kCutVertexMain = R"(flat out vec3 vP0;
flat out vec3 vP1;
flat out vec4 vColor;
// Strips each side of the path. One each: both touch the path, so their depth bound is the
// segment's lowest tip, and a software rasteriser spends less on fewer, larger triangles than it
// gains from the outer strips' rise.
const int STRIPS = 1;
// A lower bound of the rise at distance d; none for sampled profiles and shanks.
float riseAt(float d) {
  if (uKind == 5 || uRFull > 0.0 || uShankR > uR) return 0.0;
  return toolRise(d);
}
void main() {
  vP0 = aP0;
  vP1 = aP1;
  vColor = aColor;
  if (aColor.a < 0.5) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return;
  }
  int k = gl_VertexID / 6, v = gl_VertexID % 6;
  float x = (v == 1 || v == 2 || v == 4) ? 1.0 : -1.0;
  float y0 = -1.0 + float(k) / float(STRIPS), y1 = -1.0 + float(k + 1) / float(STRIPS);
  float y = (v == 2 || v == 4 || v == 5) ? y1 : y0;
  vec2 d = aP1.xy - aP0.xy;
  float len = length(d);
  vec2 dir = len <= 1e-9 ? vec2(1.0, 0.0) : d / len;
  vec2 n = vec2(-dir.y, dir.x);
  vec2 centre = (aP0.xy + aP1.xy) * 0.5;
  vec2 corner = centre + dir * x * (len * 0.5 + uRadius) + n * y * uRadius;
  float inner = (y0 < 0.0 && 0.0 < y1) ? 0.0 : min(abs(y0), abs(y1)) * uRadius;
  float low = min(aP0.z, aP1.z) + riseAt(inner) - 0.001;
  float range = max(uZTop - uZBottom, 1e-9);
  float z = 2.0 * clamp((low - uZBottom) / range, 0.0, 1.0) - 1.0;
  gl_Position = vec4((corner - uOrigin) / uSize * 2.0 - 1.0, z, 1.0);
}
)";

// The flat inputs must match the vertex stage's outputs in name and type. Each profile holds 64
// samples evenly spaced from the axis to its radius, uProf over uR and uProfFull over uRFull, so
// sample i lies at i / 63 of the radius: a distance of uR / 2 gives 31.5, midway between samples
// 31 and 32. Heights become depths between uZBottom and uZTop: with -10 and 0, a height of -4
// writes 0.6, and one at or above the top is discarded. uOpenTopMax must be no less than the
// open-top values in use, because it alone decides whether wide mode is entered.
constexpr const char* kCutFragmentHead = R"(#version 330 core
DEPTHLAYOUT
flat in vec3 vP0;
flat in vec3 vP1;
flat in vec4 vColor;
uniform vec2 uOrigin;
uniform float uCell;
uniform float uZBottom;
uniform float uZTop;
uniform float uProf[64];
uniform float uProfFull[64];
uniform float uOpenTop[64];
uniform float uOpenTopMax;
uniform float uShankZ;
)";

// The sampled profiles (kind 5) are piecewise linear in the distance d from the axis, 63 pieces
// each. Along a straight move d(t) = sqrt(h2 + (t - tf)^2 L2) is convex, so on a piece of slope
// b >= 0 the height z(t) + b d(t) is convex and on one of slope b < 0 concave: the least height is
// at an end of the move's share, where the cell crosses a sample circle, or where a rising piece
// stops falling. In wide mode the full profile cuts only where its lower parts reach the top, which
// for one piece is a test of the linear z(t), so a piece's share of the move also ends where that
// test changes. Every candidate is a height the tool has at some t, so none cuts too deep.
constexpr const char* kCutFragmentMain = R"(out vec4 fragColor;
vec2 gCell;
bool gVert;
bool gWide;
float coreAt(float d) {
  float x = min(d, uR) / uR * 63.0;
  int i = clamp(int(floor(x)), 0, 62);
  return uProf[i] + (uProf[i + 1] - uProf[i]) * (x - float(i));
}
// The lowest top of the open parts over full piece i: it reaches the top when both samples do,
// since between a part that does and one that does not the outline is not sampled.
float pieceTop(int i) { return min(uOpenTop[i], uOpenTop[i + 1]); }
// The reach at full circle k (1 ... 63): the higher of its two pieces', the limit from that side.
float circleTop(int k) { return k >= 63 ? pieceTop(62) : max(pieceTop(k - 1), pieceTop(k)); }
bool reachesTop(float z, float top) { return z + top >= uZTop - 0.001; }
// The undercut cutter's rise at distance d with the tip at z: the whole profile in vert mode; in
// wide mode the core, and the whole profile where its lower parts reach the top. top > -1e29
// replaces the piece's own reach; piece >= 0 names a piece that reaches whatever z.
float undercutRise(float d, float z, float top, int piece) {
  float x = min(d, uRFull) / uRFull * 63.0;
  int i = clamp(int(floor(x)), 0, 62);
  float full = uProfFull[i] + (uProfFull[i + 1] - uProfFull[i]) * (x - float(i));
  if (gVert) return full;
  bool reaches = i == piece || reachesTop(z, top > -1e29 ? top : pieceTop(i));
  if (d > uR) return reaches ? full : 1e30;
  float core = coreAt(d);
  return reaches ? min(core, full) : core;
}
float profile(float d, float z) {
  if (gVert || gWide) return undercutRise(d, z, -1e30, -1);
  d = min(d, uR);
  if (uKind == 5) return coreAt(d);
  return toolRise(d);
}
float zAt(float t) { return vP0.z + t * (vP1.z - vP0.z); }
float toolZ(float t) {
  vec2 c = vP0.xy + t * (vP1.xy - vP0.xy);
  float z = zAt(t);
  return z + profile(distance(gCell, c), z);
}
// The move as the closed forms read it, (L2, dz, tf, h2): L2 = |d|^2, dz, tf the foot of the
// perpendicular from the cell, h2 the squared distance of the cell from the path's line (computed
// from the cross product because |q|^2 - tf^2 L2 loses too much near the path).
vec4 moveFrame() {
  vec2 d = vP1.xy - vP0.xy;
  vec2 q = gCell - vP0.xy;
  float L2 = dot(d, d);
  float cr = q.x * d.y - q.y * d.x;
  return vec4(L2, vP1.z - vP0.z, dot(q, d) / L2, cr * cr / L2);
}
// The share [ta, tb] of the move whose circle of radius r covers the cell: tf -+ sqrt((r^2 - h2)
// / L2), the roots of the quadratic in a form that does not cancel on long moves.
bool sweep(float r, out float ta, out float tb) {
  vec2 d = vP1.xy - vP0.xy;
  if (dot(d, d) < 1e-12) {
    ta = 0.0;
    tb = 1.0;
    return length(gCell - vP0.xy) <= r;
  }
  vec4 m = moveFrame();
  float L2 = m.x, tf = m.z, h2 = m.w;
  float a = r * r - h2;
  if (a < 0.0) return false;
  float u = sqrt(a / L2);
  ta = max(0.0, tf - u);
  tb = min(1.0, tf + u);
  return ta <= tb;
}
float lowestOnMove(float ta, float tb) {
  vec4 m = moveFrame();
  float L2 = m.x, dz = m.y, tf = m.z, h2 = m.w;
  float z = min(toolZ(ta), toolZ(tb));
  float rb = uKind == 1 ? uR : uTipR;
  float rj = uKind == 1 ? uR : (uKind == 3 ? uTipR * uTaper.x : uTipR);
  float k = uKind == 2 ? 1.0 / max(uTanHalf, 1e-6) : 1.0 / max(uTaper.z, 1e-6);
  if (uKind == 1 || uKind == 3) {
    float A = rb * rb - h2;
    if (A > 0.0) z = min(z, toolZ(clamp(tf - dz * sqrt(A / (L2 * (L2 + dz * dz))), ta, tb)));
  }
  if (uKind == 2 || uKind == 3) {
    float g = k * k * L2 - dz * dz;
    if (g > 0.0) z = min(z, toolZ(clamp(tf - dz * sqrt(h2) / (sqrt(L2) * sqrt(g)), ta, tb)));
  }
  if (h2 < rj * rj) {
    float u = sqrt((rj * rj - h2) / L2);
    z = min(z, min(toolZ(clamp(tf - u, ta, tb)), toolZ(clamp(tf + u, ta, tb))));
  }
  return z;
}
// The least height over [ta, tb] of the pieces of one sampled profile (the full one when full).
// A candidate's distance from the axis is known (a sample circle, or from h2 and t), so its rise
// is read at that distance. The rounds skip pieces nearer the axis than the path's line and end at
// the first circle the share does not cross: at most 63 rounds of 4 candidates. Returns the least
// of those and z.
float lowestOfPieces(bool full, float z, float ta, float tb, vec4 m) {
  float L2 = m.x, dz = m.y, tf = m.z, h2 = m.w;
  float s = (full ? uRFull : uR) / 63.0;
  float h = sqrt(h2), rootL2 = sqrt(L2), zLow = min(zAt(ta), zAt(tb));
  // The lowest sample from each piece outwards: the rounds end where none can cut lower.
  float lowFrom[64];
  lowFrom[63] = full ? uProfFull[63] : uProf[63];
  for (int k = 62; k >= 0; --k) lowFrom[k] = min(lowFrom[k + 1], full ? uProfFull[k] : uProf[k]);
  for (int k = min(int(floor(h / s)), 62); k < 63; ++k) {
    if (zLow + lowFrom[k] >= z) break;
    float r0 = float(k) * s, r1 = float(k + 1) * s;
    float u2 = (r1 * r1 - h2) / L2;
    if (u2 <= 0.0) continue;
    float u = sqrt(u2), t1 = tf - u, t2 = tf + u;
    float p0 = full ? uProfFull[k] : uProf[k], p1 = full ? uProfFull[k + 1] : uProf[k + 1];
    // A piece whose lower end, with the tip at its lowest, lies above the best cuts no lower.
    // (In wide mode a core candidate may also read the full profile: that height is the full
    // profile's own, which its rounds find.)
    if (zLow + min(p0, p1) >= z) {
      if (t1 < ta && t2 > tb) break;
      continue;
    }
    float b = (p1 - p0) / s, g = b * b * L2 - dz * dz;
    if (b > 0.0 && g > 0.0) {
      // Where the piece stops falling, when that lies on it.
      float t = tf - dz * h / (rootL2 * sqrt(g));
      float dd = h2 * b * b * L2 / g;
      if (t >= ta && t <= tb && dd >= r0 * r0 && dd <= r1 * r1) {
        float zc = zAt(t);
        z = min(z, zc + (gWide ? undercutRise(sqrt(dd), zc, -1e30, -1) : coreAt(sqrt(dd))));
      }
    }
    if (full && dz != 0.0) {
      // Where the piece's lower parts come to reach the top.
      float t = (uZTop - 0.001 - pieceTop(k) - vP0.z) / dz;
      float w = t - tf, dd = h2 + w * w * L2;
      if (t >= ta && t <= tb && dd >= r0 * r0 && dd <= r1 * r1) {
        float zc = zAt(t);
        z = min(z, zc + undercutRise(sqrt(dd), zc, -1e30, k));
      }
    }
    for (int side = 0; side < 2; ++side) {
      float t = side == 0 ? t1 : t2;
      if (t < ta || t > tb) continue;
      float zc = zAt(t), rise = p1;
      if (gWide) rise = full ? undercutRise(r1, zc, circleTop(k + 1), -1)
                             : undercutRise(min(r1, uR), zc, -1e30, -1);
      z = min(z, zc + rise);
    }
    if (t1 < ta && t2 > tb) break;
  }
  return z;
}
// The exact least height of a sampled profile over the cell along the share [ta, tb].
float lowestOfSampled(float ta, float tb) {
  vec4 m = moveFrame();
  float z = min(min(toolZ(ta), toolZ(tb)), toolZ(clamp(m.z, ta, tb)));
  z = lowestOfPieces(false, z, ta, tb, m);
  if (gWide) z = lowestOfPieces(true, z, ta, tb, m);
  return z;
}
void main() {
  gCell = uOrigin + gl_FragCoord.xy * uCell;
  vec2 d = vP1.xy - vP0.xy;
  float L2 = dot(d, d);
  vec2 q = gCell - vP0.xy;
  float zt = 1e30;
  gVert = L2 < 1e-12 && uRFull > 0.0;
  gWide = !gVert && uRFull > 0.0 && max(vP0.z, vP1.z) + uOpenTopMax >= uZTop - 0.001;
  float cutR = (gVert || gWide) ? uRFull : uR;
  if (!gVert && uKind != 5 && uShankR <= uR) {
    float tc = L2 < 1e-12 ? 0.0 : clamp(dot(q, d) / L2, 0.0, 1.0);
    float dc = distance(gCell, vP0.xy + tc * d);
    if (min(vP0.z, vP1.z) + profile(dc, 0.0) >= uZTop + 0.001) discard;
  }
  float ta, tb;
  if (sweep(cutR, ta, tb)) {
    if (uKind == 0 || L2 < 1e-12) {
      zt = min(toolZ(ta), toolZ(tb));
    } else if (uKind >= 1 && uKind <= 3) {
      zt = lowestOnMove(ta, tb);
    } else if (uKind == 5) {
      zt = lowestOfSampled(ta, tb);
    } else {
      // The radiused end mill is convex along the move: golden section finds its least height.
      const float gr = 0.6180339887;
      float lo = ta, hi = tb;
      float x1 = hi - gr * (hi - lo), x2 = lo + gr * (hi - lo);
      float f1 = toolZ(x1), f2 = toolZ(x2);
      for (int s = 0; s < 18; ++s) {
        if (f1 < f2) {
          hi = x2;
          x2 = x1;
          f2 = f1;
          x1 = hi - gr * (hi - lo);
          f1 = toolZ(x1);
        } else {
          lo = x1;
          x1 = x2;
          f1 = f2;
          x2 = lo + gr * (hi - lo);
          f2 = toolZ(x2);
        }
      }
      zt = min(min(f1, f2), min(toolZ(ta), toolZ(tb)));
      zt = min(zt, toolZ(clamp(dot(q, d) / L2, ta, tb)));
    }
  }
  vec4 colour = vColor;
  float sa, sb;
  if (uShankR > cutR && sweep(uShankR, sa, sb)) {
    float zs = min(zAt(sa), zAt(sb)) + uShankZ;
    if (zs < zt) {
      zt = zs;
      colour = vec4(0.9, 0.12, 0.1, 1.0);
    }
  }
  float dn = (zt - uZBottom) / max(uZTop - uZBottom, 1e-9);
  // A NaN height (a damaged tool) fails both tests and cuts nothing.
  if (!(zt <= 1e29 && dn < 1.0)) discard;
  gl_FragDepth = clamp(dn, 0.0, 1.0);
  fragColor = colour;
}
)";

}  // namespace

// The vertex stage has no variant per kind. It reads uKind, uRFull and uShankR as uniforms even
// when linked with a fragment stage that has them as constants, so a caller still has to set them
// for such a program; riseAt depends on them as soon as STRIPS is above 1. The pieces must keep
// this order: #version has to come first, and GLSL wants the uniforms declared before toolRise,
// and toolRise before riseAt calls it.
std::string cutVertexSource() {
  return std::string(kCutVertexHead) + kGeneralKind + kToolUniforms + kToolRise + kCutVertexMain;
}

// The stage finds the share of the move during which the tool covers the cell, then the least
// height on that share. For a move from x = 0 to 10, a cell at (4, 3) and radius 5, the foot is at
// t = 0.4 and the half width is sqrt(16 / 100) = 0.4, so the share is 0 to 0.8. A flat tool going
// from z -1 to -3 is lowest at an end, here -2.6. Kinds 1 to 3 add closed-form candidates, kind 5
// walks its samples, and kind 4 searches in 18 rounds, which narrow the share to about 0.00017 of
// its length.
std::string cutFragmentSource(const std::string& depthLayout, int kind) {
  std::string declarations = kGeneralKind;
  // Constants let the GLSL compiler drop the branches of other kinds. A zero uRFull turns vertical
  // and wide mode off, and a zero uShankR skips the shank test, so a tool with an undercut profile
  // or a shank wider than its cutter must use kCutGeneral; with a fixed kind those parts would cut
  // nothing and raise no error. The names and types have to stay those of kGeneralKind, since the
  // shared code after them reads either form.
  if (kind != kCutGeneral)
    declarations = "const int uKind = " + std::to_string(kind) +
                   ";\nconst float uRFull = 0.0;\nconst float uShankR = 0.0;\n";
  // Declarations go between the head and toolRise because toolRise reads uKind, and the main part
  // reads all three names.
  std::string source =
      std::string(kCutFragmentHead) + declarations + kToolUniforms + kToolRise + kCutFragmentMain;
  // The marker stands right after #version because an #extension line has to precede all other
  // GLSL code. Its line break is part of the match, so an empty layout removes the whole line and
  // a given one ends with its own break. The head must keep this exact text: without it find
  // returns npos and replace throws std::out_of_range.
  const std::string marker = "DEPTHLAYOUT\n";
  std::size_t at = source.find(marker);
  source.replace(at, marker.size(), depthLayout.empty() ? "" : depthLayout + "\n");
  return source;
}

}  // namespace torlen
