// Oracle: spirv-val --target-env vulkan1.0 and spirv-dis (Debian spirv-tools) on every
// operator over the kinds and shapes it takes, and on mixed scalar, vector and matrix operands.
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

// A value that is no constant: loaded from a local variable of the type.
ShaderValue variableOf(SpirvBuilder& b, std::string_view name) {
  // The loaded value has no constant behind it, so an operator has to write an instruction. Tests
  // that expect folding build their operands with intConst, uintConst or floatConst instead.
  ShaderType t = type(name);
  return emitValue(b, spv::OpLoad, t, std::array{localVariable(b, t)});
}

// Gives the raw 32 bits of a constant, whatever its type; a float must be bit-cast back by the
// caller. at() throws for an id with no recorded value, so a result that was not folded stops the
// test instead of being compared.
std::int32_t bitsOf(const SpirvBuilder& b, const ShaderValue& v) { return b.constValues.at(v.id); }

TEST(SpirvOperators, RefusalsNameTheOperandsTypes) {
  struct Case {
    const char* op;
    const char* left;
    const char* right;  // empty for a unary operator
    const char* message;
  };
  // The 9 in these messages is the line passed to binaryOp and unaryOp below, so the texts also
  // show that it reaches the error. Wording depends on the case: a size mismatch in a matrix
  // product says "times", and '%' on floats points to mod().
  const Case cases[] = {
      {"+", "vec3", "vec2", "line 9: '+' of a vec3 and a vec2"},
      {"+", "bool", "int", "line 9: '+' of a bool and a int"},
      {"*", "sampler2D", "float", "line 9: '*' of a sampler2D and a float"},
      {"%", "float", "float", "line 9: '%' of a float (mod() is the function for it)"},
      {"%", "vec2", "float", "line 9: '%' of a vec2 (mod() is the function for it)"},
      {"*", "vec4", "mat3", "line 9: a vec4 times a mat3"},
      {"*", "mat2", "mat3", "line 9: a mat2 times a mat3"},
      {"*", "mat3", "vec2", "line 9: a mat3 times a vec2"},
      {"+", "mat3", "vec3", "line 9: '+' of a mat3 and a vec3"},
      {"-", "mat2", "mat3", "line 9: '-' of a mat2 and a mat3"},
      {"%", "mat2", "mat2", "line 9: '%' of a mat2 and a mat2"},
      {"<<", "ivec3", "ivec2", "line 9: '<<' of a ivec3 by a ivec2"},
      {"<<", "float", "int", "line 9: '<<' of a float and a int"},
      {">>", "mat2", "int", "line 9: '>>' of a mat2 and a int"},
      {"&", "bool", "bool", "line 9: '&' of a bool and a bool"},
      {"|", "ivec2", "uvec3", "line 9: '|' of a ivec2 and a uvec3"},
      {"<", "vec2", "vec2", "line 9: '<' of two vectors"},
      {"<", "vec2", "vec3", "line 9: '<' of a vec2 and a vec3"},
      {"==", "vec3", "float", "line 9: '==' of a vec3 and a float"},
      {"==", "bool", "int", "line 9: '==' of a bool and a int"},
      {"<", "bool", "bool", "line 9: '<' of a bool and a bool"},
      {"==", "mat2", "mat2", "line 9: '==' of a mat2 and a mat2"},
      {"==", "bvec2", "bvec3", "line 9: '==' of a bvec2 and a bvec3"},
      {"&&", "bvec2", "bool", "line 9: '&&' of a bvec2 and a bool"},
      {"^^", "bool", "int", "line 9: '^^' of a bool and a int"},
      {"-", "bool", "", "line 9: '-' of a bool"},
      {"-", "sampler2D", "", "line 9: '-' of a sampler2D"},
      {"~", "float", "", "line 9: '~' of a float"},
      {"~", "mat2", "", "line 9: '~' of a mat2"},
      {"!", "bvec2", "", "line 9: '!' of a bvec2"},
      {"!", "int", "", "line 9: '!' of a int"},
  };
  // Each case gets a new builder, so nothing a refused operator has already written can affect the
  // next case.
  for (const Case& c : cases) {
    SpirvBuilder b;
    ShaderValue l = variableOf(b, c.left);
    std::string message = test::valueErrorOf([&] {
      // An empty string starts with its terminating zero, so this test picks the unary form.
      if (*c.right)
        binaryOp(b, c.op, l, variableOf(b, c.right), 9);
      else
        unaryOp(b, c.op, l, 9);
    });
    EXPECT_EQ(message, c.message) << c.left << " " << c.op << " " << c.right;
  }
  SpirvBuilder other;
  EXPECT_EQ(test::valueErrorOf([&] { unaryOp(other, "++", variableOf(other, "int"), 2); }),
            "internal error: no prefix operator '++'");
  // An array is no operand of arithmetic.
  SpirvBuilder b;
  ShaderType floats = type("float");
  // The element type alone would be a legal operand here. Setting the length is what makes the
  // addition fail, and the message has to show it as float[2].
  floats.arrayLen = 2;
  ShaderValue array{emitValue(b, spv::OpLoad, floats, std::array{localVariable(b, floats)})};
  EXPECT_EQ(test::valueErrorOf([&] { binaryOp(b, "+", array, variableOf(b, "float"), 2); }),
            "line 2: '+' of a float[2] and a float");
}

TEST(SpirvOperators, EveryRowOfTheTablesValidates) {
  // All 19 operators meet all 169 pairs of shapes in one builder, which makes 3211 attempts, and
  // the resulting module is checked once at the end.
  SpirvBuilder b;
  b.stage = 1;
  // Needed for the last loop of this test, which expects a NoContraction decoration on float
  // additions.
  b.noContraction = true;
  const char* binary[] = {"+", "-", "*",  "/",  "%",  "<<", ">>", "&",  "|", "^",
                          "<", ">", "<=", ">=", "==", "!=", "&&", "||", "^^"};
  const char* shapes[] = {"int",   "uint",  "float", "bool", "ivec3", "uvec3", "vec3",
                          "bvec3", "ivec2", "vec2",  "mat2", "mat3",  "mat4"};
  std::size_t emitted = 0, refused = 0;
  for (const char* op : binary)
    for (const char* l : shapes)
      for (const char* r : shapes) {
        ShaderValue x = variableOf(b, l), y = variableOf(b, r);
        try {
          ShaderValue v = binaryOp(b, op, x, y, 1);
          // Both operands were loaded from variables, so a constant result would mean that a value
          // was made up.
          EXPECT_FALSE(isConstant(b, v.id));
          ++emitted;
        } catch (const GlslError&) {
          // A refusal is a valid outcome for a pair of shapes. Which pairs are refused, and with
          // what text, is the subject of the test above.
          ++refused;
        }
      }
  for (const char* op : {"+", "-", "!", "~"})
    for (const char* t : shapes) {
      try {
        unaryOp(b, op, variableOf(b, t), 1);
      } catch (const GlslError&) {}
    }
  // These two guard against an empty success: if every pair were refused, the module would hold no
  // binary operators and could still validate.
  EXPECT_GT(emitted, 0u);
  EXPECT_GT(refused, 0u);
  std::vector<std::string> lines = checkedLines(b);
  // Integer results are never decorated, float ones always.
  for (const std::string& line : lines)
    if (line.find(" = OpIAdd ") != std::string::npos) {
      // The result id is the text up to the first space: "%42 = OpIAdd ..." gives "%42". This
      // relies on lines that start with the id, without indentation.
      std::string result = line.substr(0, line.find(' '));
      EXPECT_EQ(countOf(lines, "OpDecorate " + result + " NoContraction"), 0u) << line;
    } else if (line.find(" = OpFAdd ") != std::string::npos) {
      std::string result = line.substr(0, line.find(' '));
      EXPECT_EQ(countOf(lines, "OpDecorate " + result + " NoContraction"), 1u) << line;
    }
}

TEST(SpirvOperators, MixedScalarVectorAndMatrixOperands) {
  SpirvBuilder b;
  b.stage = 1;
  b.noContraction = true;
  // Gives a type's id as it appears in the disassembly. The expectations call it after the lines
  // were taken, so they hold only because asking again for a known type returns the id it already
  // has.
  auto t = [&](std::string_view name) { return id(typeId(b, type(name))); };
  ShaderValue one{intConst(b, 1), type("int")}, twoF{floatConst(b, 2.0f), type("float")};
  // 1 + 2.0 folds to the float 3.0, and nothing is emitted.
  ShaderValue three = binaryOp(b, "+", one, twoF, 1);
  // The int operand is converted to float before the addition, so the result has the type of the
  // float side.
  EXPECT_EQ(three.type, type("float"));
  EXPECT_EQ(std::bit_cast<float>(bitsOf(b, three)), 3.0f);
  EXPECT_EQ(bitsOf(b, binaryOp(b, "%", ShaderValue{intConst(b, 7), type("int")},
                               ShaderValue{intConst(b, 2), type("int")}, 1)),
            1);
  // This has to come before the first call of variableOf, whose load is an instruction.
  EXPECT_TRUE(b.body.empty());
  EXPECT_TRUE(b.decorations.empty());  // a folded float is not decorated

  ShaderValue v = variableOf(b, "vec3"), f = variableOf(b, "float");
  ShaderValue vf = binaryOp(b, "*", v, f, 1), fv = binaryOp(b, "*", f, v, 1);
  ShaderValue i3 = variableOf(b, "ivec3"), i = variableOf(b, "int");
  ShaderValue product = binaryOp(b, "*", i3, i, 1);
  ShaderValue plusOne = binaryOp(b, "+", v, ShaderValue{floatConst(b, 1.0f), type("float")}, 1);
  ShaderValue u = variableOf(b, "uint");
  // One constant operand is not enough for folding: 7 % u still needs an OpUMod, with the constant
  // as its left operand.
  ShaderValue mod = binaryOp(b, "%", ShaderValue{uintConst(b, 7), type("uint")}, u, 1);
  ShaderValue byUint = binaryOp(b, "/", i, u, 1), byFloat = binaryOp(b, "/", i, f, 1);
  ShaderValue m3 = variableOf(b, "mat3"), m2 = variableOf(b, "mat2");
  ShaderValue mv = binaryOp(b, "*", m3, v, 1), vm = binaryOp(b, "*", v, m3, 1);
  ShaderValue twoM = binaryOp(b, "*", ShaderValue{intConst(b, 2), type("int")}, m2, 1);
  ShaderValue mPlus = binaryOp(b, "+", m2, ShaderValue{floatConst(b, 1.0f), type("float")}, 1);
  ShaderValue mDiv = binaryOp(b, "/", m2, twoF, 1);
  ShaderValue shifted = binaryOp(b, "<<", i3, ShaderValue{intConst(b, 2), type("int")}, 1);
  // The same operator gives two instructions: unsigned operands shift in zeros, signed ones keep
  // the sign.
  ShaderValue logical = binaryOp(b, ">>", u, u, 1), arithmetic = binaryOp(b, ">>", i, i, 1);
  ShaderValue mixed = binaryOp(b, "&", i, u, 1);
  ShaderValue i2 = variableOf(b, "ivec2");
  ShaderValue equal = binaryOp(b, "==", i2, i2, 1), unequal = binaryOp(b, "!=", v, v, 1);
  ShaderValue less = binaryOp(b, "<", i, f, 1);
  ShaderValue bl = variableOf(b, "bool");
  ShaderValue yes{constId(b, type("bool"), 1), type("bool")};
  ShaderValue xor_ = binaryOp(b, "^^", yes, bl, 1);
  ShaderValue minusV = unaryOp(b, "-", v, 1), minusM = unaryOp(b, "-", m2, 1);
  ShaderValue notB = unaryOp(b, "!", bl, 1);
  ShaderValue notFive = unaryOp(b, "~", ShaderValue{intConst(b, 5), type("int")}, 1);
  // Prefix plus writes nothing and hands back its operand, so the id is unchanged.
  EXPECT_EQ(unaryOp(b, "+", yes, 1).id, yes.id);
  ShaderValue sum = binaryOp(b, "+", i, i, 1);

  // Taken after the last operator, because the lines show the builder as it is now.
  std::vector<std::string> lines = checkedLines(b);
  // Used where the whole instruction can be predicted. Where an operand id was created inside
  // binaryOp, such as a cast, countOf looks for the known part of the line instead.
  auto has = [&](const std::string& line) { EXPECT_TRUE(holds(lines, line)) << line; };
  // The vector first, whichever side it stood on.
  has(id(vf.id) + " = OpVectorTimesScalar " + t("vec3") + " " + id(v.id) + " " + id(f.id));
  has(id(fv.id) + " = OpVectorTimesScalar " + t("vec3") + " " + id(v.id) + " " + id(f.id));
  // OpVectorTimesScalar works on floats only. For ivec3 * int the scalar is therefore repeated
  // three times into an ivec3, and the product is a componentwise OpIMul.
  EXPECT_EQ(countOf(lines, "OpCompositeConstruct " + t("ivec3") + " " + id(i.id) + " " + id(i.id) +
                               " " + id(i.id)),
            1u);
  EXPECT_EQ(countOf(lines, id(product.id) + " = OpIMul " + t("ivec3") + " " + id(i3.id)), 1u);
  // Asks for the constant again after the lines were taken. It matches because the builder returns
  // the id it gave to the same vec3 (1, 1, 1) while writing the addition.
  std::uint32_t onesVec3 =
      compositeConstId(b, type("vec3"), std::vector<std::uint32_t>(3, floatConst(b, 1.0f)));
  has(id(plusOne.id) + " = OpFAdd " + t("vec3") + " " + id(v.id) + " " + id(onesVec3));
  has(id(mod.id) + " = OpUMod " + t("uint") + " " + id(uintConst(b, 7)) + " " + id(u.id));
  // Where int meets uint the int is reinterpreted as uint. Each operation writes its own cast, so
  // two uses of i give two lines.
  EXPECT_EQ(countOf(lines, "OpBitcast " + t("uint") + " " + id(i.id)), 2u);  // / and &
  EXPECT_EQ(countOf(lines, id(byUint.id) + " = OpUDiv " + t("uint")), 1u);
  EXPECT_EQ(countOf(lines, "OpConvertSToF " + t("float") + " " + id(i.id)), 2u);  // / and <
  EXPECT_EQ(countOf(lines, id(byFloat.id) + " = OpFDiv " + t("float")), 1u);
  has(id(mv.id) + " = OpMatrixTimesVector " + t("vec3") + " " + id(m3.id) + " " + id(v.id));
  has(id(vm.id) + " = OpVectorTimesMatrix " + t("vec3") + " " + id(v.id) + " " + id(m3.id));
  // The int constant 2 becomes the float constant 2.0, and the matrix comes first although it
  // stood on the right.
  has(id(twoM.id) + " = OpMatrixTimesScalar " + t("mat2") + " " + id(m2.id) + " " +
      id(floatConst(b, 2.0f)));
  // Column by column: two extracts, two additions of the constant vec2 (1, 1), one construct.
  std::uint32_t onesVec2 =
      compositeConstId(b, type("vec2"), std::vector<std::uint32_t>(2, floatConst(b, 1.0f)));
  // The count is 2 for each column because both the addition and the division take m2 apart.
  EXPECT_EQ(countOf(lines, " = OpCompositeExtract " + t("vec2") + " " + id(m2.id) + " 0"), 2u);
  EXPECT_EQ(countOf(lines, " = OpCompositeExtract " + t("vec2") + " " + id(m2.id) + " 1"), 2u);
  EXPECT_EQ(countOf(lines, " = OpFAdd " + t("vec2")), 2u);
  EXPECT_EQ(countOf(lines, id(onesVec2)), 3u);  // its declaration and the two additions
  EXPECT_EQ(countOf(lines, id(mPlus.id) + " = OpCompositeConstruct " + t("mat2")), 1u);
  // Division also goes column by column, one OpFDiv for each of the two vec2 columns, before the
  // matrix is put together again.
  EXPECT_EQ(countOf(lines, " = OpFDiv " + t("vec2")), 2u);
  EXPECT_EQ(countOf(lines, id(mDiv.id) + " = OpCompositeConstruct " + t("mat2")), 1u);
  std::uint32_t twos =
      compositeConstId(b, type("ivec3"), std::vector<std::uint32_t>(3, intConst(b, 2)));
  // The scalar shift count is widened to the constant ivec3 (2, 2, 2), since the shift needs as
  // many counts as components.
  has(id(shifted.id) + " = OpShiftLeftLogical " + t("ivec3") + " " + id(i3.id) + " " + id(twos));
  has(id(logical.id) + " = OpShiftRightLogical " + t("uint") + " " + id(u.id) + " " + id(u.id));
  has(id(arithmetic.id) + " = OpShiftRightArithmetic " + t("int") + " " + id(i.id) + " " +
      id(i.id));
  EXPECT_EQ(countOf(lines, id(mixed.id) + " = OpBitwiseAnd " + t("uint")), 1u);
  // Comparing vectors gives one bool per component. '==' needs all of them to be true, hence
  // OpAll; '!=' needs just one difference, hence OpAny.
  EXPECT_EQ(countOf(lines, " = OpIEqual " + t("bvec2") + " " + id(i2.id) + " " + id(i2.id)), 1u);
  EXPECT_EQ(countOf(lines, id(equal.id) + " = OpAll " + t("bool")), 1u);
  // The unordered form is true when a component is NaN, so a NaN differs even from itself, as it
  // does here where v is compared with v.
  EXPECT_EQ(countOf(lines, " = OpFUnordNotEqual " + t("bvec3") + " " + id(v.id)), 1u);
  EXPECT_EQ(countOf(lines, id(unequal.id) + " = OpAny " + t("bool")), 1u);
  EXPECT_EQ(countOf(lines, id(less.id) + " = OpFOrdLessThan " + t("bool")), 1u);
  has(id(xor_.id) + " = OpLogicalNotEqual " + t("bool") + " " + id(yes.id) + " " + id(bl.id));
  has(id(minusV.id) + " = OpFNegate " + t("vec3") + " " + id(v.id));
  // OpFNegate does not take a matrix, so the matrix is multiplied by the constant -1.0 instead.
  has(id(minusM.id) + " = OpMatrixTimesScalar " + t("mat2") + " " + id(m2.id) + " " +
      id(floatConst(b, -1.0f)));
  has(id(notB.id) + " = OpLogicalNot " + t("bool") + " " + id(bl.id));
  // Unlike unary minus, '~' is not folded: the constant 5 becomes the operand of an OpNot.
  has(id(notFive.id) + " = OpNot " + t("int") + " " + id(intConst(b, 5)));
  EXPECT_EQ(countOf(lines, "OpDecorate " + id(vf.id) + " NoContraction"), 1u);
  // The trailing space ends the id, so a longer id that begins with the same digits is not
  // counted.
  EXPECT_EQ(countOf(lines, "OpDecorate " + id(sum.id) + " "), 0u);
  EXPECT_EQ(countOf(lines, "OpDecorate " + id(minusV.id) + " "), 0u);  // not arithmetic
}

TEST(SpirvOperators, UnaryMinusOfConstants) {
  SpirvBuilder b;
  // Reads the result through bitsOf, so each call also demands that the negation was folded to a
  // constant.
  auto negated = [&](ShaderValue v) { return bitsOf(b, unaryOp(b, "-", v, 1)); };
  EXPECT_EQ(negated(ShaderValue{intConst(b, 3), type("int")}), -3);
  // Negating the smallest int wraps back to itself: 0x80000000 inverted is 0x7FFFFFFF, and adding
  // 1 gives 0x80000000 again. It is written as a subtraction because 2147483648 does not fit in an
  // int.
  EXPECT_EQ(negated(ShaderValue{intConst(b, -2147483647 - 1), type("int")}), -2147483647 - 1);
  // For uint the result wraps to 0xFFFFFFFF, which reads as -1 in the signed storage.
  EXPECT_EQ(negated(ShaderValue{uintConst(b, 1), type("uint")}), -1);
  EXPECT_EQ(std::bit_cast<float>(negated(ShaderValue{floatConst(b, 2.0f), type("float")})), -2.0f);
  // Compared as bits because -0.0f == 0.0f holds, so a float comparison would not notice a lost
  // sign.
  EXPECT_EQ(static_cast<std::uint32_t>(negated(ShaderValue{floatConst(b, 0.0f), type("float")})),
            0x80000000u);
  float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN is unequal to itself, so the bits are compared: only the sign bit may change.
  EXPECT_EQ(static_cast<std::uint32_t>(negated(ShaderValue{floatConst(b, nan), type("float")})),
            std::bit_cast<std::uint32_t>(nan) ^ 0x80000000u);
  EXPECT_TRUE(b.body.empty());
}

}  // namespace
}  // namespace torlen
