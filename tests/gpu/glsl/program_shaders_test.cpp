#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/glsl/glsl.h"
#include "gpu/glsl/shader_table.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(GlslProgramShaders, EveryPairPreprocessesAndParses) {
  std::size_t largest = 0;
  for (const test::ShaderPair& pair : test::programShaders()) {
    for (const std::string* source : {&pair.vertex, &pair.fragment}) {
      bool fragment = source == &pair.fragment;
      try {
        std::vector<Token> tokens = preprocessGlsl(*source);
        largest = std::max(largest, tokens.size());
        ShaderAst ast = parseGlsl(tokens);
        bool hasMain = false;
        for (const FuncDef& f : ast.funcs) hasMain |= f.name == "main";
        EXPECT_TRUE(hasMain) << pair.name << (fragment ? " fragment" : " vertex");
        bool declaresDepth = source->find("layout(depth_greater)") != std::string::npos;
        EXPECT_EQ(ast.fragDepthLayout, declaresDepth ? "greater" : "") << pair.name;
      } catch (const ValueError& e) {
        ADD_FAILURE() << pair.name << (fragment ? " fragment: " : " vertex: ") << e.what();
      }
    }
    std::vector<GlobalDecl> plain, samplers;
    try {
      checkUniforms(plain, samplers, parseGlsl(preprocessGlsl(pair.vertex)).globals);
      checkUniforms(plain, samplers, parseGlsl(preprocessGlsl(pair.fragment)).globals);
    } catch (const ValueError& e) {
      ADD_FAILURE() << pair.name << ": " << e.what();
    }
  }
  // The bound on macro growth leaves room for far larger stages than the program's.
  EXPECT_LT(largest, 10000u);
}

// The pieces of a source literal between its marker lines: a line of capitals alone
// (DEPTHLAYOUT, HFHEIGHT, LIGHTING) that the caller replaces before any compiler sees it.
std::vector<std::string> piecesBetweenMarkers(const std::string& literal) {
  std::vector<std::string> pieces(1);
  std::size_t start = 0;
  while (start < literal.size()) {
    std::size_t end = literal.find('\n', start);
    end = end == std::string::npos ? literal.size() : end + 1;
    std::string line = literal.substr(start, end - start);
    bool marker = line.size() > 2 && line.back() == '\n' &&
                  std::all_of(line.begin(), line.end() - 1,
                              [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
    if (marker)
      pieces.emplace_back();
    else
      pieces.back() += line;
    start = end;
  }
  return pieces;
}

// Whether the pieces stand in the source in their order.
bool holdsInOrder(const std::string& source, const std::vector<std::string>& pieces) {
  std::size_t at = 0;
  for (const std::string& piece : pieces) {
    at = source.find(piece, at);
    if (at == std::string::npos) return false;
    at += piece.size();
  }
  return true;
}

// A source text of the program under src/ that starts a GLSL 330 stage must be part of some
// pair of the table. Each literal is the text from "#version 330" to the end of its raw string.
TEST(GlslProgramShaders, TheTableListsEveryStageUnderSrc) {
  const char* root = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::vector<std::string> sources;
  for (const test::ShaderPair& pair : test::programShaders()) {
    sources.push_back(pair.vertex);
    sources.push_back(pair.fragment);
  }
  int literals = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(root) / "src")) {
    if (!entry.is_regular_file()) continue;
    Bytes bytes = test::readFile(entry.path());
    std::string text(bytes.begin(), bytes.end());
    for (std::size_t at = text.find("#version 330"); at != std::string::npos;
         at = text.find("#version 330", at + 1)) {
      std::size_t end = text.find(")\"", at);
      ASSERT_NE(end, std::string::npos) << entry.path();
      std::string literal = text.substr(at, end - at);
      std::vector<std::string> pieces = piecesBetweenMarkers(literal);
      bool listed = false;
      for (const std::string& s : sources) listed |= holdsInOrder(s, pieces);
      ++literals;
      EXPECT_TRUE(listed) << entry.path().lexically_relative(root) << " holds a stage the table "
                          << "does not list:\n"
                          << literal.substr(0, 200);
    }
  }
  EXPECT_GT(literals, 0);
}

}  // namespace
}  // namespace torlen
