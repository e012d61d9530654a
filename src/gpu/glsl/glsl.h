#pragma once

// The front end of the program's own shader compiler: one GLSL 330 stage read as far as its
// syntax. preprocessGlsl turns the source into tokens, parseGlsl the tokens into a ShaderAst;
// evalConst folds integer constants and checkUniforms merges the uniforms of two stages.
//
// Every refusal is a GlslError reading "line N: " and a short phrase. Three errors are plain
// lines without a line number and are never a GlslError: a layout location that is no integer
// (ValueError "invalid integer: " + the text), an overflow while a constant is folded
// (OverflowError "integer overflow") and a zero divisor there (ValueError "division by zero").

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace torlen {

struct GlslError : ValueError {
  using ValueError::ValueError;
};

enum TokenKind : std::uint8_t { tkIdent = 0, tkNumber = 1, tkSymbol = 2, tkEnd = 3 };

struct Token {
  TokenKind kind = tkEnd;
  std::string text;       // exactly as written: "1.0f", "<<=", "gl_Position"
  std::int64_t line = 0;  // 1-based source line
};

enum ExprKind : std::uint8_t {
  ekIdent = 0,
  ekNumber = 1,
  ekPrefix = 2,
  ekPostfix = 3,
  ekBinary = 4,
  ekAssign = 5,
  ekCond = 6,
  ekCall = 7,
  ekArrayCtor = 8,
  ekIndex = 9,
  ekField = 10,
  ekParen = 11,
  ekComma = 12,
};

struct ExprNode;
using Expr = std::shared_ptr<ExprNode>;

struct ExprNode {
  ExprKind kind = ekIdent;
  std::string text;  // name, number text, operator, field or called name
  std::vector<Expr> kids;
  std::int64_t line = 0;
};

enum StmtKind : std::uint8_t {
  stVar = 0,
  stExpr = 1,
  stIf = 2,
  stFor = 3,
  stReturn = 4,
  stBreak = 5,
  stContinue = 6,
  stDiscard = 7,
  stBlock = 8,
  stEmpty = 9,
};

struct Declarator {
  std::string name;
  Expr arraySize;  // between "[" and "]", or none
  Expr init;       // after "=", or none
};

struct StmtNode;
using Stmt = std::shared_ptr<StmtNode>;

struct StmtNode {
  StmtKind kind = stEmpty;
  std::int64_t line = 0;
  std::string typeName;           // stVar
  bool isConst = false;           // stVar
  std::vector<Declarator> decls;  // stVar
  Expr expr;                      // stExpr, the condition of stIf and stFor, the value of stReturn
  Stmt init;                      // stFor's first clause
  Expr step;                      // stFor's third clause
  std::vector<Stmt> body;         // stIf's true branch, stFor's loop, stBlock
  // Empty without "else"; an "else {}" is one stEmpty, so the two stay apart.
  std::vector<Stmt> elseBody;
};

enum DeclKind : std::uint8_t { gkUniform = 0, gkIn = 1, gkOut = 2, gkConst = 3, gkVar = 4 };
// "gkUniform" ... "gkVar": the names appear in messages.
std::string_view declKindName(DeclKind kind);

struct GlobalDecl {
  DeclKind kind = gkVar;
  std::string typeName;
  std::string name;
  Expr arraySize;
  Expr init;
  std::int64_t location = -1;  // layout(location = n), -1 without
  bool flat = false;
  bool centroid = false;
  std::int64_t line = 0;
};

struct FuncParam {
  std::string qualifier;  // empty, "out" or "inout"
  std::string typeName;
  std::string name;
  Expr arraySize;
};

struct FuncDef {
  std::string returnType;
  std::string name;
  std::vector<FuncParam> params;
  std::vector<Stmt> body;
  std::int64_t line = 0;
};

struct ShaderAst {
  std::vector<GlobalDecl> globals;
  std::vector<FuncDef> funcs;
  // Empty, or "any", "greater" or "less" for a redeclared gl_FragDepth (not among the globals).
  std::string fragDepthLayout;
};

using ConstTable = std::map<std::string, std::int64_t>;

// Removes comments, selects the #if groups, expands object-like #defines and cuts the selected
// lines into tokens; #version, #extension and #pragma are ignored. Besides the directives' own
// messages, refuses a stage whose macros grow past 1000000 tokens.
std::vector<Token> preprocessGlsl(std::string_view source);

// The stage's globals and functions. Nesting past 256 levels of expressions or statements is
// refused with "the source nests too deeply".
ShaderAst parseGlsl(const std::vector<Token>& tokens);

// Folds a signed 64-bit integer constant expression over the named constants.
std::int64_t evalConst(const Expr& expr, const ConstTable& constants);

// The const int and uint globals whose initialisers fold, in source order.
ConstTable collectConstInts(const std::vector<GlobalDecl>& globals);

// Adds one stage's uniforms to the merged plain and sampler lists, refusing a name that the
// stages declare apart: "the uniform 'x' is a float in the one shader and a vec2 in the other".
void checkUniforms(std::vector<GlobalDecl>& plain, std::vector<GlobalDecl>& samplers,
                   const std::vector<GlobalDecl>& stage);

// The seven sampler types.
bool isSamplerType(std::string_view typeName);

}  // namespace torlen
