#pragma once

// Scenes written against the GPU interface alone, drawn by whichever back end is chosen. Each
// makes what it draws with, draws into a small target and gives back what it read: RGBA8 bytes
// of the target, bottom row first, and any floats it read (depths, float targets).

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "geometry/core/matrix.h"
#include "gpu/gpu.h"

namespace torlen::scenes {

struct SceneResult {
  std::vector<std::uint8_t> bytes;
  std::vector<float> floats;
};

struct SceneCase {
  std::string name;
  int tolerance;  // per channel, out of 255
  std::function<SceneResult()> draw;
};

inline constexpr int kSceneSize = 64;

// Position (vec2, clip space) and colour (vec4) per vertex; the uniforms move, tint and add.
inline constexpr const char* kSceneVertex = R"(#version 330
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColour;
layout(location = 2) in float aDepth;
uniform vec2 uShift;
uniform mat4 uMatrix;
out vec4 vColour;
out vec2 vUv;
void main() {
  vColour = aColour;
  vUv = aPos * 0.5 + 0.5;
  gl_Position = uMatrix * vec4(aPos + uShift, aDepth, 1.0);
}
)";
inline constexpr const char* kSceneFragment = R"(#version 330
in vec4 vColour;
in vec2 vUv;
uniform vec4 uTint;
uniform vec3 uAdd;
uniform float uWeights[4];
uniform float w[5];
uniform ivec2 uSteps;
uniform int uMode;
uniform sampler2D uPicture;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 c = vColour * uTint + vec4(uAdd, 0.0) + vec4(uWeights[1] + w[3]);
  if (uMode == 1) c = texture(uPicture, vUv);
  if (uMode == 2) c = vec4(float(uSteps.x) / 8.0, float(uSteps.y) / 8.0, 0.25, 1.0);
  fragColor = c;
}
)";

// One vertex: x, y, r, g, b, a, depth.
struct SceneVertex {
  float x, y, r, g, b, a, depth;
};

inline std::vector<SceneVertex> sceneQuad(float x0, float y0, float x1, float y1,
                                          std::array<float, 4> c, float depth = 0) {
  return {{x0, y0, c[0], c[1], c[2], c[3], depth}, {x1, y0, c[0], c[1], c[2], c[3], depth},
          {x1, y1, c[0], c[1], c[2], c[3], depth}, {x0, y0, c[0], c[1], c[2], c[3], depth},
          {x1, y1, c[0], c[1], c[2], c[3], depth}, {x0, y1, c[0], c[1], c[2], c[3], depth}};
}

// What every scene draws with: the shader with its uniforms at rest, a mesh of the vertex layout
// and a target of kSceneSize squared.
struct SceneKit {
  GpuShader shader = newGpuShader(kSceneVertex, kSceneFragment, 0);
  GpuMesh mesh;
  GpuFramebuffer target;
  explicit SceneKit(TextureFormat format = tfRGBA8, bool depth = false, int samples = 0,
                    bool withColourInput = true) {
    std::vector<VertexAttrib> attribs{vertexAttrib(0, vakFloat, 2, 0),
                                      vertexAttrib(2, vakFloat, 1, 24)};
    if (withColourInput) attribs.push_back(vertexAttrib(1, vakFloat, 4, 8));
    mesh = newGpuMesh(sizeof(SceneVertex), attribs, 0, {}, false);
    target = newGpuFramebuffer(kSceneSize, kSceneSize, depth, samples, format, false);
    useShader(shader);
    setUniformVec4(shader, "uTint", 1, 1, 1, 1);
    setUniformVec2(shader, "uShift", 0, 0);
    setUniformMat4(shader, "uMatrix", identityMatrix());
    noShader();
  }
  ~SceneKit() {
    noShader();
    freeGpuMesh(mesh);
    freeGpuFramebuffer(target);
  }
  void vertices(const std::vector<SceneVertex>& v) {
    setMeshVertices(mesh, std::as_bytes(std::span<const SceneVertex>(v)),
                    static_cast<std::int64_t>(v.size() * sizeof(SceneVertex)), buDynamic);
  }
  std::vector<std::uint8_t> pixels(const GpuFramebuffer& from) const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(from->width * from->height * 4));
    readFramebufferPixels(from, 0, 0, from->width, from->height, out);
    return out;
  }
  std::vector<std::uint8_t> pixels() const { return pixels(target); }
};

std::vector<SceneCase> sceneTable();

}  // namespace torlen::scenes
