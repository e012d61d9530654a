#pragma once

// Shared by the Markdown tests: the CommonMark examples, block skeletons of our tree and of
// libcmark-gfm's, and a thread with a small stack.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "richtext/markdown/markdown.h"

namespace torlen::test {

struct SpecExample {
  std::string markdown;
  std::string html;
  int number = 0;
  std::string section;
};
// The examples of commonmark-0.31.2-examples.json; fails the calling test when the file is missing.
std::vector<SpecExample> loadSpecExamples();

// Kinds and nesting, heading levels, list facts, code info and literal, HTML literal, table
// columns and alignments: one line per block.
std::string mdBlockSkeleton(const MdNode& root);
// The same skeleton of libcmark-gfm's tree (table extension attached, unsafe HTML kept).
std::string cmarkBlockSkeleton(const std::string& markdown);

// Runs the function on a thread whose stack holds the given bytes, and waits for it.
void runOnSmallStack(const std::function<void()>& body, std::size_t stackBytes = 256 * 1024);

}  // namespace torlen::test
