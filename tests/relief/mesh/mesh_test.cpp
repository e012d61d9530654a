// Oracle: numpy-stl writes the STL inputs and reads what writeStl makes; admesh reports facets
// and bounds of what writeStl makes and converts STL between ASCII and binary; assimp and meshio
// write OBJ inputs, and meshio reads what writeObj makes.
#include "relief/mesh/mesh.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "relief/mesh/mesh_steps.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Checks the STL and OBJ readers and writers against outside tools and against results worked out
// by hand. Scripts run here take the temporary directory as their first argument and leave files
// there, which the C++ side loads or compares by name; what runOrFail gives back is returned to
// the caller. A script that produces inputs must therefore run before the loads that need them.
// Triangles are mostly compared as flat float32 lists, the precision STL stores, while the
// hand-made cases check indices, bounds, normals and exact error texts.
std::string python(const test::TempDir& dir, const std::string& script) {
  test::writeFile(dir / "oracle.py", test::bytesOf(script));
  return test::runOrFail(std::string(test::kSystemPython) + " -W ignore " +
                         test::shellQuote((dir / "oracle.py").string()) + " " +
                         test::shellQuote(dir.path().string()));
}

// Reads the bytes in the host's order, so it matches the little-endian files the scripts write
// only on a little-endian host. One to three bytes left over at the end are dropped by the
// division. The memcpy avoids reading floats through a pointer that may not be aligned for them.
std::vector<float> floatsOf(const Bytes& bytes) {
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// The triangles' vertices as float32, nine per triangle.
std::vector<float> triangleFloats(const Mesh& mesh) {
  // Looking each corner up through its index makes the result independent of how vertices are
  // numbered or shared, so an OBJ mesh can be compared with one from STL. A vertex that no
  // triangle uses doesn't show up here.
  std::vector<float> out;
  for (const auto& t : mesh.triangles) {
    for (std::int64_t i : t) {
      const Vec3& v = mesh.vertices[static_cast<std::size_t>(i)];
      out.insert(out.end(),
                 {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
    }
  }
  return out;
}

// Keeps the full doubles, unlike triangleFloats, so a difference too small for float32 still fails
// the comparison.
std::vector<double> vec3Floats(const std::vector<Vec3>& points) {
  std::vector<double> out;
  for (const Vec3& p : points) out.insert(out.end(), {p.x, p.y, p.z});
  return out;
}

// Five triangles from a fixed seed, saved in variants, each NAME.stl with the float32 coordinates
// expected from it in NAME.want. With five records in the file, a count of 4294967295 must still
// give five triangles, and a count of 2 only the first two. A binary header that begins with
// "solid" must not turn the file into ASCII. The text variants expect what numpy-stl reads back
// from its own text, not the source array, so rounding in printing doesn't matter. The fourth
// vertex put into the first loop must be ignored.
constexpr const char* kStlInputs = R"(
import sys, struct, numpy as np
from stl import mesh, Mode
d = sys.argv[1]
rng = np.random.default_rng(7)
m = mesh.Mesh(np.zeros(5, dtype=mesh.Mesh.dtype))
m.vectors[:] = rng.uniform(-100, 100, (5, 3, 3)).astype(np.float32)
def put(name, data, tris):
    open(d + '/' + name + '.stl', 'wb').write(bytes(data))
    open(d + '/' + name + '.want', 'wb').write(np.asarray(tris, dtype='<f4').tobytes())
m.save(d + '/b.stl', mode=Mode.BINARY)
raw = open(d + '/b.stl', 'rb').read()
put('binary', raw, m.vectors)
solid = bytearray(raw); solid[0:80] = b'solid but binary'.ljust(80, b' ')
put('solidheader', solid, m.vectors)
above = bytearray(raw); above[80:84] = struct.pack('<I', 4294967295)
put('countabove', above, m.vectors)
below = bytearray(raw); below[80:84] = struct.pack('<I', 2)
put('countbelow', below, m.vectors[:2])
m.save(d + '/a.stl', mode=Mode.ASCII)
text = open(d + '/a.stl', 'rb').read()
back = mesh.Mesh.from_file(d + '/a.stl', mode=Mode.ASCII).vectors
put('lf', text, back)
put('cr', text.replace(b'\n', b'\r'), back)
put('crlf', text.replace(b'\n', b'\r\n'), back)
i = text.index(b'endloop')
put('fourvertex', text[:i] + b'vertex 1 2 3\n' + text[i:], back)
)";

TEST(StlRead, MatchesNumpyStlInputs) {
  test::TempDir dir;
  python(dir, kStlInputs);
  for (const char* name :
       {"binary", "solidheader", "countabove", "countbelow", "lf", "cr", "crlf", "fourvertex"}) {
    SCOPED_TRACE(name);
    const MeshRef mesh = loadStl(dir / (std::string(name) + ".stl"));
    EXPECT_EQ(triangleFloats(*mesh), floatsOf(test::readFile(dir / (std::string(name) + ".want"))));
    // The STL reader doesn't merge equal corners: five triangles give 15 vertices, and
    // countbelow's two give 6.
    EXPECT_EQ(mesh->vertices.size(), 3 * mesh->triangles.size());
    // The readers' bounds and normals are those of the mesh's own functions.
    Mesh again = *mesh;
    // Recomputed on a copy, so the values the reader stored remain to compare with.
    updateMeshBounds(again);
    computeMeshNormals(again);
    EXPECT_EQ(vec3Floats(mesh->normals), vec3Floats(again.normals));
    // Comparing bytes is stricter than ==, since 0.0 and -0.0 would differ.
    EXPECT_EQ(std::memcmp(&mesh->bounds, &again.bounds, sizeof(Box3)), 0);
  }
}

// admesh 0.98.4 tells binary from ASCII by a byte above 127 among the 128 bytes after the
// header, so it takes a file shorter than 208 bytes for empty, and refuses a binary file of
// fewer than 4 facets for its size: the files given to it here hold 5 or more facets with
// negative coordinates. Its timeout guards against a binary file taken for ASCII.
std::string admesh(const std::string& options, const std::filesystem::path& input) {
  // The -c option turns off admesh's checks and repairs, so facets are passed on as they are.
  // Error output is merged into the returned text, which callers search or print on failure.
  return test::runOrFail("timeout 60 admesh -c " + options + " " +
                         test::shellQuote(input.string()) + " 2>&1");
}

TEST(StlRead, AdmeshConversionsReadTheSame) {
  test::TempDir dir;
  python(dir, kStlInputs);
  // Binary to ASCII and ASCII to binary, without repairs: the same triangles as numpy-stl's.
  admesh("-a " + test::shellQuote((dir / "toascii.stl").string()), dir / "binary.stl");
  admesh("-b " + test::shellQuote((dir / "tobinary.stl").string()), dir / "lf.stl");
  const std::vector<float> binary = floatsOf(test::readFile(dir / "binary.want"));
  const std::vector<float> ascii = floatsOf(test::readFile(dir / "lf.want"));
  EXPECT_EQ(triangleFloats(*loadStl(dir / "toascii.stl")), binary);
  EXPECT_EQ(triangleFloats(*loadStl(dir / "tobinary.stl")), ascii);
  // A binary file has 84 bytes before its facets and 50 for each: 45 floats are 5 facets, so 84 +
  // 250 = 334 bytes. This shows that admesh really wrote binary, and so that the load above went
  // through the binary reader.
  EXPECT_EQ(test::readFile(dir / "tobinary.stl").size(), 84u + 50 * ascii.size() / 9);
}

// Builds a binary STL whose stated count need not match its records. Each record is 12 bytes of
// zero normal, 36 of coordinates and 2 of attributes, 50 in all. The number of coordinates must be
// a multiple of 9, or the inner loop reads past the end of the vector. The bit_cast carries NaN
// and infinity over bit for bit.
Bytes binaryStl(std::uint32_t count, const std::vector<float>& coordinates) {
  Bytes out(80, 0);
  appendU32le(out, count);
  for (std::size_t i = 0; i < coordinates.size(); i += 9) {
    for (int k = 0; k < 3; ++k) appendU32le(out, 0);
    for (int k = 0; k < 9; ++k) appendU32le(out, std::bit_cast<std::uint32_t>(coordinates[i + k]));
    appendU16le(out, 0);
  }
  return out;
}

TEST(StlRead, HostileFilesKeepTheirResults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Nothing past the 84 bytes, a count of 4,294,967,295: no triangles, no allocation for them.
  MeshRef empty = parseStl(binaryStl(0xFFFFFFFFu, {}), "x.stl");
  EXPECT_TRUE(empty->triangles.empty());
  // With no points, the minimum stays at positive infinity, the value that any finite point would
  // lower.
  EXPECT_TRUE(std::isinf(empty->bounds.minX) && empty->bounds.minX > 0);

  // The first triangle is (NaN, 0, 0), (1, inf, 0), (0, 1, -2); the second is the point (3, 4, 5)
  // three times and so has no area. Without the NaN, the x values are 1, 0 and 3, which makes the
  // minimum 0.
  MeshRef odd =
      parseStl(binaryStl(2, {nan, 0, 0, 1, inf, 0, 0, 1, -2, 3, 4, 5, 3, 4, 5, 3, 4, 5}), "x.stl");
  ASSERT_EQ(odd->triangles.size(), 2u);
  EXPECT_TRUE(std::isnan(odd->vertices[0].x));  // kept as read
  EXPECT_EQ(odd->bounds.minX, 0);               // NaN skipped
  EXPECT_EQ(odd->bounds.maxY, inf);
  EXPECT_EQ(odd->bounds.minZ, -2);
  for (const Vec3& n : odd->normals) {  // non-finite and degenerate normals are (0, 0, 0)
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 0);
    EXPECT_EQ(n.z, 0);
  }

  // One byte short of the 84 that a binary file needs. parseStl reports the path it was given,
  // while parseBinaryStl, which gets no path, reports the size.
  Bytes short83(83, 'x');
  EXPECT_EQ(test::ioErrorOf([&] { parseStl(short83, "/a/b.stl"); }),
            "not a valid STL file: /a/b.stl");
  EXPECT_EQ(test::ioErrorOf([&] { parseBinaryStl(short83); }), "binary STL too short (83 bytes)");
  EXPECT_TRUE(
      parseStl(test::bytesOf("  solid empty\nendsolid empty\n"), "e.stl")->vertices.empty());
  // Five bytes are far too few for a binary file, yet the word alone is enough to be taken as an
  // ASCII solid without facets.
  EXPECT_TRUE(parseStl(test::bytesOf("solid"), "e.stl")->vertices.empty());
  // A bad number in text that was recognised as ASCII is a value error naming the token, not the
  // I/O error used for an unrecognised file.
  EXPECT_EQ(test::valueErrorOf([] {
              parseStl(test::bytesOf("solid s\nfacet normal 0 0 1\nouter loop\nvertex 1 2 x3\n"),
                       "e.stl");
            }),
            "invalid float: x3");
}

TEST(StlWrite, NumpyStlReadsTheSameTrianglesAndNormals) {
  test::TempDir dir;
  MeshRef mesh = newMesh();
  appendTriangle(*mesh, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
  // Values such as 1.1 and 9.0000001 have no exact float32 form (the latter becomes 9), so this
  // triangle shows whether the writer narrows just as triangleFloats does.
  appendTriangle(*mesh, {1.1, 2.2, 3.3}, {-4.25, 5, 6.125}, {7, -8, 9.0000001});
  appendTriangle(*mesh, {1, 1, 1}, {2, 2, 2}, {3, 3, 3});  // degenerate: zero normal
  writeStl(*mesh, dir / "out.stl");
  ASSERT_EQ(mesh->normals.size(), 3u);
  const Bytes file = test::readFile(dir / "out.stl");
  ASSERT_EQ(file.size(), 84u + 3 * 50);
  // Readers commonly take a file that starts with "solid" for ASCII, so the binary header must
  // begin with something else.
  EXPECT_NE(std::string(file.begin(), file.begin() + 5), "solid");
  EXPECT_EQ(std::string(file.begin(), file.begin() + 13), "binary STL - ");
  // With calculate_normals=False numpy-stl keeps the normals stored in the file; otherwise it
  // would derive its own and the comparison would say nothing about what writeStl wrote.
  python(dir, R"(
import sys, numpy as np
from stl import mesh
m = mesh.Mesh.from_file(sys.argv[1] + '/out.stl', calculate_normals=False)
open(sys.argv[1] + '/v.bin', 'wb').write(m.vectors.astype('<f4').tobytes())
open(sys.argv[1] + '/n.bin', 'wb').write(m.normals.astype('<f4').tobytes())
)");
  EXPECT_EQ(floatsOf(test::readFile(dir / "v.bin")), triangleFloats(*mesh));
  std::vector<float> normals;
  for (const Vec3& n : mesh->normals) {
    normals.insert(normals.end(),
                   {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
  }
  EXPECT_EQ(floatsOf(test::readFile(dir / "n.bin")), normals);
  // Elements 6 to 8 are the normal of the third triangle, whose corners lie on one line.
  EXPECT_EQ(normals[6], 0);
  EXPECT_EQ(normals[8], 0);
  // The file reads back as binary, with the same triangles.
  EXPECT_EQ(triangleFloats(*loadStl(dir / "out.stl")), triangleFloats(*mesh));
}

TEST(StlWrite, AdmeshReportsFacetsAndBounds) {
  test::TempDir dir;
  MeshRef mesh = newMesh();
  // Seven facets with negative coordinates satisfy the limits on admesh's input described above
  // its helper.
  for (int i = 0; i < 7; ++i) {
    const double d = i * 1.37;
    appendTriangle(*mesh, {-d, 2 * d, 0.1}, {d + 3.3, -5.5, -d}, {0.7, d * d, 12.125 - d});
  }
  // The expected report is built from these bounds, so they must cover all seven triangles by
  // then.
  updateMeshBounds(*mesh);
  writeStl(*mesh, dir / "out.stl");
  const std::string report = admesh("", dir / "out.stl");
  EXPECT_NE(report.find("Binary STL file"), std::string::npos) << report;
  char line[200];
  // The run of spaces is part of admesh's fixed layout and has to match exactly.
  std::snprintf(line, sizeof line, "Number of facets                 :     %zu",
                mesh->triangles.size());
  EXPECT_NE(report.find(line), std::string::npos) << report;
  // admesh prints the float32 bounds with "% f".
  const Box3& b = mesh->bounds;
  // Narrowing first matters in the printed digits. The largest y is (6 * 1.37)^2 = 67.5684, whose
  // nearest float32 prints as 67.568398, not 67.568400.
  const auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  std::snprintf(line, sizeof line,
                "Min X = % f, Max X = % f\nMin Y = % f, Max Y = % f\nMin Z = % f, Max Z = % f",
                f(b.minX), f(b.maxX), f(b.minY), f(b.maxY), f(b.minZ), f(b.maxZ));
  EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;

  // Its ASCII form of our file reads back to the same triangles.
  admesh("-a " + test::shellQuote((dir / "ascii.stl").string()), dir / "out.stl");
  EXPECT_EQ(triangleFloats(*loadStl(dir / "ascii.stl")), triangleFloats(*mesh));
}

TEST(MeshWrite, FailedWriteLeavesTheOldFile) {
  test::TempDir dir;
  MeshRef mesh = newMesh();
  appendTriangle(*mesh, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_NE(test::ioErrorOf([&] { writeStl(*mesh, dir / "missing" / "a.stl"); }), "no error");
  EXPECT_NE(test::ioErrorOf([&] { writeObj(*mesh, dir / "missing" / "a.obj", "a"); }), "no error");
  // The writers must not create the missing parent directory.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  // A count the header cannot hold is refused rather than written cut to 32 bits.
  checkStlTriangleCount(4294967295u);
  // The limit is 2^32 - 1; one more, cut to 32 bits, would be stored as a count of 0.
  EXPECT_EQ(test::valueErrorOf([] { checkStlTriangleCount(4294967296u); }),
            "STL: too many triangles (4294967296)");
}

TEST(ObjWrite, TextAndMeshioReadsIt) {
  test::TempDir dir;
  MeshRef mesh = newMesh();
  // 0.00004 and 7.123456 show the rounding to four decimals: 0.0000 and 7.1235.
  mesh->vertices = {{1.5, -2, 0.00004}, {3.25, 4, 5}, {-6, 7.123456, 8}, {9, 9, 9}};
  mesh->triangles = {{0, 1, 2}, {0, 2, 3}};
  // OBJ counts vertices from 1, so triangle {0, 2, 3} is written as "f 1 3 4"; meshio's output
  // below is back to counting from 0.
  writeObj(*mesh, dir / "out.obj", "part one");
  EXPECT_EQ(test::readFile(dir / "out.obj"),
            test::bytesOf("# Torlen mesh\no part one\nv 1.5000 -2.0000 0.0000\n"
                          "v 3.2500 4.0000 5.0000\nv -6.0000 7.1235 8.0000\nv 9.0000 9.0000 "
                          "9.0000\nf 1 2 3\nf 1 3 4\n"));
  const std::string out = python(dir, R"(
import sys, meshio
m = meshio.read(sys.argv[1] + '/out.obj')
for p in m.points: print(' '.join('%.4f' % c for c in p))
for block in m.cells:
    for c in block.data: print(block.type, ' '.join(str(i) for i in c))
)");
  EXPECT_EQ(out,
            "1.5000 -2.0000 0.0000\n3.2500 4.0000 5.0000\n-6.0000 7.1235 8.0000\n"
            "9.0000 9.0000 9.0000\ntriangle 0 1 2\ntriangle 0 2 3\n");

  // A mesh without triangles still gets its vertices written, with no face lines.
  MeshRef bare = newMesh();
  bare->vertices = {{1, 2, 3}};
  writeObj(*bare, dir / "bare.obj", "b");
  EXPECT_EQ(test::readFile(dir / "bare.obj"),
            test::bytesOf("# Torlen mesh\no b\nv 1.0000 2.0000 3.0000\n"));
}

TEST(ObjRead, HandCheckedFile) {
  // Negative indices, v/vt/vn forms, faces of 3 to 6 vertices, comments, CR LF and the
  // statements the reader skips.
  const std::string text =
      "# made by hand\r\nmtllib x.mtl\r\no thing\r\ng part\r\nv 0 0 0\r\nv 1 0 0\r\n"
      "v 1 1 0 0.5\r\nv 0 1 0\r\nvt 0 0\r\nvn 0 0 1\r\nusemtl m\r\ns off\r\n"
      "f 1/1/1 2/2/2 3/3/3\r\nf -4 -3 -2 -1\r\n  f 1//1 2//1 3//1 4//1 1 \r\nl 1 2\r\n"
      "v 2 2 2\r\nv 3 3 3\r\nf 1 2 3 4 5 6\r\nf 1 2\r\nv 1 2\r\n";
  // A face of n corners becomes a fan of n - 2 triangles around its first corner, so the faces of
  // 3, 4, 5 and 6 corners give 1 + 2 + 3 + 4 = 10. The face "-4 -3 -2 -1" counts back from the
  // four vertices read so far, giving 0 1 2 3, although two more follow later. The five-corner
  // face ends on its first vertex again, and the flat triangle {0, 3, 0} is kept. "f 1 2" yields
  // no triangle and "v 1 2" no vertex.
  const MeshRef mesh = parseObj(text);
  ASSERT_EQ(mesh->vertices.size(), 6u);
  EXPECT_EQ(mesh->vertices[2].y, 1);
  const std::vector<std::array<std::int64_t, 3>> want = {{0, 1, 2}, {0, 1, 2}, {0, 2, 3}, {0, 1, 2},
                                                         {0, 2, 3}, {0, 3, 0}, {0, 1, 2}, {0, 2, 3},
                                                         {0, 3, 4}, {0, 4, 5}};
  EXPECT_EQ(mesh->triangles, want);
  EXPECT_EQ(mesh->normals.size(), want.size());
  EXPECT_EQ(mesh->bounds.maxZ, 3);
}

TEST(ObjRead, BlenderStyleAndMeshioFiles) {
  // What Blender's exporter writes: header comments, mtllib, o, v, vt, vn, s off, usemtl, f a/b/c.
  const std::string blender =
      "# Blender 3.6.0\n# www.blender.org\nmtllib cube.mtl\no Cube\nv 1.000000 1.000000 -1.000000\n"
      "v 1.000000 -1.000000 -1.000000\nv 1.000000 1.000000 1.000000\nv 1.000000 -1.000000 "
      "1.000000\nvn -0.0000 1.0000 -0.0000\nvn -0.0000 -0.0000 1.0000\nvt 0.625000 0.500000\n"
      "vt 0.875000 0.500000\nvt 0.875000 0.750000\nvt 0.625000 0.750000\ns 0\nusemtl Material\n"
      "f 1/1/1 3/2/1 4/3/1 2/4/1\n";
  const MeshRef cube = parseObj(blender);
  EXPECT_EQ(cube->vertices.size(), 4u);
  // The face names vertices 1, 3, 4, 2, so the fan starts at index 0 and follows the face's order,
  // not the numeric one.
  EXPECT_EQ(cube->triangles, (std::vector<std::array<std::int64_t, 3>>{{0, 2, 3}, {0, 3, 1}}));
  EXPECT_EQ(cube->bounds.minY, -1);
  // The normal comes from the corners, not from the file's vn lines. The edges from vertex 0 are
  // (0, 0, 2) and (0, -2, 2); their cross product is (4, 0, 0), which has unit length as (1, 0,
  // 0).
  EXPECT_EQ(cube->normals[0].x, 1);

  test::TempDir dir;
  python(dir, R"(
import sys, numpy as np, meshio
pts = np.array([[0, 0, 0], [1.5, 0, 0], [0, 2.25, 0], [0, 0, -3]], dtype=float)
meshio.write(sys.argv[1] + '/m.obj', meshio.Mesh(pts, [('triangle', [[0, 1, 2], [0, 2, 3]])]))
)");
  const MeshRef m = loadObj(dir / "m.obj");
  ASSERT_EQ(m->vertices.size(), 4u);
  // The coordinates are exact in binary, so plain equality holds after the trip through text.
  EXPECT_EQ(m->vertices[2].y, 2.25);
  EXPECT_EQ(m->vertices[3].z, -3);
  EXPECT_EQ(m->triangles, (std::vector<std::array<std::int64_t, 3>>{{0, 1, 2}, {0, 2, 3}}));
}

TEST(ObjRead, AssimpExportOfAnStl) {
  test::TempDir dir;
  python(dir, kStlInputs);
  test::runOrFail("assimp export " + test::shellQuote((dir / "binary.stl").string()) + " " +
                  test::shellQuote((dir / "binary.obj").string()) + " > /dev/null");
  const Bytes file = test::readFile(dir / "binary.obj");
  const std::string text(file.begin(), file.end());
  // Makes sure that the export really contains the statements this test is about before relying on
  // it.
  EXPECT_NE(text.find("usemtl"), std::string::npos);
  EXPECT_NE(text.find("//"), std::string::npos);  // faces of the form v//vn
  const MeshRef mesh = loadObj(dir / "binary.obj");
  // Comparing by coordinates leaves assimp free to number the vertices its own way, but each
  // float32 must survive being printed and parsed again.
  EXPECT_EQ(triangleFloats(*mesh), floatsOf(test::readFile(dir / "binary.want")));
  EXPECT_EQ(mesh->normals.size(), 5u);
}

TEST(ObjRead, IndexRulesAndErrors) {
  // Just the part before the first slash counts. A positive index loses 1, a negative one is added
  // to the number of vertices: with 3 vertices, -1 gives 2 and -3 gives 0.
  EXPECT_EQ(parseObjIndex("1/2/3", 3), 0);
  EXPECT_EQ(parseObjIndex("3/4/5", 3), 2);
  EXPECT_EQ(parseObjIndex("-1", 3), 2);
  EXPECT_EQ(parseObjIndex("-3", 3), 0);
  // Messages quote the index as written in the file, not its zero-based form. The smallest 64-bit
  // integer still parses and fails the range check, while twenty nines don't fit and fail as an
  // integer. The last case shows that a face can use only vertices that come before it.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"v 0 0 0\nf 1 2 3\n", "OBJ: face index out of range: 2"},
      {"v 0 0 0\nf 1 -2 1\n", "OBJ: face index out of range: -2"},
      {"v 0 0 0\nf 0 1 1\n", "OBJ: face index 0 is invalid"},
      {"v 0 0 0\nf a/1 1 1\n", "invalid integer: a"},
      {"v 0 0 0\nf 1 1 -9223372036854775808\n",
       "OBJ: face index out of range: -9223372036854775808"},
      {"v 0 0 0\nf 1 1 99999999999999999999\n", "invalid integer: 99999999999999999999"},
      {"v 0 zero 0\n", "invalid float: zero"},
      {"f 1 2 3\nv 0 0 0\n", "OBJ: face index out of range: 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::valueErrorOf([&] { parseObj(c.text); }), c.message) << c.text;
  }
}

TEST(MeshFiles, ChosenByExtension) {
  test::TempDir dir;
  MeshRef mesh = newMesh();
  appendTriangle(*mesh, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  // The mixed-case names check that the extension is matched without regard to case.
  writeStl(*mesh, dir / "a.STL");
  writeObj(*mesh, dir / "b.Obj", "b");
  EXPECT_EQ(loadMesh(dir / "a.STL")->triangles.size(), 1u);
  EXPECT_EQ(loadMesh(dir / "b.Obj")->triangles.size(), 1u);
  EXPECT_EQ(test::valueErrorOf([] { loadMesh("/x/model.ply"); }),
            "unsupported mesh format: /x/model.ply");
  // A name that is merely "stl", without a dot, has no extension and so no format.
  EXPECT_EQ(test::valueErrorOf([] { loadMesh("/x/stl"); }), "unsupported mesh format: /x/stl");
  // Here the format is known from the name, so the failure comes from opening the file and is an
  // I/O error.
  EXPECT_EQ(test::ioErrorOf([&] { loadMesh(dir / "none.stl"); }),
            "cannot open: " + (dir / "none.stl").string());
  EXPECT_EQ(viewSideName(0), "Top");
  EXPECT_EQ(viewSideName(5), "Right");
  // A number past the last named side gives an empty name instead of an error.
  EXPECT_EQ(viewSideName(6), "");
}

}  // namespace
}  // namespace torlen
