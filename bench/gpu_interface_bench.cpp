// The GPU interface against the same GL calls made raw through the same entry points, off-screen
// on Mesa's software OpenGL (EGL, surfaceless). Both sides are checked to give equal pixels
// before anything is timed; both end each batch with glFinish.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/gl/gl_steps.h"
#include "gpu/gpu.h"
#include "offscreen_gl.h"
#include "side_by_side.h"

namespace torlen {
namespace {

using gl::glActiveTexture;
using gl::glBindBuffer;
using gl::glBindTexture;
using gl::glBindVertexArray;
using gl::glDeleteTextures;
using gl::glDrawArrays;
using gl::glDrawArraysInstanced;
using gl::GLenum;
using gl::glFinish;
using gl::glGenTextures;
using gl::GLint;
using gl::GlMesh;
using gl::glPixelStorei;
using gl::GlShader;
using gl::glTexImage2D;
using gl::glTexSubImage2D;
using gl::GlTexture;
using gl::GLuint;
using gl::glUniform4f;
using gl::glVertexAttribPointer;
using gl::kGlArrayBuffer;
using gl::kGlFloat;
using gl::kGlR32f;
using gl::kGlRed;
using gl::kGlRgba;
using gl::kGlRgba8;
using gl::kGlTexture0;
using gl::kGlTexture2D;
using gl::kGlTriangles;
using gl::kGlUnpackAlignment;
using gl::kGlUnsignedByte;

// Quads per batch, laid out as a 100 by 100 grid. Quad i owns the six vertices from i * 6, so the
// vertex buffer, the instance buffer and each draw loop all rest on this count.
constexpr int kDraws = 10000;
constexpr int kTarget = 256;

constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 shift;
void main() { gl_Position = vec4(position + shift, 0.0, 1.0); }
)";
// About 16 uniforms, so that look-ups by name have a table to search.
constexpr const char* kFragment = R"(#version 330 core
uniform vec4 u0, u1, u2, u3, u4, u5, u6, u7, u8, u9, u10, u11, u12, u13, u14;
uniform vec4 colour;
uniform sampler2D tex;
out vec4 fragColor;
void main() {
  vec4 s = u0 + u1 + u2 + u3 + u4 + u5 + u6 + u7 + u8 + u9 + u10 + u11 + u12 + u13 + u14;
  fragColor = colour + 0.0001 * s + 0.0001 * texture(tex, vec2(0.5));
}
)";

// The objects that both arms of the draw benchmarks share, so the two sides differ only in the
// calls they make. glMesh is a borrowed view of mesh and lives no longer than it does.
struct Scene {
  GpuFramebuffer target;
  GpuShader shader;
  GpuMesh mesh;
  GpuTexture texture;
  GlMesh* glMesh;
  GLuint program;
  GLint colour;
};

Scene& scene() {
  // Built on the first call and kept until exit. The context has to be started before any of the
  // objects below are made.
  static Scene s = [] {
    bench::startOffscreenGl();
    Scene s;
    s.target = newGpuFramebuffer(kTarget, kTarget, false, 0, tfRGBA8, false);
    s.shader = newGpuShader(kVertex, kFragment, 0);
    const VertexAttrib position[] = {vertexAttrib(0, vakFloat, 2, 0)};
    const VertexAttrib shift[] = {vertexAttrib(1, vakFloat, 2, 0)};
    s.mesh = newGpuMesh(8, position, 8, shift, false);
    // kDraws small quads on a grid; one instance record per quad.
    std::vector<float> vertices, shifts;
    // Column i % 100 and row i / 100 in whole numbers, 0.02 apart: quad 250 is in column 50 of row
    // 2 and starts at x = 0, y = -0.96.
    for (int i = 0; i < kDraws; ++i) {
      float x = -1 + (i % 100) * 0.02f, y = -1 + (i / 100) * 0.02f, d = 0.015f;
      for (float v : {x, y, x + d, y, x + d, y + d, x, y, x + d, y + d, x, y + d})
        vertices.push_back(v);
      // The shifts are all zero, so an instanced draw puts a quad exactly where a plain draw does,
      // whichever record it reads.
      shifts.push_back(0);
      shifts.push_back(0);
    }
    setMeshVertices(s.mesh, std::as_bytes(std::span(vertices)),
                    static_cast<std::int64_t>(vertices.size() * 4), buStatic);
    setMeshInstances(s.mesh, std::as_bytes(std::span(shifts)),
                     static_cast<std::int64_t>(shifts.size() * 4), buStatic);
    std::vector<std::uint8_t> white(4, 255);
    s.texture = newGpuTexture(1, 1, tfRGBA8, std::as_bytes(std::span(white)), false, true);
    // These casts are unchecked and hold only while the OpenGL back end is the running one.
    s.glMesh = static_cast<GlMesh*>(s.mesh.get());
    s.program = static_cast<GlShader&>(*s.shader).program;
    // Looked up once here, so the raw arm sets the uniform by location with no search by name.
    s.colour = uniformLocation(s.shader, "colour");
    return s;
  }();
  return s;
}

std::vector<std::uint8_t> pixels() {
  Scene& s = scene();
  std::vector<std::uint8_t> out(kTarget * kTarget * 4);
  readFramebufferPixels(s.target, 0, 0, kTarget, kTarget, out);
  return out;
}

// Common to both arms, so clearing and first state cost them the same. It leaves the target,
// shader and texture bound for the draws, and each call must be paired with end().
void begin() {
  Scene& s = scene();
  renderTo(s.target, clearOp(0, 0, 0, 1, false));
  useShader(s.shader);
  setUniformVec4(s.shader, "colour", 1, 0.5, 0.25, 1);
  bindTexture(s.texture, 0);
}
void end() {
  endRenderTo(nullptr);
  // Without this wait the clock could stop while the draws were merely queued.
  glFinish();
}

void drawsOurs() {
  Scene& s = scene();
  begin();
  bindMesh(s.mesh);
  for (int i = 0; i < kDraws; ++i) drawMesh(s.mesh, pkTriangles, i * 6, 6);
  unbindMesh();
  end();
}
void drawsRaw() {
  Scene& s = scene();
  begin();
  glBindVertexArray(s.glMesh->vertexArray);
  for (int i = 0; i < kDraws; ++i) glDrawArrays(kGlTriangles, i * 6, 6);
  glBindVertexArray(0);
  end();
}

// The green value alternates between 0 and 0.5, so each setting changes the uniform from the draw
// before, while the texture bound stays the same one.
void uniformDrawsOurs() {
  Scene& s = scene();
  begin();
  bindMesh(s.mesh);
  for (int i = 0; i < kDraws; ++i) {
    setUniformVec4(s.shader, "colour", 1, (i % 2) * 0.5, 0.25, 1);
    bindTexture(s.texture, 0);
    drawMesh(s.mesh, pkTriangles, i * 6, 6);
  }
  unbindMesh();
  end();
}
void uniformDrawsRaw() {
  Scene& s = scene();
  begin();
  GLuint texture = static_cast<GlTexture&>(*s.texture).name;
  glBindVertexArray(s.glMesh->vertexArray);
  for (int i = 0; i < kDraws; ++i) {
    // Acts on the program in use, which begin() has set.
    glUniform4f(s.colour, 1, static_cast<float>((i % 2) * 0.5), 0.25f, 1);
    glActiveTexture(kGlTexture0);
    glBindTexture(kGlTexture2D, texture);
    glDrawArrays(kGlTriangles, i * 6, 6);
  }
  glBindVertexArray(0);
  end();
}

void instancedOurs() {
  Scene& s = scene();
  begin();
  for (int i = 0; i < kDraws; ++i) drawMeshInstanced(s.mesh, pkTriangles, i * 6, 6, 1, i);
  end();
}
// An OpenGL 3.3 draw has no first-instance argument, so the raw arm points attribute 1 at record i
// instead: for i = 3 it starts at byte 24. The vertex array must be bound first, since it stores
// the pointer, and the instance buffer too, since the pointer is taken relative to it.
void instancedRaw() {
  Scene& s = scene();
  begin();
  for (int i = 0; i < kDraws; ++i) {
    glBindVertexArray(s.glMesh->vertexArray);
    glBindBuffer(kGlArrayBuffer, s.glMesh->instanceBuffer);
    glVertexAttribPointer(1, 2, kGlFloat, 0, 8,
                          reinterpret_cast<const void*>(std::intptr_t{i} * 8));
    glBindBuffer(kGlArrayBuffer, 0);
    glDrawArraysInstanced(kGlTriangles, i * 6, 6, 1);
    glBindVertexArray(0);
  }
  // The loop ends with attribute 1 at byte 9999 * 8 = 79992. No real offset is negative, so -1
  // cannot match one and the next instanced draw through the mesh sets its pointer afresh.
  s.glMesh->instanceOffset = -1;  // the pointers moved behind the mesh's back
  end();
}

// Runs each arm once untimed and compares the pictures byte for byte. The first must be read back
// before raw() runs, because begin() clears the shared target.
template <class Ours, class Raw>
void drawBench(benchmark::State& state, Ours ours, Raw raw) {
  ours();
  std::vector<std::uint8_t> a = pixels();
  raw();
  if (a != pixels()) {
    state.SkipWithError("the two sides drew different pixels");
    return;
  }
  bench::timeInTurns(state, "raw", ours, raw);
  // Milliseconds per batch to nanoseconds per draw: 5 ms over 10000 draws is 500 ns. The "_ms"
  // counters have to be there already, so this follows timeInTurns.
  state.counters["torlen_ns_per_draw"] = state.counters["torlen_ms"] * 1e6 / kDraws;
  state.counters["raw_ns_per_draw"] = state.counters["raw_ms"] * 1e6 / kDraws;
}

void BM_DrawBatch(benchmark::State& state) { drawBench(state, drawsOurs, drawsRaw); }
void BM_UniformTextureDraws(benchmark::State& state) {
  drawBench(state, uniformDrawsOurs, uniformDrawsRaw);
}
void BM_InstancedFirstInstance(benchmark::State& state) {
  drawBench(state, instancedOurs, instancedRaw);
}

struct Upload {
  TextureFormat format;
  GLenum internalFormat, pixelFormat, type;
};

void uploadBench(benchmark::State& state, const Upload& u) {
  // A filter may run this benchmark without scene() ever being called, so it starts the context
  // itself.
  bench::startOffscreenGl();
  const int n = static_cast<int>(state.range(0));
  std::vector<std::byte> data(static_cast<std::size_t>(n) * n * bytesPerPixel(u.format));
  // Keeps the low byte: i = 9 gives 286, stored as 30. As 31 is odd, the pattern passes through
  // all 256 values before it repeats.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::byte(i * 31 + 7);
  GpuTexture ours = newGpuTexture(n, n, u.format, {}, false, true);
  // Also made through the interface, so both textures have the same storage and only the update
  // differs.
  GpuTexture raw = newGpuTexture(n, n, u.format, {}, false, true);
  GLuint rawName = static_cast<GlTexture&>(*raw).name;
  auto oursRun = [&] {
    updateGpuTexture(ours, 0, 0, n, n, data, 0, 0);
    glFinish();
  };
  auto rawRun = [&] {
    glBindTexture(kGlTexture2D, rawName);
    // The rows in data follow each other without padding, which alignment 1 states for any width.
    glPixelStorei(kGlUnpackAlignment, 1);
    glTexSubImage2D(kGlTexture2D, 0, 0, 0, n, n, u.pixelFormat, u.type, data.data());
    glBindTexture(kGlTexture2D, 0);
    glFinish();
  };
  // Both textures were made without data, so each needs one upload before they can be compared.
  oursRun();
  rawRun();
  // Wrapped in framebuffers only to be read back. The textures must outlive them, since the timed
  // runs go on writing to both.
  GpuFramebuffer a = newGpuFramebufferFrom(ours, nullptr), b = newGpuFramebufferFrom(raw, nullptr);
  std::vector<std::uint8_t> pa(static_cast<std::size_t>(n) * n * 4), pb(pa.size());
  readFramebufferPixels(a, 0, 0, n, n, pa);
  readFramebufferPixels(b, 0, 0, n, n, pb);
  freeGpuFramebuffer(a);
  freeGpuFramebuffer(b);
  if (pa != pb) {
    state.SkipWithError("the two uploads differ");
    return;
  }
  bench::timeInTurns(state, "raw", oursRun, rawRun);
  double megabytes = static_cast<double>(data.size()) / 1e6;
  state.counters["torlen_MB_per_s"] = megabytes / (state.counters["torlen_ms"] / 1000);
  state.counters["raw_MB_per_s"] = megabytes / (state.counters["raw_ms"] / 1000);
  freeGpuTexture(ours);
  freeGpuTexture(raw);
}

void BM_UpdateRgba8(benchmark::State& state) {
  uploadBench(state, {tfRGBA8, kGlRgba8, kGlRgba, kGlUnsignedByte});
}
void BM_UpdateR32F(benchmark::State& state) {
  uploadBench(state, {tfR32F, kGlR32f, kGlRed, kGlFloat});
}

// Times the whole life of a texture: making it, filling it, waiting for the upload and deleting
// it.
void BM_NewTexture2048x1024(benchmark::State& state) {
  bench::startOffscreenGl();
  std::vector<std::byte> data(2048 * 1024 * 4, std::byte{90});
  auto oursRun = [&] {
    GpuTexture t = newGpuTexture(2048, 1024, tfRGBA8, data, false, true);
    glFinish();
    freeGpuTexture(t);
  };
  auto rawRun = [&] {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(kGlTexture2D, name);
    glPixelStorei(kGlUnpackAlignment, 1);
    glTexImage2D(kGlTexture2D, 0, static_cast<GLint>(kGlRgba8), 2048, 1024, 0, kGlRgba,
                 kGlUnsignedByte, data.data());
    glBindTexture(kGlTexture2D, 0);
    glFinish();
    glDeleteTextures(1, &name);
  };
  bench::timeInTurns(state, "raw", oursRun, rawRun);
  // 2048 * 1024 * 4 bytes are 8.388608 MB, so this number must change with the size above. A run
  // of 4 ms gives about 2097 MB/s.
  state.counters["torlen_MB_per_s"] = 8.388608 / (state.counters["torlen_ms"] / 1000);
  state.counters["raw_MB_per_s"] = 8.388608 / (state.counters["raw_ms"] / 1000);
}

BENCHMARK(BM_DrawBatch)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UniformTextureDraws)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_InstancedFirstInstance)->Unit(benchmark::kMillisecond)->Iterations(20);
// The argument is the side in pixels: at four bytes a pixel the uploads are about 0.26, 4.2 and 67
// MB.
BENCHMARK(BM_UpdateRgba8)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_UpdateR32F)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NewTexture2048x1024)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
