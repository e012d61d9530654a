/*
 * Runs the tokenizer and expression parser over a text and writes the resulting tree as a string.
 * Expressions recurse through their kids, and statements recurse through their bodies by way of
 * stmtsText, which is why stmtText is declared before it. Missing nodes print as "-", so the parts
 * around them keep their places.
 */
#pragma once

// Syntax trees as short texts, so a test compares one string: a name or number stands as
// written, every other node as "(kind text kids...)".

#include <string>
#include <vector>

#include "gpu/glsl/glsl_steps.h"

namespace torlen::test {

inline std::string treeText(const Expr& e) {
  if (!e) return "-";
  // Indexed by the node's kind, so the order here must follow the enum. A bin node with text + and
  // kids a and b gives "(bin + a b)".
  static const char* const kKinds[] = {"id",   "num",   "pre",   "post",  "bin",   "set",  "cond",
                                       "call", "array", "index", "field", "paren", "comma"};
  if (e->kind == ekIdent || e->kind == ekNumber) return e->text;
  std::string out = std::string("(") + kKinds[e->kind];
  if (!e->text.empty()) out += " " + e->text;
  for (const Expr& kid : e->kids) out += " " + treeText(kid);
  return out + ")";
}

// The expression that the whole token list of text makes; the parse must use every token.
inline std::string exprText(std::string_view text) {
  std::vector<Token> tokens;
  tokenizeLine(text, 1, tokens);
  Parser p(tokens);
  std::string out = treeText(parseExpr(p));
  // A parse that stops early still returns a tree; the leftover token makes the string differ from
  // the expected one.
  if (p.peek().kind != tkEnd) out += " | left " + p.peek().text;
  return out;
}

inline std::string stmtText(const Stmt& s);

inline std::string stmtsText(const std::vector<Stmt>& list) {
  std::string out = "{";
  for (const Stmt& s : list) out += " " + stmtText(s);
  return out + " }";
}

inline std::string stmtText(const Stmt& s) {
  if (!s) return "-";
  // Also indexed by kind, in the enum's order.
  static const char* const kKinds[] = {"var",   "expr",     "if",      "for",   "return",
                                       "break", "continue", "discard", "block", "empty"};
  std::string out = std::string("[") + kKinds[s->kind];
  switch (s->kind) {
    case stVar:
      out += s->isConst ? " const " : " ";
      out += s->typeName;
      for (const Declarator& d : s->decls) {
        out += " " + d.name;
        if (d.arraySize) out += "[" + treeText(d.arraySize) + "]";
        if (d.init) out += "=" + treeText(d.init);
      }
      break;
    case stIf:
      out += " " + treeText(s->expr) + " " + stmtsText(s->body);
      // An empty else branch prints the same as no else.
      if (!s->elseBody.empty()) out += " else " + stmtsText(s->elseBody);
      break;
    case stFor:
      out += " " + stmtText(s->init) + " " + treeText(s->expr) + " " + treeText(s->step) + " " +
             stmtsText(s->body);
      break;
    case stBlock:
      out += " " + stmtsText(s->body);
      break;
    case stExpr:
    case stReturn:
      // A return without a value prints as "[return]".
      if (s->expr) out += " " + treeText(s->expr);
      break;
    default:
      break;
  }
  return out + "]";
}

}  // namespace torlen::test
