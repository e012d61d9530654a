/*
 * Answers lookups about texture formats and graphics back ends from two constant tables, and fills
 * the small vertex attribute and clear records. The table lookups use the enumerator as the row
 * index and compare it with the table size first, so an out-of-range value gives 0 or an empty
 * string.
 */
#include "gpu/gpu_objects.h"

namespace torlen {

namespace {

struct FormatRow {
  const char* name;
  std::int64_t bytes;
};
// Rows follow the TextureFormat numbering, because the enumerator is the index: tfRGBA32F is 7 and
// finds the row with 16 bytes. A new format needs its row at its own number.
constexpr std::array<FormatRow, kTextureFormatCount> kFormats = {{
    {"tfR8", 1},
    {"tfRGBA8", 4},
    {"tfRGB10A2", 4},
    {"tfRGBA16", 8},
    {"tfR32F", 4},
    {"tfRG32F", 8},
    {"tfRGBA16F", 8},
    {"tfRGBA32F", 16},
    {"tfRGBA32UI", 16},
    {"tfDepth32F", 4},
    {"tfDepth24Stencil8", 4},
}};

struct ApiRow {
  const char* name;
  const char* key;
};
constexpr std::array<ApiRow, 4> kApis = {{
    {"OpenGL", "opengl"},
    {"Vulkan", "vulkan"},
    {"Metal", "metal"},
    {"WebGPU", "webgpu"},
}};

}  // namespace

std::int64_t bytesPerPixel(TextureFormat format) {
  return format < kTextureFormatCount ? kFormats[format].bytes : 0;
}

std::string textureFormatName(TextureFormat format) {
  return format < kTextureFormatCount ? kFormats[format].name : "";
}

VertexAttrib vertexAttrib(std::int64_t location, VertexAttribKind kind, std::int64_t count,
                          std::int64_t offset) {
  return VertexAttrib{location, kind, count, offset};
}

ClearOp clearOp(double r, double g, double b, double a, bool clearDepth) {
  return ClearOp{true,
                 clearDepth,
                 static_cast<float>(r),
                 static_cast<float>(g),
                 static_cast<float>(b),
                 static_cast<float>(a)};
}

std::string graphicsApiName(GraphicsApi api) { return api < kApis.size() ? kApis[api].name : ""; }
std::string graphicsApiKey(GraphicsApi api) { return api < kApis.size() ? kApis[api].key : ""; }
std::vector<GraphicsApi> availableGraphicsApis() { return {gaOpenGL, gaVulkan}; }

}  // namespace torlen
