// Integer constant folding, the named integer constants of a stage and the uniforms two stages
// share.
#include <array>
#include <charconv>
#include <limits>
#include <string>
#include <unordered_map>

#include "gpu/glsl/glsl_steps.h"

namespace torlen {

namespace {

constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();

[[noreturn]] void overflow() { throw OverflowError("integer overflow"); }
[[noreturn]] void divisionByZero() { throw ValueError("division by zero"); }

std::int64_t readWholeNumber(const ExprNode& e) {
  std::string_view text = e.text;
  while (!text.empty() && (text.front() == 'u' || text.front() == 'U')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == 'u' || text.back() == 'U')) text.remove_suffix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    fail(e.line, "'" + e.text + "' is not a whole number");
  return value;
}

std::int64_t prefix(const ExprNode& e, std::int64_t v) {
  if (e.text == "-") {
    if (v == kSmallest) overflow();
    return -v;
  }
  if (e.text == "+") return v;
  if (e.text == "!") return v == 0 ? 1 : 0;
  fail(e.line, "'" + e.text + "' in a constant");
}

// The shifts work on the unsigned pattern, so no signed value is ever shifted left and no count
// reaches 64; the arithmetic right shift puts the sign bits back by hand.
std::int64_t shiftLeft(std::int64_t a, std::int64_t count) {
  auto n = static_cast<unsigned>(static_cast<std::uint64_t>(count) & 63u);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << n);
}
std::int64_t shiftRight(std::int64_t a, std::int64_t count) {
  auto n = static_cast<unsigned>(static_cast<std::uint64_t>(count) & 63u);
  std::uint64_t bits = static_cast<std::uint64_t>(a) >> n;
  if (a < 0 && n > 0) bits |= ~(~std::uint64_t{0} >> n);
  return static_cast<std::int64_t>(bits);
}

std::int64_t binary(const ExprNode& e, std::int64_t a, std::int64_t b) {
  const std::string& op = e.text;
  std::int64_t r = 0;
  if (op == "+") {
    if (__builtin_add_overflow(a, b, &r)) overflow();
    return r;
  }
  if (op == "-") {
    if (__builtin_sub_overflow(a, b, &r)) overflow();
    return r;
  }
  if (op == "*") {
    if (__builtin_mul_overflow(a, b, &r)) overflow();
    return r;
  }
  if (op == "/" || op == "%") {
    if (b == 0) divisionByZero();
    if (a == kSmallest && b == -1) overflow();
    return op == "/" ? a / b : a % b;
  }
  if (op == "<<") return shiftLeft(a, b);
  if (op == ">>") return shiftRight(a, b);
  if (op == "<") return a < b;
  if (op == ">") return a > b;
  if (op == "<=") return a <= b;
  if (op == ">=") return a >= b;
  if (op == "==") return a == b;
  if (op == "!=") return a != b;
  if (op == "&&") return a != 0 && b != 0;
  if (op == "||") return a != 0 || b != 0;
  fail(e.line, "'" + op + "' in a constant");
}

}  // namespace

std::int64_t evalConst(const Expr& expr, const ConstTable& constants) {
  const ExprNode& e = *expr;
  switch (e.kind) {
    case ekIdent: {
      auto found = constants.find(e.text);
      if (found == constants.end()) fail(e.line, "'" + e.text + "' has no value known here");
      return found->second;
    }
    case ekNumber:
      return readWholeNumber(e);
    case ekPrefix:
      return prefix(e, evalConst(e.kids[0], constants));
    case ekBinary: {
      // Both sides always: "&&" and "||" do not short-circuit here.
      std::int64_t a = evalConst(e.kids[0], constants);
      std::int64_t b = evalConst(e.kids[1], constants);
      return binary(e, a, b);
    }
    case ekParen:
      return evalConst(e.kids[0], constants);
    default:
      fail(e.line, "not a constant");
  }
}

ConstTable collectConstInts(const std::vector<GlobalDecl>& globals) {
  ConstTable table;
  for (const GlobalDecl& g : globals) {
    if (g.kind != gkConst || (g.typeName != "int" && g.typeName != "uint") || g.arraySize ||
        !g.init)
      continue;
    try {
      table[g.name] = evalConst(g.init, table);
    } catch (const GlslError&) {
      // A call, a float or a name not known yet: the type checker folds it, if anyone.
    }
  }
  return table;
}

bool isSamplerType(std::string_view typeName) {
  static constexpr std::array<std::string_view, 7> kSamplers = {
      "sampler2D",      "isampler2D",      "usampler2D",     "sampler2DMS",
      "sampler2DArray", "isampler2DArray", "usampler2DArray"};
  for (std::string_view s : kSamplers)
    if (typeName == s) return true;
  return false;
}

void checkUniforms(std::vector<GlobalDecl>& plain, std::vector<GlobalDecl>& samplers,
                   const std::vector<GlobalDecl>& stage) {
  // Each name is in at most one of the lists, once: a second declaration either matches the
  // first or is refused. Where each name is, so that a stage of many uniforms is not quadratic.
  struct Place {
    bool sampler;
    std::size_t index;
  };
  std::unordered_map<std::string, Place> places;
  places.reserve(plain.size() + samplers.size() + stage.size());
  for (std::size_t i = 0; i < plain.size(); ++i) places.try_emplace(plain[i].name, Place{false, i});
  for (std::size_t i = 0; i < samplers.size(); ++i)
    places.try_emplace(samplers[i].name, Place{true, i});
  for (const GlobalDecl& g : stage) {
    if (g.kind != gkUniform) continue;
    // A name in the other list is a sampler in one stage and a plain uniform in the other: one
    // name cannot be bound both ways.
    if (const auto found = places.find(g.name); found != places.end()) {
      const GlobalDecl& entry = (found->second.sampler ? samplers : plain)[found->second.index];
      if (entry.typeName == g.typeName &&
          static_cast<bool>(entry.arraySize) == static_cast<bool>(g.arraySize))
        continue;
      fail(g.line, "the uniform '" + g.name + "' is a " + entry.typeName +
                       " in the one shader and a " + g.typeName + " in the other");
    }
    const bool sampler = isSamplerType(g.typeName);
    std::vector<GlobalDecl>& own = sampler ? samplers : plain;
    own.push_back(g);
    places.try_emplace(g.name, Place{sampler, own.size() - 1});
  }
}

}  // namespace torlen
