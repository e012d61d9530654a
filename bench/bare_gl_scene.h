/*
 * Draws one fixed scene with plain OpenGL calls into a framebuffer of its own and can read the
 * picture back. The constructor builds the programs and the targets, setRelief and setBlock send
 * meshes, and addLines only gathers vertices in memory until uploadLines sends them. The block
 * adds its edges through addLines, so uploadLines has to follow setBlock as well. After that,
 * frame can be called repeatedly, drawing the parts that were set and leaving the result in the
 * resolve framebuffer, where pixels reads it. The same OpenGL context must be current from
 * construction to destruction.
 */
#pragma once

// A minimal OpenGL 3.3 renderer written by hand for the 3D view's benchmarks: the scene the
// view draws (a background gradient, a lit relief mesh with every cell of its grid, a
// translucent material block with its edges, toolpath and vector line batches) with no UI, no
// level of detail and no state tracking, each frame into its own target resolved with its depth
// as the view's is. It is the peer that a frame of the view is compared with.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/gl/gl_types.h"

namespace torlen::bench {

class BareGlScene {
 public:
  // Sixteen bytes without padding, the layout uploadLines describes to OpenGL. The colour is read
  // as four bytes in memory order, red first, so on a little-endian machine red is the low byte
  // and alpha the high one.
  struct LineVertex {
    float x, y, z;
    std::uint32_t rgba;
  };
  // A run of lines of the line buffer: its first vertex, its vertex count and width.
  struct LineRun {
    // Both are counted in vertices, not in lines or bytes, as glDrawArrays takes them.
    int first, count;
    float width;
  };

  // samples 4 or 0: the target is multisampled and resolved, or drawn straight into.
  BareGlScene(int width, int height, int samples) : width_(width), height_(height) {
    using namespace gl;
    // The fragment shader normalizes again because interpolation between vertices shortens a
    // normal. A surface turned away from the light keeps 0.35 of its colour, and one facing it
    // gets 0.35 + 0.65 = 1.
    meshProgram_ = program(
        "#version 330 core\n"
        "layout(location=0) in vec3 aPos; layout(location=1) in vec3 aNormal;\n"
        "uniform mat4 uVP; out vec3 vNormal;\n"
        "void main() { vNormal = aNormal; gl_Position = uVP * vec4(aPos, 1.0); }\n",
        "#version 330 core\n"
        "in vec3 vNormal; uniform vec4 uColour; uniform vec3 uLight; out vec4 fragColour;\n"
        "void main() { float d = max(dot(normalize(vNormal), uLight), 0.0);\n"
        "  fragColour = vec4(uColour.rgb * (0.35 + 0.65 * d), uColour.a); }\n");
    lineProgram_ = program(
        "#version 330 core\n"
        "layout(location=0) in vec3 aPos; layout(location=1) in vec4 aColour;\n"
        "uniform mat4 uVP; out vec4 vColour;\n"
        "void main() { vColour = aColour; gl_Position = uVP * vec4(aPos, 1.0); }\n",
        "#version 330 core\n"
        "in vec4 vColour; out vec4 fragColour; void main() { fragColour = vColour; }\n");
    // The four corners come from gl_VertexID, so no vertex buffer is needed. vT runs from 0 at the
    // bottom (y = -1) to 1 at the top (y = 1).
    gradientProgram_ = program(
        "#version 330 core\n"
        "const vec2 c[4] = vec2[4](vec2(-1,-1), vec2(1,-1), vec2(-1,1), vec2(1,1));\n"
        "out float vT;\n"
        "void main() { vT = c[gl_VertexID].y * 0.5 + 0.5;\n"
        "  gl_Position = vec4(c[gl_VertexID], 0.9999, 1.0); }\n",
        "#version 330 core\n"
        "in float vT; uniform vec3 uTop; uniform vec3 uBottom; out vec4 fragColour;\n"
        "void main() { fragColour = vec4(mix(uBottom, uTop, vT), 1.0); }\n");
    // A core profile refuses to draw with no vertex array bound, even when the shader reads no
    // attributes; the gradient binds this one.
    glGenVertexArrays(1, &emptyVao_);

    // The target: colour and depth, multisampled or not, and the picture with its depth.
    glGenFramebuffers(1, &resolve_);
    glBindFramebuffer(kGlFramebuffer, resolve_);
    glGenTextures(1, &resolveColour_);
    glBindTexture(kGlTexture2D, resolveColour_);
    glTexImage2D(kGlTexture2D, 0, static_cast<GLint>(kGlRgba8), width, height, 0, kGlRgba,
                 kGlUnsignedByte, nullptr);
    // The default minifying filter expects mipmaps, and with level 0 alone the texture would be
    // incomplete for sampling.
    glTexParameteri(kGlTexture2D, kGlTextureMinFilter, static_cast<GLint>(kGlLinear));
    glFramebufferTexture2D(kGlFramebuffer, kGlColorAttachment0, kGlTexture2D, resolveColour_, 0);
    glGenRenderbuffers(1, &resolveDepth_);
    glBindRenderbuffer(kGlRenderbuffer, resolveDepth_);
    glRenderbufferStorage(kGlRenderbuffer, kGlDepth24Stencil8, width, height);
    glFramebufferRenderbuffer(kGlFramebuffer, kGlDepthStencilAttachment, kGlRenderbuffer,
                              resolveDepth_);
    check(glCheckFramebufferStatus(kGlFramebuffer) == kGlFramebufferComplete, "resolve target");
    // The multisampled buffers repeat the size and formats of the resolve target, since a
    // resolving blit fails when the sizes or the depth formats differ.
    if (samples > 1) {
      glGenFramebuffers(1, &target_);
      glBindFramebuffer(kGlFramebuffer, target_);
      glGenRenderbuffers(2, targetBuffers_.data());
      glBindRenderbuffer(kGlRenderbuffer, targetBuffers_[0]);
      glRenderbufferStorageMultisample(kGlRenderbuffer, samples, kGlRgba8, width, height);
      glFramebufferRenderbuffer(kGlFramebuffer, kGlColorAttachment0, kGlRenderbuffer,
                                targetBuffers_[0]);
      glBindRenderbuffer(kGlRenderbuffer, targetBuffers_[1]);
      glRenderbufferStorageMultisample(kGlRenderbuffer, samples, kGlDepth24Stencil8, width, height);
      glFramebufferRenderbuffer(kGlFramebuffer, kGlDepthStencilAttachment, kGlRenderbuffer,
                                targetBuffers_[1]);
      check(glCheckFramebufferStatus(kGlFramebuffer) == kGlFramebufferComplete,
            "multisampled target");
    } else {
      // Sharing the name is how the rest of the class knows there is no multisampling: frame then
      // skips the blit, and the destructor deletes the framebuffer once.
      target_ = resolve_;
    }
    glBindFramebuffer(kGlFramebuffer, 0);
  }

  ~BareGlScene() {
    using namespace gl;
    for (GLuint p : {meshProgram_, lineProgram_, gradientProgram_}) glDeleteProgram(p);
    // Names still 0, for parts that were not set, are ignored by the delete calls.
    for (GLuint v : {emptyVao_, reliefVao_, blockVao_, lineVao_}) glDeleteVertexArrays(1, &v);
    for (GLuint b : {reliefVbo_, reliefIbo_, blockVbo_, lineVbo_}) glDeleteBuffers(1, &b);
    if (target_ != resolve_) {
      glDeleteFramebuffers(1, &target_);
      glDeleteRenderbuffers(2, targetBuffers_.data());
    }
    glDeleteFramebuffers(1, &resolve_);
    glDeleteTextures(1, &resolveColour_);
    glDeleteRenderbuffers(1, &resolveDepth_);
  }

  // The object owns its OpenGL names, and a copy would delete them a second time.
  BareGlScene(const BareGlScene&) = delete;
  BareGlScene& operator=(const BareGlScene&) = delete;

  // Every cell of a cols x rows grid of heights (row-major, cell mm apart, the first cell's
  // centre at (cell / 2, cell / 2)) as two triangles, with normals from the neighbours.
  void setRelief(const std::vector<float>& heights, int cols, int rows, double cell) {
    using namespace gl;
    std::vector<float> vertices;
    vertices.reserve(static_cast<std::size_t>(cols) * rows * 6);
    // Indices outside the grid are clamped, so a border cell stands in for its missing neighbour
    // and the normals below need no special case.
    const auto h = [&](int i, int j) {
      i = i < 0 ? 0 : (i >= cols ? cols - 1 : i);
      j = j < 0 ? 0 : (j >= rows ? rows - 1 : j);
      return static_cast<double>(heights[static_cast<std::size_t>(j) * cols + i]);
    };
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        // The normal is (-dh/dx, -dh/dy, 1) scaled to unit length, with the slopes taken across
        // two cells. Where the height rises 1 mm per 1 mm cell along x, nx = -2 / 2 = -1, ny = 0
        // and len = 1.414, giving (-0.707, 0, 0.707).
        const double nx = (h(i - 1, j) - h(i + 1, j)) / (2 * cell);
        const double ny = (h(i, j - 1) - h(i, j + 1)) / (2 * cell);
        const double len = std::sqrt(nx * nx + ny * ny + 1);
        for (double v : {(i + 0.5) * cell, (j + 0.5) * cell, h(i, j), nx / len, ny / len, 1 / len})
          vertices.push_back(static_cast<float>(v));
      }
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(cols - 1) * (rows - 1) * 6);
    // Vertices sit at cell centres, so the mesh has one square fewer than cells in each direction;
    // a grid one cell wide yields no triangles.
    for (int j = 0; j + 1 < rows; ++j)
      for (int i = 0; i + 1 < cols; ++i) {
        const auto a = static_cast<std::uint32_t>(j * cols + i), b = a + 1;
        const auto c = a + static_cast<std::uint32_t>(cols), d = c + 1;
        // Both triangles share the diagonal a to d and run counter-clockwise seen from above. With
        // 3 columns the first square has a = 0, b = 1, c = 3, d = 4, giving 0, 1, 4 and 0, 4, 3.
        for (std::uint32_t k : {a, b, d, a, d, c}) indices.push_back(k);
      }
    reliefIndices_ = static_cast<GLsizei>(indices.size());
    glGenVertexArrays(1, &reliefVao_);
    glBindVertexArray(reliefVao_);
    glGenBuffers(1, &reliefVbo_);
    glBindBuffer(kGlArrayBuffer, reliefVbo_);
    glBufferData(kGlArrayBuffer, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), kGlStaticDraw);
    glEnableVertexAttribArray(0);
    // A vertex is six floats, 24 bytes, with the normal 12 bytes in. The call also records the
    // buffer bound at this moment in the vertex array, so the buffer must be bound first.
    glVertexAttribPointer(0, 3, kGlFloat, 0, 24, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, kGlFloat, 0, 24, reinterpret_cast<const void*>(12));
    glGenBuffers(1, &reliefIbo_);
    // The index buffer binding belongs to the bound vertex array, so frame gets it back by binding
    // reliefVao_ alone.
    glBindBuffer(kGlElementArrayBuffer, reliefIbo_);
    glBufferData(kGlElementArrayBuffer,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 kGlStaticDraw);
    glBindVertexArray(0);
  }

  // The block's box, drawn translucent with its back faces culled; its 12 edges join the
  // lines.
  void setBlock(const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
    using namespace gl;
    std::vector<float> v;
    // The bits of k choose the corner: bit 0 for x, bit 1 for y, bit 2 for z, set meaning hi.
    // Corner 5 is (hi x, lo y, hi z). Each lo must be below its hi, or the winding turns inside
    // out and culling removes the wrong faces.
    const auto corner = [&](int k) {
      return std::array<float, 3>{k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1],
                                  k & 4 ? hi[2] : lo[2]};
    };
    // Each face as two triangles, wound counter-clockwise seen from outside, with its normal.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                 {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
    for (int f = 0; f < 6; ++f)
      for (int k : {0, 1, 2, 0, 2, 3}) {
        const auto p = corner(faces[f][k]);
        for (float x : {p[0], p[1], p[2], normals[f][0], normals[f][1], normals[f][2]})
          v.push_back(x);
      }
    glGenVertexArrays(1, &blockVao_);
    glBindVertexArray(blockVao_);
    glGenBuffers(1, &blockVbo_);
    glBindBuffer(kGlArrayBuffer, blockVbo_);
    glBufferData(kGlArrayBuffer, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                 kGlStaticDraw);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, kGlFloat, 0, 24, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, kGlFloat, 0, 24, reinterpret_cast<const void*>(12));
    glBindVertexArray(0);
    // The two ends of an edge differ in one bit of the corner number: four edges along x, then
    // four along y, then four along z.
    const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    std::vector<LineVertex> lines;
    for (const auto& e : edges)
      for (int k : e) {
        const auto p = corner(k);
        lines.push_back({p[0], p[1], p[2], 0xFF505050u});
      }
    addLines(lines, 1);
  }

  // A batch of lines (pairs of vertices) drawn in one call of the given width.
  void addLines(const std::vector<LineVertex>& lines, float width) {
    // The start is taken before the vertices are appended. After the block's 24 edge vertices in
    // an empty list, a batch of 10 becomes the run {24, 10, width}.
    runs_.push_back(
        {static_cast<int>(lineVertices_.size()), static_cast<int>(lines.size()), width});
    lineVertices_.insert(lineVertices_.end(), lines.begin(), lines.end());
  }

  // Sends the line buffer; after the last addLines.
  void uploadLines() {
    using namespace gl;
    glGenVertexArrays(1, &lineVao_);
    glBindVertexArray(lineVao_);
    glGenBuffers(1, &lineVbo_);
    glBindBuffer(kGlArrayBuffer, lineVbo_);
    glBufferData(kGlArrayBuffer, static_cast<GLsizeiptr>(lineVertices_.size() * sizeof(LineVertex)),
                 lineVertices_.data(), kGlStaticDraw);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, kGlFloat, 0, sizeof(LineVertex), nullptr);
    glEnableVertexAttribArray(1);
    // The 1 asks for normalized bytes, so 0x50 reaches the shader as 80 / 255, about 0.31.
    glVertexAttribPointer(1, 4, kGlUnsignedByte, 1, sizeof(LineVertex),
                          reinterpret_cast<const void*>(12));
    glBindVertexArray(0);
  }

  // One frame seen through viewProj (column-major): the gradient, the relief, the lines, the
  // translucent block, then the picture resolved with its depth.
  void frame(const float* viewProj) {
    using namespace gl;
    glBindFramebuffer(kGlFramebuffer, target_);
    glViewport(0, 0, width_, height_);
    // Clearing obeys the scissor and the write masks, so whatever earlier drawing in the context
    // left there is undone first.
    glDisable(kGlScissorTest);
    glColorMask(1, 1, 1, 1);
    glDepthMask(1);
    glClearColor(0.93f, 0.945f, 0.965f, 1);
    glClearDepth(1);
    glClear(kGlColorBufferBit | kGlDepthBufferBit);
    glDisable(kGlBlend);
    // With the test off OpenGL writes no depth either, so the background keeps the cleared depth
    // of 1.
    glDisable(kGlDepthTest);
    glUseProgram(gradientProgram_);
    glUniform3f(glGetUniformLocation(gradientProgram_, "uTop"), 0.788f, 0.839f, 0.902f);
    glUniform3f(glGetUniformLocation(gradientProgram_, "uBottom"), 0.929f, 0.945f, 0.965f);
    glBindVertexArray(emptyVao_);
    glDrawArrays(kGlTriangleStrip, 0, 4);
    glEnable(kGlDepthTest);
    glDepthFunc(kGlLess);
    glUseProgram(meshProgram_);
    glUniformMatrix4fv(glGetUniformLocation(meshProgram_, "uVP"), 1, 0, viewProj);
    // Nearly a unit vector, as the shader expects. Flat ground has d = 0.866 and so shows 0.35 +
    // 0.65 * 0.866 = 0.91 of its colour.
    glUniform3f(glGetUniformLocation(meshProgram_, "uLight"), 0.3f, 0.4f, 0.866f);
    if (reliefVao_) {
      glUniform4f(glGetUniformLocation(meshProgram_, "uColour"), 0.8f, 0.65f, 0.45f, 1);
      glBindVertexArray(reliefVao_);
      glDrawElements(kGlTriangles, reliefIndices_, kGlUnsignedInt, nullptr);
    }
    // Blending starts after the opaque relief. The block comes last because it must mix with the
    // finished relief and lines behind it.
    glEnable(kGlBlend);
    glBlendFunc(kGlSrcAlpha, kGlOneMinusSrcAlpha);
    if (lineVao_) {
      glUseProgram(lineProgram_);
      glUniformMatrix4fv(glGetUniformLocation(lineProgram_, "uVP"), 1, 0, viewProj);
      glBindVertexArray(lineVao_);
      for (const LineRun& r : runs_) {
        glLineWidth(r.width);
        glDrawArrays(kGlLines, r.first, r.count);
      }
    }
    if (blockVao_) {
      glUseProgram(meshProgram_);
      glUniform4f(glGetUniformLocation(meshProgram_, "uColour"), 0.85f, 0.7f, 0.5f, 0.22f);
      // The block is tested against depth but writes none, so the resolved depth remains that of
      // the relief and the lines.
      glDepthMask(0);
      // Seen from outside, a box shows at most one front face at a pixel, so the tint is laid once
      // and 78% of what is behind shows through.
      glEnable(kGlCullFace);
      glCullFace(kGlBack);
      glBindVertexArray(blockVao_);
      glDrawArrays(kGlTriangles, 0, 36);
      glDisable(kGlCullFace);
      glDepthMask(1);
    }
    glBindVertexArray(0);
    if (target_ != resolve_) {
      glBindFramebuffer(kGlReadFramebuffer, target_);
      glBindFramebuffer(kGlDrawFramebuffer, resolve_);
      glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, kGlColorBufferBit,
                        kGlNearest);
      // Depth can only be blitted with the nearest filter; a linear one is an error.
      glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, kGlDepthBufferBit,
                        kGlNearest);
    }
    glBindFramebuffer(kGlFramebuffer, 0);
  }

  // A 3 x 3 grid has 4 squares, 24 indices and so 8 triangles.
  std::int64_t reliefTriangles() const { return reliefIndices_ / 3; }
  // Counts the gathered lines, sent or not, including the block's 12 edges.
  std::int64_t lineSegments() const { return static_cast<std::int64_t>(lineVertices_.size() / 2); }

  // The picture's pixels, RGBA8 rows from the bottom.
  std::vector<std::uint8_t> pixels() const {
    using namespace gl;
    std::vector<std::uint8_t> p(static_cast<std::size_t>(width_) * height_ * 4);
    glBindFramebuffer(kGlFramebuffer, resolve_);
    // Rows must be packed to fit the vector. Under an alignment of 8, a row 3 pixels wide would
    // take 16 bytes instead of 12.
    glPixelStorei(kGlPackAlignment, 1);
    glReadPixels(0, 0, width_, height_, kGlRgba, kGlUnsignedByte, p.data());
    glBindFramebuffer(kGlFramebuffer, 0);
    return p;
  }

 private:
  static void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "bare GL scene: %s failed\n", what);
    std::exit(1);
  }

  static gl::GLuint shader(gl::GLenum kind, const char* source) {
    using namespace gl;
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, kGlCompileStatus, &ok);
    if (!ok) {
      // A longer log is cut to fit; OpenGL ends it with a zero, where c_str stops printing.
      std::string log(4096, '\0');
      glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
      std::fprintf(stderr, "bare GL scene: %s\n", log.c_str());
      std::exit(1);
    }
    return s;
  }

  static gl::GLuint program(const char* vertex, const char* fragment) {
    using namespace gl;
    const GLuint p = glCreateProgram();
    const GLuint v = shader(kGlVertexShader, vertex), f = shader(kGlFragmentShader, fragment);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked here and go when the program is deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, kGlLinkStatus, &ok);
    check(ok != 0, "linking a program");
    return p;
  }

  int width_, height_;
  gl::GLuint meshProgram_ = 0, lineProgram_ = 0, gradientProgram_ = 0, emptyVao_ = 0;
  // A vertex array of 0 means the part was not set, and frame skips it.
  gl::GLuint reliefVao_ = 0, reliefVbo_ = 0, reliefIbo_ = 0;
  gl::GLsizei reliefIndices_ = 0;
  gl::GLuint blockVao_ = 0, blockVbo_ = 0;
  gl::GLuint lineVao_ = 0, lineVbo_ = 0;
  std::vector<LineVertex> lineVertices_;
  std::vector<LineRun> runs_;
  gl::GLuint target_ = 0, resolve_ = 0, resolveColour_ = 0, resolveDepth_ = 0;
  // Colour, then depth with stencil; both stay 0 without multisampling.
  std::array<gl::GLuint, 2> targetBuffers_{};
};

}  // namespace torlen::bench
