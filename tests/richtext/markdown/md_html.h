#pragma once

// HTML of a Markdown tree, written as the CommonMark reference renderer and cmark-gfm write it,
// for comparing the parse with the specification's examples and with cmark-gfm.

#include <string>

#include "richtext/markdown/markdown.h"

namespace torlen::test {

std::string mdHtml(const MdNode& root);
// cmark-gfm's HTML of the text with the table, strikethrough, tasklist and autolink extensions
// (or the table extension alone when gfm is false), unsafe HTML kept.
std::string cmarkHtml(const std::string& markdown, bool gfm);
// The specification runner's normalisation: white space between tags and at line ends goes.
std::string normalizeHtml(const std::string& html);

}  // namespace torlen::test
