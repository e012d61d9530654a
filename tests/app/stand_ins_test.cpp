// The list of remaining stand-ins at the head of stand_ins.h stays in step with what the
// stand-in files declare and define, so the list never names a call that has landed or misses
// one that has not.

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string readSource(const std::string& path) {
  const char* root = std::getenv("TORLEN_SOURCE_DIR");
  EXPECT_NE(root, nullptr);
  std::ifstream file(std::string(root ? root : ".") + "/" + path);
  EXPECT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The words of the head comment from "Remaining stand-ins:" to the first comment line left
// empty.
std::set<std::string> listedNames(const std::string& header) {
  std::set<std::string> names;
  std::istringstream lines(header);
  std::string line;
  bool inList = false;
  while (std::getline(lines, line)) {
    if (!inList) {
      inList = line == "// Remaining stand-ins:";
      continue;
    }
    if (line.rfind("//", 0) != 0 || line.find_first_not_of("/ ") == std::string::npos) break;
    std::istringstream words(line.substr(2));
    std::string word;
    while (words >> word) names.insert(word);
  }
  return names;
}

// The functions declared or defined at the start of a line of the namespace's own scope, outside
// any unnamed namespace.
// The name before the first "(" of a line that starts with a return type, else "".
std::string functionName(const std::string& line) {
  const std::size_t paren = line.find('(');
  if (line.empty() || !std::isalpha(static_cast<unsigned char>(line[0])) ||
      paren == std::string::npos || line.find('=') < paren)
    return "";
  std::size_t start = paren;
  while (start > 0 &&
         (std::isalnum(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '_'))
    --start;
  if (start == 0 || start == paren) return "";
  const char before = line[start - 1];
  return before == ' ' || before == '&' || before == '*' ? line.substr(start, paren - start) : "";
}

std::set<std::string> topLevelFunctions(const std::string& source) {
  std::set<std::string> names;
  std::istringstream lines(source);
  std::string line;
  int unnamed = 0;
  while (std::getline(lines, line)) {
    if (line == "namespace {") ++unnamed;
    if (line == "}  // namespace" && unnamed > 0) --unnamed;
    if (unnamed > 0 || line.rfind("namespace", 0) == 0 || line.rfind("using", 0) == 0 ||
        line.rfind("struct", 0) == 0 || line.rfind("return", 0) == 0)
      continue;
    const std::string name = functionName(line);
    if (!name.empty()) names.insert(name);
  }
  return names;
}

std::string joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text;
}

TEST(StandIns, TheListNamesEveryStandInAndNothingElse) {
  const std::string header = readSource("src/app/stand_ins.h");
  const std::set<std::string> listed = listedNames(header);
  const std::set<std::string> declared = topLevelFunctions(header);
  // The list itself is found; it empties as the calls land, and then nothing may be declared.
  ASSERT_NE(header.find("// Remaining stand-ins:"), std::string::npos);
  std::set<std::string> notDeclared, notListed;
  for (const std::string& name : listed)
    if (!declared.count(name)) notDeclared.insert(name);
  for (const std::string& name : declared)
    if (!listed.count(name)) notListed.insert(name);
  EXPECT_TRUE(notDeclared.empty()) << "listed but not declared (landed?):" << joined(notDeclared);
  EXPECT_TRUE(notListed.empty()) << "declared but not listed:" << joined(notListed);
}

TEST(StandIns, EveryDeclaredStandInIsDefinedInTheStandInFile) {
  const std::set<std::string> declared = topLevelFunctions(readSource("src/app/stand_ins.h"));
  const std::set<std::string> defined = topLevelFunctions(readSource("src/app/stand_ins.cpp"));
  std::set<std::string> missing, extra;
  for (const std::string& name : declared)
    if (!defined.count(name)) missing.insert(name);
  for (const std::string& name : defined)
    if (!declared.count(name)) extra.insert(name);
  EXPECT_TRUE(missing.empty()) << "declared, defined elsewhere:" << joined(missing);
  EXPECT_TRUE(extra.empty()) << "defined in stand_ins.cpp but not declared:" << joined(extra);
}

// The extra top-level windows stand in as a whole file: the list says so exactly while the file
// says it holds stand-ins.
TEST(StandIns, TheTopLevelWindowStandInsAreNamedWhileTheyRemain) {
  const std::string windows = readSource("src/app/topwindows/topwindows.cpp");
  const bool standsIn = windows.rfind("// Stand-ins", 0) == 0;
  const std::string header = readSource("src/app/stand_ins.h");
  const bool named = header.find("topwindows/topwindows.cpp stands in") != std::string::npos;
  EXPECT_EQ(standsIn, named) << "topwindows.cpp " << (standsIn ? "holds" : "no longer holds")
                             << " stand-ins; the head comment of stand_ins.h must say so";
}

}  // namespace
