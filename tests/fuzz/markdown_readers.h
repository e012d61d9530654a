#pragma once

// How Markdown from outside (project and sheet notes, pasted rich text) is fed untrusted bytes:
// by its fuzz target and by the test that reads every file under tests/fixtures/markdown/.

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_readers.h"
#include "richtext/markdown/markdown.h"
#include "richtext/richdoc/richdoc.h"

namespace torlen::fuzz {

// The text parsed with and without the extended autolinks, into a rich document and written
// back; the written Markdown must read again, and writing what it reads gives the same text.
inline void readMarkdown(Input data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  parseMarkdown(text, false);
  parseMarkdown(text, true);
  const std::string written = richDocToMarkdown(*richDocFromMarkdown(text));
  const std::string again = richDocToMarkdown(*richDocFromMarkdown(written));
  if (richDocToMarkdown(*richDocFromMarkdown(again)) != again) std::abort();
}

}  // namespace torlen::fuzz
