/*
 * Reads and writes triangle meshes as STL and OBJ and keeps their bounds and normals. Loading
 * picks a parser by extension, and for STL by content as well; the parsers work on views into the
 * loaded bytes, append vertices and triangles, and derive bounds and normals from the vertices
 * rather than from the file. Writers build the whole output in memory and hand it over in one
 * atomic write. Triangles refer to vertices by index, and normals run parallel to the triangles,
 * so a change to either list calls for new normals.
 */
#include "relief/mesh/mesh.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "base/huge_pages.h"
#include "relief/mesh/mesh_steps.h"

namespace torlen {
namespace {

// Also handed to ByteReader as its failure callback, so a truncated file ends in the same IOError
// as the other format errors.
[[noreturn]] void stlFail(std::string_view text) { throw IOError(std::string(text)); }

// Tab, LF, VT, FF, CR and space.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result is a view into the caller's text, so that text must outlive it.
std::string_view strip(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && isSpace(s[first])) ++first;
  while (last > first && isSpace(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// The position of the next non-space character from at, or the end.
std::size_t skipSpace(std::string_view s, std::size_t at) {
  while (at < s.size() && isSpace(s[at])) ++at;
  return at;
}

std::size_t skipWord(std::string_view s, std::size_t at) {
  while (at < s.size() && !isSpace(s[at])) ++at;
  return at;
}

// The tokens of a line split at runs of white space, at most max of them.
template <std::size_t max>
std::size_t splitTokens(std::string_view line, std::array<std::string_view, max>& out) {
  // Text after the last slot is ignored and unfilled slots stay as they were, so callers check the
  // count before they read a token.
  std::size_t count = 0;
  for (std::size_t at = skipSpace(line, 0); count < max && at < line.size();
       at = skipSpace(line, at)) {
    const std::size_t end = skipWord(line, at);
    out[count++] = line.substr(at, end - at);
    at = end;
  }
  return count;
}

double parseFloatText(std::string_view text) {
  std::string_view digits = text;
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is dropped first. It
  // also accepts "inf" and "nan", which is one way a mesh comes to hold coordinates that are not
  // finite.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A value too large or too small for float64 reads as infinity or zero, as strtod gives it.
  if (ec == std::errc::result_out_of_range && end == digits.data() + digits.size()) {
    // strtod needs a terminated string, which a view into the file does not give, hence the copy.
    // "1e400" comes through here as infinity.
    return std::strtod(std::string(digits).c_str(), nullptr);
  }
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    throw ValueError("invalid float: " + std::string(text));
  }
  return value;
}

std::int64_t parseIntegerText(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up: "12x" fails, and so does a number beyond 64 bits.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    throw ValueError("invalid integer: " + std::string(text));
  }
  return value;
}

// Calls f for every line (ends LF, CR LF or a lone CR), stripped, skipping empty ones.
template <typename F>
void forEachLine(std::string_view text, F&& f) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    const std::string_view line = strip(text.substr(at, end - at));
    if (!line.empty()) f(line);
    // After CR LF the next round starts on the LF and sees an empty line, which is skipped, so the
    // pair needs no case of its own.
    at = end + 1;
  }
}

StlHeader readStlHeader(ByteReader& in) {
  StlHeader header{};
  std::ranges::copy(in.bytes(sizeof header.text), header.text);
  // This is the number the file claims; parseBinaryStl caps it by the bytes present.
  header.count = in.u32le();
  return header;
}

void appendStlHeader(Bytes& out, const StlHeader& header) {
  out.insert(out.end(), std::begin(header.text), std::end(header.text));
  appendU32le(out, header.count);
}

// One bounds check per record: the loads then stay inside its 50 bytes.
StlTriangle readStlTriangle(ByteReader& in) {
  const std::uint8_t* p = in.bytes(kStlTriangleSize).data();
  // The lambda moves p itself, so after twelve floats p stands at offset 48, where the two
  // attribute bytes are loaded.
  const auto f32 = [&p] {
    const float f = std::bit_cast<float>(loadU32le(p));
    p += 4;
    return f;
  };
  StlTriangle t{};
  for (float& n : t.normal) n = f32();
  for (auto& v : t.vertex) {
    for (float& c : v) c = f32();
  }
  t.attributes = loadU16le(p);
  return t;
}

// Fields go out one by one in little-endian order, independent of the struct's padding and the
// host. The order must stay that of readStlTriangle.
void appendStlTriangle(Bytes& out, const StlTriangle& t) {
  for (float n : t.normal) appendU32le(out, std::bit_cast<std::uint32_t>(n));
  for (const auto& v : t.vertex) {
    for (float c : v) appendU32le(out, std::bit_cast<std::uint32_t>(c));
  }
  appendU16le(out, t.attributes);
}

// A NaN coordinate leaves that coordinate of the box unchanged.
inline void growBounds(Box3& box, const Vec3& v) {
  box.minX = minSkipNaN(box.minX, v.x);
  box.minY = minSkipNaN(box.minY, v.y);
  box.minZ = minSkipNaN(box.minZ, v.z);
  box.maxX = maxSkipNaN(box.maxX, v.x);
  box.maxY = maxSkipNaN(box.maxY, v.y);
  box.maxZ = maxSkipNaN(box.maxZ, v.z);
}

// (b - a) x (c - a) over its length, or (0, 0, 0) when that is at most 1e-9 or NaN.
inline Vec3 triangleNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
  const Vec3 v{c.x - a.x, c.y - a.y, c.z - a.z};
  const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Written as a negated test so that a NaN length also gives the zero vector. For (0, 0, 0), (2,
  // 0, 0), (0, 3, 0) the cross product is (0, 0, 6), its length 6, and the normal (0, 0, 1).
  if (!(length > 1e-9)) return {};
  return {n.x / length, n.y / length, n.z / length};
}

// Storage reserved and not yet written: a mesh of a million triangles fills 120 MB.
template <typename T>
void adviseReservedHugePages(const std::vector<T>& v) {
  // Works from the capacity, so it has to follow the reserve and come before the elements are
  // written.
  adviseHugePages(v.data(), v.capacity() * sizeof(T));
}

void finishMesh(Mesh& mesh) {
  updateMeshBounds(mesh);
  computeMeshNormals(mesh);
}

std::string lowerExtension(const std::filesystem::path& path) {
  std::string ext = path.filename().extension().string();
  for (char& c : ext) {
    // Only ASCII letters change, so the result does not depend on the locale: ".STL" becomes
    // ".stl".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace

std::string viewSideName(std::uint8_t side) {
  static constexpr const char* kNames[] = {"Top", "Bottom", "Front", "Back", "Left", "Right"};
  return side < std::size(kNames) ? kNames[side] : "";
}

MeshRef newMesh() { return std::make_shared<Mesh>(); }

void appendTriangle(Mesh& mesh, const Vec3& a, const Vec3& b, const Vec3& c) {
  // Taken before the vertices are added, so it is the index of the first one. Equal points are not
  // merged; each call adds three vertices.
  const auto n = static_cast<std::int64_t>(mesh.vertices.size());
  mesh.vertices.push_back(a);
  mesh.vertices.push_back(b);
  mesh.vertices.push_back(c);
  mesh.triangles.push_back({n, n + 1, n + 2});
}

void updateMeshBounds(Mesh& mesh) {
  // The box starts empty rather than from the old bounds, so it also shrinks after vertices have
  // moved.
  Box3 box = emptyBox3();
  for (const Vec3& v : mesh.vertices) growBounds(box, v);
  mesh.bounds = box;
}

void computeMeshNormals(Mesh& mesh) {
  mesh.normals.clear();
  mesh.normals.reserve(mesh.triangles.size());
  adviseReservedHugePages(mesh.normals);
  for (const auto& t : mesh.triangles) {
    // Indices are used unchecked: each must lie within vertices before this is called.
    mesh.normals.push_back(triangleNormal(mesh.vertices[static_cast<std::size_t>(t[0])],
                                          mesh.vertices[static_cast<std::size_t>(t[1])],
                                          mesh.vertices[static_cast<std::size_t>(t[2])]));
  }
}

bool isAsciiStl(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  if (!text.substr(skipSpace(text, 0)).starts_with("solid")) return false;
  // A leading "solid" is not proof, since the free text of a binary header may begin with it too.
  // The word "facet" must also occur in the first 1024 bytes, leading white space included.
  return text.substr(0, 1024).find("facet") != std::string_view::npos;
}

MeshRef parseAsciiStl(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  MeshRef mesh = newMesh();
  // Room for a triangle per 128 bytes: a written facet takes more, and the reserve stays a
  // fraction of the file's size whatever it holds.
  mesh->vertices.reserve(data.size() / 128 * 3);
  mesh->triangles.reserve(data.size() / 128);
  adviseReservedHugePages(mesh->vertices);
  adviseReservedHugePages(mesh->triangles);
  Vec3 pending[3];
  int count = 0;
  forEachLine(text, [&](std::string_view line) {
    // Matching is by prefix on the stripped line. The "facet normal" lines fall through unread, as
    // normals are computed from the vertices at the end.
    if (line.starts_with("vertex")) {
      std::array<std::string_view, 5> tokens;
      // A line without three coordinates is dropped, not reported; a coordinate that does not
      // parse throws.
      if (splitTokens(line, tokens) <= 3) return;
      pending[count++] = {parseFloatText(tokens[1]), parseFloatText(tokens[2]),
                          parseFloatText(tokens[3])};
      if (count == 3) {
        appendTriangle(*mesh, pending[0], pending[1], pending[2]);
        count = 0;
      }
    } else if (line.starts_with("endloop") || line.starts_with("endfacet")) {
      // Drops vertices left over in an incomplete loop, which would otherwise combine with those
      // of the next facet and shift each triangle after it.
      count = 0;
    }
  });
  finishMesh(*mesh);
  return mesh;
}

MeshRef parseBinaryStl(std::span<const std::uint8_t> data) {
  if (data.size() < kStlHeaderSize) {
    stlFail("binary STL too short (" + std::to_string(data.size()) + " bytes)");
  }
  ByteReader in(data, stlFail, "truncated binary STL");
  const StlHeader header = readStlHeader(in);
  // Reserve from the records present, never from the header's count.
  const std::size_t records =
      std::min<std::size_t>(header.count, (data.size() - kStlHeaderSize) / kStlTriangleSize);
  MeshRef mesh = newMesh();
  mesh->vertices.reserve(records * 3);
  mesh->triangles.reserve(records);
  mesh->normals.reserve(records);
  adviseReservedHugePages(mesh->vertices);
  adviseReservedHugePages(mesh->triangles);
  adviseReservedHugePages(mesh->normals);
  // One pass: the bounds and normals are those of updateMeshBounds and computeMeshNormals,
  // taken while the triangle is at hand instead of in two more passes over the mesh.
  Box3 bounds = emptyBox3();
  // If the header claims 1,000 triangles and 520 bytes follow it, 10 records of 50 bytes are read
  // and the last 20 bytes are ignored.
  for (std::size_t i = 0; i < records; ++i) {
    const StlTriangle t = readStlTriangle(in);
    Vec3 p[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = {t.vertex[k][0], t.vertex[k][1], t.vertex[k][2]};
      growBounds(bounds, p[k]);
    }
    appendTriangle(*mesh, p[0], p[1], p[2]);
    // The normal stored in the record is passed over for one computed from the float64 points. It
    // is pushed in step with the triangle, so both lists share an index.
    mesh->normals.push_back(triangleNormal(p[0], p[1], p[2]));
  }
  mesh->bounds = bounds;
  return mesh;
}

MeshRef parseStl(std::span<const std::uint8_t> data, std::string_view path) {
  if (isAsciiStl(data)) return parseAsciiStl(data);
  if (data.size() < kStlHeaderSize) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    // A text too short for a binary header may still be a solid without facets, such as "solid a"
    // and "endsolid a"; it gives an empty mesh instead of an error.
    if (strip(text).starts_with("solid")) return parseAsciiStl(data);
    stlFail("not a valid STL file: " + std::string(path));
  }
  return parseBinaryStl(data);
}

MeshRef loadStl(const std::filesystem::path& path) {
  // The parsers read through views, so the bytes must stay alive until parseStl returns.
  const Bytes data = readWholeFile(path);
  return parseStl(data, path.string());
}

std::int64_t parseObjIndex(std::string_view token, std::int64_t n) {
  // Just the part before the first slash counts: "7/2/5" gives 7, so index 6. A negative number
  // counts back from the latest vertex: -1 with 8 vertices gives 8 - 1 = 7.
  const std::int64_t k = parseIntegerText(token.substr(0, token.find('/')));
  if (k == 0) throw ValueError("OBJ: face index 0 is invalid");
  const std::int64_t index = k > 0 ? k - 1 : n + k;  // k > INT64_MIN since n >= 0
  if (index < 0 || index >= n) {
    throw ValueError("OBJ: face index out of range: " + std::string(token));
  }
  return index;
}

MeshRef parseObj(std::string_view text) {
  MeshRef mesh = newMesh();
  std::vector<std::int64_t> face;
  forEachLine(text, [&](std::string_view line) {
    if (line.front() == '#') return;
    std::array<std::string_view, 5> tokens;
    const std::size_t count = splitTokens(line, tokens);
    if (tokens[0] == "v") {
      if (count < 4) return;
      mesh->vertices.push_back(
          {parseFloatText(tokens[1]), parseFloatText(tokens[2]), parseFloatText(tokens[3])});
    } else if (tokens[0] == "f") {
      // The count at this point in the text, so a face can refer to vertices above it but not to
      // later ones, and negative indices count back from here.
      const auto n = static_cast<std::int64_t>(mesh->vertices.size());
      face.clear();
      // The line is scanned again from just after the "f", because tokens holds at most five
      // entries and a face may have more corners.
      for (std::size_t at = skipSpace(line, 1); at < line.size(); at = skipSpace(line, at)) {
        const std::size_t end = skipWord(line, at);
        face.push_back(parseObjIndex(line.substr(at, end - at), n));
        at = end;
      }
      // A fan around the first corner: "f 1 2 3 4" gives (0, 1, 2) and (0, 2, 3). Fewer than three
      // corners give no triangle.
      for (std::size_t i = 2; i < face.size(); ++i) {
        mesh->triangles.push_back({face[0], face[i - 1], face[i]});
      }
    }
  });
  finishMesh(*mesh);
  return mesh;
}

MeshRef loadObj(const std::filesystem::path& path) { return parseObj(readWholeTextFile(path)); }

MeshRef loadMesh(const std::filesystem::path& path) {
  const std::string ext = lowerExtension(path);
  if (ext == ".stl") return loadStl(path);
  if (ext == ".obj") return loadObj(path);
  throw ValueError("unsupported mesh format: " + path.string());
}

void checkStlTriangleCount(std::size_t count) {
  // The count field of a binary STL header is 32 bits wide, so a larger count would wrap in the
  // cast.
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    throw ValueError("STL: too many triangles (" + std::to_string(count) + ")");
  }
}

void writeStl(Mesh& mesh, const std::filesystem::path& path) {
  const std::size_t count = mesh.triangles.size();
  checkStlTriangleCount(count);
  // Just the count is compared, so code that moves vertices must clear or recompute the normals
  // itself. This possible update is why the mesh is not const.
  if (mesh.normals.size() != count) computeMeshNormals(mesh);
  // Zeroed first, so the bytes after the title are zero. The title must not begin with "solid",
  // the word isAsciiStl looks for.
  StlHeader header{};
  constexpr std::string_view kTitle = "binary STL - Torlen";
  std::ranges::copy(kTitle, header.text);
  header.count = static_cast<std::uint32_t>(count);
  Bytes out;
  out.reserve(kStlHeaderSize + kStlTriangleSize * count);
  adviseReservedHugePages(out);
  appendStlHeader(out, header);
  for (std::size_t i = 0; i < count; ++i) {
    StlTriangle t{};
    const Vec3& n = mesh.normals[i];
    t.normal[0] = static_cast<float>(n.x);
    t.normal[1] = static_cast<float>(n.y);
    t.normal[2] = static_cast<float>(n.z);
    for (int k = 0; k < 3; ++k) {
      const Vec3& v = mesh.vertices[static_cast<std::size_t>(mesh.triangles[i][k])];
      t.vertex[k][0] = static_cast<float>(v.x);
      t.vertex[k][1] = static_cast<float>(v.y);
      t.vertex[k][2] = static_cast<float>(v.z);
    }
    appendStlTriangle(out, t);
  }
  writeFileAtomic(path, out);
}

void writeObj(const Mesh& mesh, const std::filesystem::path& path, std::string_view objectName) {
  std::string out;
  out.reserve(30 * mesh.vertices.size() + 16 * mesh.triangles.size() + objectName.size() + 32);
  out += "# Torlen mesh\no ";
  out += objectName;
  out += '\n';
  // Room for three coordinates of the largest float64 in fixed notation.
  char line[1024];
  for (const Vec3& v : mesh.vertices) {
    // The program runs in the C locale, so the decimal point is '.'.
    const int n = std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", v.x, v.y, v.z);
    // A coordinate takes at most 315 characters: a sign, 309 digits, the point and 4 decimals.
    // Three of them with separators come to 950, so n is the full length of an untruncated line.
    out.append(line, static_cast<std::size_t>(n));
  }
  for (const auto& t : mesh.triangles) {
    // OBJ counts vertices from 1, the mesh from 0; parseObjIndex undoes this shift.
    out += "f " + std::to_string(t[0] + 1) + ' ' + std::to_string(t[1] + 1) + ' ' +
           std::to_string(t[2] + 1) + '\n';
  }
  writeFileAtomic(path, out);
}

}  // namespace torlen
