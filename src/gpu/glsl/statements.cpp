// Statements, local and global declarations and function definitions: the stage's syntax tree.
#include <charconv>
#include <string>

#include "gpu/glsl/glsl_steps.h"

namespace torlen {

namespace {

// The three precision words are recognised so that they can be passed over: readQualifiers,
// readParam and skipPrecision consume them and store nothing in the tree.
bool isPrecisionWord(const Token& t) {
  return t.kind == tkIdent && (t.text == "highp" || t.text == "mediump" || t.text == "lowp");
}

// Makes a node with just its kind and line set; the parse functions then fill in the fields that
// suit the kind and leave the others at their defaults.
Stmt statement(StmtKind kind, std::int64_t line) {
  auto s = std::make_shared<StmtNode>();
  s->kind = kind;
  s->line = line;
  return s;
}

// The library's integer reader: the whole text, in range, or refused.
std::int64_t readInteger(const std::string& text) {
  std::int64_t value = 0;
  // from_chars stops at the first byte that is not a decimal digit, so comparing end with the
  // text's end refuses trailing letters: "12" gives 12, while "0x1" reads 0, stops at the x and
  // throws.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw ValueError("invalid integer: " + text);
  return value;
}

// What stands before a global's type. A location of -1 means that none was written, and an empty
// depthLayout means that no depth_ item was seen; readDeclaration relies on the latter.
struct Qualifiers {
  DeclKind kind = gkVar;
  std::int64_t location = -1;
  bool flat = false;
  bool centroid = false;
  std::string depthLayout;
};

// Reads from the "(" through the ")" that closes the layout and writes straight into q, so a later
// item replaces an earlier one of the same sort.
void readLayout(Parser& p, std::int64_t line, Qualifiers& q) {
  p.expect("(");
  while (!p.accept(")")) {
    std::string item = p.expectName();
    if (item == "location") {
      p.expect("=");
      q.location = readInteger(p.advance().text);
      // Locations past 4094 are refused as GLSL compilers refuse them: no stage has as many.
      if (q.location > kMaxLocation)
        fail(line, "the location " + std::to_string(q.location) + " is too large (at most " +
                       std::to_string(kMaxLocation) + ")");
    } else if (item == "depth_any" || item == "depth_greater" || item == "depth_less") {
      // Drops the six characters of "depth_", so "depth_greater" is kept as "greater"; the error
      // text in readDeclaration puts the prefix back.
      q.depthLayout = item.substr(6);
    } else {
      fail(line, "layout(" + item + ") is not understood");
    }
    p.accept(",");
  }
}

// Takes qualifiers in whatever order they come and stops at the first token that is none, leaving
// it unread for readType. When several storage words appear, the last one decides the kind.
Qualifiers readQualifiers(Parser& p, std::int64_t line) {
  Qualifiers q;
  while (true) {
    const Token& t = p.peek();
    if (t.kind != tkIdent) return q;
    if (t.text == "layout") {
      p.advance();
      readLayout(p, line, q);
      continue;
    }
    if (t.text == "flat")
      q.flat = true;
    else if (t.text == "centroid")
      q.centroid = true;
    else if (t.text == "uniform")
      q.kind = gkUniform;
    else if (t.text == "in")
      q.kind = gkIn;
    else if (t.text == "out")
      q.kind = gkOut;
    else if (t.text == "const")
      q.kind = gkConst;
    else if (t.text != "smooth" && !isPrecisionWord(t))
      return q;
    p.advance();
  }
}

std::string readType(Parser& p, std::int64_t line) {
  std::string type = p.expectName();
  if (!isTypeName(type)) fail(line, "'" + type + "' is not a type that is understood");
  return type;
}

// Parameter qualifiers have their own loop because "in" and "const" add nothing here, while "out"
// and "inout" are kept by name. The loop ends at the type, which it does not consume.
FuncParam readParam(Parser& p, std::int64_t line) {
  FuncParam param;
  while (true) {
    const Token& t = p.peek();
    if (t.kind != tkIdent) break;
    if (t.text == "out" || t.text == "inout")
      param.qualifier = t.text;
    else if (t.text != "const" && t.text != "in" && !isPrecisionWord(t))
      break;
    p.advance();
  }
  param.typeName = readType(p, line);
  param.name = p.expectName();
  if (p.accept("[")) {
    param.arraySize = parseExpr(p);
    p.expect("]");
  }
  return param;
}

// After the "(" of a function; appends the definition unless this is a prototype.
void readFunction(Parser& p, FuncDef f, std::vector<FuncDef>& funcs) {
  if (!p.accept(")")) {
    while (true) {
      // Looks one token ahead, so that "(void)" yields an empty parameter list. A "void" followed
      // by something else goes to readParam like other types.
      if (p.peekIs("void") && p.peekIs(")", 1))
        p.advance();
      else
        f.params.push_back(readParam(p, f.line));
      if (p.accept(")")) break;
      p.expect(",");
    }
  }
  if (p.accept(";")) return;
  // parseBlock would also take a single statement without braces, which is right after an if but
  // not for a function, so the brace is demanded here first.
  if (!p.peekIs("{")) fail(f.line, "expected the body of " + f.name);
  f.body = parseBlock(p);
  funcs.push_back(std::move(f));
}

// Reads one item at global level. Functions and variables both begin with qualifiers, a type and a
// name, so these are read first and the token after the name decides: "(" makes it a function,
// otherwise it is a list of declarators.
void readDeclaration(Parser& p, ShaderAst& ast) {
  std::int64_t line = p.peek().line;
  if (p.accept(";")) return;
  if (p.accept("precision")) {
    // Up to and including the ";"; at the end of the tokens expect reports the missing ";".
    while (!p.accept(";")) {
      if (p.peek().kind == tkEnd) p.expect(";");
      p.advance();
    }
    return;
  }
  Qualifiers q = readQualifiers(p, line);
  std::string type = readType(p, line);
  std::string name = p.expectName();
  // Declaring gl_FragDepth again creates no global. It only records the depth layout, so
  // "layout(depth_less) out float gl_FragDepth;" stores "less" in fragDepthLayout.
  if (name == "gl_FragDepth") {
    if (q.kind != gkOut || type != "float" || q.depthLayout.empty())
      fail(line, "gl_FragDepth is declared again only as layout(depth_..) out float");
    p.expect(";");
    ast.fragDepthLayout = q.depthLayout;
    return;
  }
  if (!q.depthLayout.empty())
    fail(line, "layout(depth_" + q.depthLayout + ") is gl_FragDepth's alone");
  if (p.accept("(")) {
    if (q.kind != gkVar)
      fail(line, "a function cannot be '" + std::string(declKindName(q.kind)) + "'");
    FuncDef f;
    f.returnType = type;
    f.name = name;
    f.line = line;
    readFunction(p, std::move(f), ast.funcs);
    return;
  }
  // One declaration can name several globals: "uniform vec2 a, b[3];" becomes two GlobalDecl
  // entries that share kind, type, location and line, while the array size and initializer belong
  // to each declarator.
  for (Declarator& d : parseDeclarators(p, name)) {
    GlobalDecl g;
    g.kind = q.kind;
    g.typeName = type;
    g.name = std::move(d.name);
    g.arraySize = std::move(d.arraySize);
    g.init = std::move(d.init);
    g.location = q.location;
    g.flat = q.flat;
    g.centroid = q.centroid;
    g.line = line;
    ast.globals.push_back(std::move(g));
  }
}

// One more level of statement nesting while it lives.
class StmtNesting {
 public:
  // The count lives in the parser, so it spans the whole recursion through parseStmt, parseBlock,
  // parseIf and parseFor. The limit turns very deep source into an error before it can exhaust the
  // call stack.
  StmtNesting(Parser& p, std::int64_t line) : p_(p) {
    if (++p_.depth > kMaxNesting) fail(line, "the source nests too deeply");
  }
  ~StmtNesting() { --p_.depth; }
  // A copy would lower the depth a second time when destroyed, so copying is ruled out.
  StmtNesting(const StmtNesting&) = delete;
  StmtNesting& operator=(const StmtNesting&) = delete;

 private:
  Parser& p_;
};

Stmt parseIf(Parser& p, std::int64_t line) {
  Stmt s = statement(stIf, line);
  p.expect("(");
  s->expr = parseExpr(p);
  p.expect(")");
  s->body = parseBlock(p);
  // An inner if takes the else before control returns to an outer one, so an else belongs to the
  // nearest if.
  if (p.accept("else")) {
    s->elseBody = parseBlock(p);
    // An empty elseBody stands for no else at all. For "else {}" an stEmpty statement is added, so
    // that the two can still be told apart.
    if (s->elseBody.empty()) s->elseBody.push_back(statement(stEmpty, line));
  }
  return s;
}

// Each of the three header parts may be left out, and its field then stays unset: "for (;;)"
// leaves init, expr and step without a value.
Stmt parseFor(Parser& p, std::int64_t line) {
  Stmt s = statement(stFor, line);
  p.expect("(");
  if (!p.accept(";")) {
    if (isDeclStart(p)) {
      // parseVarDecl consumes the first ";" itself through parseDeclarators; the expression branch
      // below has to ask for it.
      s->init = parseVarDecl(p);
    } else {
      s->init = statement(stExpr, line);
      s->init->expr = parseExpr(p);
      p.expect(";");
    }
  }
  if (!p.peekIs(";")) s->expr = parseExpr(p);
  p.expect(";");
  if (!p.peekIs(")")) s->step = parseExpr(p);
  p.expect(")");
  s->body = parseBlock(p);
  return s;
}

}  // namespace

std::string_view declKindName(DeclKind kind) {
  switch (kind) {
    case gkUniform:
      return "gkUniform";
    case gkIn:
      return "gkIn";
    case gkOut:
      return "gkOut";
    case gkConst:
      return "gkConst";
    case gkVar:
      return "gkVar";
  }
  // Reached only by a value outside the enumeration. Without it such a value would run off the end
  // of a function that must return something.
  return "gkVar";
}

// The caller has already read the first name, since it needed that to tell a variable from a
// function. The closing ";" is consumed here, so callers must not expect it again.
std::vector<Declarator> parseDeclarators(Parser& p, const std::string& firstName) {
  std::vector<Declarator> decls;
  std::string name = firstName;
  while (true) {
    Declarator d;
    d.name = name;
    if (p.accept("[")) {
      d.arraySize = parseExpr(p);
      p.expect("]");
    }
    // A comma after the initializer separates declarators: in "float a = 1.0, b;" the initializer
    // ends at the comma and b becomes the second entry.
    if (p.accept("=")) d.init = parseAssign(p);
    decls.push_back(std::move(d));
    if (p.accept(";")) return decls;
    p.expect(",");
    name = p.expectName();
  }
}

// Accepts a braced list or one bare statement and returns both as a vector, so "if (x) y = 1.0;"
// and its braced form give the same body.
std::vector<Stmt> parseBlock(Parser& p) {
  std::vector<Stmt> body;
  if (!p.accept("{")) {
    body.push_back(parseStmt(p));
    return body;
  }
  while (!p.accept("}")) {
    // Tested before each statement, so that source that ends early is reported as an unclosed
    // brace and not as some malformed statement.
    if (p.peek().kind == tkEnd) fail(p.peek().line, "a '{' is never closed");
    body.push_back(parseStmt(p));
  }
  return body;
}

// Decides without consuming anything. A type name counts only when another name follows it: "vec3
// v" is a declaration, while "vec3(1.0)" is a constructor call and is left to the expression
// parser.
bool isDeclStart(const Parser& p) {
  if (p.peekIs("const")) return true;
  std::size_t at = 0;
  while (isPrecisionWord(p.peekAt(at))) ++at;
  const Token& type = p.peekAt(at);
  return type.kind == tkIdent && isTypeName(type.text) && p.peekAt(at + 1).kind == tkIdent;
}

void skipPrecision(Parser& p) {
  while (isPrecisionWord(p.peek())) p.advance();
}

Stmt parseVarDecl(Parser& p) {
  Stmt s = statement(stVar, p.peek().line);
  s->isConst = p.accept("const");
  skipPrecision(p);
  s->typeName = p.expectName();
  std::string first = p.expectName();
  s->decls = parseDeclarators(p, first);
  return s;
}

// The order of the tests matters: keywords come first, then declarations, and what is left is read
// as an expression ending in ";". Nested statements come back through here, which is why the
// nesting guard stands in this function.
Stmt parseStmt(Parser& p) {
  const Token& t = p.peek();
  StmtNesting nesting(p, t.line);
  if (p.accept(";")) return statement(stEmpty, t.line);
  if (p.peekIs("{")) {
    Stmt s = statement(stBlock, t.line);
    s->body = parseBlock(p);
    return s;
  }
  if (t.kind == tkIdent) {
    if (t.text == "break" || t.text == "continue" || t.text == "discard") {
      p.advance();
      p.expect(";");
      return statement(t.text == "break"      ? stBreak
                       : t.text == "continue" ? stContinue
                                              : stDiscard,
                       t.line);
    }
    if (t.text == "while" || t.text == "do" || t.text == "switch" || t.text == "struct")
      fail(t.line, "'" + t.text + "' is not understood");
    if (t.text == "if") {
      p.advance();
      return parseIf(p, t.line);
    }
    if (t.text == "for") {
      p.advance();
      return parseFor(p, t.line);
    }
    if (t.text == "return") {
      p.advance();
      Stmt s = statement(stReturn, t.line);
      // A bare "return;" leaves expr unset, which is how it differs from a return with a value.
      if (!p.peekIs(";")) s->expr = parseExpr(p);
      p.expect(";");
      return s;
    }
  }
  if (isDeclStart(p)) return parseVarDecl(p);
  Stmt s = statement(stExpr, t.line);
  s->expr = parseExpr(p);
  p.expect(";");
  return s;
}

// One parser serves the whole token list, and each readDeclaration either consumes at least one
// token or fails, so the loop comes to an end.
ShaderAst parseGlsl(const std::vector<Token>& tokens) {
  ShaderAst ast;
  Parser p(tokens);
  while (p.peek().kind != tkEnd) readDeclaration(p, ast);
  return ast;
}

}  // namespace torlen
