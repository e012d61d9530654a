// The preprocessor: conditional groups, object-like macros and the directives that are ignored.
#include <algorithm>
#include <string>

#include "gpu/glsl/glsl_steps.h"

namespace torlen {

namespace {

constexpr std::int64_t kMaxMacroDepth = 15;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view strip(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool allActive(const std::vector<bool>& active, std::size_t count) {
  return std::all_of(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(count),
                     [](bool b) { return b; });
}

void defineMacro(std::string_view rest, std::int64_t line, PreprocessState& state) {
  std::vector<Token> tokens;
  tokenizeLine(rest, line, tokens);
  if (tokens.empty() || tokens[0].kind != tkIdent) fail(line, "#define without a name");
  // The name starts the rest (white space was stripped), so the byte after it is the name's end.
  std::size_t after = tokens[0].text.size();
  if (after < rest.size() && rest[after] == '(')
    fail(line, "#define with arguments is not understood");
  state.macros[tokens[0].text] = std::vector<Token>(tokens.begin() + 1, tokens.end());
}

void directive(std::string_view text, std::int64_t line, PreprocessState& state) {
  std::string_view body = strip(text.substr(1));
  std::size_t cut = body.find_first_of(" \t");
  std::string_view word = body.substr(0, cut);
  std::string_view rest =
      cut == std::string_view::npos ? std::string_view() : strip(body.substr(cut));
  auto& active = state.active;
  auto& taken = state.taken;
  bool enclosingActive = allActive(active, active.size());
  if (word.empty() || word == "version" || word == "extension" || word == "pragma") return;
  if (word == "if") {
    bool value = enclosingActive && evalIf(rest, line, state);
    active.push_back(value);
    taken.push_back(value);
  } else if (word == "ifdef" || word == "ifndef") {
    bool value = false;
    if (enclosingActive) value = state.macros.contains(std::string(rest)) == (word == "ifdef");
    active.push_back(value);
    taken.push_back(value);
  } else if (word == "elif") {
    if (active.empty()) fail(line, "#elif without #if");
    active.back() = false;
    if (!taken.back() && allActive(active, active.size() - 1) && evalIf(rest, line, state)) {
      active.back() = true;
      taken.back() = true;
    }
  } else if (word == "else") {
    if (active.empty()) fail(line, "#else without #if");
    active.back() = !taken.back();
    taken.back() = true;
  } else if (word == "endif") {
    if (active.empty()) fail(line, "#endif without #if");
    active.pop_back();
    taken.pop_back();
  } else if (word == "define") {
    if (enclosingActive) defineMacro(rest, line, state);
  } else if (word == "undef") {
    if (enclosingActive) state.macros.erase(std::string(rest));
  } else {
    fail(line, "#" + std::string(word) + " is not understood");
  }
}

// Appends the expansion of tokens to out; every token takes the line *line when it is given (the
// line of the outermost name replaced). Each token is copied once, straight into out.
//
// Every token walked counts, the names replaced as well as those copied: macros whose bodies
// name the next one several times and end in an empty one yield nothing, yet would walk a
// power of their count.
void expandInto(const std::vector<Token>& tokens, int depth, PreprocessState& state,
                const std::int64_t* line, std::vector<Token>& out) {
  for (const Token& token : tokens) {
    if (++state.expanded > kMaxExpandedTokens)
      fail(state.line, (state.replaced ? "the macros grow past " : "the source has more than ") +
                           std::to_string(kMaxExpandedTokens) + " tokens");
    auto macro = token.kind == tkIdent && depth <= kMaxMacroDepth ? state.macros.find(token.text)
                                                                  : state.macros.end();
    if (macro == state.macros.end()) {
      out.push_back(token);
      if (line) out.back().line = *line;
      continue;
    }
    // The table does not change during an expansion, so the body is read in place.
    state.replaced = true;
    expandInto(macro->second, depth + 1, state, line ? line : &token.line, out);
  }
}

}  // namespace

std::vector<Token> expandMacros(const std::vector<Token>& tokens, int depth,
                                PreprocessState& state) {
  std::vector<Token> out;
  expandInto(tokens, depth, state, nullptr, out);
  return out;
}

bool evalIf(std::string_view text, std::int64_t line, PreprocessState& state) {
  std::vector<Token> tokens;
  tokenizeLine(text, line, tokens);
  state.line = line;
  tokens = expandMacros(tokens, 0, state);
  Parser p(tokens);
  Expr condition = parseExpr(p);
  if (p.peek().kind != tkEnd) fail(p.peek().line, "#if: unexpected '" + p.peek().text + "'");
  return evalConst(condition, ConstTable{}) != 0;
}

std::vector<Token> preprocessGlsl(std::string_view source) {
  std::string text = stripComments(source);
  PreprocessState state;
  std::string_view rest = text;
  std::int64_t line = 0;
  while (true) {
    ++line;
    std::size_t newline = rest.find('\n');
    std::string_view raw = rest.substr(0, newline);
    state.line = line;
    std::string_view stripped = strip(raw);
    if (stripped.starts_with('#')) {
      directive(stripped, line, state);
    } else if (allActive(state.active, state.active.size())) {
      std::vector<Token> tokens;
      // The whole line: a form feed or vertical tab at its ends is a symbol to the lexer.
      tokenizeLine(raw, line, tokens);
      for (Token& t : expandMacros(tokens, 0, state)) state.output.push_back(std::move(t));
    }
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  if (!state.active.empty()) fail(line, "an #if is never closed");
  return std::move(state.output);
}

}  // namespace torlen
