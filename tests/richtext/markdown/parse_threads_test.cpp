// Oracle: the CommonMark 0.31.2 examples (commonmark-0.31.2-examples.json).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "richtext/markdown/markdown.h"
#include "richtext/markdown/md_html.h"
#include "richtext/markdown/md_test_support.h"

namespace torlen {
namespace {

// Parses on several threads share only the table of character references, which the first
// parse of any of them builds.
TEST(MdParseThreads, FourThreadsParseTheExamplesAtOnce) {
  const auto examples = test::loadSpecExamples();
  ASSERT_EQ(examples.size(), 652u);
  std::atomic<int> failures{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Start together, so that the first uses of the table meet.
      ready.fetch_add(1);
      while (ready.load() < 4) std::this_thread::yield();
      for (const auto& e : examples) {
        if (test::mdHtml(*parseMarkdown(e.markdown, false)) != e.html) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace torlen
