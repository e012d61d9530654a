#pragma once

// The numbers of SPIR-V 1.0 that the shader compiler writes: opcodes, decorations, storage
// classes, built-ins and the operands of the module header. Source: the SPIR-V 1.0
// specification (sections 3.x, the binary form) and the GLSL.std.450 extended instruction set.

#include <cstdint>

namespace torlen::spv {

inline constexpr std::uint32_t kMagic = 0x07230203;
inline constexpr std::uint32_t kVersion10 = 0x00010000;

// Opcodes (3.32).
enum Op : std::uint16_t {
  OpExtInstImport = 11,
  OpExtInst = 12,
  OpMemoryModel = 14,
  OpEntryPoint = 15,
  OpExecutionMode = 16,
  OpCapability = 17,
  OpTypeVoid = 19,
  OpTypeBool = 20,
  OpTypeInt = 21,
  OpTypeFloat = 22,
  OpTypeVector = 23,
  OpTypeMatrix = 24,
  OpTypeImage = 25,
  OpTypeSampledImage = 27,
  OpTypeArray = 28,
  OpTypeStruct = 30,
  OpTypePointer = 32,
  OpTypeFunction = 33,
  OpConstantTrue = 41,
  OpConstantFalse = 42,
  OpConstant = 43,
  OpConstantComposite = 44,
  OpFunction = 54,
  OpFunctionParameter = 55,
  OpFunctionEnd = 56,
  OpFunctionCall = 57,
  OpVariable = 59,
  OpLoad = 61,
  OpStore = 62,
  OpAccessChain = 65,
  OpDecorate = 71,
  OpMemberDecorate = 72,
  OpVectorExtractDynamic = 77,
  OpVectorShuffle = 79,
  OpCompositeConstruct = 80,
  OpCompositeExtract = 81,
  OpTranspose = 84,
  OpImageSampleImplicitLod = 87,
  OpImageSampleExplicitLod = 88,
  OpImageFetch = 95,
  OpImage = 100,
  OpImageQuerySizeLod = 103,
  OpConvertFToU = 109,
  OpConvertFToS = 110,
  OpConvertSToF = 111,
  OpConvertUToF = 112,
  OpBitcast = 124,
  OpSNegate = 126,
  OpFNegate = 127,
  OpIAdd = 128,
  OpFAdd = 129,
  OpISub = 130,
  OpFSub = 131,
  OpIMul = 132,
  OpFMul = 133,
  OpUDiv = 134,
  OpSDiv = 135,
  OpFDiv = 136,
  OpUMod = 137,
  OpSRem = 138,
  OpFMod = 141,
  OpVectorTimesScalar = 142,
  OpMatrixTimesScalar = 143,
  OpVectorTimesMatrix = 144,
  OpMatrixTimesVector = 145,
  OpMatrixTimesMatrix = 146,
  OpDot = 148,
  OpAny = 154,
  OpAll = 155,
  OpIsNan = 156,
  OpIsInf = 157,
  OpLogicalEqual = 164,
  OpLogicalNotEqual = 165,
  OpLogicalOr = 166,
  OpLogicalAnd = 167,
  OpLogicalNot = 168,
  OpSelect = 169,
  OpIEqual = 170,
  OpINotEqual = 171,
  OpUGreaterThan = 172,
  OpSGreaterThan = 173,
  OpUGreaterThanEqual = 174,
  OpSGreaterThanEqual = 175,
  OpULessThan = 176,
  OpSLessThan = 177,
  OpULessThanEqual = 178,
  OpSLessThanEqual = 179,
  OpFOrdEqual = 180,
  OpFOrdNotEqual = 182,
  OpFUnordNotEqual = 183,
  OpFOrdLessThan = 184,
  OpFOrdGreaterThan = 186,
  OpFOrdLessThanEqual = 188,
  OpFOrdGreaterThanEqual = 190,
  OpShiftRightLogical = 194,
  OpShiftRightArithmetic = 195,
  OpShiftLeftLogical = 196,
  OpBitwiseOr = 197,
  OpBitwiseXor = 198,
  OpBitwiseAnd = 199,
  OpNot = 200,
  OpDPdx = 207,
  OpDPdy = 208,
  OpFwidth = 209,
  OpLoopMerge = 246,
  OpSelectionMerge = 247,
  OpLabel = 248,
  OpBranch = 249,
  OpBranchConditional = 250,
  OpKill = 252,
  OpReturn = 253,
  OpReturnValue = 254,
  OpUnreachable = 255,
};

// Decorations (3.20).
enum Decoration : std::uint32_t {
  DecorationBlock = 2,
  DecorationColMajor = 5,
  DecorationArrayStride = 6,
  DecorationMatrixStride = 7,
  DecorationBuiltIn = 11,
  DecorationFlat = 14,
  DecorationCentroid = 16,
  DecorationLocation = 30,
  DecorationBinding = 33,
  DecorationDescriptorSet = 34,
  DecorationOffset = 35,
  DecorationNoContraction = 42,
};

// Storage classes (3.7).
enum StorageClass : std::uint32_t {
  StorageUniformConstant = 0,
  StorageInput = 1,
  StorageUniform = 2,
  StorageOutput = 3,
  StoragePrivate = 6,
  StorageFunction = 7,
};

// Built-ins (3.21). A GLSL gl_VertexID and gl_InstanceID are VertexIndex and InstanceIndex:
// VertexId and InstanceId are not allowed under Vulkan, and the back end never passes a first
// instance, so the two count as GL's do.
enum BuiltIn : std::uint32_t {
  BuiltInPosition = 0,
  BuiltInFragCoord = 15,
  BuiltInFrontFacing = 17,
  BuiltInFragDepth = 22,
  BuiltInVertexIndex = 42,
  BuiltInInstanceIndex = 43,
};

// Image dimensions (3.8) and formats (3.11).
inline constexpr std::uint32_t kDim2D = 1;
inline constexpr std::uint32_t kImageFormatUnknown = 0;

// Module header operands: capability Shader (3.31), addressing Logical (3.4), memory model
// GLSL450 (3.5), execution model Fragment (3.3), execution mode OriginUpperLeft (3.6), function
// control None (3.24).
inline constexpr std::uint32_t kCapabilityShader = 1;
inline constexpr std::uint32_t kAddressingLogical = 0;
inline constexpr std::uint32_t kMemoryModelGlsl450 = 1;
inline constexpr std::uint32_t kExecutionModelVertex = 0;
inline constexpr std::uint32_t kExecutionModelFragment = 4;
inline constexpr std::uint32_t kExecutionModeOriginUpperLeft = 7;
inline constexpr std::uint32_t kExecutionModeDepthReplacing = 12;
inline constexpr std::uint32_t kExecutionModeDepthGreater = 14;
inline constexpr std::uint32_t kExecutionModeDepthLess = 15;
inline constexpr std::uint32_t kCapabilityImageQuery = 50;
// Image operands (3.14).
inline constexpr std::uint32_t kImageOperandsBias = 1;
inline constexpr std::uint32_t kImageOperandsLod = 2;
inline constexpr std::uint32_t kImageOperandsSample = 64;
// Selection and loop control None (3.22, 3.23).
inline constexpr std::uint32_t kControlNone = 0;
inline constexpr std::uint32_t kFunctionControlNone = 0;

// An instruction's first word holds its word count in the high 16 bits.
inline constexpr std::uint32_t kMaxInstructionWords = 0xFFFF;

}  // namespace torlen::spv
