#pragma once

// The SPIR-V side of the shader compiler, step by step: the type model, the values that checked
// expressions yield and the builder that gives every type and constant of one stage one id.
// Only the compile entry and tests call these.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gpu/glsl/glsl.h"
#include "gpu/glsl/glsl_steps.h"  // fail

namespace torlen {

enum ScalarKind : std::uint8_t { scVoid = 0, scBool = 1, scInt = 2, scUint = 3, scFloat = 4 };

// A scalar {kind, 1, 0, 0, 0, ""}, a vector {kind, 2..4, ...}, a square matrix {scFloat, n, n,
// ...}, a sampler {scVoid, 1, 0, 0, 0, its GLSL name}; any of them an array when arrayLen > 0.
struct ShaderType {
  ScalarKind kind = scVoid;
  std::int64_t comps = 1;        // components of a scalar or vector, or of one matrix column
  std::int64_t cols = 0;         // columns of a matrix, else 0
  std::int64_t arrayLen = 0;     // elements of an array, else 0
  std::int64_t arrayStride = 0;  // bytes, only for arrays inside the uniform block
  std::string sampler;           // the GLSL sampler type name, empty for other types

  bool operator==(const ShaderType&) const = default;
};

struct ShaderValue {
  std::uint32_t id = 0;
  ShaderType type;
};

// What a GLSL name stands for in SPIR-V: a variable (pointerId with its storage class) or a
// plain value (valueId).
struct ShaderSymbol {
  ShaderType type;
  std::uint32_t pointerId = 0;
  std::uint32_t storage = 0;
  std::uint32_t valueId = 0;  // when pointerId is 0
  std::int64_t member = -1;   // a uniform's member of the block that pointerId is
  ShaderType loadAs = {scVoid, 0, 0, 0, 0, {}};  // comps 0, or the type each load is bitcast to
};

using SymbolTable = std::unordered_map<std::string, ShaderSymbol>;

// Something that can be read and written: a pointer, its pointee type and storage class, and the
// components of a pending swizzle (2 to 4 of them, or none for the whole value).
struct ShaderPlace {
  bool isPointer = false;  // false: the expression has no address and is computed as a value
  std::uint32_t pointerId = 0;
  ShaderType type;
  std::uint32_t storage = 0;
  std::vector<std::int64_t> swizzle;
};

// One user function definition as the stage declares it.
struct FunctionOverload {
  const FuncDef* def = nullptr;
  std::uint32_t id = 0;  // the OpFunction result
  std::uint32_t funcTypeId = 0;
  ShaderType returnType;
  std::vector<ShaderType> paramTypes;  // the declared parameters, array sizes applied
  // Positions in the merged uniform list of the non-array uniforms passed as extra parameters.
  std::vector<std::int64_t> uniformIndices;
};

// One stage under construction. Every instruction in every section is in SPIR-V's word form:
// (word count << 16) | opcode, then the operands.
struct SpirvBuilder {
  std::uint32_t nextId = 2;  // id 1 is the GLSL.std.450 import
  std::vector<std::uint32_t> decorations;
  std::vector<std::uint32_t> globals;  // types, constants, module variables, in creation order
  std::vector<std::uint32_t> functions;
  std::unordered_map<std::string, std::uint32_t> typeIds;
  std::unordered_map<std::string, std::uint32_t> constIds;
  // The same ids of scalars, vectors and matrices (no array, no sampler) by kind, comps and cols,
  // without a text key; and their pointers by storage class as well.
  std::array<std::uint32_t, 5 * 5 * 5> plainTypeIds{};
  std::array<std::uint32_t, 8 * 5 * 5 * 5> plainPointerIds{};
  // Scalar constants by kind and 32 bits.
  std::unordered_map<std::uint64_t, std::uint32_t> scalarConstIds;
  std::unordered_map<std::uint32_t, std::int32_t> constValues;  // scalar constants' 32 bits
  std::unordered_map<std::uint32_t, ShaderType> constTypes;     // every constant
  std::uint32_t glslStdId = 1;
  bool usesImageQuery = false;
  std::uint8_t stage = 0;  // 0 vertex, 1 fragment
  bool noContraction = false;
  std::vector<std::uint32_t> locals;  // OpVariables of the function being compiled
  std::vector<std::uint32_t> body;    // its instructions
  bool blockClosed = false;           // after a terminator: the next instruction opens a block
  ShaderType currentReturnType;
  std::vector<std::uint32_t> interfaceIds;  // Input and Output variables, for the entry point
  SymbolTable globalSymbols;
  std::vector<SymbolTable> scopes;  // outermost first
  SymbolTable builtinSymbols;       // the gl_ variables declared so far
  bool writesFragDepth = false;
  // The source line of the construct being compiled, for the one refusal that words cannot
  // carry: an instruction too long for SPIR-V. 0 while unknown.
  std::int64_t line = 0;

  // Stage emission.
  ConstTable constants;  // the stage's integer constants, for array sizes
  std::unordered_map<std::string, std::vector<FunctionOverload>> overloads;
  bool hasBlock = false;
  std::uint32_t blockVariable = 0;
  std::vector<ShaderType> blockMembers;  // the value type of each merged uniform
  std::vector<std::string> blockMemberNames;
  // For the function being compiled: uniform index to the parameter that carries it.
  std::unordered_map<std::int64_t, std::uint32_t> uniformParams;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> loopTargets;  // (merge, continue)
  std::uint32_t currentFunction = 0;  // the OpFunction id being compiled, 0 in the wrapper
  // Every call made: (caller, callee) function ids.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
};

// Type names.

// The ShaderType of a GLSL type name; "type 'name'" for any other.
ShaderType parseTypeName(std::string_view name, std::int64_t line);
// "vec3", "mat4", "sampler2D", "int[5]": the name used in every message.
std::string typeName(const ShaderType& type);
ShaderType elementType(const ShaderType& type);
ShaderType scalarType(ScalarKind kind);
ShaderType vectorType(ScalarKind kind, std::int64_t comps);
bool isScalar(const ShaderType& type);
bool isVector(const ShaderType& type);
bool isNumeric(const ShaderType& type);
bool isScalarTypeName(std::string_view name);
ScalarKind samplerKind(std::string_view samplerName);
std::string typeKey(const ShaderType& type);

// Ids and words.

std::uint32_t newId(SpirvBuilder& b);
std::uint32_t typeId(SpirvBuilder& b, const ShaderType& type);
std::uint32_t pointerTypeId(SpirvBuilder& b, std::uint32_t storageClass, const ShaderType& type);
std::uint32_t functionTypeId(SpirvBuilder& b, const ShaderType& returnType,
                             std::span<const std::uint32_t> paramTypeIds);
std::uint32_t constId(SpirvBuilder& b, const ShaderType& scalar, std::int32_t bits);
std::uint32_t uintConst(SpirvBuilder& b, std::uint32_t value);
std::uint32_t floatConst(SpirvBuilder& b, float value);
// value must lie in the signed 32-bit range: any other is an internal error.
std::uint32_t intConst(SpirvBuilder& b, std::int64_t value);
std::uint32_t compositeConstId(SpirvBuilder& b, const ShaderType& type,
                               std::span<const std::uint32_t> ids);
ShaderValue makeComposite(SpirvBuilder& b, const ShaderType& type,
                          std::span<const std::uint32_t> ids);
ShaderValue splat(SpirvBuilder& b, const ShaderValue& scalar, std::int64_t n);
ShaderValue zeroOf(SpirvBuilder& b, const ShaderType& type);
ShaderValue oneOf(SpirvBuilder& b, const ShaderType& type);
bool isConstant(const SpirvBuilder& b, std::uint32_t id);

// Appends one instruction to words, in any section; an instruction of more words than SPIR-V
// can count is refused with "the shader is too large for SPIR-V" at the builder's line.
void appendInstr(SpirvBuilder& b, std::vector<std::uint32_t>& words, std::uint16_t opcode,
                 std::span<const std::uint32_t> operands);
// Body instructions: after a terminator each first opens a block with a fresh label.
std::uint32_t emitOp(SpirvBuilder& b, std::uint16_t opcode, std::uint32_t resultTypeId,
                     std::span<const std::uint32_t> operands);
ShaderValue emitValue(SpirvBuilder& b, std::uint16_t opcode, const ShaderType& type,
                      std::span<const std::uint32_t> operands);
void emitInstr(SpirvBuilder& b, std::uint16_t opcode, std::span<const std::uint32_t> operands);
void startBlock(SpirvBuilder& b, std::uint32_t labelId);
std::uint32_t localVariable(SpirvBuilder& b, const ShaderType& type);
std::uint32_t accessChain(SpirvBuilder& b, std::uint32_t storageClass, const ShaderType& type,
                          std::uint32_t baseId, std::uint32_t indexId);
ShaderValue extract(SpirvBuilder& b, const ShaderValue& value, std::uint32_t index);
ShaderValue markNoContraction(SpirvBuilder& b, const ShaderValue& value);

// Symbols and scopes.

// The innermost scope's symbol, else an outer one's, else the global one.
std::optional<ShaderSymbol> lookupSymbol(const SpirvBuilder& b, const std::string& name);
// Where new local names go; an internal error while no scope is open.
SymbolTable& innermostScope(SpirvBuilder& b);
// For each function, the ascending values of globalIndex for the globals that it names, itself
// or through any chain of calls; a function that uses none has no entry.
std::unordered_map<std::string, std::vector<std::int64_t>> usedGlobalsByFunction(
    const std::vector<FuncDef>& funcs,
    const std::unordered_map<std::string, std::int64_t>& globalIndex);

// Built-in variables.

// The gl_ variable of that name, declared on its first use in the stage. Refuses a built-in of
// the other stage ("gl_Position in a fragment shader") and any other name ("'x' is not
// declared").
ShaderSymbol builtinVariable(SpirvBuilder& b, const std::string& name, std::int64_t line);

// Places and swizzles.

// The components that an ekField node's selector names on a vector of vectorSize: "'.w' of a
// vector of 3", "'.xk' is not understood", "'.xyzwx' names more than four components".
std::vector<std::int64_t> parseSwizzle(const ExprNode& node, std::int64_t vectorSize);
// The element, column or component at the index value; a pending swizzle is not carried over.
ShaderPlace placeElement(SpirvBuilder& b, const ShaderPlace& place, std::uint32_t indexId);
// What reading the place yields.
ShaderType placeValueType(const ShaderPlace& place);
// Refuses a whole array of the uniform block: "an array of uniforms is read element by element".
ShaderValue loadPlace(SpirvBuilder& b, const ShaderPlace& place);

// Conversions, number literals and constant folding.

// The same shape with another component kind; a scalar constant converts at compile time (a
// NaN becomes 0 for int and uint, other floats are clamped to the target's range first).
ShaderValue convertKind(SpirvBuilder& b, const ShaderValue& value, ScalarKind kind,
                        std::int64_t line);
// The value as the wanted type, through int to uint, int to float or uint to float; else
// what + ": a int where a vec3 is wanted".
ShaderValue coerce(SpirvBuilder& b, const ShaderValue& value, const ShaderType& wanted,
                   std::int64_t line, std::string_view what);
// The scalar constant of an ekNumber node: "'1.2.3' is not a number", "'3000000000' is too large
// for an int".
ShaderValue numberLiteral(SpirvBuilder& b, const ExprNode& node);
// The kind a binary arithmetic operator computes in: float, else uint, else int.
ScalarKind commonKind(const ShaderType& a, const ShaderType& b, std::int64_t line,
                      std::string_view op);
// The operator folded when both sides are scalar constants of one type, else nothing.
std::optional<ShaderValue> foldBinary(SpirvBuilder& b, std::string_view op, const ShaderValue& x,
                                      const ShaderValue& y);

// Operators. Operands are finished values, the left one evaluated first; each refusal names
// the operands' types with the article a ("'+' of a vec3 and a vec2").

// Every binary operator: arithmetic, bitwise, comparison and the logical && || ^^.
ShaderValue binaryOp(SpirvBuilder& b, std::string_view op, const ShaderValue& x,
                     const ShaderValue& y, std::int64_t line);
// + - * / %, also on matrices.
ShaderValue arithmeticOp(SpirvBuilder& b, std::string_view op, const ShaderValue& x,
                         const ShaderValue& y, std::int64_t line);
// << >> & | ^ on int and uint.
ShaderValue bitwiseOp(SpirvBuilder& b, std::string_view op, const ShaderValue& x,
                      const ShaderValue& y, std::int64_t line);
// < > <= >= == != to one bool; vectors compare whole with == and != only.
ShaderValue compareOp(SpirvBuilder& b, std::string_view op, const ShaderValue& x,
                      const ShaderValue& y, std::int64_t line);
// The prefix + - ! ~.
ShaderValue unaryOp(SpirvBuilder& b, std::string_view op, const ShaderValue& v, std::int64_t line);

// Constructors.

// name(args) for a scalar, vector or matrix type name; args are evaluated already.
ShaderValue constructValue(SpirvBuilder& b, std::string_view name,
                           std::span<const ShaderValue> args, std::int64_t line);
// Every argument taken apart into scalars of the kind, in order.
std::vector<std::uint32_t> constructorScalars(SpirvBuilder& b, std::span<const ShaderValue> args,
                                              ScalarKind kind, std::int64_t line);
// float[](...) and the like: as many elements as arguments, each coerced to the element type.
ShaderValue arrayConstructor(SpirvBuilder& b, std::string_view elementTypeName,
                             std::span<const Expr> args, std::int64_t line);

// Expressions.

ShaderValue exprValue(SpirvBuilder& b, const Expr& e);
// The l-value an expression names; isPointer false when it is rooted in no variable.
ShaderPlace placeOf(SpirvBuilder& b, const Expr& e);
// Whether every part of the expression may be evaluated whatever a condition says: no writes,
// no calls of the shader's functions, no division, and no element read by a computed index.
bool isPure(const SpirvBuilder& b, const Expr& e);
ShaderValue conditionalBranches(SpirvBuilder& b, const ShaderValue& condition, const Expr& ifTrue,
                                const Expr& ifFalse, std::int64_t line);

// Assignments and calls of the shader's functions.

ShaderPlace writablePlace(SpirvBuilder& b, const Expr& e, std::string_view what);
void storePlace(SpirvBuilder& b, const ShaderPlace& place, const ShaderValue& value);
ShaderValue assignment(SpirvBuilder& b, const Expr& e);
ShaderValue increment(SpirvBuilder& b, const Expr& e, bool prefix);
ShaderValue callUserFunction(SpirvBuilder& b, const Expr& call);
ShaderSymbol samplerArgument(SpirvBuilder& b, const Expr& arg);

// Built-in functions.

ShaderValue builtinCall(SpirvBuilder& b, const Expr& call);
ShaderType builtinArgs(SpirvBuilder& b, std::vector<ShaderValue>& args, ScalarKind kind,
                       std::int64_t line, std::string_view name);
ShaderType builtinArgsCommon(SpirvBuilder& b, std::vector<ShaderValue>& args, std::int64_t line,
                             std::string_view name);
ShaderValue emitExtInst(SpirvBuilder& b, std::uint32_t instruction, const ShaderType& type,
                        std::span<const std::uint32_t> operands);
std::uint32_t imageTypeId(SpirvBuilder& b, const ShaderType& samplerType);

// Statements.

void emitStatements(SpirvBuilder& b, const std::vector<Stmt>& body);
void emitStatement(SpirvBuilder& b, const Stmt& s);
ShaderValue emitCondition(SpirvBuilder& b, const Expr& condition, std::string_view context);
void emitLocalDeclaration(SpirvBuilder& b, const StmtNode& s);
// An array size evaluated and checked: 1 to 2^31 - 1, else "'name' is an array of n".
std::int64_t arraySize(const SpirvBuilder& b, const Expr& size, const std::string& name,
                       std::int64_t line);

// Compile entry and stage emission.

struct ShaderModules;
struct UniformSlot;

// The merged uniform declarations of both stages.
struct UniformLists {
  std::vector<GlobalDecl> plain;
  std::vector<GlobalDecl> samplers;
};

using VaryingLocations = std::unordered_map<std::string, std::int64_t>;

// (size, alignment) in bytes of one block member: "a uniform cannot be a bool".
std::pair<std::int64_t, std::int64_t> uniformSizeAlign(std::string_view typeName,
                                                       std::int64_t line);
void layoutUniforms(const std::vector<GlobalDecl>& uniforms, const ConstTable& constants,
                    ShaderModules& modules);
std::vector<std::uint32_t> emitSpirv(std::uint8_t stage, const ShaderAst& ast,
                                     const UniformLists& lists, const ConstTable& constants,
                                     bool noContraction, ShaderModules& modules,
                                     VaryingLocations& varyingLocations);
std::vector<std::uint32_t> spirvPreamble(SpirvBuilder& b, std::uint32_t wrapperId);
void emitFunction(SpirvBuilder& b, std::uint32_t id, std::uint32_t funcTypeId,
                  const ShaderType& returnType, std::span<const std::uint32_t> paramWords);

}  // namespace torlen
