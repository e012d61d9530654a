// Oracle: spirv-val --target-env vulkan1.0 and spirv-dis (Debian spirv-tools) on modules that
// declare the built-ins of both stages.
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
using test::countOf;
using test::holds;
using test::id;

// Reads each named built-in in the body, so that the module uses what it declares.
void readAll(SpirvBuilder& b, const std::vector<std::string>& names) {
  // The same name may come twice in the list; the repeated request must hand back the symbol
  // already made, which the counts in the test below depend on.
  for (const std::string& name : names) {
    ShaderSymbol s = builtinVariable(b, name, 1);
    // Outputs such as gl_Position are declared but not loaded. Inputs are loaded through their
    // pointer, and the loaded value itself is dropped.
    if (s.storage == spv::StorageInput) emitValue(b, spv::OpLoad, s.type, std::array{s.pointerId});
  }
}

TEST(SpirvBuiltins, EachStageDeclaresItsOwnOnce) {
  struct Case {
    std::uint8_t stage;
    std::vector<std::string> names;
    std::vector<std::string> decorations;  // "BuiltIn X" in the order of the names
  };
  // The first case asks for four names but expects three decorations, because gl_VertexID comes
  // twice. A second variable for it would break the size check and both counts at the end.
  const Case cases[] = {
      {0,
       {"gl_Position", "gl_VertexID", "gl_InstanceID", "gl_VertexID"},
       {"BuiltIn Position", "BuiltIn VertexIndex", "BuiltIn InstanceIndex"}},
      {1,
       {"gl_FragCoord", "gl_FrontFacing", "gl_FragCoord", "gl_FragDepth"},
       {"BuiltIn FragCoord", "BuiltIn FrontFacing", "BuiltIn FragDepth"}},
      {1, {"gl_FragCoord"}, {"BuiltIn FragCoord"}},
  };
  for (const Case& c : cases) {
    SpirvBuilder b;
    b.stage = c.stage;
    readAll(b, c.names);
    // Of these cases the flag must be set in the second alone, the one that asks for gl_FragDepth.
    EXPECT_EQ(b.writesFragDepth, b.builtinSymbols.contains("gl_FragDepth"));
    std::vector<std::string> lines = checkedLines(b);
    EXPECT_EQ(b.interfaceIds.size(), c.decorations.size());
    // The size check above does not stop the test, so the loop is bounded by both lists and cannot
    // read past a short interface list.
    for (std::size_t i = 0; i < c.decorations.size() && i < b.interfaceIds.size(); ++i) {
      std::uint32_t v = b.interfaceIds[i];
      EXPECT_TRUE(holds(lines, "OpDecorate " + id(v) + " " + c.decorations[i])) << id(v);
      // The space after the id keeps it from also matching a longer id that begins with the same
      // digits.
      EXPECT_EQ(countOf(lines, "OpDecorate " + id(v) + " "), 1u) << c.decorations[i];
    }
    EXPECT_EQ(countOf(lines, "OpVariable"), c.decorations.size());
    EXPECT_EQ(countOf(lines, "BuiltIn"), c.decorations.size());
  }
}

TEST(SpirvBuiltins, SymbolsAndIds) {
  SpirvBuilder b;
  b.stage = 1;
  std::uint32_t before = b.nextId;
  ShaderSymbol coord = builtinVariable(b, "gl_FragCoord", 4);
  // The variable's id is taken before its new pointer type's.
  EXPECT_EQ(coord.pointerId, before);
  EXPECT_LT(coord.pointerId, pointerTypeId(b, spv::StorageInput, parseTypeName("vec4", 1)));
  EXPECT_EQ(coord.storage, spv::StorageInput);
  EXPECT_EQ(coord.type, parseTypeName("vec4", 1));
  EXPECT_EQ(coord.member, -1);
  EXPECT_EQ(coord.valueId, 0u);
  EXPECT_EQ(coord.loadAs.comps, 0);
  // The size is kept to show that the second request appends no words. That request passes another
  // line number, so the line plays no part in finding the symbol.
  std::size_t words = b.globals.size();
  EXPECT_EQ(builtinVariable(b, "gl_FragCoord", 9).pointerId, coord.pointerId);
  EXPECT_EQ(b.globals.size(), words);
  EXPECT_FALSE(b.writesFragDepth);
  // The flag was still false after gl_FragCoord; asking for gl_FragDepth is what turns it on.
  ShaderSymbol depth = builtinVariable(b, "gl_FragDepth", 5);
  EXPECT_EQ(depth.storage, spv::StorageOutput);
  EXPECT_TRUE(b.writesFragDepth);
}

TEST(SpirvBuiltins, RefusesTheOtherStagesAndUnknownNames) {
  struct Case {
    std::uint8_t stage;
    const char* name;
    const char* message;
  };
  // Two kinds of refusal: a name that belongs to the other stage is told so, while a name known to
  // neither, gl_PointSize among them, counts as undeclared.
  const Case cases[] = {
      {0, "gl_FragDepth", "line 3: gl_FragDepth in a vertex shader"},
      {0, "gl_FragCoord", "line 3: gl_FragCoord in a vertex shader"},
      {0, "gl_FrontFacing", "line 3: gl_FrontFacing in a vertex shader"},
      {1, "gl_VertexID", "line 3: gl_VertexID in a fragment shader"},
      {1, "gl_Position", "line 3: gl_Position in a fragment shader"},
      {1, "gl_InstanceID", "line 3: gl_InstanceID in a fragment shader"},
      {1, "gl_PointSize", "line 3: 'gl_PointSize' is not declared"},
      {0, "x", "line 3: 'x' is not declared"},
  };
  for (const Case& c : cases) {
    SpirvBuilder b;
    b.stage = c.stage;
    EXPECT_EQ(test::valueErrorOf([&] { builtinVariable(b, c.name, 3); }), c.message);
    // Nothing of the refused declaration remains.
    EXPECT_TRUE(b.globals.empty() && b.decorations.empty() && b.interfaceIds.empty()) << c.name;
    // This matters most for the first case: gl_FragDepth is refused in the vertex stage before the
    // flag could be set.
    EXPECT_FALSE(b.writesFragDepth);
  }
}

}  // namespace
}  // namespace torlen
