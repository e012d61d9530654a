// Oracle: spirv-val --target-env vulkan1.0 and spirv-dis (Debian spirv-tools) on loads and
// element accesses of places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/spirv/spirv_module.h"
#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::checkedLines;
using test::holds;
using test::id;
using test::type;

// Checks how places in a shader are read: first how swizzle selectors become component numbers,
// then the loads and element accesses made from places. The second case gathers its instructions
// in one builder, has the finished module validated and disassembled, and looks for exact lines in
// the text. The builder picks the ids, so the expected lines are put together from the ids it
// returned.
TEST(SpirvPlaces, SwizzlesNameComponentsOfAnyOfTheThreeSets) {
  struct Case {
    const char* selector;
    std::int64_t size;
    std::vector<std::int64_t> components;
    const char* message;
  };
  // Letters of different sets may be mixed: s and x are both component 0, so "sx" gives {0, 0},
  // and a is component 3. The size bounds each letter: w is component 3, one too many for a vector
  // of 3.
  const Case cases[] = {
      {"zyx", 3, {2, 1, 0}, "no error"},
      {"rgba", 4, {0, 1, 2, 3}, "no error"},
      {"sx", 2, {0, 0}, "no error"},
      {"xa", 4, {0, 3}, "no error"},
      {"y", 2, {1}, "no error"},
      {"w", 3, {}, "line 6: '.w' of a vector of 3"},
      {"xyzwx", 4, {}, "line 6: '.xyzwx' names more than four components"},
      {"xk", 2, {}, "line 6: '.xk' is not understood"},
      {"xq", 2, {}, "line 6: '.xq' of a vector of 2"},
      {"xyzw", 3, {}, "line 6: '.xyzw' of a vector of 3"},
      // Each letter is checked before the next one is read, the count after the last.
      {"xxxxxk", 4, {}, "line 6: '.xxxxxk' is not understood"},
  };
  for (const Case& c : cases) {
    ExprNode node;
    node.kind = ekField;
    node.text = c.selector;
    node.line = 6;
    std::vector<std::int64_t> got;
    // A refused selector throws before the assignment, so got stays empty, as the refused rows
    // expect.
    EXPECT_EQ(test::valueErrorOf([&] { got = parseSwizzle(node, c.size); }), c.message)
        << c.selector;
    EXPECT_EQ(got, c.components) << c.selector;
  }
}

TEST(SpirvPlaces, LoadsAndElements) {
  SpirvBuilder b;
  b.stage = 1;
  ShaderType vec4 = type("vec4");
  std::uint32_t v = localVariable(b, vec4);
  ShaderPlace whole{true, v, vec4, spv::StorageFunction, {}};
  ShaderPlace swizzled = whole;
  // The place keeps its type vec4; only the type of its value changes, two components making a
  // vec2.
  swizzled.swizzle = {2, 0};
  EXPECT_EQ(placeValueType(swizzled), type("vec2"));
  EXPECT_EQ(placeValueType(whole), vec4);
  ShaderValue zx = loadPlace(b, swizzled);
  EXPECT_EQ(zx.type, type("vec2"));

  ShaderType floats = type("float");
  floats.arrayLen = 4;
  std::uint32_t a = localVariable(b, floats);
  ShaderPlace array{true, a, floats, spv::StorageFunction, {}};
  ShaderValue loaded = loadPlace(b, array);
  ShaderPlace second = placeElement(b, array, intConst(b, 1));
  EXPECT_EQ(second.type, type("float"));
  EXPECT_EQ(second.storage, spv::StorageFunction);
  std::uint32_t m = localVariable(b, type("mat3"));
  ShaderPlace column =
      placeElement(b, ShaderPlace{true, m, type("mat3"), spv::StorageFunction, {}}, intConst(b, 2));
  EXPECT_EQ(column.type, type("vec3"));
  ShaderPlace component = placeElement(b, swizzled, intConst(b, 3));
  EXPECT_EQ(component.type, type("float"));
  EXPECT_TRUE(component.swizzle.empty());
  ShaderValue c = loadPlace(b, column);

  std::vector<std::string> lines = checkedLines(b);
  // One load of the whole vector, both operands of the shuffle.
  std::string load = " = OpLoad " + id(typeId(b, vec4)) + " " + id(v);
  EXPECT_EQ(test::countOf(lines, load), 1u);
  std::string loadedVec4;
  // loadPlace returned the id of the shuffle, not of the load under it, so that one is cut from
  // the front of its line.
  for (const std::string& line : lines)
    if (line.ends_with(load)) loadedVec4 = line.substr(0, line.size() - load.size());
  EXPECT_TRUE(holds(lines, id(zx.id) + " = OpVectorShuffle " + id(typeId(b, type("vec2"))) + " " +
                               loadedVec4 + " " + loadedVec4 + " 2 0"));
  EXPECT_TRUE(holds(lines, id(loaded.id) + " = OpLoad " + id(typeId(b, floats)) + " " + id(a)));
  // These ids are asked for after the module was written, so the builder must give the earlier id
  // again for the same type or constant; a new one would stand in no line.
  EXPECT_TRUE(holds(lines, id(second.pointerId) + " = OpAccessChain " +
                               id(pointerTypeId(b, spv::StorageFunction, type("float"))) + " " +
                               id(a) + " " + id(intConst(b, 1))));
  EXPECT_TRUE(holds(
      lines, id(c.id) + " = OpLoad " + id(typeId(b, type("vec3"))) + " " + id(column.pointerId)));

  ShaderType uniforms = floats;
  uniforms.arrayStride = 16;
  // Comes after the module was checked, as 99 is an invented pointer id. The same float[4] loaded
  // whole from Function storage above.
  ShaderPlace block{true, 99, uniforms, spv::StorageUniform, {}};
  EXPECT_EQ(test::valueErrorOf([&] { loadPlace(b, block); }),
            "line 1: an array of uniforms is read element by element");
}

}  // namespace
}  // namespace torlen
