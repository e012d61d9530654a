/*
 * Builds vertex arrays and their buffers, fills them and issues the draws. newGpuMesh stores
 * attribute pointers in the vertex array, the setMesh calls load data behind them, and the draw
 * calls bind that array. The name last given to bindMesh is kept in gBoundMesh, and a function
 * that binds another vertex array finishes by binding that one again. Instanced draws may also
 * move the instance pointers, whose current position is remembered in the mesh.
 */
#include <memory>
#include <span>

#include "gpu/gl/gl_common.h"

namespace torlen::gl {

// Vertex array to go back to after a temporary bind; 0 means none. It must change together with
// the GL binding, since drawMesh trusts it to skip a bind.
GLuint gBoundMesh = 0;

namespace {

GLenum glMode(PrimitiveKind kind) {
  switch (kind) {
    case pkLines:
      return kGlLines;
    case pkTriangleStrip:
      return kGlTriangleStrip;
    case pkTriangleFan:
      return kGlTriangleFan;
    default:
      return kGlTriangles;
  }
}

// A usage other than dynamic or stream counts as static.
GLenum glUsage(BufferUsage usage) {
  return usage == buDynamic ? kGlDynamicDraw : usage == buStream ? kGlStreamDraw : kGlStaticDraw;
}

// With a buffer bound, GL reads these pointer arguments as byte offsets into it, so the result is
// never dereferenced here.
const void* byteOffset(std::int64_t offset) {
  return reinterpret_cast<const void*>(static_cast<std::intptr_t>(offset));
}

// Every value the attribute pointers take, checked before any GL call.
void checkAttribs(std::span<const VertexAttrib> attribs, std::int64_t stride) {
  glInt(stride);
  for (const VertexAttrib& a : attribs) {
    glInt(a.location);
    glInt(a.count);
    glInt(a.offset);
  }
}

// The attribute keeps reading from whichever buffer is bound to kGlArrayBuffer at this call, so
// the caller binds that first.
void pointAttrib(const VertexAttrib& a, GLsizei stride, std::int64_t offset) {
  GLuint location = static_cast<GLuint>(a.location);
  GLint count = static_cast<GLint>(a.count);
  if (a.kind == vakUnorm8)
    glVertexAttribPointer(location, count, kGlUnsignedByte, 1, stride, byteOffset(offset));
  else if (a.kind == vakUint16)
    glVertexAttribIPointer(location, count, kGlUnsignedShort, stride, byteOffset(offset));
  else
    glVertexAttribPointer(location, count, kGlFloat, 0, stride, byteOffset(offset));
}

// With the mesh's vertex array bound: the instance pointers at firstInstance.
void pointInstances(GlMesh& mesh, std::int64_t firstInstance) {
  // The vertex array remembers its pointers between draws, so repeating the same first instance
  // needs no GL work.
  if (firstInstance == mesh.instanceOffset) return;
  std::int64_t base = 0;
  if (__builtin_mul_overflow(firstInstance, mesh.instanceStride, &base))
    throw OverflowError("the first instance is too far into the instance data");
  // Each sum is checked before a pointer moves, so a throw leaves the pointers and instanceOffset
  // in agreement.
  for (const VertexAttrib& a : mesh.instanceAttribs)
    if (base > INT64_MAX - a.offset) throw OverflowError("the first instance is too far");
  glBindBuffer(kGlArrayBuffer, mesh.instanceBuffer);
  // With a stride of 16, firstInstance 3 gives base 48, and an attribute at offset 4 then starts
  // at byte 52.
  for (const VertexAttrib& a : mesh.instanceAttribs)
    pointAttrib(a, static_cast<GLsizei>(mesh.instanceStride), base + a.offset);
  glBindBuffer(kGlArrayBuffer, 0);
  mesh.instanceOffset = firstInstance;
}

// Converts a count of 32-bit words to bytes, so 6 becomes 24. Zero and negative counts give 0, and
// a product beyond 64 bits throws. It serves both for buffer sizes and for the start offset of an
// indexed draw.
GLsizeiptr byteCount(std::int64_t count) {
  std::int64_t bytes = 0;
  if (count > 0 && __builtin_mul_overflow(count, std::int64_t{4}, &bytes))
    throw OverflowError("too many 32-bit words for one buffer");
  return static_cast<GLsizeiptr>(count > 0 ? bytes : 0);
}

}  // namespace

// Creates the vertex array with a buffer for each non-empty attribute list, and an index buffer if
// asked. No data is loaded yet. The values are checked first, so that a rejected one leaves no GL
// objects behind.
GpuMesh newGpuMesh(std::int64_t vertexStride, std::span<const VertexAttrib> vertexAttribs,
                   std::int64_t instanceStride, std::span<const VertexAttrib> instanceAttribs,
                   bool indexed) {
  checkAttribs(vertexAttribs, vertexStride);
  checkAttribs(instanceAttribs, instanceStride);
  auto mesh = std::make_shared<GlMesh>();
  mesh->instanceStride = instanceStride;
  mesh->instanceAttribs.assign(instanceAttribs.begin(), instanceAttribs.end());
  glGenVertexArrays(1, &mesh->vertexArray);
  glBindVertexArray(mesh->vertexArray);
  if (!vertexAttribs.empty()) {
    glGenBuffers(1, &mesh->vertexBuffer);
    glBindBuffer(kGlArrayBuffer, mesh->vertexBuffer);
    for (const VertexAttrib& a : vertexAttribs) {
      glEnableVertexAttribArray(static_cast<GLuint>(a.location));
      pointAttrib(a, static_cast<GLsizei>(vertexStride), a.offset);
    }
  }
  if (!instanceAttribs.empty()) {
    glGenBuffers(1, &mesh->instanceBuffer);
    glBindBuffer(kGlArrayBuffer, mesh->instanceBuffer);
    for (const VertexAttrib& a : instanceAttribs) {
      glEnableVertexAttribArray(static_cast<GLuint>(a.location));
      pointAttrib(a, static_cast<GLsizei>(instanceStride), a.offset);
      // Divisor 1 moves the attribute on once per instance instead of once per vertex.
      glVertexAttribDivisor(static_cast<GLuint>(a.location), 1);
    }
  }
  if (indexed) {
    glGenBuffers(1, &mesh->indexBuffer);
    // The index buffer binding is part of the vertex array's state, so it is made while that array
    // is bound.
    glBindBuffer(kGlElementArrayBuffer, mesh->indexBuffer);
  }
  // This comes before the array buffer is unbound; that binding is not vertex array state, so
  // clearing it leaves the pointers intact.
  glBindVertexArray(gBoundMesh);
  if (!vertexAttribs.empty() || !instanceAttribs.empty()) glBindBuffer(kGlArrayBuffer, 0);
  return mesh;
}

void setMeshVertices(GlMesh& mesh, const std::byte* data, std::int64_t byteLength,
                     BufferUsage usage) {
  glBindBuffer(kGlArrayBuffer, mesh.vertexBuffer);
  glBufferData(kGlArrayBuffer, static_cast<GLsizeiptr>(byteLength), data, glUsage(usage));
}

void setMeshInstances(GlMesh& mesh, const std::byte* data, std::int64_t byteLength,
                      BufferUsage usage) {
  glBindBuffer(kGlArrayBuffer, mesh.instanceBuffer);
  glBufferData(kGlArrayBuffer, static_cast<GLsizeiptr>(byteLength), data, glUsage(usage));
  // This size is the limit for updateMeshInstances. Without an instance buffer it is 0, so a later
  // non-empty update throws.
  mesh.instanceBytes = mesh.instanceBuffer ? byteLength : 0;
}

// Overwrites the start of the existing storage without resizing it: 48 bytes written into 64 leave
// the last 16 as they were. Larger data has to go through setMeshInstances.
void updateMeshInstances(GlMesh& mesh, const std::byte* data, std::int64_t byteLength) {
  if (byteLength > mesh.instanceBytes)
    throw ValueError("updateMeshInstances: " + std::to_string(byteLength) +
                     " bytes, but the instance data holds " + std::to_string(mesh.instanceBytes));
  glBindBuffer(kGlArrayBuffer, mesh.instanceBuffer);
  glBufferSubData(kGlArrayBuffer, 0, static_cast<GLsizeiptr>(byteLength), data);
  glBindBuffer(kGlArrayBuffer, 0);
}

void setMeshIndices(GlMesh& mesh, const std::uint32_t* indices, std::int64_t count,
                    BufferUsage usage) {
  // The size is worked out before any binding changes, because it can throw.
  GLsizeiptr bytes = byteCount(count);
  // Binding an index buffer alters the current vertex array, so the mesh's own must be current
  // first.
  glBindVertexArray(mesh.vertexArray);
  // A mesh made without indices gets its index buffer on first use.
  if (!mesh.indexBuffer) glGenBuffers(1, &mesh.indexBuffer);
  glBindBuffer(kGlElementArrayBuffer, mesh.indexBuffer);
  glBufferData(kGlElementArrayBuffer, bytes, count > 0 ? indices : nullptr, glUsage(usage));
  glBindVertexArray(gBoundMesh);
}

void bindMesh(GlMesh& mesh) {
  gBoundMesh = mesh.vertexArray;
  glBindVertexArray(mesh.vertexArray);
}

void unbindMesh() {
  if (gBoundMesh == 0) return;
  gBoundMesh = 0;
  glBindVertexArray(0);
}

void drawMesh(GlMesh& mesh, PrimitiveKind kind, std::int64_t first, std::int64_t count) {
  if (count <= 0) return;
  GLint f = glInt(first);
  GLsizei n = glInt(count);
  // When the mesh is already bound, both the bind and the rebind are saved.
  if (mesh.vertexArray == gBoundMesh) {
    glDrawArrays(glMode(kind), f, n);
    return;
  }
  glBindVertexArray(mesh.vertexArray);
  glDrawArrays(glMode(kind), f, n);
  glBindVertexArray(gBoundMesh);
}

void drawMeshIndexed(GlMesh& mesh, PrimitiveKind kind, std::int64_t firstIndex,
                     std::int64_t count) {
  if (count <= 0) return;
  GLsizei n = glInt(count);
  // GL wants the start in bytes, not in indices.
  GLsizeiptr offset = byteCount(firstIndex);
  glBindVertexArray(mesh.vertexArray);
  glDrawElements(glMode(kind), n, kGlUnsignedInt, byteOffset(offset));
  glBindVertexArray(gBoundMesh);
}

void drawMeshInstanced(GlMesh& mesh, PrimitiveKind kind, std::int64_t first, std::int64_t count,
                       std::int64_t instances, std::int64_t firstInstance) {
  if (count <= 0 || instances <= 0) return;
  GLint f = glInt(first);
  GLsizei n = glInt(count), k = glInt(instances);
  glBindVertexArray(mesh.vertexArray);
  pointInstances(mesh, firstInstance);
  glDrawArraysInstanced(glMode(kind), f, n, k);
  glBindVertexArray(gBoundMesh);
}

// Draws instances of the mesh with indices from a separate buffer, so one index list can serve
// several meshes.
void drawIndexedInstanced(GlMesh& mesh, PrimitiveKind kind, GlBuffer& indices,
                          std::int64_t instances, std::int64_t firstInstance) {
  // freeGpuBuffer clears the name but not the count, so the name test is what skips a freed
  // buffer.
  if (indices.count <= 0 || instances <= 0 || indices.name == 0) return;
  GLsizei n = glInt(indices.count), k = glInt(instances);
  glBindVertexArray(mesh.vertexArray);
  pointInstances(mesh, firstInstance);
  glBindBuffer(kGlElementArrayBuffer, indices.name);
  // In a strip, index 0xFFFFFFFF ends the current strip and starts another: 0 1 2 3, restart, 4 5
  // 6 gives two triangles and then one. It is switched off after the draw so that it does not
  // carry over to others.
  bool strip = kind == pkTriangleStrip;
  if (strip) {
    glEnable(kGlPrimitiveRestart);
    glPrimitiveRestartIndex(0xFFFFFFFFu);
  }
  glDrawElementsInstanced(glMode(kind), n, kGlUnsignedInt, nullptr, k);
  if (strip) glDisable(kGlPrimitiveRestart);
  // The vertex array keeps its own index buffer, not the one borrowed for this draw.
  glBindBuffer(kGlElementArrayBuffer, mesh.indexBuffer);
  glBindVertexArray(gBoundMesh);
}

// Uploads words through the array buffer target, as the index target would change whichever vertex
// array is bound. A count of zero or less makes an empty buffer with count 0.
GpuBuffer newGpuBuffer(const std::uint32_t* words, std::int64_t count) {
  GLsizeiptr bytes = byteCount(count);
  auto buffer = std::make_shared<GlBuffer>();
  buffer->count = count > 0 ? count : 0;
  glGenBuffers(1, &buffer->name);
  glBindBuffer(kGlArrayBuffer, buffer->name);
  glBufferData(kGlArrayBuffer, bytes, count > 0 ? words : nullptr, kGlStaticDraw);
  glBindBuffer(kGlArrayBuffer, 0);
  return buffer;
}

// Names are zeroed as they are deleted, so a second call does nothing.
void freeGpuMesh(GlMesh& mesh) {
  for (GLuint* name : {&mesh.vertexBuffer, &mesh.indexBuffer, &mesh.instanceBuffer}) {
    if (*name) glDeleteBuffers(1, name);
    *name = 0;
  }
  if (mesh.vertexArray) {
    // A deleted vertex array must not stay remembered as bound: GL may hand its name out again.
    if (mesh.vertexArray == gBoundMesh) gBoundMesh = 0;
    // Deleting the bound vertex array makes GL fall back to 0, which matches the cleared
    // gBoundMesh.
    glDeleteVertexArrays(1, &mesh.vertexArray);
  }
  mesh.vertexArray = 0;
  mesh.instanceBytes = 0;
}

void freeGpuBuffer(GlBuffer& buffer) {
  if (buffer.name) glDeleteBuffers(1, &buffer.name);
  buffer.name = 0;
}

}  // namespace torlen::gl

namespace torlen::gl {
std::uint32_t glBoundMesh() { return gBoundMesh; }
}  // namespace torlen::gl
