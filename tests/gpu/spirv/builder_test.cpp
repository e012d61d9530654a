// Oracle: spirv-dis and spirv-val --target-env vulkan1.0 (Debian spirv-tools) on what the builder
// wrote, wrapped in a minimal fragment module.
#include <gtest/gtest.h>

#include <bit>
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
using test::type;

// Changes its own copy of the element type. A stride of 0 leaves the array without an ArrayStride
// decoration.
ShaderType arrayOf(ShaderType t, std::int64_t length, std::int64_t stride = 0) {
  t.arrayLen = length;
  t.arrayStride = stride;
  return t;
}

TEST(SpirvTypes, NamesAndShapes) {
  struct Case {
    ShaderType type;
    const char* name;
  };
  const Case cases[] = {
      {type("bvec3"), "bvec3"},
      {type("mat3"), "mat3"},
      {arrayOf(type("int"), 5), "int[5]"},
      {arrayOf(type("vec4"), 3, 16), "vec4[3]"},
      {type("uvec2"), "uvec2"},
      {type("ivec4"), "ivec4"},
      {type("void"), "void"},
      {type("usampler2DArray"), "usampler2DArray"},
  };
  for (const Case& c : cases) EXPECT_EQ(typeName(c.type), c.name);
  // The fields after the scalar kind give the shape, then array length and stride, then the
  // sampler name. A sampler has the kind scVoid, so only its name tells it from void.
  EXPECT_EQ(type("mat4"), (ShaderType{scFloat, 4, 4, 0, 0, {}}));
  EXPECT_EQ(type("sampler2DMS"), (ShaderType{scVoid, 1, 0, 0, 0, "sampler2DMS"}));
  // One level is removed at a time: a matrix gives its column, a vector its scalar. The array
  // level goes first, so mat2[4] gives mat2 and not vec2.
  EXPECT_EQ(elementType(type("mat3")), type("vec3"));
  EXPECT_EQ(elementType(type("ivec2")), type("int"));
  EXPECT_EQ(elementType(arrayOf(type("mat2"), 4, 32)), type("mat2"));
  // The key joins the fields with dots, so types that differ in any field get different cache
  // entries. Here scFloat is 4, followed by 4 components, three zeros and an empty sampler name.
  EXPECT_EQ(typeKey(type("vec4")), "4.4.0.0.0.");
  EXPECT_EQ(typeKey(type("uint")), "3.1.0.0.0.");
  EXPECT_EQ(typeKey(type("sampler2D")), "0.1.0.0.0.sampler2D");
  // The line number passed in goes into the message.
  EXPECT_EQ(test::valueErrorOf([] { parseTypeName("dvec2", 7); }), "line 7: type 'dvec2'");
  // A kind outside the enum must raise, not index past a table.
  EXPECT_EQ(test::valueErrorOf([] {
              typeName(ShaderType{static_cast<ScalarKind>(9), 1, 0, 0, 0, {}});
            }),
            "internal error: no type has the kind 9");
  // The prefix decides what a sample yields: u gives uint, i gives int, and none gives float.
  EXPECT_EQ(samplerKind("usampler2D"), scUint);
  EXPECT_EQ(samplerKind("isampler2DArray"), scInt);
  EXPECT_EQ(samplerKind("sampler2DMS"), scFloat);
  EXPECT_TRUE(isScalar(type("bool")));
  // Void and samplers share the kind scVoid, so both have to be kept out of the scalars.
  EXPECT_FALSE(isScalar(type("void")));
  EXPECT_FALSE(isScalar(type("sampler2D")));
  EXPECT_FALSE(isScalar(arrayOf(type("float"), 2)));
  EXPECT_TRUE(isVector(type("bvec2")));
  EXPECT_FALSE(isVector(type("mat2")));
  EXPECT_TRUE(isNumeric(type("mat2")));
  // Bools have no arithmetic, and an array is not numeric even when its elements are.
  EXPECT_FALSE(isNumeric(type("bvec2")));
  EXPECT_FALSE(isNumeric(arrayOf(type("float"), 2)));
  EXPECT_TRUE(isScalarTypeName("bool"));
  EXPECT_FALSE(isScalarTypeName("vec2"));
}

// SPIR-V forbids declaring the same non-aggregate type twice, so the builder caches ids by key.
// The test asks for things twice and compares ids, then counts the declarations in the
// disassembly.
TEST(SpirvBuilder, EveryTypeAndConstantHasOneId) {
  SpirvBuilder b;
  b.stage = 1;
  std::uint32_t vec4 = typeId(b, type("vec4"));
  EXPECT_EQ(typeId(b, type("vec4")), vec4);
  std::uint32_t floatId = typeId(b, type("float"));
  EXPECT_LT(floatId, vec4);  // made for the vector, first
  std::uint32_t int0 = intConst(b, 0), uint0 = uintConst(b, 0);
  // The two zeros compare equal as floats but differ in their sign bit, so the cache has to tell
  // constants apart by bits.
  std::uint32_t zero = floatConst(b, 0.0f), minusZero = floatConst(b, -0.0f);
  EXPECT_NE(int0, uint0);
  EXPECT_NE(zero, minusZero);
  EXPECT_EQ(intConst(b, 0), int0);
  // Bool constants are cached by the raw value, not its truth: 5 and 1 get separate ids, and both
  // are written as OpConstantTrue below.
  std::uint32_t true5 = constId(b, type("bool"), 5), true1 = constId(b, type("bool"), 1);
  EXPECT_NE(true5, true1);
  std::uint32_t falseId = constId(b, type("bool"), 0);
  // The stride belongs to the key. If both arrays shared an id, the ArrayStride decoration would
  // apply to the plain one too.
  std::uint32_t stridden = typeId(b, arrayOf(type("float"), 4, 16));
  std::uint32_t plain = typeId(b, arrayOf(type("float"), 4));
  EXPECT_NE(stridden, plain);
  std::uint32_t layers = typeId(b, type("sampler2DArray"));
  std::uint32_t ms = typeId(b, type("sampler2DMS"));
  std::uint32_t ints = typeId(b, type("isampler2D"));
  std::uint32_t matrix = typeId(b, type("mat3"));
  // An array of samplers is an array, of the one sampled image type.
  std::uint32_t samplers = typeId(b, arrayOf(type("sampler2DArray"), 3));
  std::uint32_t fn = functionTypeId(b, type("float"), std::vector<std::uint32_t>{vec4, vec4});
  EXPECT_EQ(functionTypeId(b, type("float"), std::vector<std::uint32_t>{vec4, vec4}), fn);
  // The storage class is part of a pointer type, so Private and Function pointers to vec4 need
  // separate ids.
  std::uint32_t pointer = pointerTypeId(b, spv::StoragePrivate, type("vec4"));
  EXPECT_EQ(pointerTypeId(b, spv::StoragePrivate, type("vec4")), pointer);
  EXPECT_NE(pointerTypeId(b, spv::StorageFunction, type("vec4")), pointer);
  ShaderValue ones = oneOf(b, type("vec3"));
  EXPECT_EQ(ones.type, type("vec3"));
  EXPECT_TRUE(isConstant(b, ones.id));
  // A composite constant counts as constant but has no entry in constValues, so a lookup there has
  // to allow for its absence.
  EXPECT_EQ(b.constValues.count(ones.id), 0u);
  EXPECT_EQ(oneOf(b, type("vec3")).id, ones.id);
  EXPECT_EQ(zeroOf(b, type("uint")).id, uint0);
  // Float constants are stored as their bits in a signed integer: 1.0f is held as 1065353216.
  EXPECT_EQ(b.constValues.at(floatConst(b, 1.0f)), std::bit_cast<std::int32_t>(1.0f));
  EXPECT_EQ(b.constTypes.at(uint0), type("uint"));

  std::vector<std::string> lines = checkedLines(b);
  EXPECT_EQ(countOf(lines, "OpTypeFloat 32"), 1u);
  EXPECT_EQ(countOf(lines, "OpTypeVector " + id(floatId) + " 4"), 1u);
  // Calling typeId after the module was written is fine here, because the type is already cached
  // and the call only looks up its id.
  EXPECT_TRUE(
      holds(lines, id(true5) + " = OpConstantTrue %" + std::to_string(typeId(b, type("bool")))));
  EXPECT_TRUE(
      holds(lines, id(true1) + " = OpConstantTrue %" + std::to_string(typeId(b, type("bool")))));
  EXPECT_TRUE(
      holds(lines, id(falseId) + " = OpConstantFalse %" + std::to_string(typeId(b, type("bool")))));
  EXPECT_TRUE(holds(lines, "OpDecorate " + id(stridden) + " ArrayStride 16"));
  EXPECT_EQ(countOf(lines, "ArrayStride"), 1u);
  EXPECT_TRUE(holds(lines, id(matrix) + " = OpTypeMatrix " + id(typeId(b, type("vec3"))) + " 3"));
  // Both oneOf calls for vec3 must lead to a single composite.
  EXPECT_EQ(countOf(lines, "OpConstantComposite"), 1u);
  std::string floatText = id(floatId), intText = id(typeId(b, type("int")));
  // After the dimension come depth, arrayed, multisampled and sampled. The array sampler therefore
  // has 0 1 0 1, the multisampled one 0 0 1 1, and the plain int one 0 0 0 1.
  EXPECT_EQ(countOf(lines, "OpTypeImage " + floatText + " 2D 0 1 0 1 Unknown"), 1u);
  EXPECT_EQ(countOf(lines, "OpTypeImage " + floatText + " 2D 0 0 1 1 Unknown"), 1u);
  EXPECT_EQ(countOf(lines, "OpTypeImage " + intText + " 2D 0 0 0 1 Unknown"), 1u);
  EXPECT_TRUE(holds(lines, intText + " = OpTypeInt 32 1"));
  // One each for sampler2DArray, sampler2DMS and isampler2D; the array of three samplers adds
  // none.
  EXPECT_EQ(countOf(lines, "OpTypeSampledImage"), 3u);
  // The image under a sampled image is cached separately, with "image:" before the sampler's key.
  std::uint32_t image = b.typeIds.at("image:" + typeKey(type("sampler2DArray")));
  EXPECT_TRUE(holds(lines, id(layers) + " = OpTypeSampledImage " + id(image)));
  // The length operand is a uint constant made along with the array type, so uintConst finds its
  // existing id here.
  EXPECT_TRUE(
      holds(lines, id(samplers) + " = OpTypeArray " + id(layers) + " " + id(uintConst(b, 3))));
  (void)ms;
  (void)ints;
}

TEST(SpirvBuilder, BodyInstructionsOpenBlocksAfterATerminator) {
  SpirvBuilder b;
  b.stage = 1;
  b.noContraction = true;
  std::uint32_t v = localVariable(b, type("vec3"));
  ShaderValue x = emitValue(b, spv::OpLoad, type("vec3"), std::array{v});
  ShaderValue one = ShaderValue{floatConst(b, 1.0f), type("float")};
  // Splatting to one component, or splatting a value that already has the asked width, returns the
  // same id and emits nothing.
  EXPECT_EQ(splat(b, one, 1).id, one.id);
  EXPECT_EQ(splat(b, x, 3).id, x.id);
  // A constant splats to a constant composite, while the runtime value below needs an
  // OpCompositeConstruct in the function body.
  ShaderValue constant3 = splat(b, one, 3);
  EXPECT_TRUE(isConstant(b, constant3.id));
  ShaderValue first = extract(b, x, 0);
  ShaderValue built = splat(b, first, 3);
  EXPECT_FALSE(isConstant(b, built.id));
  EXPECT_EQ(extract(b, one, 0).id, one.id);  // a scalar constant is its own component 0
  markNoContraction(b, built);
  // A constant is left undecorated, which is why the disassembly holds NoContraction just once.
  markNoContraction(b, constant3);
  // Points at component 1 of the variable, so the store writes a single float and not the whole
  // vector.
  std::uint32_t y = accessChain(b, spv::StorageFunction, type("float"), v, intConst(b, 1));
  emitInstr(b, spv::OpStore, std::array{y, first.id});
  // A return closes the block; the next instruction opens one with a label of its own.
  emitInstr(b, spv::OpReturn, {});
  // Tells the builder that the current block has ended, so the next instruction cannot simply be
  // appended to it.
  b.blockClosed = true;
  std::uint32_t before = b.nextId;
  ShaderValue again = emitValue(b, spv::OpLoad, type("vec3"), std::array{v});
  // The automatic label takes the next free id and the load the one after: if before is 40, the
  // label is 40 and the load 41.
  EXPECT_EQ(again.id, before + 1);
  // The id is reserved first because the branch names a block that starts only afterwards.
  std::uint32_t label = newId(b);
  emitInstr(b, spv::OpBranch, std::array{label});
  startBlock(b, label);
  EXPECT_FALSE(b.blockClosed);

  std::vector<std::string> lines = checkedLines(b);
  EXPECT_TRUE(holds(lines, id(v) + " = OpVariable " +
                               id(pointerTypeId(b, spv::StorageFunction, type("vec3"))) +
                               " Function"));
  EXPECT_TRUE(holds(lines, id(built.id) + " = OpCompositeConstruct " + id(typeId(b, type("vec3"))) +
                               " " + id(first.id) + " " + id(first.id) + " " + id(first.id)));
  EXPECT_TRUE(holds(lines, id(first.id) + " = OpCompositeExtract " + id(typeId(b, type("float"))) +
                               " " + id(x.id) + " 0"));
  EXPECT_TRUE(holds(lines, "OpDecorate " + id(built.id) + " NoContraction"));
  EXPECT_EQ(countOf(lines, "NoContraction"), 1u);
  EXPECT_TRUE(holds(lines, id(before) + " = OpLabel"));
  EXPECT_TRUE(holds(lines, id(label) + " = OpLabel"));
  EXPECT_LT(before, again.id);
}

TEST(SpirvBuilder, RefusesWhatSpirvCannotSay) {
  SpirvBuilder b;
  // 2^31 is one above the largest signed 32-bit value, and the next check is one below the
  // smallest. The third, exactly -2^31, still fits.
  EXPECT_EQ(test::valueErrorOf([&] { intConst(b, std::int64_t{1} << 31); }),
            "internal error: the int constant 2147483648 is outside 32 bits");
  EXPECT_EQ(test::valueErrorOf([&] { intConst(b, -(std::int64_t{1} << 31) - 1); }),
            "internal error: the int constant -2147483649 is outside 32 bits");
  EXPECT_EQ(test::valueErrorOf([&] { intConst(b, -(std::int64_t{1} << 31)); }), "no error");
  // 65,535 words is the most an instruction's first word can count.
  ShaderValue one{floatConst(b, 1.0f), type("float")};
  ShaderType wide = arrayOf(type("float"), 65533);
  // A composite spends three words on the opcode, result type and result id. With 65,532 parts it
  // takes 65,535 words and just fits; one more part makes 65,536.
  std::vector<std::uint32_t> fits(65532, one.id), tooMany(65533, one.id);
  // Set so that the errors below name this line.
  b.line = 12;
  EXPECT_EQ(test::valueErrorOf([&] { makeComposite(b, arrayOf(type("float"), 65532), fits); }),
            "no error");
  EXPECT_EQ(test::valueErrorOf([&] { makeComposite(b, wide, tooMany); }),
            "line 12: the shader is too large for SPIR-V");
  // A function type also has three words before its parameters, so 65,534 of them make 65,537
  // words.
  std::vector<std::uint32_t> params(65534, typeId(b, type("float")));
  EXPECT_EQ(test::valueErrorOf([&] { functionTypeId(b, type("void"), params); }),
            "line 12: the shader is too large for SPIR-V");
}

}  // namespace
}  // namespace torlen
