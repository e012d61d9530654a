#pragma once

// The steps of the GLSL front end that tests call on their own.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/glsl/glsl.h"

namespace torlen {

// Lexer.

// The source without its comments; every newline is kept, so lines keep their numbers.
std::string stripComments(std::string_view source);
// Appends the tokens of one line (no newline in it), each with the given line number.
void tokenizeLine(std::string_view text, std::int64_t line, std::vector<Token>& out);
// Raises GlslError "line N: " + message; lines count from 1, so a line below that (a message
// about the end of an empty source) reads as line 1.
[[noreturn]] void fail(std::int64_t line, std::string_view message);

// Preprocessor.

// A stage whose expansion walks past this many tokens is refused: a macro that names its own
// macro several times grows as a power of its count within the 16 levels of expansion.
inline constexpr std::size_t kMaxExpandedTokens = 1000000;

struct PreprocessState {
  std::vector<bool> active;  // per open group: its current branch is selected
  std::vector<bool> taken;   // per open group: some branch was selected already
  std::map<std::string, std::vector<Token>> macros;
  std::vector<Token> output;
  std::int64_t line = 0;
  std::size_t expanded = 0;  // tokens that expansion has walked so far in this stage
  bool replaced = false;     // some macro name was replaced in this stage
};

// Replaces each macro name by its expanded body, each token taking the name's line; a name met
// at depth 16 stays as it is.
std::vector<Token> expandMacros(const std::vector<Token>& tokens, int depth,
                                PreprocessState& state);
// The truth of an #if or #elif condition.
bool evalIf(std::string_view text, std::int64_t line, PreprocessState& state);

// Parser.

// Expressions and statements nest at most this deep; deeper sources would overflow the stack of
// the recursive descent and of every later walk over the tree.
inline constexpr int kMaxNesting = 256;
// The terms of binary operator chains (a + b + c ...) along one path of an expression tree: each
// operator deepens the tree by one, but a long flat sum is no deep nesting. glslang takes far
// longer sums; this bound keeps every recursive walk over the tree within the stack.
inline constexpr int kMaxTerms = 4096;
// The largest layout(location = n) taken.
inline constexpr std::int64_t kMaxLocation = 4094;

struct Parser {
  const std::vector<Token>* tokens = nullptr;
  std::size_t pos = 0;
  int depth = 0;  // current nesting of expressions and statements
  int terms = 0;  // binary operator terms of the chains being parsed

  Token end;  // what is read past the last token: tkEnd, empty, on the last line

  explicit Parser(const std::vector<Token>& list)
      : tokens(&list), end{tkEnd, "", list.empty() ? 0 : list.back().line} {}

  // The token at the position; at or past the end a tkEnd with empty text and the last line.
  const Token& peek() const { return peekAt(0); }
  const Token& peekAt(std::size_t offset) const;
  // The token at offset is a name or symbol with that text.
  bool peekIs(std::string_view text, std::size_t offset = 0) const;
  bool accept(std::string_view text);
  Token advance();
  void expect(std::string_view text);
  std::string expectName();
};

// One of the 27 type names the front end knows.
bool isTypeName(std::string_view word);

Expr parseExpr(Parser& p);
Expr parseAssign(Parser& p);
Expr parseCond(Parser& p);
Expr parseBinary(Parser& p, int level);
Expr parseUnary(Parser& p);
Expr parsePostfix(Parser& p);
Expr parsePrimary(Parser& p);
std::vector<Expr> parseArgs(Parser& p);

Stmt parseStmt(Parser& p);
std::vector<Stmt> parseBlock(Parser& p);
bool isDeclStart(const Parser& p);
void skipPrecision(Parser& p);
Stmt parseVarDecl(Parser& p);
std::vector<Declarator> parseDeclarators(Parser& p, const std::string& firstName);

}  // namespace torlen
