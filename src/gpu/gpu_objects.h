#pragma once

// The objects, value records and enumerations that the GPU interface hands around. Each object
// kind is a backend-neutral base (the fields both back ends share) with one form per back end;
// callers hold only the bases, through shared references. Freeing a record never releases GPU
// resources: only the interface's free operations do.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu_errors.h"
#include "gpu/graphics_api.h"

namespace torlen {

// Which back end's form an object is.
enum GpuBackend : std::uint8_t { gbOpenGL = 0, gbVulkan = 1 };

// Texture formats; the numbering is fixed (formats are stored and passed as these numbers).
enum TextureFormat : std::uint8_t {
  tfR8 = 0,
  tfRGBA8 = 1,
  tfRGB10A2 = 2,
  tfRGBA16 = 3,
  tfR32F = 4,
  tfRG32F = 5,
  tfRGBA16F = 6,
  tfRGBA32F = 7,
  tfRGBA32UI = 8,
  tfDepth32F = 9,
  tfDepth24Stencil8 = 10,
};
inline constexpr int kTextureFormatCount = 11;

// Bytes per pixel of a format (0 for a value outside the list).
std::int64_t bytesPerPixel(TextureFormat format);
// The member's name ("tfRGBA32F"); empty for a value outside the list.
std::string textureFormatName(TextureFormat format);

enum VertexAttribKind : std::uint8_t { vakFloat = 0, vakUnorm8 = 1, vakUint16 = 2 };

// One attribute of a vertex or instance layout; the stride is given per layout.
struct VertexAttrib {
  std::int64_t location = 0;
  VertexAttribKind kind = vakFloat;
  std::int64_t count = 0;   // components, 1 to 4
  std::int64_t offset = 0;  // bytes into one vertex or instance
};
VertexAttrib vertexAttrib(std::int64_t location, VertexAttribKind kind, std::int64_t count,
                          std::int64_t offset);

// What a render pass clears when it begins; depth clears to the far plane (1.0).
struct ClearOp {
  bool clearColor = false;
  bool clearDepth = false;
  float r = 0, g = 0, b = 0, a = 0;
};
// Always clears colour.
ClearOp clearOp(double r, double g, double b, double a, bool clearDepth);

enum BlendMode : std::uint8_t {
  bmOff = 0,
  bmAlpha = 1,
  bmAlphaAccumulate = 2,
  bmMax = 3,
  bmAdd = 4,
};
enum DepthFunc : std::uint8_t { dfLess = 0, dfLessEqual = 1, dfAlways = 2 };
enum PrimitiveKind : std::uint8_t {
  pkLines = 0,
  pkTriangles = 1,
  pkTriangleStrip = 2,
  pkTriangleFan = 3,
};
enum BufferUsage : std::uint8_t { buStatic = 0, buDynamic = 1, buStream = 2 };
enum ReadbackState : std::uint8_t { rsPending = 0, rsReady = 1, rsFailed = 2 };

// A snapshot of the fixed state; only the running back end's rectangle is filled.
struct RenderState {
  bool scissorTest = false;
  bool blend = false;
  bool depthTest = false;
  bool depthWrite = false;
  std::int32_t glScissorX = 0, glScissorY = 0, glScissorWidth = 0, glScissorHeight = 0;
  std::int64_t vkScissorX = 0, vkScissorY = 0, vkScissorWidth = 0, vkScissorHeight = 0;
};

// The driver's texts, empty where it gives none.
struct GpuInfo {
  std::string vendor, renderer, version, shadingLanguageVersion;
};

// "OpenGL", "Vulkan", "Metal", "WebGPU"; empty for another value.
std::string graphicsApiName(GraphicsApi api);
// "opengl", "vulkan", "metal", "webgpu"; empty for another value.
std::string graphicsApiKey(GraphicsApi api);
// The back ends that exist: OpenGL, then Vulkan.
std::vector<GraphicsApi> availableGraphicsApis();

// The bases. Only the interface makes objects; callers read the fields and never write them.
struct GpuObject {
  explicit GpuObject(GpuBackend b) : backend(b) {}
  GpuBackend backend;
};

struct GpuTextureObject : GpuObject {
  using GpuObject::GpuObject;
  std::int64_t width = 0, height = 0;
  std::int64_t layers = 0;  // 0: a plain 2D texture
  TextureFormat format = tfRGBA8;
  // The picture-change count (gpuPictureChanges) at the texture's last upload or render; the
  // interface keeps it.
  std::int64_t changedAt = 0;
};
struct GpuMeshObject : GpuObject {
  using GpuObject::GpuObject;
};
struct GpuShaderObject : GpuObject {
  using GpuObject::GpuObject;
};
using GpuTexture = std::shared_ptr<GpuTextureObject>;

struct GpuFramebufferObject : GpuObject {
  using GpuObject::GpuObject;
  std::int64_t width = 0, height = 0;
  std::int64_t samples = 0;  // as asked; 1 or less is single-sampled
  GpuTexture colorTexture;   // nil for a multisampled target
  GpuTexture depthTexture;
};
struct GpuBufferObject : GpuObject {
  using GpuObject::GpuObject;
  std::int64_t count = 0;  // 32-bit words
};
struct GpuReadbackObject : GpuObject {
  using GpuObject::GpuObject;
};
struct GpuTimerObject : GpuObject {
  using GpuObject::GpuObject;
  double lastMs = 0;  // at least 0.001 once a result came
  std::int64_t lastTag = 0;
  bool works = false;
};

using GpuMesh = std::shared_ptr<GpuMeshObject>;
using GpuShader = std::shared_ptr<GpuShaderObject>;
using GpuFramebuffer = std::shared_ptr<GpuFramebufferObject>;
using GpuBuffer = std::shared_ptr<GpuBufferObject>;
using GpuReadback = std::shared_ptr<GpuReadbackObject>;
using GpuTimer = std::shared_ptr<GpuTimerObject>;

}  // namespace torlen
