/*
 * Parses in two passes, blocks before inlines, so that reference definitions collected anywhere in
 * the text can serve every inline link.
 */
#include "richtext/markdown/markdown_steps.h"

namespace torlen {

MdNodeRef parseMarkdown(std::string_view text, bool extendedAutolinks) {
  MdBlocks blocks = parseMdBlocks(text);
  std::int64_t referenceBudget =
      std::max<std::int64_t>(static_cast<std::int64_t>(text.size()), kMdMinReferenceBudget);
  processMdInlines(*blocks.root, blocks.refMap, extendedAutolinks, &referenceBudget);
  return std::move(blocks.root);
}

}  // namespace torlen
