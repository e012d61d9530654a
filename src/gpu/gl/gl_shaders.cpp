/*
 * Compiles and links shader programs, sets their uniforms, and switches viewport, blend, depth,
 * scissor and culling state. The named uniform setters store each value in the GlShader before
 * sending it to GL, and copyUniforms replays those stored values into another program. GL applies
 * uniforms to the program in use, so useShader must come before a setter, and before copyUniforms
 * for its target. Render state is not cached here: the query functions and saveRenderState ask GL
 * itself.
 */
#include <string>
#include <string_view>
#include <vector>

#include "gpu/gl/gl_common.h"
#include "gpu/gl/gl_steps.h"

namespace torlen::gl {

namespace {

// Reads the info log of a program or a shader; the flag must match the object, as GL has separate
// calls for each.
std::string shaderLog(GLuint object, bool program) {
  GLint length = 0;
  (program ? glGetProgramiv : glGetShaderiv)(object, kGlInfoLogLength, &length);
  // The reported length counts the closing null, and may be 0 when there is no log. One byte is
  // the minimum, so the read has a valid buffer.
  std::vector<GLchar> log(static_cast<std::size_t>(length > 1 ? length : 1), '\0');
  GLsizei written = 0;
  (program ? glGetProgramInfoLog : glGetShaderInfoLog)(object, static_cast<GLsizei>(log.size()),
                                                       &written, log.data());
  // The written count is clamped to the buffer before it sizes the string.
  if (written < 0) written = 0;
  if (static_cast<std::size_t>(written) > log.size()) written = static_cast<GLsizei>(log.size());
  std::string text(log.data(), static_cast<std::size_t>(written));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

GLuint compileShader(GLenum kind, std::string_view source) {
  GLuint shader = glCreateShader(kind);
  const GLchar* text = source.data();
  // A string_view need not end in a null, so the length is passed explicitly.
  GLint length = glInt(static_cast<std::int64_t>(source.size()));
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint status = 0;
  glGetShaderiv(shader, kGlCompileStatus, &status);
  if (!status) {
    // The log has to be read before the shader is deleted.
    std::string log = shaderLog(shader, false);
    glDeleteShader(shader);
    throw ValueError("Shader compile error:\n" + log + "\n--- source ---\n" + std::string(source));
  }
  return shader;
}

}  // namespace

// Compiles both stages and links them. Compile and link failures throw ValueError with the GL log.
GpuShader newGpuShader(std::string_view vertexSource, std::string_view fragmentSource) {
  auto shader = std::make_shared<GlShader>();
  GLuint vertex = compileShader(kGlVertexShader, vertexSource);
  GLuint fragment = 0;
  // If the fragment stage fails, the vertex shader already exists and has to be deleted before the
  // error goes on.
  try {
    fragment = compileShader(kGlFragmentShader, fragmentSource);
  } catch (...) {
    glDeleteShader(vertex);
    throw;
  }
  shader->program = glCreateProgram();
  glAttachShader(shader->program, vertex);
  glAttachShader(shader->program, fragment);
  // Output bindings take effect only at link time, so this must stay before glLinkProgram.
  glBindFragDataLocation(shader->program, 0, "fragColor");
  glLinkProgram(shader->program);
  GLint status = 0;
  glGetProgramiv(shader->program, kGlLinkStatus, &status);
  // Attached shaders are only marked for deletion and go when the program does, so this suits both
  // the success and the failure path.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  if (!status) {
    std::string log = shaderLog(shader->program, true);
    // A program that never linked is given back; the caller gets no shader.
    glDeleteProgram(shader->program);
    throw ValueError("Shader link error: " + log);
  }
  return shader;
}

void useShader(GlShader& shader) { glUseProgram(shader.program); }
void noShader() { glUseProgram(0); }

namespace {

// Finds the slot for a name, or asks GL once and adds one. A name the program lacks is kept with
// location -1, so it is not asked for again. uniforms and values grow together, and the same index
// must refer to the same uniform in both.
std::size_t uniformSlot(GlShader& shader, std::string_view name) {
  for (std::size_t k = 0; k < shader.uniforms.size(); ++k)
    if (shader.uniforms[k].first == name) return k;
  // The copy supplies the closing null that glGetUniformLocation needs.
  std::string text(name);
  GLint location = glGetUniformLocation(shader.program, text.c_str());
  shader.uniforms.emplace_back(std::move(text), location);
  shader.values.emplace_back();
  return shader.uniforms.size() - 1;
}

// Records the value for `copyUniforms` and gives the slot's location.
GLint recordUniform(GlShader& shader, std::string_view name, GlUniformValue::Kind kind,
                    const float* floats, std::size_t floatCount, const GLint* ints = nullptr,
                    std::size_t intCount = 0) {
  std::size_t k = uniformSlot(shader, name);
  GlUniformValue& v = shader.values[k];
  v.kind = kind;
  // Float arrays vary in length and go into the resizable array; the other kinds fit the fixed
  // floats and ints fields, with a matrix using 16 floats.
  if (kind == GlUniformValue::kFloats) {
    v.array.assign(floats, floats + floatCount);
  } else {
    for (std::size_t i = 0; i < floatCount; ++i) v.floats[i] = floats[i];
    for (std::size_t i = 0; i < intCount; ++i) v.ints[i] = ints[i];
  }
  return shader.uniforms[k].second;
}

}  // namespace

// The location suits the setters ending in At. Those do not record values, so copyUniforms will
// not carry over what they set.
std::int32_t uniformLocation(GlShader& shader, std::string_view name) {
  return shader.uniforms[uniformSlot(shader, name)].second;
}

void setUniformMat4(GlShader& shader, std::string_view name, const Mat4& matrix) {
  // The 1 is the matrix count and the 0 means no transpose, so GL takes the 16 floats column by
  // column.
  glUniformMatrix4fv(recordUniform(shader, name, GlUniformValue::kMat4, matrix.m.data(), 16), 1, 0,
                     matrix.m.data());
}
void setUniformInt(GlShader& shader, std::string_view name, std::int64_t value) {
  // Converted before recording, so a value that glInt rejects leaves the stored one unchanged.
  GLint v = glInt(value);
  glUniform1i(recordUniform(shader, name, GlUniformValue::kInt, nullptr, 0, &v, 1), v);
}
void setUniformFloat(GlShader& shader, std::string_view name, double x) {
  float f = static_cast<float>(x);
  glUniform1f(recordUniform(shader, name, GlUniformValue::kFloat, &f, 1), f);
}
void setUniformVec2(GlShader& shader, std::string_view name, double x, double y) {
  float f[2] = {static_cast<float>(x), static_cast<float>(y)};
  glUniform2f(recordUniform(shader, name, GlUniformValue::kVec2, f, 2), f[0], f[1]);
}
void setUniformVec3(GlShader& shader, std::string_view name, const Vec3& v) {
  float f[3] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
  glUniform3f(recordUniform(shader, name, GlUniformValue::kVec3, f, 3), f[0], f[1], f[2]);
}
void setUniformVec4(GlShader& shader, std::string_view name, double x, double y, double z,
                    double w) {
  float f[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                static_cast<float>(w)};
  glUniform4f(recordUniform(shader, name, GlUniformValue::kVec4, f, 4), f[0], f[1], f[2], f[3]);
}
void setUniformIVec2(GlShader& shader, std::string_view name, std::int64_t x, std::int64_t y) {
  GLint g[2] = {glInt(x), glInt(y)};
  glUniform2i(recordUniform(shader, name, GlUniformValue::kIVec2, nullptr, 0, g, 2), g[0], g[1]);
}
// Sets a float array from its first element: "weights" is looked up and stored as "weights[0]". An
// empty array leaves the earlier values in place.
void setUniformFloats(GlShader& shader, std::string_view name, const float* values,
                      std::int64_t count) {
  if (count <= 0) return;
  GLsizei n = glInt(count);
  glUniform1fv(recordUniform(shader, std::string(name) + "[0]", GlUniformValue::kFloats, values,
                             static_cast<std::size_t>(count)),
               n, values);
}

// Sends each recorded value of one shader to another and records it there too, so it can be copied
// onward. Locations differ between programs, so each name is looked up again in the target. A name
// the target lacks gets location -1, which GL ignores.
void copyUniforms(const GlShader& from, GlShader& to) {
  for (std::size_t k = 0; k < from.values.size(); ++k) {
    const GlUniformValue& v = from.values[k];
    // Array names already carry their "[0]" here, so they go to recordUniform directly and not
    // through setUniformFloats.
    const std::string& name = from.uniforms[k].first;
    switch (v.kind) {
      case GlUniformValue::kUnset:
        break;
      case GlUniformValue::kInt:
        glUniform1i(recordUniform(to, name, v.kind, nullptr, 0, v.ints, 1), v.ints[0]);
        break;
      case GlUniformValue::kIVec2:
        glUniform2i(recordUniform(to, name, v.kind, nullptr, 0, v.ints, 2), v.ints[0], v.ints[1]);
        break;
      case GlUniformValue::kFloat:
        glUniform1f(recordUniform(to, name, v.kind, v.floats, 1), v.floats[0]);
        break;
      case GlUniformValue::kVec2:
        glUniform2f(recordUniform(to, name, v.kind, v.floats, 2), v.floats[0], v.floats[1]);
        break;
      case GlUniformValue::kVec3:
        glUniform3f(recordUniform(to, name, v.kind, v.floats, 3), v.floats[0], v.floats[1],
                    v.floats[2]);
        break;
      case GlUniformValue::kVec4:
        glUniform4f(recordUniform(to, name, v.kind, v.floats, 4), v.floats[0], v.floats[1],
                    v.floats[2], v.floats[3]);
        break;
      case GlUniformValue::kMat4:
        glUniformMatrix4fv(recordUniform(to, name, v.kind, v.floats, 16), 1, 0, v.floats);
        break;
      case GlUniformValue::kFloats:
        glUniform1fv(recordUniform(to, name, v.kind, v.array.data(), v.array.size()),
                     glInt(static_cast<std::int64_t>(v.array.size())), v.array.data());
        break;
    }
  }
}
void setUniformIntAt(std::int32_t location, std::int64_t value) {
  // The range conversion runs even when the location is -1, so a bad value is not hidden by a
  // missing uniform.
  GLint v = glInt(value);
  if (location != -1) glUniform1i(location, v);
}
void setUniformIVec2At(std::int32_t location, std::int64_t x, std::int64_t y) {
  GLint gx = glInt(x), gy = glInt(y);
  if (location != -1) glUniform2i(location, gx, gy);
}

GpuInfo gpuInfo() {
  return GpuInfo{glString(kGlVendor), glString(kGlRenderer), glString(kGlVersion),
                 glString(kGlShadingLanguageVersion)};
}

// Shader text declaring that the written depth is never less than the fragment's own, which lets
// GL keep early depth rejection. It is empty without the extension. An #extension line must
// precede ordinary shader code, and the text ends without a newline.
std::string depthLayoutHeader() {
  if (!hasGlExtension("GL_ARB_conservative_depth")) return "";
  return "#extension GL_ARB_conservative_depth : enable\n"
         "layout(depth_greater) out float gl_FragDepth;";
}

void setViewport(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  GLint gx = glInt(x), gy = glInt(y), w = glInt(width), h = glInt(height);
  glViewport(gx, gy, w, h);
}
// Fills out with x, y, width and height in that order.
void getViewport(std::int64_t out[4]) {
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(kGlViewport, v);
  for (int i = 0; i < 4; ++i) out[i] = v[i];
}
// Setting a rectangle also turns the scissor test on.
void setScissor(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  GLint gx = glInt(x), gy = glInt(y), w = glInt(width), h = glInt(height);
  glEnable(kGlScissorTest);
  glScissor(gx, gy, w, h);
}
static void setEnabled(GLenum capability, bool on) { (on ? glEnable : glDisable)(capability); }
void setScissorEnabled(bool on) { setEnabled(kGlScissorTest, on); }
bool scissorEnabled() { return glIsEnabled(kGlScissorTest) != 0; }
// Each blending mode sets equation and factors together, so none depends on the mode before it.
// Any other mode only disables blending and leaves both as they were.
void setBlendMode(BlendMode mode) {
  switch (mode) {
    case bmAlpha:
      glEnable(kGlBlend);
      glBlendEquation(kGlFuncAdd);
      glBlendFunc(kGlSrcAlpha, kGlOneMinusSrcAlpha);
      break;
    case bmAlphaAccumulate:
      glEnable(kGlBlend);
      glBlendEquation(kGlFuncAdd);
      // Colour blends as in bmAlpha, but alpha builds up as coverage: 0.5 drawn over 0.5 gives 0.5
      // + 0.5 * 0.5 = 0.75, where bmAlpha would give 0.5.
      glBlendFuncSeparate(kGlSrcAlpha, kGlOneMinusSrcAlpha, kGlOne, kGlOneMinusSrcAlpha);
      break;
    case bmMax:
      glEnable(kGlBlend);
      glBlendEquation(kGlMax);
      // GL ignores the factors for the max equation; each channel keeps the larger of source and
      // destination.
      glBlendFunc(kGlOne, kGlOne);
      break;
    case bmAdd:
      glEnable(kGlBlend);
      glBlendEquation(kGlFuncAdd);
      glBlendFunc(kGlOne, kGlOne);
      break;
    default:
      glDisable(kGlBlend);
      break;
  }
}
// Toggles blending while keeping the equation and factors last set.
void setBlendEnabled(bool on) { setEnabled(kGlBlend, on); }
bool blendEnabled() { return glIsEnabled(kGlBlend) != 0; }
void setDepthTest(bool on) { setEnabled(kGlDepthTest, on); }
bool depthTestEnabled() { return glIsEnabled(kGlDepthTest) != 0; }
void setDepthWrite(bool on) { glDepthMask(glBool(on)); }
// Any value other than dfLessEqual and dfAlways selects the strict less-than test.
void setDepthFunc(DepthFunc func) {
  glDepthFunc(func == dfLessEqual ? kGlLequal : func == dfAlways ? kGlAlways : kGlLess);
}
void setFaceCulling(bool on) { setEnabled(kGlCullFace, on); }
void setCullFront(bool on) {
  if (on) {
    glEnable(kGlCullFace);
    glCullFace(kGlFront);
  } else {
    // Back is GL's default face, so putting it back lets a later setFaceCulling(true) cull back
    // faces again.
    glCullFace(kGlBack);
    glDisable(kGlCullFace);
  }
}
void setColorWrite(bool on) { glColorMask(glBool(on), glBool(on), glBool(on), glBool(on)); }
void setLineWidth(double width) { glLineWidth(static_cast<float>(width)); }

// Captures the scissor, blend and depth-test switches, the depth write mask and the scissor box.
// Blend factors, depth function, culling, colour mask and viewport are not included, so code that
// changes those has to reset them itself.
RenderState saveRenderState() {
  RenderState s;
  s.scissorTest = glIsEnabled(kGlScissorTest) != 0;
  s.blend = glIsEnabled(kGlBlend) != 0;
  s.depthTest = glIsEnabled(kGlDepthTest) != 0;
  GLboolean mask = 0;
  glGetBooleanv(kGlDepthWritemask, &mask);
  s.depthWrite = mask != 0;
  GLint box[4] = {0, 0, 0, 0};
  glGetIntegerv(kGlScissorBox, box);
  s.glScissorX = box[0];
  s.glScissorY = box[1];
  s.glScissorWidth = box[2];
  s.glScissorHeight = box[3];
  return s;
}

void restoreRenderState(const RenderState& s) {
  // The box is set directly because setScissor would also enable the test; the saved switch
  // follows on its own.
  glScissor(s.glScissorX, s.glScissorY, s.glScissorWidth, s.glScissorHeight);
  setEnabled(kGlScissorTest, s.scissorTest);
  setEnabled(kGlBlend, s.blend);
  setEnabled(kGlDepthTest, s.depthTest);
  glDepthMask(glBool(s.depthWrite));
}

}  // namespace torlen::gl
