// Oracle for the used globals: a brute-force search of the call graph, on generated programs.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Tests two sides of shader symbols: which declaration a name finds among nested scopes and
// globals, and which globals each function uses, directly or through its calls. The second is
// checked on hand-written sources and then on generated programs, where a plain graph search over
// the recorded reads and calls gives the expected answer. The sources are only preprocessed and
// parsed, so they may use undeclared names and recursion.
ShaderSymbol valueSymbol(std::uint32_t valueId) {
  ShaderSymbol s;
  s.type = parseTypeName("float", 1);
  s.valueId = valueId;
  return s;
}

TEST(SpirvSymbols, InnerNamesHideOuterOnes) {
  SpirvBuilder b;
  EXPECT_EQ(test::valueErrorOf([&] { innermostScope(b); }), "internal error: no scope is open");
  // Each declaration gets its own value id, so the id that a lookup returns tells which
  // declaration won.
  b.globalSymbols["a"] = valueSymbol(1);
  b.globalSymbols["g"] = valueSymbol(2);
  b.scopes.emplace_back();
  innermostScope(b)["a"] = valueSymbol(3);
  innermostScope(b)["p"] = valueSymbol(4);
  b.scopes.emplace_back();
  innermostScope(b)["p"] = valueSymbol(5);
  auto valueOf = [&](const std::string& name) -> std::int64_t {
    std::optional<ShaderSymbol> s = lookupSymbol(b, name);
    return s ? std::int64_t{s->valueId} : -1;
  };
  // The scopes now hold {a: 3, p: 4} and, inside it, {p: 5}, over the globals {a: 1, g: 2}. The
  // search goes outwards, so p stops at 5, a at 3, and g reaches the globals.
  EXPECT_EQ(valueOf("a"), 3);
  EXPECT_EQ(valueOf("p"), 5);
  EXPECT_EQ(valueOf("g"), 2);
  EXPECT_EQ(valueOf("gl_Position"), -1);  // built-ins are asked for apart
  b.scopes.pop_back();
  EXPECT_EQ(valueOf("p"), 4);
  b.scopes.pop_back();
  EXPECT_EQ(valueOf("a"), 1);
  EXPECT_EQ(valueOf("p"), -1);
  EXPECT_EQ(lookupSymbol(b, "a")->member, -1);
  EXPECT_EQ(lookupSymbol(b, "a")->loadAs.comps, 0);
}

using Used = std::unordered_map<std::string, std::vector<std::int64_t>>;

// The index gives each global its number; the result lists those numbers in ascending order for
// each function that uses a global. A function that uses none has no entry.
Used usedIn(const std::string& source, const std::unordered_map<std::string, std::int64_t>& index) {
  return usedGlobalsByFunction(parseGlsl(preprocessGlsl(source)).funcs, index);
}

TEST(SpirvSymbols, UsedGlobalsFollowTheCalls) {
  std::unordered_map<std::string, std::int64_t> index = {
      {"uA", 5}, {"uB", 1}, {"uC", 3}, {"uD", 7}, {"uE", 2}};
  struct Case {
    const char* source;
    Used used;
  };
  // In the chain a, b, c only c reads globals, yet all three get {1, 5}. p and q call each other,
  // so both get the union {5, 7}, although p calls q before q is defined.
  const Case cases[] = {
      // A local of a global's name hides it from lookup, yet the name counts here.
      {"void f() { float uA = 1.0; x = uA; }", {{"f", {5}}}},
      {"void f() { float uA = 1.0; }", {}},  // a declared name alone is no use
      {"float c() { return uA + uB; }\nfloat b() { return c(); }\nfloat a() { return b(); }",
       {{"a", {1, 5}}, {"b", {1, 5}}, {"c", {1, 5}}}},
      {"float g() { return uC; }\nvoid h() { float x = g(); }", {{"g", {3}}, {"h", {3}}}},
      {"float p() { return q() + uA; }\nfloat q() { return p() * uD; }",
       {{"p", {5, 7}}, {"q", {5, 7}}}},
      {"float r() { return r() + 1.0; }", {}},
      {"float s() { return s() + uE; }", {{"s", {2}}}},
      {"void t() { float v[uC]; }", {{"t", {3}}}},
      {"void u() { vec3 x = vec3(1.0); }\nvoid w() { u(); }", {}},
      {"void k(float uA) {}", {}},
      {"void m() { for (int i = uB; i < 2; i += int(uD)) { if (i > 0) {} else { x = uE; } } }",
       {{"m", {1, 2, 7}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(usedIn(c.source, index), c.used) << c.source;
}

TEST(SpirvSymbols, UsedGlobalsMatchABruteForceSearch) {
  // The fixed seed makes the same 200 programs on every run, so a failure can be repeated.
  std::mt19937 rng(20261231);
  for (int round = 0; round < 200; ++round) {
    int functions = 1 + static_cast<int>(rng() % 8), globals = 1 + static_cast<int>(rng() % 6);
    std::vector<std::set<int>> reads(functions), calls(functions);
    std::string source;
    for (int f = 0; f < functions; ++f) {
      source += "float f" + std::to_string(f) + "() {\n  float s = 0.0;\n";
      int statements = static_cast<int>(rng() % 5);
      for (int k = 0; k < statements; ++k) {
        if (rng() % 2) {
          int g = static_cast<int>(rng() % globals);
          reads[f].insert(g);
          source += "  s += u" + std::to_string(g) + ";\n";
        } else {
          // Any function may be called, itself and later ones included, so the generated graphs
          // can have cycles.
          int callee = static_cast<int>(rng() % functions);  // also itself
          calls[f].insert(callee);
          source += "  if (s > 1.0) s += f" + std::to_string(callee) + "();\n";
        }
      }
      source += "  return s;\n}\n";
    }
    std::unordered_map<std::string, std::int64_t> index;
    // Numbers that differ from the global's own digit, such as 30 for u3, show that the result
    // went through the index.
    for (int g = 0; g < globals; ++g) index["u" + std::to_string(g)] = 10 * g;
    Used want;
    for (int f = 0; f < functions; ++f) {
      // A function enters the stack only when it is first seen, so the search ends on recursion
      // too.
      std::set<int> seen = {f}, reached;
      std::vector<int> stack = {f};
      while (!stack.empty()) {
        int at = stack.back();
        stack.pop_back();
        reached.insert(reads[at].begin(), reads[at].end());
        for (int callee : calls[at])
          if (seen.insert(callee).second) stack.push_back(callee);
      }
      std::vector<std::int64_t> list;
      // The set is walked in ascending order and the factor 10 keeps that order, which the
      // comparison of lists needs.
      for (int g : reached) list.push_back(10 * g);
      if (!list.empty()) want["f" + std::to_string(f)] = list;
    }
    ASSERT_EQ(usedIn(source, index), want) << source;
  }
}

}  // namespace
}  // namespace torlen
