#pragma once

// Steps of the OpenGL back end that tests call.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "gpu/gl/gl.h"
#include "gpu/gl/gl_types.h"

namespace torlen::gl {

// The table: each entry point's name with its slot, in table order.
struct GlEntryPoint {
  const char* name;
  void** slot;
};
std::span<const GlEntryPoint> glEntryPoints();

// (major, minor) of a version text; (0, 0) for any other shape.
std::pair<std::int64_t, std::int64_t> parseGlVersion(std::string_view version);
// glGetString of name; empty when the slot is null or the driver gives null.
std::string glString(GLenum name);
// Whether the driver lists the extension; the list is read once per process.
bool hasGlExtension(std::string_view name);
// Forgets the extension list, so a test can read it anew.
void forgetGlExtensions();
// Whether glGetError reports anything; false when the slot is null.
bool glHadError();

// The bytes all live OpenGL textures are charged.
std::int64_t glTextureTotal();
// Forgets the budget and the driver's size limit, so the next large texture reads them anew.
void forgetGlTextureLimits();
// The vertex array bindMesh remembers.
std::uint32_t glBoundMesh();
// Entries on the render-target stack.
std::size_t glRenderTargetDepth();
// The render targets newGpuFramebuffer has made in this process.
std::int64_t glFramebuffersMade();
// While on, newGpuFramebuffer refuses every multisampled target with ValueError, as a driver
// without multisampling does.
void setMultisampleRefused(bool on);
// The multisampled targets newGpuFramebuffer was asked for in this process, refused or not.
std::int64_t glMultisampleRequests();

}  // namespace torlen::gl
