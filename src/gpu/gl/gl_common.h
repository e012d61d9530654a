#pragma once

// What the OpenGL back end's files share (this folder only).

#include <cstdint>
#include <limits>
#include <string>

#include "base/errors.h"
#include "gpu/gl/gl.h"
#include "gpu/gl/gl_types.h"

namespace torlen::gl {

// A value GL takes as a signed 32-bit integer; OverflowError when it does not fit.
inline GLint glInt(std::int64_t value) {
  if (value < std::numeric_limits<GLint>::min() || value > std::numeric_limits<GLint>::max())
    throw OverflowError("the value " + std::to_string(value) + " does not fit OpenGL's 32 bits");
  return static_cast<GLint>(value);
}

inline GLboolean glBool(bool on) { return on ? 1 : 0; }

// The vertex array bindMesh remembers (0 for none).
extern GLuint gBoundMesh;

// Specifies a texture's storage at its width and height with the pixels (or none), counts it
// and, for a large one, checks the driver and the budget: GpuMemoryError after giving the name
// and the charge back.
// The internal format that stands behind a texture format (also for render buffers).
GLenum glInternalFormat(TextureFormat format);

void specifyTexture(GlTexture& texture, const std::byte* pixels, bool linear, bool clamp);

}  // namespace torlen::gl
