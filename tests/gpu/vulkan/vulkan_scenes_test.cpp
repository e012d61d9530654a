// Oracle: Mesa's OpenGL (llvmpipe through EGL, off screen) draws the same scenes through the same
// interface; Vulkan's read-backs must equal GL's, exactly where nothing blends or filters.

#include <bit>
#include <cmath>
#include <set>

#include "fonts/ttf/ttf.h"
#include "gpu/gl/gl_steps.h"
#include "gpu/gpu_atlas.h"
#include "gpu/scenes/round_trip_corpus.h"
#include "gpu/scenes/scenes.h"
#include "simulation/heightfield/heightfield.h"
#include "simulation/scene/scene.h"
#include "simulation/stock/stock.h"
#include "simulation/sweep/sweep.h"
#include "support/egl_context.h"
#include "support/stock_reference.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"
#include "ui/render/primitives.h"
#include "ui/render/render.h"
#include "vulkan_fixture.h"

namespace torlen::scenes {

using test::makeOffscreenGlContext;
using test::offscreenGlProc;

namespace {

using Colour = std::array<float, 4>;
// Channels of 0 and 1 are stored exactly in 8 bits, so scenes built from these colours can demand
// equal bytes.
constexpr Colour kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};

// Appends in drawing order: the quad on the left is drawn first, and the one on the right is
// tested or blended against it. The left operand is taken by value and reused as the result.
std::vector<SceneVertex> operator+(std::vector<SceneVertex> a, const std::vector<SceneVertex>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Draws `count` vertices of the kit's mesh into its target, cleared first.
SceneResult plain(SceneKit& k, const std::vector<SceneVertex>& v, PrimitiveKind kind,
                  const std::function<void()>& before = {}) {
  // The order matters: `before` runs with the target open and the shader in use, right ahead of
  // the draw, so it may set state or uniforms. Nothing it sets is undone here; the caller puts it
  // back.
  k.vertices(v);
  renderTo(k.target, clearOp(0.1, 0.2, 0.3, 1, true));
  useShader(k.shader);
  if (before) before();
  drawMesh(k.mesh, kind, 0, static_cast<std::int64_t>(v.size()));
  endRenderTo(nullptr);
  noShader();
  return {k.pixels(), {}};
}

// Each mode is drawn to an 8-bit and a float target. A tolerance of 1 lets the two drivers round a
// blended byte differently.
std::vector<SceneCase> blendCases() {
  std::vector<SceneCase> cases;
  for (BlendMode mode : {bmOff, bmAlpha, bmAlphaAccumulate, bmMax, bmAdd}) {
    for (TextureFormat format : {tfRGBA8, tfRGBA32F}) {
      cases.push_back(
          {"blend " + std::to_string(mode) + (format == tfRGBA8 ? " RGBA8" : " RGBA32F"), 1,
           [mode, format] {
             // The mode and format are captured by value, because the scene is drawn long after
             // these loops have ended, once for each API. The two quads overlap between -0.5 and
             // 0.5, so the blend is seen both over the clear colour and over another quad.
             SceneKit k(format);
             auto v = sceneQuad(-1, -1, 0.5f, 0.5f, {0.8f, 0.3f, 0.1f, 0.6f}) +
                      sceneQuad(-0.5f, -0.5f, 1, 1, {0.2f, 0.7f, 0.4f, 0.3f});
             SceneResult r = plain(k, v, pkTriangles, [mode] { setBlendMode(mode); });
             setBlendMode(bmOff);
             return r;
           }});
    }
  }
  return cases;
}

// Fixed-function state with nothing blended or filtered, so the tolerance is 0. Each scene sets
// its state back to the default afterwards.
std::vector<SceneCase> stateCases() {
  std::vector<SceneCase> cases;
  for (DepthFunc func : {dfLess, dfLessEqual, dfAlways}) {
    for (bool write : {true, false}) {
      cases.push_back(
          {"depth " + std::to_string(func) + (write ? " written" : " kept"), 0, [func, write] {
             // Red and green lie at the same depth, which tells less from less-or-equal where they
             // overlap. Blue is drawn last but at a greater depth, so it shows whether the earlier
             // quads left their depth behind.
             SceneKit k(tfRGBA8, true);
             auto v = sceneQuad(-1, -1, 0.5f, 0.5f, kRed, 0.2f) +
                      sceneQuad(-0.5f, -0.5f, 1, 1, kGreen, 0.2f) +
                      sceneQuad(-0.75f, -0.75f, 0.75f, 0.75f, kBlue, 0.5f);
             SceneResult r = plain(k, v, pkTriangles, [&] {
               setDepthTest(true);
               setDepthFunc(func);
               setDepthWrite(write);
             });
             // Depth writing has to come back on: on GL the depth mask also holds back clears, so
             // a later target would keep its old depth.
             setDepthTest(false);
             setDepthWrite(true);
             // One float for each pixel, followed by two single depths. The depths are compared
             // through the floats, next to the colour bytes.
             r.floats.resize(kSceneSize * kSceneSize);
             readFramebufferFloats(k.target, 0, 0, kSceneSize, kSceneSize, r.floats);
             r.floats.push_back(readDepthAt(k.target, 10, 10));
             r.floats.push_back(readDepthAt(k.target, 60, 60));
             return r;
           }});
    }
  }
  for (bool front : {false, true}) {
    cases.push_back({front ? "cull front" : "cull back", 0, [front] {
                       SceneKit k;
                       // Counter-clockwise on the left, clockwise on the right.
                       std::vector<SceneVertex> v{
                           {-1, -1, 1, 0, 0, 1, 0},   {-0.1f, -1, 1, 0, 0, 1, 0},
                           {-0.5f, 1, 1, 0, 0, 1, 0}, {0.1f, -1, 0, 1, 0, 1, 0},
                           {0.5f, 1, 0, 1, 0, 1, 0},  {1, -1, 0, 1, 0, 1, 0}};
                       // The two triangles wind opposite ways and have different colours, so
                       // exactly one survives. Should a turned y axis swap the winding on one API,
                       // the other triangle would show.
                       SceneResult r = plain(k, v, pkTriangles, [front] {
                         setFaceCulling(true);
                         setCullFront(front);
                       });
                       setFaceCulling(false);
                       setCullFront(false);
                       return r;
                     }});
  }
  cases.push_back({"scissor, mask and clears", 0, [] {
                     SceneKit k;
                     k.vertices(sceneQuad(-1, -1, 1, 1, kRed));
                     setScissor(8, 16, 20, 30);
                     // The clear ignores the scissor and the mask.
                     setColorWrite(false);
                     // The scissor and the mask are already set when the clear happens, which is
                     // the point of the order: GL applies both to its clears, while a Vulkan load
                     // clear knows no colour mask.
                     renderTo(k.target, clearOp(0.5, 0.25, 0.75, 1, false));
                     // Colour writing comes back for the first quad, which therefore lands only
                     // inside the scissor rectangle.
                     setColorWrite(true);
                     useShader(k.shader);
                     drawMesh(k.mesh, pkTriangles, 0, 6);
                     noScissor();
                     setColorWrite(false);
                     // Now the scissor is off and the mask is closed. This draw covers the whole
                     // target with another tint, so any leak through the mask changes every pixel.
                     setUniformVec4(k.shader, "uTint", 0, 1, 1, 1);
                     drawMesh(k.mesh, pkTriangles, 0, 6);
                     setColorWrite(true);
                     endRenderTo(nullptr);
                     noShader();
                     return SceneResult{k.pixels(), {}};
                   }});
  cases.push_back({"lines", 0, [] {
                     SceneKit k;
                     // Ends on pixel edges, outside every pixel's diamond: GL's diamond-exit
                     // rule and Vulkan's line rectangles light the same pixels there.
                     constexpr float a = 2.0f / 32 - 1, b = 61.0f / 32 - 1;
                     // On a target 64 pixels wide, a = -0.9375 lies on pixel edge 2 and b =
                     // 0.90625 on edge 61. The fixed coordinates -0.52 and 0.27 fall at 15.36 and
                     // 40.64, off both edges and centres, so rounding cannot move a line to the
                     // next row.
                     std::vector<SceneVertex> v{{a, -0.52f, 1, 1, 0, 1, 0},
                                                {b, -0.52f, 1, 1, 0, 1, 0},
                                                {0.27f, a, 0, 1, 1, 1, 0},
                                                {0.27f, b, 0, 1, 1, 1, 0}};
                     return plain(k, v, pkLines, [] { setLineWidth(1); });
                   }});
  return cases;
}

std::vector<SceneCase> drawCases() {
  std::vector<SceneCase> cases;
  cases.push_back({"strip with restarts, fan and indices", 0, [] {
                     SceneKit k;
                     // The first four vertices are the fan in the lower left, the last four the
                     // strip in the upper right; both are drawn from one mesh.
                     k.vertices({{-1, -1, 1, 0, 0, 1, 0},
                                 {0, -1, 0, 1, 0, 1, 0},
                                 {0, 0, 0, 0, 1, 1, 0},
                                 {-1, 0, 1, 1, 1, 1, 0},
                                 {0.2f, 0.2f, 1, 0, 1, 1, 0},
                                 {1, 0.2f, 1, 1, 0, 1, 0},
                                 {1, 1, 0, 1, 1, 1, 0},
                                 {0.2f, 1, 0.5f, 0.5f, 0.5f, 1, 0}});
                     renderTo(k.target, clearOp(0, 0, 0, 1, false));
                     useShader(k.shader);
                     drawMesh(k.mesh, pkTriangleFan, 0, 4);
                     // 0xFFFFFFFF restarts the strip: 4, 5, 7 make one triangle and 5, 6, 7 the
                     // other. Without the restart the value would be fetched as a vertex number.
                     std::vector<std::uint32_t> strip{4, 5, 7, 0xFFFFFFFFu, 5, 6, 7};
                     GpuBuffer indices = newGpuBuffer(strip, std::int64_t(strip.size()));
                     drawIndexedInstanced(k.mesh, pkTriangleStrip, indices, 1, 0);
                     endRenderTo(nullptr);
                     noShader();
                     // Freed before the pixels are read, when Vulkan may only have recorded the
                     // draw; the picture must come out whole all the same.
                     freeGpuBuffer(indices);
                     return SceneResult{k.pixels(), {}};
                   }});
  cases.push_back({"own indices and missing colour input", 0, [] {
                     SceneKit k(tfRGBA8, false, 0, false);
                     // The mesh keeps the full vertex stride but declares only the position, so
                     // the shader's colour input has no array behind it. GL then supplies its
                     // default (0, 0, 0, 1); Vulkan has no such default, and the backend must
                     // match it.
                     GpuMesh indexed = newGpuMesh(
                         sizeof(SceneVertex),
                         std::vector<VertexAttrib>{vertexAttrib(0, vakFloat, 2, 0)}, 0, {}, true);
                     std::vector<SceneVertex> v{{-1, -1, 0, 0, 0, 0, 0},
                                                {0.5f, -1, 0, 0, 0, 0, 0},
                                                {0.5f, 0.5f, 0, 0, 0, 0, 0},
                                                {-1, 0.5f, 0, 0, 0, 0, 0}};
                     setMeshVertices(indexed, std::as_bytes(std::span<const SceneVertex>(v)),
                                     std::int64_t(v.size() * sizeof(SceneVertex)), buStatic);
                     // The indices belong to the mesh here, unlike the strip scene's, which come
                     // from a buffer of their own: 0, 1, 2 and 0, 2, 3 share the quad's diagonal.
                     std::vector<std::uint32_t> list{0, 1, 2, 0, 2, 3};
                     setMeshIndices(indexed, list, 6, buStatic);
                     renderTo(k.target, clearOp(0, 0, 1, 1, false));
                     useShader(k.shader);
                     // The colour reads (0, 0, 0, 1); the additions show through.
                     setUniformVec3(k.shader, "uAdd", {0.25, 0.5, 0});
                     drawMeshIndexed(indexed, pkTriangles, 0, 6);
                     endRenderTo(nullptr);
                     noShader();
                     freeGpuMesh(indexed);
                     return SceneResult{k.pixels(), {}};
                   }});
  cases.push_back(
      {"instances from a first instance", 0, [] {
         // GL's gl_InstanceID counts from 0 whatever the first instance is, while Vulkan's
         // gl_InstanceIndex includes it. The fragment shader turns the number into red, so the
         // first square drawn is 1 / 4 red, and a count that includes the first instance would be
         // brighter.
         const char* vertex = R"(#version 330
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aShift;
flat out int vInstance;
void main() {
  vInstance = gl_InstanceID;
  gl_Position = vec4(aPos + aShift, 0.0, 1.0);
}
)";
         const char* fragment = R"(#version 330
flat in int vInstance;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(float(vInstance + 1) / 4.0, 0.5, 0.0, 1.0); }
)";
         GpuShader shader = newGpuShader(vertex, fragment, 0);
         std::vector<VertexAttrib> per{vertexAttrib(0, vakFloat, 2, 0)};
         std::vector<VertexAttrib> each{vertexAttrib(1, vakFloat, 2, 0)};
         // Both strides are 8 bytes, two floats: one pair for each vertex and one shift for each
         // instance.
         GpuMesh mesh = newGpuMesh(8, per, 8, each, false);
         std::vector<float> shape{-1, -1, -0.5f, -1, -0.5f, -0.5f, -1, -1, -0.5f, -0.5f, -1, -0.5f};
         std::vector<float> shifts{0, 0, 0.5f, 0.5f, 1, 1, 1.5f, 1.5f};
         // Sizes are in bytes: 12 floats make 48 for the small square's two triangles, and 8
         // floats make 32 for the four shifts.
         setMeshVertices(mesh, std::as_bytes(std::span<const float>(shape)), 48, buStatic);
         setMeshInstances(mesh, std::as_bytes(std::span<const float>(shifts)), 32, buDynamic);
         GpuFramebuffer target =
             newGpuFramebuffer(kSceneSize, kSceneSize, false, 0, tfRGBA8, false);
         renderTo(target, clearOp(0, 0, 0, 1, false));
         useShader(shader);
         drawMeshInstanced(mesh, pkTriangles, 0, 6, 1, 3);
         endRenderTo(nullptr);
         noShader();
         SceneResult r;
         r.bytes.resize(kSceneSize * kSceneSize * 4);
         readFramebufferPixels(target, 0, 0, kSceneSize, kSceneSize, r.bytes);
         freeGpuFramebuffer(target);
         freeGpuMesh(mesh);
         return r;
       }});
  cases.push_back({"every uniform setter", 0, [] {
                     SceneKit k;
                     auto v = sceneQuad(-1, -1, 0, 0, {0.5f, 0.5f, 0.5f, 1}) +
                              sceneQuad(0, 0, 1, 1, {0.5f, 0.5f, 0.5f, 1});
                     k.vertices(v);
                     renderTo(k.target, clearOp(0, 0, 0, 1, false));
                     useShader(k.shader);
                     // The grey quads keep each channel clear of 0 and 1, leaving room for a wrong
                     // tint, addition or weight to show.
                     setUniformVec4(k.shader, "uTint", 0.5, 1, 0.25, 1);
                     setUniformVec3(k.shader, "uAdd", {0.125, 0, 0.25});
                     std::vector<float> weights{0, 0.0625f, 0.5f, 0.5f};
                     setUniformFloats(k.shader, "uWeights", weights, 4);
                     setUniformFloat(k.shader, "w[3]", 0.0625);
                     setUniformVec2(k.shader, "uShift", -0.25, 0);
                     setUniformMat4(k.shader, "uMatrix", scaleMatrix({1, 0.5, 1}));
                     drawMesh(k.mesh, pkTriangles, 0, 12);
                     // Uniforms change between two draws in the same pass. The first draw must
                     // keep the values it was issued with, even where the backend records both and
                     // runs them later.
                     setUniformInt(k.shader, "uMode", 2);
                     setUniformIVec2(k.shader, "uSteps", 3, 6);
                     setUniformMat4(k.shader, "uMatrix", translationMatrix({0, 0.75, 0}));
                     drawMesh(k.mesh, pkTriangles, 0, 6);
                     endRenderTo(nullptr);
                     noShader();
                     return SceneResult{k.pixels(), {}};
                   }});
  return cases;
}

std::vector<SceneCase> textureAndTargetCases() {
  std::vector<SceneCase> cases;
  // Unfiltered, the texels must agree exactly; with the linear override one step of difference is
  // allowed for filter rounding.
  for (bool linear : {false, true}) {
    cases.push_back(
        {linear ? "texture with the linear override" : "texture by unit", linear ? 1 : 0, [linear] {
           SceneKit k;
           std::vector<std::uint8_t> texels;
           // Sixteen texels that all differ: texel 0 is (0, 255, 0, 255) and texel 15 is (240, 75,
           // 200, 255). A picture upside down or with swapped channels cannot pass.
           for (int i = 0; i < 16; ++i)
             for (std::uint8_t c : {std::uint8_t(i * 16), std::uint8_t(255 - i * 12),
                                    std::uint8_t(i % 2 * 200), std::uint8_t(255)})
               texels.push_back(c);
           GpuTexture picture =
               newGpuTexture(4, 4, tfRGBA8, std::as_bytes(std::span(texels)), false, true);
           k.vertices(sceneQuad(-1, -1, 1, 1, kRed));
           renderTo(k.target, clearOp(0, 0, 0, 1, false));
           useShader(k.shader);
           // Unit 5 rather than 0, so that a backend ignoring the sampler uniform's value would
           // read the wrong unit.
           bindTexture(picture, 5);
           setLinearSampler(5, linear);
           setUniformInt(k.shader, "uPicture", 5);
           setUniformInt(k.shader, "uMode", 1);
           drawMesh(k.mesh, pkTriangles, 0, 6);
           endRenderTo(nullptr);
           // The override stays with the unit, not the texture, so it is taken off here before
           // another scene binds something to unit 5.
           setLinearSampler(5, false);
           unbindTexture(5, false);
           noShader();
           freeGpuTexture(picture);
           return SceneResult{k.pixels(), {}};
         }});
  }
  cases.push_back({"nested targets, resolve and mirror blits", 1, [] {
                     SceneKit k;
                     GpuFramebuffer inner =
                         newGpuFramebuffer(kSceneSize, kSceneSize, true, 4, tfRGBA8, false);
                     GpuFramebuffer resolved =
                         newGpuFramebuffer(kSceneSize, kSceneSize, true, 0, tfRGBA8, false);
                     // The corners have depths 0.25, 0.5 and -0.5, so depth varies over the whole
                     // triangle and each point read later has its own value.
                     std::vector<SceneVertex> v{{-1, -1, 1, 0.5f, 0, 1, 0.25f},
                                                {1, -0.6f, 0, 1, 0.5f, 1, 0.5f},
                                                {-0.3f, 1, 0.5f, 0, 1, 1, -0.5f}};
                     // Vertices 0 to 2 are the triangle and 3 to 8 the green quad, which the draws
                     // below select by first vertex and count.
                     k.vertices(v + sceneQuad(-1, -1, 0, 0, kGreen));
                     renderTo(k.target, clearOp(0.2, 0.2, 0.2, 1, false));
                     useShader(k.shader);
                     drawMesh(k.mesh, pkTriangles, 3, 6);
                     // Opened while the outer target is still being drawn. The matching end
                     // resolves the samples into `resolved` and goes back to the outer target
                     // without clearing it, so the green quad must still be there.
                     renderTo(inner, clearOp(0, 0, 0, 1, true));
                     setDepthTest(true);
                     drawMesh(k.mesh, pkTriangles, 0, 3);
                     setDepthTest(false);
                     endRenderTo(resolved);
                     drawMesh(k.mesh, pkTriangles, 0, 3);  // back in the outer target
                     endRenderTo(nullptr);
                     noShader();
                     SceneResult r;
                     // All the images of this scene are joined into one byte vector: the resolved
                     // one, the outer one, then the four mirrored blits. A mismatch's byte offset
                     // therefore also tells which image is wrong.
                     r.bytes = k.pixels(resolved);
                     std::vector<std::uint8_t> outer = k.pixels();
                     r.bytes.insert(r.bytes.end(), outer.begin(), outer.end());
                     // The multisampled depth blitted, then copied on into the resolved target.
                     GpuFramebuffer depths =
                         newGpuFramebuffer(kSceneSize, kSceneSize, true, 0, tfRGBA8, false);
                     blitFramebuffer(inner, depths, 0, 0, kSceneSize, kSceneSize, 0, 0, false, true,
                                     false, false);
                     // Reads the points (5, 2), (20, 10), (40, 20) and (58, 29), some under the
                     // triangle and some beside it.
                     for (int at : {5, 20, 40, 58})
                       r.floats.push_back(readDepthAt(depths, at, at / 2));
                     copyFramebufferDepth(depths, resolved);
                     for (int at : {5, 20, 40, 58})
                       r.floats.push_back(readDepthAt(resolved, at, at / 2));
                     // The low bit mirrors one axis and the next bit the other, so 0 to 3 cover
                     // plain, each alone and both together.
                     for (int mirror = 0; mirror < 4; ++mirror) {
                       blitFramebuffer(resolved, depths, 4, 8, 40, 30, 10, 20, true, false,
                                       mirror & 1, mirror & 2);
                       std::vector<std::uint8_t> m = k.pixels(depths);
                       r.bytes.insert(r.bytes.end(), m.begin(), m.end());
                     }
                     freeGpuFramebuffer(depths);
                     freeGpuFramebuffer(resolved);
                     freeGpuFramebuffer(inner);
                     return r;
                   }});
  // The read-back is in RGBA bytes whatever the format, so both APIs must also agree on the
  // channels a format lacks and on how wide values become 8 bits.
  for (TextureFormat format : {tfR8, tfRGB10A2, tfRGBA16, tfR32F, tfRG32F, tfRGBA16F}) {
    cases.push_back({"read " + textureFormatName(format), 1, [format] {
                       SceneKit k(format);
                       auto v = sceneQuad(-1, -1, 0, 1, {0.25f, 0.5f, 0.75f, 0.66f}) +
                                sceneQuad(0, -1, 1, 1, {1, 0.125f, 0, 0.3f});
                       return plain(k, v, pkTriangles);
                     }});
  }
  return cases;
}

// A UI frame of the program's 2D renderer: rectangles, rounded rectangles and their outlines,
// and text from the glyph atlas.
SceneCase uiFrameCase() {
  // The renderer and atlas are made inside the lambda, so each API gets its own GPU objects. The
  // font has to be installed at this path.
  return {"2D renderer UI frame", 1, [] {
            Renderer2DRef renderer = newRenderer2D();
            GlyphAtlasPtr atlas =
                newGlyphAtlas(loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 256,
                              gpuAtlasTextureMaker());
            constexpr int W = 160, H = 64;
            GpuFramebuffer target = newGpuFramebuffer(W, H, false, 1, tfRGBA8, false);
            renderTo(target, clearOp(0.95, 0.95, 0.96, 1, false));
            beginFrame2D(*renderer, W, H);
            fillRect(*renderer, {4, 4, 60, 20}, rgba(0.2, 0.4, 0.8, 1));
            fillRoundRect(*renderer, {70, 4, 80, 24}, 6, rgba(0.9, 0.3, 0.2, 0.8));
            strokeRoundRect(*renderer, {4, 30, 60, 28}, 5, 1.5, rgba(0.1, 0.1, 0.1, 1));
            drawText(*renderer, *atlas, "Pocket 1 (6 mm)", 70, 50, 13, rgba(0.1, 0.1, 0.15, 1));
            // Shapes and text are gathered and only reach the target on this flush, so it has to
            // come before the target is ended.
            flushRenderer2D(*renderer);
            endRenderTo(nullptr);
            SceneResult r;
            r.bytes.resize(W * H * 4);
            readFramebufferPixels(target, 0, 0, W, H, r.bytes);
            freeGpuFramebuffer(target);
            // The atlas holds its texture behind the renderer's back, so it is freed separately
            // from the renderer's own GPU objects.
            freeGpuTexture(static_cast<const GpuAtlasTexture&>(*atlas->texture).texture());
            releaseRenderer2DGpu(*renderer);
            return r;
          }};
}

// A fixed cut program in the stock simulation: a ball nose, a vee and a flat end mill across a
// 32 x 32 mm stock of 0.5 mm cells. The heights, mm, of every cell and the cutting segments.
struct CutResult {
  // Heights run row by row, cols to a row, in the order of the simulation's framebuffer.
  std::vector<double> heights;
  std::vector<test::ReferenceSegment> segments;
  std::int64_t cols = 0, rows = 0;
  Vec2 origin;
  double cell = 0, zTop = 0, zBottom = 0;
};

struct CutTool {
  std::shared_ptr<Tool> tool;
  std::vector<std::array<Vec3, 2>> moves;
};

// The angle matters to the vee alone; the others pass 0. Moves are start and end points in mm, and
// the deepest, -4, stays above the stock's bottom at -6.
std::vector<CutTool> cutProgram() {
  auto make = [](ToolKind kind, double diameter, double angle) {
    auto t = std::make_shared<Tool>();
    t->kind = kind;
    t->diameter = diameter;
    t->includedAngle = angle;
    t->feedRate = 1200;
    t->plungeRate = 300;
    return t;
  };
  // Between them the moves slope, cross each other and plunge: the end mill's second move goes
  // straight down from -3 to -4 without any travel in x or y.
  return {{make(tkBallNose, 6, 0), {{Vec3{4, 5, -1.5}, Vec3{27, 9, -2.5}}}},
          {make(tkVBit, 8, 90),
           {{Vec3{6, 26, -1}, Vec3{26, 18, -2}}, {Vec3{16, 28, -0.5}, Vec3{16, 14, -2.5}}}},
          {make(tkEndMill, 4, 0),
           {{Vec3{5, 14, -1}, Vec3{14, 14, -1}}, {Vec3{20, 4, -3}, Vec3{20, 4, -4}}}}};
}

// Cuts with one tool in a fresh simulation, so that a wrong height points to a single tool shape.
CutResult cutOnce(std::size_t only) {
  // The stock is 32 mm square, from z -6 to 0, with 64 cells along a side: 32 / 64 = 0.5 mm each.
  StockSim sim = newStockSim({0, 0}, 32, 32, -6, 0, 64);
  restartStockSim(*sim);
  std::vector<CutTool> program = cutProgram();
  const CutTool& t = program[only];
  Toolpath tp;
  tp.tool = t.tool;
  tp.homeX = t.moves[0][0].x;
  tp.homeY = t.moves[0][0].y;
  tp.homeZ = 5;
  for (const auto& m : t.moves) {
    // Each move travels at z 5, clear of the stock's top at 0, feeds down to its start, feeds
    // along the cut and lifts again at its end. Moves therefore never cut on the way to one
    // another.
    addRapid(tp, m[0].x, m[0].y, 5);
    addFeed(tp, m[0], 0);
    addFeed(tp, m[1], 0);
    addRapid(tp, m[1].x, m[1].y, 5);
  }
  queueToolpath(*sim, tp, {0.2f, 0.4f, 0.6f});
  advanceStockSim(*sim, -1);
  CutResult r;
  r.cols = sim->cols;
  r.rows = sim->rows;
  r.origin = sim->origin;
  r.cell = sim->cell;
  r.zTop = sim->zTop;
  r.zBottom = sim->zBottom;
  std::vector<float> d(static_cast<std::size_t>(r.cols * r.rows));
  readFramebufferFloats(sim->simFramebuffer, 0, 0, r.cols, r.rows, d);
  // The simulation stores a height as a fraction of the stock's thickness: 0.75 becomes -6 + 0.75
  // * 6 = -1.5 mm.
  for (float v : d) r.heights.push_back(r.zBottom + double(v) * (r.zTop - r.zBottom));
  // Only the cutting segments are kept. The reference cuts along exactly these, so it follows the
  // simulation's own split of the path.
  for (const SimSegment& s : sim->segments)
    if (s.a >= 0.5f) r.segments.push_back({s.x0, s.y0, s.z0, s.x1, s.y1, s.z1});
  destroyStockSim(sim);
  return r;
}

// A closed box for the swept cuts, wound counter-clockwise seen from outside.
StaticMesh boxSweep(const Vec3& lo, const Vec3& hi) {
  // Six faces with four vertices each, 24 in all, since every face needs its own normal and
  // corners cannot be shared.
  std::vector<SweepVertex> v;
  std::vector<std::uint32_t> idx;
  const Vec3 mid = (lo + hi) * 0.5, half = (hi - lo) * 0.5;
  for (int axis = 0; axis < 3; ++axis)
    for (double side : {-1.0, 1.0}) {
      // n points out of the face, u along the next axis, and w = n x u. Then u x w = n, so going
      // round by u first and w second is counter-clockwise from outside. When side turns n round,
      // w turns with it, and both sides come out right without a special case.
      Vec3 n, u;
      (&n.x)[axis] = side;
      (&u.x)[(axis + 1) % 3] = 1;
      const Vec3 w = cross(n, u);
      const Vec3 centre = mid + Vec3{n.x * half.x, n.y * half.y, n.z * half.z};
      const Vec3 du{u.x * half.x, u.y * half.y, u.z * half.z};
      const Vec3 dw{w.x * half.x, w.y * half.y, w.z * half.z};
      const auto first = static_cast<std::uint32_t>(v.size());
      for (const Vec3& q :
           {centre - du - dw, centre + du - dw, centre + du + dw, centre - du + dw}) {
        SweepVertex sv{};
        sv.pos[0] = float(q.x), sv.pos[1] = float(q.y), sv.pos[2] = float(q.z);
        sv.normal[0] = float(n.x), sv.normal[1] = float(n.y), sv.normal[2] = float(n.z);
        sv.seg = -1;
        v.push_back(sv);
      }
      // Two triangles for each face, offset by its first vertex: 36 indices for the box.
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(first + k);
    }
  const auto bytes = std::as_bytes(std::span(v));
  return newStaticMesh(bytes, std::int64_t(bytes.size()), idx, std::int64_t(idx.size()), 0, 0);
}

// The 3D scene renderer's passes in one frame: a measured height field (full and smooth blocks,
// normals) over its floor, lines that follow the surface and plain ones, arrows, a lit mesh, a
// textured quad and a swept cut composited against the scene's depth.
SceneCase scene3DCase() {
  return {"3D renderer scene", 2, [] {
            constexpr int W = 64;
            // 65 samples at a spacing of 1 mm span 64 mm, and the camera looks at the middle, (32,
            // 32).
            constexpr std::int64_t N = 65;
            Renderer3D r = newRenderer3D();
            r->hfOptions.wait = 0;
            r->hfOptions.late = 1;
            OrbitCamera& c = r->camera;
            c.target = {32, 32, 0};
            c.yaw = 0.6;
            c.pitch = 0.7;
            c.distance = 120;
            setViewSize(*r, W, W);
            HeightFieldSurface s = newHeightFieldSurface(N, N, {0, 0}, 1);
            std::vector<float> z(std::size_t(N * N), 0.0f);
            for (std::int64_t j = 0; j < N; ++j)
              for (std::int64_t i = 0; i < N; ++i) {
                double dx = double(i) - 40, dy = double(j) - 24, r2 = dx * dx + dy * dy;
                // A dome around (40, 24), 5 mm high at its centre. It ends at a radius of about
                // 12.2, where it is still 0.5 mm high, so its rim is a small cliff. The flat
                // ground gives the renderer smooth blocks and the dome gives it others.
                if (r2 < 150) z[std::size_t(j * N + i)] = float(5 - 0.03 * r2);
              }
            uploadHeights(*s, z);
            const std::vector<std::uint8_t> grey(std::size_t(N * N * 4), 140);
            GpuTexture colours =
                newGpuTexture(N, N, tfRGBA8, std::as_bytes(std::span(grey)), false, true);
            // Four texels that differ in each colour channel: the first is (0, 250, 0), the last
            // (240, 70, 255).
            std::vector<std::uint8_t> checker;
            for (int i = 0; i < 4; ++i)
              for (std::uint8_t b : {std::uint8_t(i * 80), std::uint8_t(250 - i * 60),
                                     std::uint8_t(i % 2 * 255), std::uint8_t(255)})
                checker.push_back(b);
            GpuTexture picture =
                newGpuTexture(2, 2, tfRGBA8, std::as_bytes(std::span(checker)), false, true);
            MeshBatch mesh = newMeshBatch();
            addBox(*mesh, {50, 44, 0}, {58, 52, 9}, packColor(0.3, 0.6, 0.9, 1));
            // Straight across the screen with their ends on pixel edges, where GL's diamond-exit
            // rule and Vulkan's line rectangles light the same pixels: one at z 0.3 over the
            // ground and through the bump, one at z 12 above everything.
            auto onScreen = [&](double x, double y, double height) {
              // Goes from a screen position back to the world: a ray through that pixel is met
              // with the level plane at the given height. The camera and view size must already be
              // set, as they decide where the ray goes.
              Ray ray = screenRay(r->camera, x, y);
              return rayAtHeight(ray.origin, ray.direction, height);
            };
            LineBatch lines = newLineBatch();
            addLine(*lines, onScreen(2, 40.37, 0.3), onScreen(61, 40.37, 0.3),
                    packColor(1, 1, 0, 1));
            addLine(*lines, onScreen(27.27, 2, 12), onScreen(27.27, 61, 12), packColor(1, 0, 1, 1));
            ArrowBatch arrows = newArrowBatch();
            addArrow(*arrows, {20, 40, 1}, {1, 0, 0}, 100, 100, packColor(1, 0.5, 0, 1));
            // The box reaches from z -2 to 1, so it passes through the ground at 0 and part of it
            // is hidden by the surface.
            StaticMesh sweep = boxSweep({8, 8, -2}, {24, 14, 1});
            SweepItem item;
            item.mesh = sweep;
            item.indexLimit = sweep->indexCount;
            item.cutColor = {0.9, 0.2, 0.1};
            GpuFramebuffer target = newGpuFramebuffer(W, W, true, 0, tfRGBA8, true);
            // A second target just for its depth. The swept cuts sample the scene's depth while
            // drawing into `target`, and a depth buffer cannot be sampled while it is attached to
            // the target being drawn.
            GpuFramebuffer depth = newGpuFramebuffer(W, W, true, 0, tfRGBA8, true);
            auto frame = [&] {
              renderTo(target, clearOp(0.2, 0.2, 0.25, 1, true));
              drawSurfaceTop(*r, *s, nullptr, nullptr, false, 0, 1, 0, false, false, 0, nullptr,
                             nullptr, {0, 0, 0, 0}, true, 0, 0, 1, true, Rect{});
              drawFlatBottom(*r, *s, nullptr, nullptr, false, 0, 1, -3, 1, nullptr);
              drawMeshBatch(*r, *mesh, identityMatrix(), 1, true, false, false, false);
              drawImageQuad(*r, picture, {2, 44}, {14, 56}, 0.5, 1, 0);
              setBlendMode(bmOff);
              endRenderTo(nullptr);
              // Copied between the two passes: the first has finished writing depth and the second
              // has not begun.
              copyFramebufferDepth(target, depth);
              // An empty clear, so the second pass draws on over what the first one left.
              renderTo(target, ClearOp{});
              drawSweptCuts(*r, &item, 1, framebufferDepthTexture(depth), colours, {0, 0}, 1, 1,
                            nullptr, -6, 0, {0, 0, 0, 0});
              LineSurfaces on{s, nullptr, 0, 0, 64, 64, 0};
              drawLineBatch(*r, *lines, r->viewProj, true, 1, false, 0, 0, on);
              drawArrows(*r, *arrows, r->viewProj, 6, 12, 2, 0, false, false, 0);
              endRenderTo(nullptr);
              // Waiting here finishes this frame's GPU work, so the results it sends back are
              // ready for the next frame.
              gpuFinish();
            };
            // Drawn repeatedly because the renderer chooses its blocks from data read back from
            // earlier frames; only the last frame's pixels are compared.
            frame();
            frame();  // the block reads have arrived
            frame();
            SceneResult out;
            out.bytes.resize(W * W * 4);
            readFramebufferPixels(target, 0, 0, W, W, out.bytes);
            // Some blocks are smooth but not all, which proves that both ways of drawing the
            // surface are in the picture. These checks run on each API.
            EXPECT_GT(s->stats.smoothInstances, 0);
            EXPECT_LT(s->stats.smoothInstances, s->stats.instances);
            EXPECT_TRUE(s->fragShaded);
            freeGpuFramebuffer(depth);
            freeGpuFramebuffer(target);
            releaseStaticMeshGpu(*sweep);
            releaseMeshBatchGpu(*mesh);
            freeGpuTexture(picture);
            freeGpuTexture(colours);
            releaseSurfaceGpu(*s);
            destroyRenderer3D(r);
            return out;
          }};
}
}  // namespace

// Sits outside the unnamed namespace, so it can be called from other sources too. It only builds
// the list: no GPU call happens until a case's draw runs.
std::vector<SceneCase> sceneTable() {
  std::vector<SceneCase> all;
  for (auto part : {blendCases(), stateCases(), drawCases(), textureAndTargetCases()})
    all.insert(all.end(), part.begin(), part.end());
  all.push_back(uiFrameCase());
  all.push_back(scene3DCase());
  return all;
}

namespace {

// Each scene on GL first, then on Vulkan, from a state at rest on both.
class VulkanScenes : public test::VulkanTest {
 protected:
  // Leaves GL selected when it returns. In these tests onVulkan always follows, which switches
  // back.
  static SceneResult onGl(const SceneCase& c) {
    std::string reason;
    EXPECT_TRUE(makeOffscreenGlContext(reason)) << reason;
    // The entry points are loaded once for the process, and only after the context above has been
    // made, as looking them up needs one.
    static const bool loaded = [] {
      gl::loadGlEntryPoints(&offscreenGlProc);
      return true;
    }();
    (void)loaded;
    setGraphicsApi(gaOpenGL);
    resetGpuState();
    // Empties GL's queue of errors from earlier work, so an error found after the draw belongs to
    // this scene.
    while (gl::glHadError()) {}
    SceneResult r = c.draw();
    EXPECT_FALSE(gl::glHadError()) << "GL refused a step";
    resetGpuState();
    return r;
  }
  static SceneResult onVulkan(const SceneCase& c) {
    setGraphicsApi(gaVulkan);
    resetGpuState();
    SceneResult r = c.draw();
    resetGpuState();
    // Waits for the recorded work, so nothing of this scene is still running when the next one
    // starts on GL.
    vk::submitCommands(true);
    return r;
  }
};

TEST_F(VulkanScenes, EveryScenePixelsAsOnOpenGl) {
  for (const SceneCase& c : sceneTable()) {
    SCOPED_TRACE(c.name);
    SceneResult gl = onGl(c);
    SceneResult vulkan = onVulkan(c);
    ASSERT_EQ(gl.bytes.size(), vulkan.bytes.size());
    // A scene that drew nothing would agree for nothing.
    std::set<std::array<std::uint8_t, 4>> seen;
    // Collects colours from GL's picture and stops at the second one. Looking at one side is
    // enough, since the comparison below ties Vulkan's picture to it.
    for (std::size_t i = 0; i + 4 <= gl.bytes.size() && seen.size() < 2; i += 4)
      seen.insert({gl.bytes[i], gl.bytes[i + 1], gl.bytes[i + 2], gl.bytes[i + 3]});
    EXPECT_EQ(seen.size(), 2u) << "the scene is one colour";
    std::int64_t apart = 0, first = -1;
    for (std::size_t i = 0; i < gl.bytes.size(); ++i) {
      // Each channel is judged by itself. For a reported byte, offset / 4 is the pixel and offset
      // % 4 the channel: byte 1026 is blue in pixel 256.
      if (std::abs(int(gl.bytes[i]) - int(vulkan.bytes[i])) > c.tolerance) {
        if (first < 0) first = static_cast<std::int64_t>(i);
        ++apart;
      }
    }
    EXPECT_EQ(apart, 0) << "first at byte " << first << ": GL "
                        << (first >= 0 ? int(gl.bytes[first]) : 0) << ", Vulkan "
                        << (first >= 0 ? int(vulkan.bytes[first]) : 0);
    ASSERT_EQ(gl.floats.size(), vulkan.floats.size());
    // Any byte tolerance also loosens the floats, to one 8-bit step; exact scenes get 1e-6.
    for (std::size_t i = 0; i < gl.floats.size(); ++i)
      EXPECT_NEAR(gl.floats[i], vulkan.floats[i], c.tolerance ? 1.0 / 255 : 1e-6) << "float " << i;
  }
  setGraphicsApi(gaVulkan);
}

// Oracle: the float64 reference of the stock-simulation tests. Each tool's cut on Vulkan agrees
// with it within 1e-3 mm (cells on a tool's rim within 1e-3 mm of a radius 1e-3 mm larger or
// smaller), and with GL's heights within 1e-4 mm.
TEST_F(VulkanScenes, StockCutHeightsAsTheReferenceAndOpenGl) {
  std::vector<CutTool> program = cutProgram();
  for (std::size_t t = 0; t < program.size(); ++t) {
    SCOPED_TRACE("tool " + std::to_string(t));
    CutResult gl, vulkan;
    // Borrows the scene runners for their set-up of each API. The result leaves through the
    // captured variables, chosen by the API in force, and the returned scene is empty.
    SceneCase scene{"cut", 0, [&] {
                      (graphicsApi() == gaOpenGL ? gl : vulkan) = cutOnce(t);
                      return SceneResult{};
                    }};
    onGl(scene);
    onVulkan(scene);
    ASSERT_EQ(gl.heights.size(), vulkan.heights.size());
    ASSERT_FALSE(vulkan.segments.empty());
    const Tool& tool = *program[t].tool;
    // Cuts the same segments with the tool's radius changed by delta; the diameter takes twice
    // that. The grid starts as uncut stock at zTop.
    auto reference = [&](double delta) {
      Tool sized = tool;
      sized.diameter += 2 * delta;
      test::ReferenceGrid g{
          vulkan.cols,     vulkan.rows, vulkan.origin.x,
          vulkan.origin.y, vulkan.cell, std::vector<double>(vulkan.heights.size(), vulkan.zTop)};
      test::referenceCut(g, sized, toolRadius(sized), vulkan.segments);
      // The simulation cannot store a height under the stock's bottom, so the reference is held to
      // the same floor.
      for (double& z : g.z) z = std::max(z, vulkan.zBottom);
      return g.z;
    };
    // A cell centre right on a tool's rim may count as cut or uncut by rounding alone. With the
    // end mill of radius 2 mm, radii of 2.001 and 1.999 give both answers, and either is accepted.
    const std::vector<double> exact = reference(0), wider = reference(1e-3),
                              narrower = reference(-1e-3);
    int bad = 0, apart = 0, cut = 0;
    for (std::size_t k = 0; k < exact.size(); ++k) {
      double got = vulkan.heights[k];
      cut += got < vulkan.zTop - 0.1;
      // The counter stands last in the chain, so it grows only when all three references disagree.
      // The first five cells are printed, the rest merely counted.
      if (std::abs(got - exact[k]) > 1e-3 && std::abs(got - wider[k]) > 1e-3 &&
          std::abs(got - narrower[k]) > 1e-3 && ++bad <= 5)
        ADD_FAILURE() << "cell " << k << " is " << got << ", the reference " << exact[k];
      if (std::abs(got - gl.heights[k]) > 1e-4 && ++apart <= 5)
        ADD_FAILURE() << "cell " << k << " is " << got << ", on GL " << gl.heights[k];
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(apart, 0);
    // Cells lowered by more than 0.1 mm; without this check an untouched stock on both sides might
    // look like agreement.
    EXPECT_GT(cut, 100) << "the program cuts almost nothing";
  }
  setGraphicsApi(gaVulkan);
}

// The compiler's corpus: our SPIR-V drawn by lavapipe gives the bits that Mesa's GL compiler gives
// for the source as written, uniforms set alike on both. The flat varyings differ on the three
// vertices, so a flat value taken from the first vertex instead of GL's last shows.
std::vector<std::uint32_t> corpusBits(const test::RoundTripCase& c) {
  std::vector<float> texels;
  // Multiples of 1/8 from 0 to 0.75 are exact in binary, so the texture itself adds no rounding to
  // the comparison.
  for (int i = 0; i < 4 * 4 * 4; ++i) texels.push_back(static_cast<float>(i % 7) * 0.125f);
  GpuTexture texture =
      newGpuTexture(4, 4, tfRGBA32F, std::as_bytes(std::span(texels)), false, true);
  // All three positions are zero, so the triangle's shape has to come from the vertex shader; the
  // mesh is there to give the draw its vertices.
  std::vector<float> vertices(6, 0.0f);
  VertexAttrib attrib = vertexAttrib(0, vakFloat, 2, 0);
  GpuMesh mesh = newGpuMesh(8, std::span(&attrib, 1), 0, {}, false);
  setMeshVertices(mesh, std::as_bytes(std::span<const float>(vertices)), 24, buStatic);
  GpuShader shader = newGpuShader(test::kRoundTripVertex, test::roundTripFragment(c), 0);
  const std::int64_t n = test::kRoundTripSize;
  GpuFramebuffer target = newGpuFramebuffer(n, n, false, 0, tfRGBA32F, false);
  // The test recognises this clear colour afterwards to tell whether the triangle was drawn, so
  // the two places must stay alike.
  renderTo(target, clearOp(0.125, 0.25, 0.5, 1.0, false));
  // State that could alter a pixel is set outright, leaving the fragment shader's value to reach
  // the float target untouched.
  setViewport(0, 0, n, n);
  noScissor();
  setBlendMode(bmOff);
  setDepthTest(false);
  setColorWrite(true);
  setFaceCulling(false);
  useShader(shader);
  if (c.uniforms) test::setRoundTripUniforms(shader);
  bindTexture(texture, 0);
  drawMesh(mesh, pkTriangles, 0, 3);
  // Filled with -1, so anything a short read leaves out is seen as a difference.
  std::vector<float> pixels(static_cast<std::size_t>(n * n * 4), -1.0f);
  // Both branches fetch the raw floats, since a read-back in bytes would lose the bits under test.
  // GL reads while the target is bound, before the pass ends; Vulkan has to end the pass before
  // its texture can be copied.
  if (graphicsApi() == gaOpenGL) {
    // The target is still bound for reading: its colour as the floats it holds.
    gl::glReadPixels(0, 0, static_cast<int>(n), static_cast<int>(n), gl::kGlRgba, gl::kGlFloat,
                     pixels.data());
    endRenderTo(nullptr);
  } else {
    endRenderTo(nullptr);
    std::vector<std::uint8_t> bytes =
        test::readTexture(static_cast<vk::VulkanTexture&>(*target->colorTexture));
    std::memcpy(pixels.data(), bytes.data(), std::min(bytes.size(), pixels.size() * 4));
  }
  unbindTexture(0, false);
  noShader();
  freeGpuFramebuffer(target);
  freeGpuMesh(mesh);
  freeGpuTexture(texture);
  std::vector<std::uint32_t> bits;
  // Kept as bit patterns, so that values such as NaN, which never equal themselves, can still be
  // compared.
  for (float p : pixels) bits.push_back(std::bit_cast<std::uint32_t>(p));
  return bits;
}

TEST_F(VulkanScenes, CompilerCorpusBitForBitAsOnOpenGl) {
  for (const test::RoundTripCase& c : test::kRoundTripCases) {
    SCOPED_TRACE(c.name);
    test::RoundTripCase one = c;
    SceneCase scene{c.name, 0, [&one] {
                      SceneResult r;
                      // The bits travel through the scene result's floats and are turned back for
                      // the comparison; no arithmetic touches them on the way.
                      for (std::uint32_t b : corpusBits(one))
                        r.floats.push_back(std::bit_cast<float>(b));
                      return r;
                    }};
    SceneResult gl = onGl(scene);
    SceneResult vulkan = onVulkan(scene);
    ASSERT_EQ(gl.floats.size(), vulkan.floats.size());
    // Mesa builds the inverse trigonometric functions one way from GLSL source and another from
    // their GLSL.std.450 instructions (their approximations part by up to about 3e-5), and
    // normalize and reflect a few units in the last place apart (1e-5 of the larger of the value
    // and 1); every other case agrees bit for bit.
    const std::string name = c.name;
    // Chosen by the case's name: a renamed case drops back to a tolerance of 0.
    const double relative = name == "angle and exponential functions"          ? 1e-4
                            : name == "geometric, matrix and vector functions" ? 1e-5
                                                                               : 0;
    std::size_t apart = 0, first = 0;
    for (std::size_t i = 0; i < gl.floats.size(); ++i) {
      // Bits are compared first because two equal NaNs pass here but would fail the arithmetic
      // test below.
      if (std::bit_cast<std::uint32_t>(gl.floats[i]) ==
          std::bit_cast<std::uint32_t>(vulkan.floats[i]))
        continue;
      // The margin grows with the value but never falls under that for 1: with 1e-5, a value of 8
      // may differ by 8e-5 and one of 0.01 by 1e-5. With a tolerance of 0, only zeros of opposite
      // sign still pass.
      if (std::abs(double(gl.floats[i]) - vulkan.floats[i]) <=
          relative * std::max(1.0, std::abs(double(gl.floats[i]))))
        continue;
      if (apart++ == 0) first = i;
    }
    EXPECT_EQ(apart, 0u) << "first at float " << first << ": GL " << gl.floats[first] << ", Vulkan "
                         << vulkan.floats[first];
    // Counts floats equal to the clear colour's channel in the same place. If every one matches,
    // no fragment was written, and the agreement above would mean nothing.
    std::size_t cleared = 0;
    for (std::size_t i = 0; i < gl.floats.size(); ++i)
      cleared += gl.floats[i] == std::array<float, 4>{0.125f, 0.25f, 0.5f, 1.0f}[i % 4];
    EXPECT_LT(cleared, gl.floats.size()) << "the triangle was not drawn";
  }
  setGraphicsApi(gaVulkan);
}

}  // namespace
}  // namespace torlen::scenes
