// Oracle: libcmark-gfm 0.29 with the table, strikethrough, tasklist and autolink extensions.
#include <gtest/gtest.h>

#include <random>

#include "richtext/markdown/markdown.h"
#include "richtext/markdown/gfm_generator.h"
#include "richtext/markdown/md_html.h"

namespace torlen {
namespace {

TEST(MdGfm, GeneratedDocumentsRenderAsCmarkGfm) {
  // The seed is fixed, so a failing document comes up again on the next run. All documents draw
  // from this one generator, so each depends on those before it.
  test::GfmGenerator generator(20240531);
  int failures = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string markdown = generator.document();
    const std::string ours = test::mdHtml(*parseMarkdown(markdown, true));
    const std::string theirs = test::cmarkHtml(markdown, true);
    // Normalizing is left for outputs that differ as they stand; differences it evens out are no
    // failures.
    if (ours == theirs || test::normalizeHtml(ours) == test::normalizeHtml(theirs)) continue;
    if (++failures <= 10) {
      ADD_FAILURE() << "document " << i << ":\n"
                    << markdown << "--- ours\n"
                    << ours << "--- cmark-gfm\n"
                    << theirs;
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace torlen
