// Oracle: the CommonMark 0.31.2 examples (commonmark-0.31.2-examples.json) and libcmark-gfm 0.29.
#include <gtest/gtest.h>

#include "richtext/markdown/markdown_steps.h"
#include "richtext/markdown/md_html.h"
#include "richtext/markdown/md_test_support.h"

namespace torlen {
namespace {

using K = MdNodeKind;

// An exact match is accepted first; otherwise both sides go through normalizeHtml, so differences
// it evens out do not count.
TEST(MdParse, EveryCommonMarkExample) {
  const auto examples = test::loadSpecExamples();
  // Without this check a truncated or empty list would pass the loop below.
  ASSERT_EQ(examples.size(), 652u);
  int failures = 0;
  for (const auto& e : examples) {
    const std::string html = test::mdHtml(*parseMarkdown(e.markdown, false));
    if (html == e.html || test::normalizeHtml(html) == test::normalizeHtml(e.html)) continue;
    // Prints the first 30 failures and goes on counting, so the last expectation shows the total.
    if (++failures <= 30) {
      ADD_FAILURE() << "example " << e.number << " (" << e.section << ")\n"
                    << e.markdown << "--- ours\n"
                    << html << "--- expected\n"
                    << e.html;
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace torlen
