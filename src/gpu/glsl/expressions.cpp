// The parser's look-ahead and the expression grammar, from the comma operator down to a primary.
#include <array>
#include <string>

#include "gpu/glsl/glsl_steps.h"

namespace torlen {

namespace {

// Builds expression trees from tokens by recursive descent. Control runs from parseExpr through
// parseAssign, parseCond and the levels of parseBinary to parseUnary, parsePostfix and
// parsePrimary, which goes back to parseExpr for a bracket and to parseArgs for arguments. They
// share one Parser, whose position only moves forward: a choice is made by looking ahead, not by
// backing up. Its depth and terms counters are raised by guard objects, which lower them again
// when their scope ends. A syntax error leaves through fail as an exception, so a caller gets a
// finished subtree or none.
constexpr std::array<std::string_view, 27> kTypeNames = {"void",
                                                         "bool",
                                                         "int",
                                                         "uint",
                                                         "float",
                                                         "vec2",
                                                         "vec3",
                                                         "vec4",
                                                         "ivec2",
                                                         "ivec3",
                                                         "ivec4",
                                                         "uvec2",
                                                         "uvec3",
                                                         "uvec4",
                                                         "bvec2",
                                                         "bvec3",
                                                         "bvec4",
                                                         "mat2",
                                                         "mat3",
                                                         "mat4",
                                                         "sampler2D",
                                                         "isampler2D",
                                                         "usampler2D",
                                                         "sampler2DMS",
                                                         "sampler2DArray",
                                                         "isampler2DArray",
                                                         "usampler2DArray"};

constexpr std::array<std::string_view, 11> kAssignOps = {
    "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};

// The operators of binary levels 0 (loosest) to 10.
const std::array<std::vector<std::string_view>, 11> kBinaryLevels = {{
    {"||"},
    {"^^"},
    {"&&"},
    {"|"},
    {"^"},
    {"&"},
    {"==", "!="},
    {"<", ">", "<=", ">="},
    {"<<", ">>"},
    {"+", "-"},
    {"*", "/", "%"},
}};

bool isSymbol(const Token& t, std::string_view text) {
  return t.kind == tkSymbol && t.text == text;
}

// Compares whole tokens. The lexer cuts "<<=" as one symbol, so a list holding "<" or "<<" does
// not match its beginning.
template <std::size_t N>
bool symbolIn(const Token& t, const std::array<std::string_view, N>& list) {
  if (t.kind != tkSymbol) return false;
  for (std::string_view s : list)
    if (t.text == s) return true;
  return false;
}

// One more level of nesting while it lives. Every node that holds an earlier node deepens the
// tree, so chains (a + b + c ..., a[0][1] ..., a = b = c ...) count as well as brackets: the
// tree's height stays within the bound for every walk over it.
class Nesting {
 public:
  Nesting(Parser& p, std::int64_t line) : p_(p) {
    // Level 256 still passes; the one after it throws.
    if (++p_.depth > kMaxNesting) fail(line, "the source nests too deeply");
  }
  ~Nesting() { --p_.depth; }
  // A copy would lower the depth a second time when it is destroyed.
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  Parser& p_;
};

// Holds the levels that a loop has added, given back when the construct is finished.
class ChainNesting {
 public:
  explicit ChainNesting(Parser& p) : p_(p) {}
  ~ChainNesting() { p_.depth -= added_; }
  ChainNesting(const ChainNesting&) = delete;
  ChainNesting& operator=(const ChainNesting&) = delete;
  void deepen(std::int64_t line) {
    // Counted before the check, so that the destructor gives this level back even when fail
    // throws.
    ++added_;
    if (++p_.depth > kMaxNesting) fail(line, "the source nests too deeply");
  }

 private:
  Parser& p_;
  int added_ = 0;
};

// The terms a binary operator chain has added, given back when it is finished.
class TermChain {
 public:
  explicit TermChain(Parser& p) : p_(p) {}
  ~TermChain() { p_.terms -= added_; }
  TermChain(const TermChain&) = delete;
  TermChain& operator=(const TermChain&) = delete;
  void add(std::int64_t line) {
    ++added_;
    // Operators are counted, one fewer than the operands they join: a lone chain passes with 4095
    // operators and 4096 terms, and one more operator is refused.
    if (++p_.terms >= kMaxTerms)
      fail(line, "an expression has more than " + std::to_string(kMaxTerms) + " terms");
  }

 private:
  Parser& p_;
  int added_ = 0;
};

// Takes the kids by value, so a loop can write left = node(..., {left, right}, ...): the new node
// holds the old left before the variable is replaced.
Expr node(ExprKind kind, std::string text, std::vector<Expr> kids, std::int64_t line) {
  auto e = std::make_shared<ExprNode>();
  e->kind = kind;
  e->text = std::move(text);
  e->kids = std::move(kids);
  e->line = line;
  return e;
}

}  // namespace

// The offset is compared with what remains, not added to pos first, so a large offset cannot wrap
// around. The test of pos comes first because pos can lie past the end, where list.size() - pos
// would wrap.
const Token& Parser::peekAt(std::size_t offset) const {
  const std::vector<Token>& list = *tokens;
  if (pos < list.size() && offset < list.size() - pos) return list[pos + offset];
  return end;
}

bool Parser::peekIs(std::string_view text, std::size_t offset) const {
  const std::vector<Token>& list = *tokens;
  if (pos >= list.size() || offset >= list.size() - pos) return false;
  const Token& t = list[pos + offset];
  // A number or the end token does not match, whatever its text.
  return (t.kind == tkIdent || t.kind == tkSymbol) && t.text == text;
}

bool Parser::accept(std::string_view text) {
  if (!peekIs(text)) return false;
  ++pos;
  return true;
}

// Returns a copy and moves on even at the end of the list; peekAt and peekIs allow for a position
// beyond it.
Token Parser::advance() {
  Token t = peek();
  ++pos;
  return t;
}

void Parser::expect(std::string_view text) {
  if (accept(text)) return;
  Token t = peek();
  fail(t.line, "expected '" + std::string(text) + "' but found '" + t.text + "'");
}

std::string Parser::expectName() {
  Token t = advance();
  if (t.kind != tkIdent) fail(t.line, "expected a name but found '" + t.text + "'");
  return t.text;
}

bool isTypeName(std::string_view word) {
  for (std::string_view name : kTypeNames)
    if (word == name) return true;
  return false;
}

// Chains to the left: a, b, c becomes ((a, b), c). The operands come from parseAssign, which stops
// at a comma.
Expr parseExpr(Parser& p) {
  ChainNesting chain(p);
  Expr left = parseAssign(p);
  while (isSymbol(p.peek(), ",")) {
    Token comma = p.advance();
    chain.deepen(comma.line);
    Expr right = parseAssign(p);
    left = node(ekComma, "", {left, right}, comma.line);
  }
  return left;
}

// Assignment groups to the right by calling itself for the value: a = b = c becomes a = (b = c).
// The target is whatever parseCond returns; whether it can be assigned to is not checked here.
Expr parseAssign(Parser& p) {
  // Brackets are counted here too, since parsePrimary comes back through parseExpr: x takes one
  // level, (x) two and ((x)) three.
  Nesting nesting(p, p.peek().line);
  Expr target = parseCond(p);
  if (!symbolIn(p.peek(), kAssignOps)) return target;
  Token op = p.advance();
  Expr value = parseAssign(p);
  return node(ekAssign, op.text, {target, value}, op.line);
}

// Both branches are parsed by parseAssign, so a ? b : c ? d : e becomes a ? b : (c ? d : e).
Expr parseCond(Parser& p) {
  Expr condition = parseBinary(p, 0);
  if (!isSymbol(p.peek(), "?")) return condition;
  Token question = p.advance();
  Expr ifTrue = parseAssign(p);
  p.expect(":");
  Expr ifFalse = parseAssign(p);
  return node(ekCond, "", {condition, ifTrue, ifFalse}, question.line);
}

// Operands come from the next tighter level, and the loop joins operators of its own level to the
// left. At the level of "-", a - b - c becomes (a - b) - c; in a + b * c the right operand is read
// at level 10, which takes b * c whole. Level 11 is past the table and goes to parseUnary.
Expr parseBinary(Parser& p, int level) {
  if (level >= static_cast<int>(kBinaryLevels.size())) return parseUnary(p);
  const std::vector<std::string_view>& ops = kBinaryLevels[static_cast<std::size_t>(level)];
  auto isLevelOp = [&](const Token& t) {
    if (t.kind != tkSymbol) return false;
    for (std::string_view s : ops)
      if (t.text == s) return true;
    return false;
  };
  TermChain chain(p);
  Expr left = parseBinary(p, level + 1);
  while (isLevelOp(p.peek())) {
    Token op = p.advance();
    // Added before the right operand is parsed, so operators inside it count on top: in a + b * c
    // the "*" raises terms to 2.
    chain.add(op.line);
    Expr right = parseBinary(p, level + 1);
    left = node(ekBinary, op.text, {left, right}, op.line);
  }
  return left;
}

Expr parseUnary(Parser& p) {
  static constexpr std::array<std::string_view, 6> kPrefixOps = {"!", "+", "-", "~", "++", "--"};
  if (!symbolIn(p.peek(), kPrefixOps)) return parsePostfix(p);
  Token op = p.advance();
  // The guard covers the recursive call, so a run such as - - - x takes one level for each sign.
  Nesting nesting(p, op.line);
  Expr operand = parseUnary(p);
  return node(ekPrefix, op.text, {operand}, op.line);
}

// Suffixes wrap what was read so far, so v[0].x is the field x of the index node. parseUnary calls
// this for its operand, which makes -a[0] the negation of a[0].
Expr parsePostfix(Parser& p) {
  ChainNesting chain(p);
  Expr e = parsePrimary(p);
  while (true) {
    // The reference stays good after advance: it points into the token list or at p.end, and
    // advancing changes only pos.
    const Token& t = p.peek();
    if (isSymbol(t, "[")) {
      p.advance();
      // Raised before the index is parsed, so the index starts from the deeper level. With a[0][1]
      // entered at depth 1, the suffixes raise it to 2 and then 3.
      chain.deepen(t.line);
      Expr index = parseExpr(p);
      e = node(ekIndex, "", {e, index}, t.line);
      p.expect("]");
    } else if (isSymbol(t, ".")) {
      p.advance();
      chain.deepen(t.line);
      e = node(ekField, p.expectName(), {e}, t.line);
    } else if (isSymbol(t, "++") || isSymbol(t, "--")) {
      p.advance();
      chain.deepen(t.line);
      e = node(ekPostfix, t.text, {e}, t.line);
    } else {
      return e;
    }
  }
}

Expr parsePrimary(Parser& p) {
  Token t = p.advance();
  switch (t.kind) {
    case tkSymbol: {
      if (t.text != "(") fail(t.line, "unexpected '" + t.text + "'");
      Expr inner = parseExpr(p);
      // Brackets keep a node of their own, so walks over the tree must handle ekParen, as
      // evalConst does by passing to its kid.
      Expr paren = node(ekParen, "", {inner}, t.line);
      p.expect(")");
      return paren;
    }
    case tkEnd:
      fail(t.line, "the source ends inside an expression");
    case tkNumber:
      return node(ekNumber, t.text, {}, t.line);
    case tkIdent:
      break;
  }
  // Constructors such as vec3(1.0) take this path too and become an ekCall with the type's name.
  if (p.accept("(")) return node(ekCall, t.text, parseArgs(p), t.line);
  // Only a type name opens an array constructor, as in float[2](a, b). After another name the "["
  // is left for parsePostfix to read as an index.
  if (isTypeName(t.text) && p.accept("[")) {
    // The size is parsed for its syntax only: the arguments give the length.
    if (!p.peekIs("]")) parseExpr(p);
    p.expect("]");
    p.expect("(");
    return node(ekArrayCtor, t.text, parseArgs(p), t.line);
  }
  return node(ekIdent, t.text, {}, t.line);
}

// Expects the "(" to be consumed already and consumes the ")". Arguments are read by parseAssign,
// since parseExpr would take their commas as operators and return one expression.
std::vector<Expr> parseArgs(Parser& p) {
  std::vector<Expr> args;
  if (p.accept(")")) return args;
  while (true) {
    // The second look-ahead makes f(void) a call without arguments.
    if (p.peekIs("void") && p.peekIs(")", 1))
      p.advance();
    else
      args.push_back(parseAssign(p));
    if (p.accept(")")) return args;
    p.expect(",");
  }
}

}  // namespace torlen
