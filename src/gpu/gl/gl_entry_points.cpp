/*
 * Defines the OpenGL function pointers, fills them by name through a resolver and judges whether
 * the current context can be used. One macro list yields both the pointers and the lookup table.
 * loadGlEntryPoints has to run with a context current before the queries can answer, and the names
 * it returns go on to checkGlDriver. Extension names are cached on first use until
 * forgetGlExtensions drops them.
 */
#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>
#include <vector>

#include "gpu/gl/gl_steps.h"

namespace torlen::gl {

// Each pointer starts as null, which lets glString and its neighbours test whether an entry point
// has been loaded.
#define TORLEN_GL_SLOT(name, result, parameters) result(*name) parameters = nullptr;
TORLEN_GL_ENTRY_POINTS(TORLEN_GL_SLOT)
#undef TORLEN_GL_SLOT

namespace {

// The text looked up and the slot filled come from the same macro argument, so they cannot drift
// apart.
#define TORLEN_GL_ENTRY(name, result, parameters) {#name, reinterpret_cast<void**>(&name)},
const GlEntryPoint kEntryPoints[] = {TORLEN_GL_ENTRY_POINTS(TORLEN_GL_ENTRY)};
#undef TORLEN_GL_ENTRY

struct Extensions {
  bool read = false;
  std::vector<std::string> names;
};
Extensions& extensions() {
  static Extensions e;
  return e;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::span<const GlEntryPoint> glEntryPoints() { return kEntryPoints; }

std::vector<std::string> loadGlEntryPoints(GlResolver resolve) {
  std::vector<std::string> missing;
  for (const GlEntryPoint& e : kEntryPoints) {
    GlProc address = resolve(e.name);
    *e.slot = reinterpret_cast<void*>(address);
    // A failed lookup still overwrites its slot with null, so loading again leaves no address from
    // an earlier resolver.
    if (!address) missing.emplace_back(e.name);
  }
  return missing;
}

// Skips to the first digit, reads the whole major number, then a single digit after the dot:
// "OpenGL ES 3.2" gives {3, 2} and "4.10" gives {4, 1}. Text without digits, or without a dot and
// digit after the major number, gives {0, 0}, which compares below any real version.
std::pair<std::int64_t, std::int64_t> parseGlVersion(std::string_view version) {
  std::size_t at = 0;
  while (at < version.size() && !isDigit(version[at])) ++at;
  if (at == version.size()) return {0, 0};
  std::int64_t major = 0;
  for (; at < version.size() && isDigit(version[at]); ++at) {
    // A number past any real version saturates instead of overflowing.
    major = major > (INT64_MAX - 9) / 10 ? INT64_MAX : major * 10 + (version[at] - '0');
  }
  if (at + 1 >= version.size() || version[at] != '.' || !isDigit(version[at + 1])) return {0, 0};
  return {major, version[at + 1] - '0'};
}

std::string glString(GLenum name) {
  if (!glGetString) return "";
  const GLubyte* text = glGetString(name);
  return text ? std::string(reinterpret_cast<const char*>(text)) : "";
}

// Without a current context the driver's dispatch answers nothing: no version text.
bool glContextCurrent() { return glGetString && glGetString(kGlVersion) != nullptr; }

bool hasGlExtension(std::string_view name) {
  Extensions& e = extensions();
  if (!e.read && glGetStringi && glGetIntegerv) {
    // Marked as read once both pointers are loaded, so a query made before loading does not freeze
    // an empty list.
    e.read = true;
    GLint count = 0;
    glGetIntegerv(kGlNumExtensions, &count);
    for (GLint i = 0; i < count; ++i) {
      const GLubyte* text = glGetStringi(kGlExtensions, static_cast<GLuint>(i));
      if (text) e.names.emplace_back(reinterpret_cast<const char*>(text));
    }
  }
  return std::find(e.names.begin(), e.names.end(), name) != e.names.end();
}

void forgetGlExtensions() { extensions() = Extensions{}; }

// Takes one recorded error off GL's state, so asking changes what the next call sees.
bool glHadError() { return glGetError && glGetError() != kGlNoError; }

std::string checkGlDriver(const std::vector<std::string>& missing) {
  std::string version = glString(kGlVersion);
  std::string device = glString(kGlRenderer);
  if (device.empty()) device = "the graphics card";
  std::string vendor = glString(kGlVendor);
  if (!vendor.empty()) device += " (" + vendor + ")";
  const std::string wanted = "OpenGL 3.3";
  std::string offered = version.starts_with("OpenGL") ? version : "OpenGL " + version;
  if (version.empty())
    return "Torlen needs " + wanted +
           " to draw, and the graphics driver did not say which OpenGL it has.";
  // Pairs compare major first, then minor: {3, 2} is refused and {4, 0} passes.
  if (parseGlVersion(version) < std::pair<std::int64_t, std::int64_t>{3, 3})
    return "Torlen needs " + wanted + " to draw, and " + device + " offers " + offered + " only.";
  std::vector<std::string> left;
  // These two names do not count against the driver when their lookup failed.
  for (const std::string& name : missing)
    if (name != "glClearDepthf" && name != "glDepthRangef") left.push_back(name);
  if (left.empty()) return "";
  std::string joined;
  for (std::size_t i = 0; i < left.size() && i < 4; ++i) joined += (i ? ", " : "") + left[i];
  // With six names left, four are listed and the text ends in "and 2 more".
  if (left.size() >= 5) joined += " and " + std::to_string(left.size() - 4) + " more";
  return "The graphics driver of " + device + " (" + offered +
         ") lacks parts of OpenGL that Torlen draws with: " + joined + ".";
}

}  // namespace torlen::gl
