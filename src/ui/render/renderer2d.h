#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fonts/atlas/atlas.h"
#include "geometry/core/core.h"
#include "gpu/gpu.h"
#include "ui/render/vertex2d.h"

namespace torlen {

// A run of vertices, four to a quad, drawn with one texture under one clip.
struct DrawCmd {
  std::int64_t first = 0;
  std::int64_t count = 0;
  GpuTexture texture;
  UiRect clip;
  bool hasClip = false;
};

// The frame's vertices: a buffer that keeps its storage from frame to frame and hands out room
// for new vertices without first clearing it.
class VertexList {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  Vertex2D* data() { return data_.get(); }
  const Vertex2D* data() const { return data_.get(); }
  Vertex2D* begin() { return data(); }
  Vertex2D* end() { return data() + size_; }
  const Vertex2D* begin() const { return data(); }
  const Vertex2D* end() const { return data() + size_; }
  Vertex2D& operator[](std::size_t i) { return data_[i]; }
  const Vertex2D& operator[](std::size_t i) const { return data_[i]; }
  // Room for n more vertices at the end, their contents unspecified.
  Vertex2D* grow(std::size_t n) {
    if (capacity_ - size_ < n) reserve(std::max(size_ + n, 2 * capacity_));
    Vertex2D* out = data_.get() + size_;
    size_ += n;
    return out;
  }
  void reserve(std::size_t n);

 private:
  std::unique_ptr<Vertex2D[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The batched 2D renderer of one window: drawing calls append vertices and commands to lists
// kept by layer; the flush uploads every vertex at once and issues one draw per command.
struct Renderer2D {
  GpuShader shader;
  GpuMesh mesh;
  VertexList vertices;
  std::vector<std::vector<DrawCmd>> layers;
  std::vector<std::vector<UiRect>> clips;
  int currentLayer = 0;
  std::int64_t width = 0, height = 0;
  double yOffset = 0;
  GlyphAtlasPtr regularAtlas, boldAtlas;
  GpuTexture whiteTexture;
  std::int64_t lastVertexCount = 0, lastDrawCalls = 0;
  // Of the last flush's draw calls, the texture quads copied into the target instead.
  std::int64_t lastBlits = 0;
  // Set by the owner: a flush whose frame equals the last drawn one, with no picture changed
  // and nothing else drawn into the window since, draws nothing and says so in frameUnchanged
  // (the window keeps showing that frame and need not be presented).
  bool reuseUnchanged = false;
  bool frameUnchanged = false;
  std::uint64_t drawnKey = 0;
  // The GPU's picture changes and window draws after the last drawn frame.
  std::int64_t drawnChanges = -1, drawnWindowDraws = 0;
  // Set by the owner for a flush into a window that keeps its picture (beginKeptWindowFrame, and
  // a present of parts): the flush draws only the screen tiles whose quads, textures or state
  // changed since the last such flush, and the whole window after anything else drew in it, the
  // window's clear was already made, or its size changed.
  bool redrawDamage = false;
  // What the last flush drew, pixels from the window's bottom-left corner: the damaged
  // rectangles, or the whole window (damageWhole) after a flush without redrawDamage.
  std::vector<GpuRect> damage;
  bool damageWhole = true;
  // Each screen tile's hash of the quads over it, in draw order, with their textures' changes
  // and clips; drawnTiles is the last drawn picture's, empty when the window's picture is not it.
  std::vector<std::uint64_t> tiles, drawnTiles;
  std::int64_t tilesAcross = 0, tilesDown = 0;
  // Quads the mesh's index buffer covers.
  std::int64_t indexedQuads = 0;
  // Atlases whose glyphs were queued this frame, with the side they had then: when one grows,
  // the queued glyphs' texture coordinates are rescaled so they keep sampling their texels.
  struct QueuedAtlas {
    GlyphAtlas* atlas = nullptr;
    GpuTexture texture;
    int side = 0;
  };
  std::vector<QueuedAtlas> queuedAtlases;
};
using Renderer2DRef = std::shared_ptr<Renderer2D>;

// Compiles the shader pair and makes the mesh and the white texture; GPU errors pass through.
Renderer2DRef newRenderer2D();
void beginFrame2D(Renderer2D& r, std::int64_t width, std::int64_t height);
// Selects layer n, adding empty layers up to it.
void setLayer(Renderer2D& r, int n);
int currentLayer(const Renderer2D& r);
// Pushes rect, intersected with the clip on top, onto the current layer's clip stack.
void pushClip(Renderer2D& r, const UiRect& rect);
void popClip(Renderer2D& r);
// The top clip of the current layer, or the whole target.
UiRect currentClip(const Renderer2D& r);
// True when rect grown by margin on every side meets nothing of the current clip, so that
// drawing inside it would show nothing. A target of no size clips nothing here.
bool outsideClip(const Renderer2D& r, const UiRect& rect, double margin);
// Draws the frame layer by layer. A clip whose scissor box is not finite or does not fit 32
// bits raises OverflowError.
void flushRenderer2D(Renderer2D& r);
// The window no longer shows the last flush's picture (presented whole, read or drawn over):
// the next flush with redrawDamage draws it whole.
void forgetKeptPicture(Renderer2D& r);
// Frees the mesh and the white texture now, before the graphics context goes away.
void releaseRenderer2DGpu(Renderer2D& r);
// Opens or extends the current layer's last command for vertices sampling the texture.
void ensureDrawCmd(Renderer2D& r, const GpuTexture& texture);
// The same for vertices that sample no texture: they join the open command whatever its
// texture, as long as its clip matches.
void ensureUntexturedCmd(Renderer2D& r);
// Four new vertices, one quad, at the end of the command the last ensure opened; valid until
// the next append.
Vertex2D* appendQuadVertices(Renderer2D& r);
// Records that glyphs of the atlas on that texture are queued, first rescaling those already
// queued when the atlas has grown since.
void noteAtlasSide(Renderer2D& r, GlyphAtlas& atlas, const GpuTexture& texture);

}  // namespace torlen
