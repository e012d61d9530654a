#include "ui/render/renderer2d.h"

#include <farmhash.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "gpu/gpu_atlas.h"
#include "ui/render/render_steps.h"

namespace torlen {

const char* renderer2DVertexSource() {
  return R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec4 aP;
layout(location = 3) in vec2 aQ;
layout(location = 4) in uint aMode;
uniform mat4 uProj;
out vec2 vPos;
out vec2 vUV;
out vec4 vColor;
flat out vec4 vP;
flat out vec2 vQ;
flat out int vMode;
void main() {
  gl_Position = uProj * vec4(aPos, 0.0, 1.0);
  vPos = aPos;
  vUV = aP.xy;
  vColor = aColor;
  vP = aP;
  vQ = aQ;
  vMode = int(aMode);
}
)";
}

std::string renderer2DFragmentSource(std::uint32_t groups) {
  // The modes of renderer2DFragmentSource(), only those of the groups asked for: a software
  // renderer runs every branch of a shader for every pixel, taken or not, so a texture read
  // that no quad of the draw needs costs as much as one that every quad needs. The textured
  // modes share one read.
  const bool textured = (groups & sgTextured) != 0, shaped = (groups & sgShaped) != 0;
  std::string out = R"(#version 330 core
in vec2 vPos;
in vec2 vUV;
in vec4 vColor;
flat in vec4 vP;
flat in vec2 vQ;
flat in int vMode;
uniform sampler2D uTex;
out vec4 fragColor;
)";
  if (shaped)
    out += R"(float rrectSdf(vec2 p, vec2 hs, float r) {
  vec2 q = abs(p) - hs + vec2(r, r);
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
}
float segSdf(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a;
  vec2 ba = b - a;
  float h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-6), 0.0, 1.0);
  return length(pa - ba * h);
}
)";
  out += R"(void main() {
  int mode = vMode;
  vec4 c = vColor;
)";
  if (textured)
    out += R"(  vec4 t = texture(uTex, vUV);
  if (mode == 1) {
    c.a *= t.r;
  } else if (mode == 4 || mode == 9) {
    c = t * vColor;
  } else if (mode == 8) {
    c = t * vColor;
    c.rgb /= max(c.a, 1e-6);
  }
)";
  if (shaped)
    out += R"(  if (mode == 2) {
    float d = rrectSdf(vPos - vP.xy, vP.zw, vQ.x);
    c.a *= 1.0 - smoothstep(-0.5, 0.5, d);
  } else if (mode == 3) {
    float d = rrectSdf(vPos - vP.xy, vP.zw, vQ.x);
    float hw = vQ.y * 0.5;
    c.a *= 1.0 - smoothstep(hw - 0.5, hw + 0.5, abs(d + hw));
  } else if (mode == 5) {
    float d = segSdf(vPos, vP.xy, vP.zw) - vQ.x;
    c.a *= 1.0 - smoothstep(-0.5, 0.5, d);
  } else if (mode == 6) {
    float d = rrectSdf(vPos - vP.xy, vP.zw, vQ.x);
    float a = 1.0 - smoothstep(-vQ.y, vQ.y, d);
    c.a *= a * a;
  } else if (mode == 7) {
    float d = abs(length(vPos - vP.xy) - vP.z) - vQ.y * 0.5;
    c.a *= 1.0 - smoothstep(-0.5, 0.5, d);
  }
)";
  out += R"(  fragColor = c;
}
)";
  return out;
}

const char* renderer2DFragmentSource() {
  return R"(#version 330 core
in vec2 vPos;
in vec2 vUV;
in vec4 vColor;
flat in vec4 vP;
flat in vec2 vQ;
flat in int vMode;
uniform sampler2D uTex;
out vec4 fragColor;
float rrectSdf(vec2 p, vec2 hs, float r) {
  vec2 q = abs(p) - hs + vec2(r, r);
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
}
float segSdf(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a;
  vec2 ba = b - a;
  float h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-6), 0.0, 1.0);
  return length(pa - ba * h);
}
void main() {
  int mode = vMode;
  vec4 c = vColor;
  if (mode == 1) {
    c.a *= texture(uTex, vUV).r;
  } else if (mode == 2) {
    float d = rrectSdf(vPos - vP.xy, vP.zw, vQ.x);
    c.a *= 1.0 - smoothstep(-0.5, 0.5, d);
  } else if (mode == 3) {
    float d = rrectSdf(vPos - vP.xy, vP.zw, vQ.x);
    float hw = vQ.y * 0.5;
    c.a *= 1.0 - smoothstep(hw - 0.5, hw + 0.5, abs(d + hw));
  } else if (mode == 4 || mode == 9) {
    c = texture(uTex, vUV) * vColor;
  } else if (mode == 5) {
    float d = segSdf(vPos, vP.xy, vP.zw) - vQ.x;
    c.a *= 1.0 - smoothstep(-0.5, 0.5, d);
  } else if (mode == 6) {
    float d = rrectSdf(vPos - vP.xy, vP.zw, vQ.x);
    float a = 1.0 - smoothstep(-vQ.y, vQ.y, d);
    c.a *= a * a;
  } else if (mode == 7) {
    float d = abs(length(vPos - vP.xy) - vP.z) - vQ.y * 0.5;
    c.a *= 1.0 - smoothstep(-0.5, 0.5, d);
  } else if (mode == 8) {
    c = texture(uTex, vUV) * vColor;
    c.rgb /= max(c.a, 1e-6);
  }
  fragColor = c;
}
)";
}

// Instances of segments and stroked squares placed from world points by a scale and offset
// (kind 0: a segment from aEnds.xy to aEnds.zw, aShape.x px wide each side; kind 1: a square
// centred on aEnds.xy, half side aEnds.z px, line width aEnds.w px), given the same quad bounds,
// shape values and modes as drawLine and strokeRect, so that the fragment shader draws the
// pixels they do.
const char* renderer2DWorldVertexSource() {
  return R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aEnds;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aShape;
uniform vec2 uScale;
uniform vec2 uOffset;
uniform vec2 uSize;
out vec2 vPos;
out vec2 vUV;
out vec4 vColor;
flat out vec4 vP;
flat out vec2 vQ;
flat out int vMode;
void main() {
  vec2 p0 = uOffset + aEnds.xy * uScale;
  vec2 lo;
  vec2 hi;
  if (aShape.y < 0.5) {
    vec2 p1 = uOffset + aEnds.zw * uScale;
    float g = aShape.x + 1.0;
    lo = min(p0, p1) - vec2(g);
    hi = max(p0, p1) + vec2(g);
    vP = vec4(p0, p1);
    vQ = vec2(aShape.x, 0.0);
    vMode = 5;
  } else {
    float g = aEnds.z + 1.0;
    lo = p0 - vec2(g);
    hi = p0 + vec2(g);
    vP = vec4(p0, aEnds.z, aEnds.z);
    vQ = vec2(0.0, aEnds.w);
    vMode = 3;
  }
  vec2 pos = mix(lo, hi, aCorner);
  vPos = pos;
  vUV = vec2(0.0);
  vColor = aColor;
  gl_Position = vec4(pos.x / uSize.x * 2.0 - 1.0, 1.0 - pos.y / uSize.y * 2.0, 0.0, 1.0);
}
)";
}

Renderer2DRef newRenderer2D() {
  auto r = std::make_shared<Renderer2D>();
  r->shader = newGpuShader(renderer2DVertexSource(), renderer2DFragmentSource(), 0);
  const VertexAttrib attribs[] = {
      vertexAttrib(0, vakFloat, 2, offsetof(Vertex2D, x)),
      vertexAttrib(1, vakUnorm8, 4, offsetof(Vertex2D, rgba)),
      vertexAttrib(2, vakFloat, 4, offsetof(Vertex2D, p)),
      vertexAttrib(3, vakFloat, 2, offsetof(Vertex2D, q)),
      vertexAttrib(4, vakUint16, 1, offsetof(Vertex2D, mode)),
  };
  r->mesh = newGpuMesh(sizeof(Vertex2D), attribs, 0, {}, true);
  const std::byte white[4] = {std::byte{255}, std::byte{255}, std::byte{255}, std::byte{255}};
  try {
    r->whiteTexture = newGpuTexture(1, 1, tfRGBA8, white, true, true);
  } catch (...) {
    freeGpuMesh(r->mesh);
    throw;
  }
  return r;
}

void beginFrame2D(Renderer2D& r, std::int64_t width, std::int64_t height) {
  r.width = width;
  r.height = height;
  r.vertices.clear();
  for (auto& l : r.layers) l.clear();
  for (auto& c : r.clips) c.clear();
  if (r.layers.empty()) {
    r.layers.emplace_back();
    r.clips.emplace_back();
  }
  r.currentLayer = 0;
  r.layers[0].push_back(DrawCmd{0, 0, r.whiteTexture, {}, false});
  r.queuedAtlases.clear();
}

void setLayer(Renderer2D& r, int n) {
  if (n < 0) n = 0;
  while (static_cast<int>(r.layers.size()) <= n) {
    r.layers.emplace_back();
    r.clips.emplace_back();
  }
  r.currentLayer = n;
}

int currentLayer(const Renderer2D& r) { return r.currentLayer; }

void pushClip(Renderer2D& r, const UiRect& rect) {
  auto& stack = r.clips[static_cast<std::size_t>(r.currentLayer)];
  stack.push_back(stack.empty() ? rect : intersectUiRects(stack.back(), rect));
}

void popClip(Renderer2D& r) {
  auto& stack = r.clips[static_cast<std::size_t>(r.currentLayer)];
  if (!stack.empty()) stack.pop_back();
}

UiRect currentClip(const Renderer2D& r) {
  if (r.clips.empty() || r.clips[static_cast<std::size_t>(r.currentLayer)].empty())
    return UiRect{0, 0, static_cast<double>(r.width), static_cast<double>(r.height)};
  return r.clips[static_cast<std::size_t>(r.currentLayer)].back();
}

bool outsideClip(const Renderer2D& r, const UiRect& rect, double margin) {
  const bool clipped =
      !r.clips.empty() && !r.clips[static_cast<std::size_t>(r.currentLayer)].empty();
  if (!clipped && (r.width <= 0 || r.height <= 0)) return false;
  const UiRect c = currentClip(r);
  return rect.x + rect.w + margin <= c.x || rect.x - margin >= c.x + c.w ||
         rect.y + rect.h + margin <= c.y || rect.y - margin >= c.y + c.h;
}

namespace {

bool sameClip(const DrawCmd& c, bool hasClip, const UiRect& clip) {
  if (c.hasClip != hasClip) return false;
  return !hasClip ||
         (c.clip.x == clip.x && c.clip.y == clip.y && c.clip.w == clip.w && c.clip.h == clip.h);
}

void openCmd(Renderer2D& r, const GpuTexture& texture, bool anyTexture) {
  if (r.layers.empty()) beginFrame2D(r, r.width, r.height);
  const auto layer = static_cast<std::size_t>(r.currentLayer);
  auto& cmds = r.layers[layer];
  const auto& stack = r.clips[layer];
  const bool hasClip = !stack.empty();
  const UiRect clip = hasClip ? stack.back() : UiRect{};
  const auto end = static_cast<std::int64_t>(r.vertices.size());
  if (!cmds.empty()) {
    DrawCmd& last = cmds.back();
    if (last.first + last.count == end && sameClip(last, hasClip, clip) &&
        (anyTexture || last.texture == texture || sameGpuTexture(last.texture, texture)))
      return;
    if (last.count == 0) {
      last = DrawCmd{end, 0, texture, clip, hasClip};
      return;
    }
  }
  cmds.push_back(DrawCmd{end, 0, texture, clip, hasClip});
}

// floor or ceil of a scissor edge, refused when it is not a 32-bit integer.
std::int64_t scissorEdge(double v) {
  if (!(std::abs(v) <= 2147483647.0))
    throw OverflowError("the scissor edge " + std::to_string(v) + " does not fit 32 bits");
  return static_cast<std::int64_t>(v);
}

// The index buffer is the same for every frame: quad k is the triangles 4k+0-1-2 and 4k+0-2-3.
// It grows by doubling, so a steady frame uploads no indices.
void growQuadIndices(Renderer2D& r, std::int64_t quads) {
  if (quads <= r.indexedQuads) return;
  if (quads > (std::int64_t{1} << 30))
    throw OverflowError("the frame's " + std::to_string(quads) + " quads exceed 32-bit indices");
  const std::int64_t capacity = std::max<std::int64_t>(quads, 2 * r.indexedQuads);
  std::vector<std::uint32_t> indices(static_cast<std::size_t>(capacity * 6));
  for (std::int64_t k = 0; k < capacity; ++k) {
    const auto b = static_cast<std::uint32_t>(4 * k);
    std::uint32_t* i = indices.data() + 6 * k;
    i[0] = b, i[1] = b + 1, i[2] = b + 2, i[3] = b, i[4] = b + 2, i[5] = b + 3;
  }
  setMeshIndices(r.mesh, indices, static_cast<std::int64_t>(indices.size()), buStatic);
  r.indexedQuads = capacity;
}

// Whether the quad at v lies wholly outside box (x0, y0, x1, y1), one pixel of margin given.
bool quadOutside(const Vertex2D* v, double x0, double y0, double x1, double y1) {
  float lx = v[0].x, hx = v[0].x, ly = v[0].y, hy = v[0].y;
  for (int k = 1; k < 4; ++k) {
    lx = std::min(lx, v[k].x), hx = std::max(hx, v[k].x);
    ly = std::min(ly, v[k].y), hy = std::max(hy, v[k].y);
  }
  return hx < x0 - 1 || lx > x1 + 1 || hy < y0 - 1 || ly > y1 + 1;
}

// Moves the quads that can cover a pixel to the front of the vertex list, closing up each
// command, and returns how many vertices are left. A quad wholly outside the window or its
// command's clip is dropped: on a software renderer every submitted triangle is set up and
// binned on this thread, and a scrolled panel's content below its view is a fifth of a frame.
std::size_t keepVisibleQuads(Renderer2D& r) {
  // Kept from frame to frame, so a steady frame allocates nothing here.
  thread_local std::vector<DrawCmd*> order;
  order.clear();
  for (auto& layer : r.layers)
    for (DrawCmd& c : layer)
      if (c.count > 0) order.push_back(&c);
  // The commands' runs are disjoint; in vertex order each is moved down, never over a run not
  // yet read.
  std::sort(order.begin(), order.end(),
            [](const DrawCmd* a, const DrawCmd* b) { return a->first < b->first; });
  const double w = static_cast<double>(r.width), top = r.yOffset;
  const double bottom = top + static_cast<double>(r.height);
  std::size_t kept = 0;
  for (DrawCmd* c : order) {
    double x0 = 0, y0 = top, x1 = w, y1 = bottom;
    if (c->hasClip) {
      x0 = std::max(x0, c->clip.x), y0 = std::max(y0, c->clip.y);
      x1 = std::min(x1, c->clip.x + c->clip.w), y1 = std::min(y1, c->clip.y + c->clip.h);
    }
    const std::size_t start = kept;
    const auto end = static_cast<std::size_t>(c->first + c->count);
    for (auto i = static_cast<std::size_t>(c->first); i + 4 <= end; i += 4) {
      const Vertex2D* v = &r.vertices[i];
      if (quadOutside(v, x0, y0, x1, y1)) continue;
      if (kept != i) std::copy(v, v + 4, &r.vertices[kept]);
      kept += 4;
    }
    c->first = static_cast<std::int64_t>(start);
    c->count = static_cast<std::int64_t>(kept - start);
  }
  return kept;
}

}  // namespace

void ensureDrawCmd(Renderer2D& r, const GpuTexture& texture) { openCmd(r, texture, false); }

void ensureUntexturedCmd(Renderer2D& r) { openCmd(r, r.whiteTexture, true); }

void VertexList::reserve(std::size_t n) {
  if (n <= capacity_) return;
  std::unique_ptr<Vertex2D[]> grown(new Vertex2D[n]);
  std::copy(begin(), end(), grown.get());
  data_ = std::move(grown);
  capacity_ = n;
}

Vertex2D* appendQuadVertices(Renderer2D& r) {
  r.layers[static_cast<std::size_t>(r.currentLayer)].back().count += 4;
  return r.vertices.grow(4);
}

void rescaleQueuedGlyphs(Renderer2D& r, const GpuTexture& texture, double factor) {
  const auto f = static_cast<float>(factor);
  for (const auto& layer : r.layers)
    for (const DrawCmd& c : layer) {
      if (!sameGpuTexture(c.texture, texture)) continue;
      for (std::int64_t i = c.first; i < c.first + c.count; ++i) {
        Vertex2D& v = r.vertices[static_cast<std::size_t>(i)];
        if (v.mode != dmGlyph) continue;
        v.p[0] *= f;
        v.p[1] *= f;
      }
    }
}

void noteAtlasSide(Renderer2D& r, GlyphAtlas& atlas, const GpuTexture& texture) {
  for (auto& q : r.queuedAtlases) {
    if (q.atlas != &atlas) continue;
    if (q.side != atlas.width) {
      rescaleQueuedGlyphs(r, q.texture, static_cast<double>(q.side) / atlas.width);
      q.side = atlas.width;
    }
    return;
  }
  r.queuedAtlases.push_back({&atlas, texture, atlas.width});
}

namespace {

// What a flush of the kept vertices draws: the target, every vertex and every command with its
// texture and clip.
std::uint64_t frameKey(const Renderer2D& r, std::size_t kept) {
  std::uint64_t key =
      util::Hash64(reinterpret_cast<const char*>(r.vertices.data()), kept * sizeof(Vertex2D));
  const auto mix = [&key](const void* data, std::size_t size) {
    key = util::Hash64WithSeed(static_cast<const char*>(data), size, key);
  };
  const double target[3] = {static_cast<double>(r.width), static_cast<double>(r.height), r.yOffset};
  mix(target, sizeof target);
  for (const auto& layer : r.layers)
    for (const DrawCmd& c : layer) {
      if (c.count == 0) continue;
      const std::uintptr_t texture = reinterpret_cast<std::uintptr_t>(c.texture.get());
      const double run[7] = {static_cast<double>(c.first),
                             static_cast<double>(c.count),
                             c.clip.x,
                             c.clip.y,
                             c.clip.w,
                             c.clip.h,
                             c.hasClip ? 1.0 : 0.0};
      mix(&texture, sizeof texture);
      mix(run, sizeof run);
    }
  return key;
}

// A quad at least this many pixels in area is drawn with a shader and blending of its own needs
// rather than those of the small quads around it: the cost of a draw on a software renderer
// follows its pixels times its shader, and the window's panels and pictures are most of them.
constexpr double kLargeQuadArea = 128.0 * 128.0;
// The groups of a command drawn whole, with the shader of every mode.
constexpr std::uint32_t kWholeCommand = 4;

bool readsTexture(std::uint32_t groups) {
  return groups == kWholeCommand || (groups & sgTextured) != 0;
}

std::uint32_t shaderGroupOf(DrawMode mode) {
  switch (mode) {
    case dmSolid:
      return 0;
    case dmGlyph:
    case dmTexture:
    case dmPicture:
    case dmOpaqueTexture:
      return sgTextured;
    default:
      return sgShaped;
  }
}

// A rectangle of target pixels from the top-left corner, x0 <= x < x1 and y0 <= y < y1.
struct PixelBox {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};
constexpr std::int64_t kFarEdge = std::int64_t{1} << 40;
constexpr PixelBox kEverywhere{-kFarEdge, -kFarEdge, kFarEdge, kFarEdge};

PixelBox unite(const PixelBox& a, const PixelBox& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PixelBox intersect(const PixelBox& a, const PixelBox& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The pixels a quad can touch: its vertices' bounds, rounded out and grown by a pixel for the
// rasteriser's rounding; a vertex that is not finite gives everywhere.
PixelBox quadBox(const Vertex2D* v, double yOffset) {
  float x0 = v[0].x, y0 = v[0].y, x1 = v[0].x, y1 = v[0].y;
  for (int k = 1; k < 4; ++k) {
    x0 = std::min(x0, v[k].x), x1 = std::max(x1, v[k].x);
    y0 = std::min(y0, v[k].y), y1 = std::max(y1, v[k].y);
  }
  const double edges[4] = {std::floor(x0) - 1, std::floor(y0 - yOffset) - 1, std::ceil(x1) + 1,
                           std::ceil(y1 - yOffset) + 1};
  for (double e : edges)
    if (!(std::abs(e) < static_cast<double>(kFarEdge))) return kEverywhere;
  return {static_cast<std::int64_t>(edges[0]), static_cast<std::int64_t>(edges[1]),
          static_cast<std::int64_t>(edges[2]), static_cast<std::int64_t>(edges[3])};
}

// The pixels a command's clip lets through; everywhere without a clip or for one past the
// scissor's range (which the draw refuses).
PixelBox clipBox(const DrawCmd& c, double yOffset) {
  if (!c.hasClip) return kEverywhere;
  const double edges[4] = {std::floor(c.clip.x), std::floor(c.clip.y - yOffset),
                           std::ceil(c.clip.x + c.clip.w),
                           std::ceil(c.clip.y + c.clip.h - yOffset)};
  for (double e : edges)
    if (!(std::abs(e) < static_cast<double>(kFarEdge))) return kEverywhere;
  return {static_cast<std::int64_t>(edges[0]), static_cast<std::int64_t>(edges[1]),
          static_cast<std::int64_t>(edges[2]), static_cast<std::int64_t>(edges[3])};
}

// The side of a screen tile in pixels: small enough that a blinking caret or a hovered button
// damages little around it, large enough that a window's panels touch few tiles each.
constexpr std::int64_t kTileSide = 32;
// Past this many rectangles the damage is drawn as their bounds: each rectangle replays the
// draws that meet it.
constexpr std::size_t kMostDamageRects = 8;

// An order-sensitive fold of the quads drawn over a tile.
std::uint64_t foldTile(std::uint64_t tile, std::uint64_t quad) {
  return (tile ^ quad) * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
}

// Each tile's fold of the kept quads over it, in draw order: the quad's vertices, its command's
// texture with that texture's changes, and its clip.
void hashTiles(Renderer2D& r) {
  r.tilesAcross = (r.width + kTileSide - 1) / kTileSide;
  r.tilesDown = (r.height + kTileSide - 1) / kTileSide;
  const PixelBox window{0, 0, r.tilesAcross * kTileSide, r.tilesDown * kTileSide};
  // One more entry past the tiles holds the target's size and offset, which move every pixel.
  const std::size_t count = static_cast<std::size_t>(r.tilesAcross * r.tilesDown);
  r.tiles.assign(count + 1, 0);
  const double target[3] = {static_cast<double>(r.width), static_cast<double>(r.height), r.yOffset};
  r.tiles[count] = util::Hash64(reinterpret_cast<const char*>(target), sizeof target);
  for (const auto& layer : r.layers)
    for (const DrawCmd& c : layer) {
      if (c.count == 0) continue;
      const PixelBox clip = intersect(clipBox(c, r.yOffset), window);
      // Quads that sample no texture join a command whatever its texture: only those that do
      // take in the texture and its changes.
      const std::int64_t clipState[4] = {clip.x0, clip.y0, clip.x1, clip.y1};
      const std::uint64_t untextured =
          util::Hash64(reinterpret_cast<const char*>(clipState), sizeof clipState);
      const std::int64_t textureState[2] = {
          static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(c.texture.get())),
          gpuTextureChanges(c.texture)};
      const std::uint64_t textured = util::Hash64WithSeed(
          reinterpret_cast<const char*>(textureState), sizeof textureState, untextured);
      for (std::int64_t i = c.first; i + 4 <= c.first + c.count; i += 4) {
        const Vertex2D* v = &r.vertices[static_cast<std::size_t>(i)];
        const PixelBox box = intersect(quadBox(v, r.yOffset), clip);
        if (box.empty()) continue;
        const bool samples = (shaderGroupOf(v[0].mode) & sgTextured) != 0;
        const std::uint64_t quad =
            util::Hash64WithSeed(reinterpret_cast<const char*>(v), 4 * sizeof(Vertex2D),
                                 samples ? textured : untextured);
        const std::int64_t tx1 = (box.x1 - 1) / kTileSide, ty1 = (box.y1 - 1) / kTileSide;
        for (std::int64_t ty = box.y0 / kTileSide; ty <= ty1; ++ty) {
          std::uint64_t* row = &r.tiles[static_cast<std::size_t>(ty * r.tilesAcross)];
          for (std::int64_t tx = box.x0 / kTileSide; tx <= tx1; ++tx)
            row[tx] = foldTile(row[tx], quad);
        }
      }
    }
}

// The damaged tiles as rectangles: each row's runs of changed tiles, a run growing the box
// above it when it spans the same columns; their bounds when there are many.
std::vector<PixelBox> damagedBoxes(const Renderer2D& r) {
  std::vector<PixelBox> done, open, next;
  for (std::int64_t ty = 0; ty < r.tilesDown; ++ty) {
    next.clear();
    const std::uint64_t* now = &r.tiles[static_cast<std::size_t>(ty * r.tilesAcross)];
    const std::uint64_t* was = &r.drawnTiles[static_cast<std::size_t>(ty * r.tilesAcross)];
    for (std::int64_t tx = 0; tx < r.tilesAcross;) {
      if (now[tx] == was[tx]) {
        ++tx;
        continue;
      }
      std::int64_t end = tx + 1;
      while (end < r.tilesAcross && now[end] != was[end]) ++end;
      PixelBox run{tx * kTileSide, ty * kTileSide, end * kTileSide, (ty + 1) * kTileSide};
      const auto above = std::find_if(open.begin(), open.end(), [&run](const PixelBox& b) {
        return b.x0 == run.x0 && b.x1 == run.x1;
      });
      if (above != open.end()) {
        run.y0 = above->y0;
        open.erase(above);
      }
      next.push_back(run);
      tx = end;
    }
    done.insert(done.end(), open.begin(), open.end());
    open.swap(next);
  }
  done.insert(done.end(), open.begin(), open.end());
  if (done.size() > kMostDamageRects) {
    PixelBox all = done.front();
    for (const PixelBox& b : done) all = unite(all, b);
    done.assign(1, all);
  }
  return done;
}

// What this flush draws: the damaged boxes, or the whole target.
std::vector<PixelBox> damageOf(Renderer2D& r, std::int64_t windowDraws) {
  const PixelBox whole{0, 0, r.width, r.height};
  if (!r.redrawDamage) {
    r.drawnTiles.clear();
    return {whole};
  }
  hashTiles(r);
  const bool keptPicture = r.drawnTiles.size() == r.tiles.size() &&
                           r.drawnTiles.back() == r.tiles.back() && r.drawnChanges >= 0 &&
                           windowDraws == r.drawnWindowDraws && windowClearHeld();
  std::vector<PixelBox> boxes = keptPicture ? damagedBoxes(r) : std::vector<PixelBox>{whole};
  for (PixelBox& b : boxes) b = intersect(b, whole);
  std::erase_if(boxes, [](const PixelBox& b) { return b.empty(); });
  r.drawnTiles.swap(r.tiles);
  return boxes;
}

// TORLEN_UI_DRAWS=whole draws every command whole, for comparing the frame's cost.
bool& wholeCommandDraws() {
  thread_local bool whole = [] {
    const char* asked = std::getenv("TORLEN_UI_DRAWS");
    return asked && std::string_view(asked) == "whole";
  }();
  return whole;
}

// One draw of a flush: a run of one command's quads, the groups of modes they use, and whether
// every one covers its pixels fully (drawn then without blending, which gives the same pixels).
struct UiDraw {
  std::int64_t first = 0;
  std::int64_t count = 0;
  const DrawCmd* cmd = nullptr;
  std::uint32_t groups = 0;
  bool opaque = true;
  double largestQuad = 0;
  // The quads' bounds in target pixels from the top-left corner.
  PixelBox bounds;
  // One quad whose texels are copied into the target rather than drawn (blitsQuad).
  bool blit = false;
};

// On this thread, whether quads that can be copied are (setTextureBlits).
bool& textureBlitsOn() {
  thread_local bool on = true;
  return on;
}

// An untinted opaque texture quad standing upright on whole pixels, its texture's rows running up
// the screen as a render target's do and none of its texels shrunk, shows the texels a copy
// gives: where the back end copies textures (a software renderer copies in a fraction of a
// textured draw's time), it is copied.
bool blitsQuad(const Vertex2D* v, const DrawCmd& c) {
  if (v[0].mode != dmOpaqueTexture || !c.texture || c.texture->layers != 0) return false;
  for (int k = 0; k < 4; ++k)
    for (std::uint8_t channel : v[k].rgba)
      if (channel != 255) return false;
  const bool upright = v[0].y == v[1].y && v[2].y == v[3].y && v[0].x == v[3].x &&
                       v[1].x == v[2].x && v[0].x < v[1].x && v[0].y < v[3].y;
  const bool texelsUp = v[0].p[0] == v[3].p[0] && v[1].p[0] == v[2].p[0] &&
                        v[0].p[1] == v[1].p[1] && v[2].p[1] == v[3].p[1] &&
                        v[0].p[0] < v[1].p[0] && v[0].p[1] > v[3].p[1];
  if (!upright || !texelsUp) return false;
  for (int k = 0; k < 4; ++k)
    if (v[k].x != std::floor(v[k].x) || v[k].y != std::floor(v[k].y)) return false;
  const double texelsAcross = (v[1].p[0] - v[0].p[0]) * static_cast<double>(c.texture->width);
  const double texelsDown = (v[0].p[1] - v[3].p[1]) * static_cast<double>(c.texture->height);
  const bool shrinks = texelsAcross > static_cast<double>(v[1].x - v[0].x) + 1e-6 ||
                       texelsDown > static_cast<double>(v[3].y - v[0].y) + 1e-6;
  return !shrinks && textureBlitsOn() && gpuBlitsTextures();
}

// The copy of a blitsQuad quad: its texels onto the pixels it covers; false where the back end
// would not give the draw's pixels (the quad is drawn then).
bool blitQuad(const Renderer2D& r, const Vertex2D* v, const GpuTexture& texture) {
  const auto pixel = [](double e) { return static_cast<std::int64_t>(std::floor(e + 0.5)); };
  const auto texel = [](double t, std::int64_t side) {
    return static_cast<std::int64_t>(std::floor(t * static_cast<double>(side) + 0.5));
  };
  const std::int64_t x0 = pixel(v[0].x), x1 = pixel(v[1].x);
  const std::int64_t top = pixel(v[0].y - r.yOffset), bottom = pixel(v[3].y - r.yOffset);
  const std::int64_t s0 = texel(v[0].p[0], texture->width), s1 = texel(v[1].p[0], texture->width);
  const std::int64_t t0 = texel(v[3].p[1], texture->height);
  const std::int64_t t1 = texel(v[0].p[1], texture->height);
  if (x1 <= x0 || bottom <= top || s1 <= s0 || t1 <= t0) return true;
  return blitTexture(texture, GpuRect{s0, t0, s1 - s0, t1 - t0},
                     GpuRect{x0, r.height - bottom, x1 - x0, bottom - top});
}

// The draws of the kept quads: each command's quads in order, a large quad starting a draw of
// its own when the one open needs more than it (or it more than the one open), and small quads
// joining the one open whatever they need. Kept from flush to flush, so a steady frame
// allocates nothing here.
const std::vector<UiDraw>& splitDraws(const Renderer2D& r) {
  thread_local std::vector<UiDraw> draws;
  draws.clear();
  for (const auto& layer : r.layers)
    for (const DrawCmd& c : layer) {
      if (c.count == 0) continue;
      if (wholeCommandDraws()) {
        draws.push_back(UiDraw{c.first, c.count, &c, kWholeCommand, false, 0, kEverywhere});
        continue;
      }
      bool open = false;
      for (std::int64_t i = c.first; i + 4 <= c.first + c.count; i += 4) {
        const Vertex2D* v = &r.vertices[static_cast<std::size_t>(i)];
        const std::uint32_t groups = shaderGroupOf(v[0].mode);
        // A quad that covers its pixels with opaque colour gives the same pixels unblended.
        bool opaque = v[0].mode == dmSolid || v[0].mode == dmOpaqueTexture;
        for (int k = 0; k < 4 && opaque; ++k) opaque = v[k].rgba[3] == 255;
        const double area = static_cast<double>(std::abs(v[2].x - v[0].x)) *
                            static_cast<double>(std::abs(v[2].y - v[0].y));
        const PixelBox bounds = quadBox(v, r.yOffset);
        if (blitsQuad(v, c)) {
          UiDraw blit{i, 4, &c, groups, true, area, bounds};
          blit.blit = true;
          draws.push_back(blit);
          open = false;
          continue;
        }
        if (open) {
          UiDraw& d = draws.back();
          const bool fits = (groups & ~d.groups) == 0 && (opaque || !d.opaque);
          if (fits || (area < kLargeQuadArea && d.largestQuad < kLargeQuadArea)) {
            d.count += 4;
            d.groups |= groups;
            d.opaque = d.opaque && opaque;
            d.largestQuad = std::max(d.largestQuad, area);
            d.bounds = unite(d.bounds, bounds);
            continue;
          }
        }
        draws.push_back(UiDraw{i, 4, &c, groups, opaque, area, bounds});
        open = true;
      }
    }
  return draws;
}

// The shaders with the modes of some groups only, for each renderer's shader of every mode (the
// entry goes when that shader does), indexed by ShaderGroup bits and made when first needed.
struct GroupPrograms {
  std::weak_ptr<GpuShaderObject> whole;
  GpuShader programs[4];
};

GpuShader& drawProgram(Renderer2D& r, std::uint32_t groups) {
  if (groups == kWholeCommand) return r.shader;
  thread_local std::vector<GroupPrograms> made;
  GroupPrograms* entry = nullptr;
  for (GroupPrograms& g : made)
    if (g.whole.lock() == r.shader) entry = &g;
  if (!entry) {
    std::erase_if(made, [](const GroupPrograms& g) { return g.whole.expired(); });
    made.push_back(GroupPrograms{r.shader, {}});
    entry = &made.back();
  }
  GpuShader& program = entry->programs[groups & (sgTextured | sgShaped)];
  if (!program)
    program = newGpuShader(renderer2DVertexSource(), renderer2DFragmentSource(groups), 0);
  return program;
}

// Replays the draws that meet the box, each under its clip cut to the box (the whole target
// for a whole frame).
std::int64_t drawWithin(Renderer2D& r, const std::vector<UiDraw>& split, const Mat4& projection,
                        const PixelBox& within) {
  bool first = true, blending = true;
  std::int64_t box[4] = {0, 0, 0, 0};
  GpuTexture bound;
  const GpuShader* used = nullptr;
  std::uint32_t prepared = 0;
  std::int64_t draws = 0;
  for (const UiDraw& d : split) {
    const DrawCmd& c = *d.cmd;
    if (c.hasClip) {
      // Refuses a clip past the scissor's range, as a whole draw does.
      scissorEdge(std::floor(c.clip.x));
      scissorEdge(std::floor(c.clip.y - r.yOffset));
      scissorEdge(std::ceil(c.clip.x + c.clip.w));
      scissorEdge(std::ceil(c.clip.y + c.clip.h - r.yOffset));
    }
    const PixelBox shown = intersect(clipBox(c, r.yOffset), within);
    if (shown.empty() || intersect(shown, d.bounds).empty()) continue;
    const std::int64_t b[4] = {shown.x0, r.height - shown.y1, shown.x1 - shown.x0,
                               shown.y1 - shown.y0};
    if (first || b[0] != box[0] || b[1] != box[1] || b[2] != box[2] || b[3] != box[3]) {
      setScissor(b[0], b[1], b[2], b[3]);
      std::copy(b, b + 4, box);
    }
    if (d.blit && blitQuad(r, &r.vertices[static_cast<std::size_t>(d.first)], c.texture)) {
      ++draws;
      ++r.lastBlits;
      continue;
    }
    GpuShader& program = drawProgram(r, d.groups);
    if (used != &program) {
      useShader(program);
      used = &program;
      const std::uint32_t slot = 1u << d.groups;
      if ((prepared & slot) == 0) {
        setUniformMat4(program, "uProj", projection);
        if (readsTexture(d.groups)) setUniformInt(program, "uTex", 0);
        prepared |= slot;
      }
    }
    // A draw that reads no texture keeps whatever is bound.
    if (readsTexture(d.groups) && (!bound || !sameGpuTexture(bound, c.texture))) {
      bindTexture(c.texture, 0);
      bound = c.texture;
    }
    if (first || blending == d.opaque) {
      setBlendMode(d.opaque ? bmOff : bmAlphaAccumulate);
      blending = !d.opaque;
    }
    first = false;
    drawMeshIndexed(r.mesh, pkTriangles, d.first / 4 * 6, d.count / 4 * 6);
    ++draws;
  }
  return draws;
}

// Draws the kept quads: all of them, or within the damaged boxes only.
void drawKept(Renderer2D& r, std::size_t kept, const std::vector<PixelBox>& boxes, bool whole) {
  if (kept == 0) return;
  const auto bytes = static_cast<std::int64_t>(kept * sizeof(Vertex2D));
  setMeshVertices(r.mesh, std::as_bytes(std::span<const Vertex2D>(r.vertices.data(), kept)), bytes,
                  buStream);
  growQuadIndices(r, static_cast<std::int64_t>(kept / 4));
  const std::vector<UiDraw>& split = splitDraws(r);
  const double h = static_cast<double>(r.height);
  const Mat4 projection =
      orthoProjection(0, static_cast<double>(r.width), h + r.yOffset, r.yOffset, -1, 1);
  setViewport(0, 0, r.width, r.height);
  setDepthTest(false);
  setFaceCulling(false);
  bindMesh(r.mesh);
  std::int64_t draws = 0;
  if (whole)
    draws = drawWithin(r, split, projection, PixelBox{0, 0, r.width, r.height});
  else
    for (const PixelBox& box : boxes) draws += drawWithin(r, split, projection, box);
  unbindMesh();
  noScissor();
  setBlendMode(bmAlphaAccumulate);
  r.lastVertexCount = static_cast<std::int64_t>(kept);
  r.lastDrawCalls = draws;
}

}  // namespace

void setWholeCommandDraws(bool whole) { wholeCommandDraws() = whole; }

void setTextureBlits(bool on) { textureBlitsOn() = on; }

void flushRenderer2D(Renderer2D& r) {
  for (const GlyphAtlasPtr& a : {r.regularAtlas, r.boldAtlas})
    if (a)
      for (auto& q : r.queuedAtlases)
        if (q.atlas == a.get()) noteAtlasSide(r, *a, q.texture);
  const std::size_t kept = r.vertices.empty() ? 0 : keepVisibleQuads(r);
  // A frame that would draw what the last drawn one drew, over pictures nothing has touched
  // since and with nothing else drawn into the window, is left out.
  const std::uint64_t key = frameKey(r, kept);
  const std::int64_t changes = gpuPictureChanges(), draws = gpuWindowDraws();
  r.frameUnchanged = r.reuseUnchanged && r.drawnChanges >= 0 && key == r.drawnKey &&
                     changes == r.drawnChanges && draws == r.drawnWindowDraws;
  if (r.frameUnchanged) {
    // The window keeps the frame it shows: a held clear is dropped, not made by a later draw.
    if (r.redrawDamage) clearWindowRects({});
    return;
  }
  const std::vector<PixelBox> boxes = damageOf(r, draws);
  const bool whole = boxes.size() == 1 && boxes.front().x0 == 0 && boxes.front().y0 == 0 &&
                     boxes.front().x1 == r.width && boxes.front().y1 == r.height;
  r.damageWhole = whole || !r.redrawDamage;
  r.damage.clear();
  for (const PixelBox& b : boxes)
    r.damage.push_back(GpuRect{b.x0, r.height - b.y1, b.x1 - b.x0, b.y1 - b.y0});
  r.drawnKey = key;
  r.lastVertexCount = 0;
  r.lastDrawCalls = 0;
  r.lastBlits = 0;
  // The window's picture outside the damage is the last frame's: the held clear is made within
  // the damage only.
  if (r.redrawDamage) clearWindowRects(r.damage);
  if (r.redrawDamage && boxes.empty()) {
    r.frameUnchanged = true;
  } else {
    drawKept(r, kept, boxes, r.damageWhole);
  }
  r.drawnChanges = gpuPictureChanges();
  r.drawnWindowDraws = gpuWindowDraws();
}

void forgetKeptPicture(Renderer2D& r) { r.drawnTiles.clear(); }

void releaseRenderer2DGpu(Renderer2D& r) {
  if (r.mesh) {
    freeGpuMesh(r.mesh);
    r.mesh.reset();
  }
  r.indexedQuads = 0;
  if (r.whiteTexture) freeGpuTexture(r.whiteTexture);
}

}  // namespace torlen
