// Building a book from its source: the chapter passes, then one topic per top-level heading
// with its body, summary and first picture, the id table and the search entries.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode_case.h"
#include "base/utf8.h"
#include "help/book/book.h"
#include "help/book/book_steps.h"

namespace torlen {

namespace {

bool isTopicHeading(const RichBlock& block) {
  return block.kind == RichBlockKind::rbHeading && block.quoteDepth == 0 && block.listPath.empty();
}

std::string blockPlainText(const RichBlock& block) {
  if (block.kind == RichBlockKind::rbRule) return {};
  if (block.kind != RichBlockKind::rbTable) return richPlainText(block.text);
  std::string out;
  for (const RichRow& row : block.rows)
    for (const RichText& cell : row) out += richPlainText(cell) + ' ';
  return out;
}

std::string firstPicture(const RichDoc& doc, const RichBlock& block) {
  for (const RichChar& c : block.text) {
    if (c.rune != richImageRune || c.link < 1 ||
        c.link > static_cast<std::int64_t>(doc.links.size()))
      continue;
    const RichLink& link = doc.links[static_cast<std::size_t>(c.link - 1)];
    if (link.kind == 1) return link.url;
  }
  return {};
}

// The paragraph written alone, with the links up to the last it refers to.
std::string paragraphSummary(const RichDoc& doc, const RichBlockRef& block) {
  RichDoc one;
  one.blocks.push_back(block);
  std::int64_t lastLink = 0;
  for (const RichChar& c : block->text) lastLink = std::max(lastLink, c.link);
  lastLink = std::min(lastLink, static_cast<std::int64_t>(doc.links.size()));
  one.links.assign(doc.links.begin(), doc.links.begin() + static_cast<std::ptrdiff_t>(lastLink));
  std::string markdown = richDocToMarkdown(one);
  const std::string_view trimmed = trimUnicodeSpace(markdown);
  return trimmed.size() == markdown.size() ? std::move(markdown) : std::string(trimmed);
}

std::string withoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The explicit ids of each topic heading, in order. Normally the n-th topic heading takes the
// n-th heading line's ids. A '#' line inside a list item or an HTML block, or a setext heading,
// makes the two lists differ; then each topic takes the ids of the next unused heading line
// showing its title, and the lines passed over are dropped, so no id shifts onto another topic.
std::vector<std::vector<std::string>> topicIdLists(const HeadingIds& headings,
                                                   const std::vector<std::string>& titles) {
  if (headings.idLists.size() == titles.size()) return headings.idLists;
  std::vector<std::vector<std::string>> out(titles.size());
  std::size_t next = 0;
  for (std::size_t t = 0; t < titles.size(); ++t) {
    for (std::size_t line = next; line < headings.headingLines.size(); ++line) {
      if (headingLineTitle(headings.headingLines[line]) != titles[t]) continue;
      out[t] = headings.idLists[line];
      next = line + 1;
      break;
    }
  }
  return out;
}

// hasPictures: the document has an image record, without which no block needs a look for one.
void addTopicBlock(const RichDoc& doc, const RichBlockRef& ref, bool hasPictures,
                   HelpTopic& topic) {
  const RichBlock& block = *ref;
  const std::string text = blockPlainText(block);
  if (!text.empty()) {
    if (!topic.body.empty()) topic.body += '\n';
    topic.body += text;
  }
  if (hasPictures && topic.picture.empty()) topic.picture = firstPicture(doc, block);
  if (topic.summary.empty() && block.kind == RichBlockKind::rbParagraph && block.quoteDepth == 0 &&
      block.listPath.empty() && !text.empty())
    topic.summary = paragraphSummary(doc, ref);
}

void buildChapter(const HelpSourceChapter& source, std::int64_t index, HelpBook& book) {
  const HeadingIds headings = extractHeadingIds(source.text);
  HelpBoxes converted = convertHelpBoxes(headings.text);
  for (RichLink& link : converted.doc->links) link.url = helpLinkTarget(link.url);
  HelpChapter chapter;
  chapter.fileName = source.name;
  chapter.doc = converted.doc;
  chapter.boxes = std::move(converted.boxes);
  chapter.firstTopic = static_cast<std::int64_t>(book.topics.size());
  chapter.lastTopic = chapter.firstTopic - 1;
  const RichDoc& doc = *chapter.doc;

  std::vector<std::string> titles;
  for (const RichBlockRef& block : doc.blocks)
    if (isTopicHeading(*block)) titles.emplace_back(trimUnicodeSpace(richPlainText(block->text)));
  const std::vector<std::vector<std::string>> idLists = topicIdLists(headings, titles);
  const bool hasPictures =
      std::ranges::any_of(doc.links, [](const RichLink& link) { return link.kind == 1; });

  std::int64_t current = -1;
  std::size_t taken = 0;
  for (std::size_t b = 0; b < doc.blocks.size(); ++b) {
    const RichBlock& block = *doc.blocks[b];
    if (isTopicHeading(block)) {
      HelpTopic topic;
      topic.title = titles[taken];
      if (!idLists[taken].empty()) {
        topic.ids = idLists[taken];
        topic.explicitIds = true;
      } else {
        topic.ids = {helpSlug(topic.title)};
      }
      topic.level = block.level;
      topic.chapter = index;
      topic.block = static_cast<std::int64_t>(b);
      if (chapter.title.empty() && topic.level == 1) chapter.title = topic.title;
      book.topics.push_back(std::move(topic));
      current = static_cast<std::int64_t>(book.topics.size()) - 1;
      chapter.lastTopic = current;
      ++taken;
    } else if (current >= 0) {
      addTopicBlock(doc, doc.blocks[b], hasPictures,
                    book.topics[static_cast<std::size_t>(current)]);
    }
  }
  if (chapter.title.empty()) chapter.title = withoutExtension(source.name);
  book.chapters.push_back(std::move(chapter));
}

}  // namespace

HelpBookRef buildHelpBook(const HelpSource& source) {
  auto book = std::make_shared<HelpBook>();
  for (const HelpSourcePicture& picture : source.pictures)
    book->pictures[picture.name] = picture.bytes;
  for (std::size_t c = 0; c < source.chapters.size(); ++c)
    buildChapter(source.chapters[c], static_cast<std::int64_t>(c), *book);
  for (std::size_t t = 0; t < book->topics.size(); ++t) {
    const HelpTopic& topic = book->topics[t];
    for (const std::string& id : topic.ids) book->topicById.emplace(id, t);
    book->searchEntries.push_back(
        {lowerUnicode(topic.title), lowerUnicode(topic.body), topic.body});
  }
  return book;
}

std::int64_t topicIndexById(const HelpBook& book, std::string_view id) {
  const std::size_t first = id.find_first_not_of('#');
  if (first == std::string_view::npos)
    id = {};
  else
    id = id.substr(first, id.find_last_not_of('#') - first + 1);
  const auto it = book.topicById.find(std::string(id));
  return it == book.topicById.end() ? -1 : it->second;
}

std::int64_t topicForLabel(const HelpBook* book, std::string_view scope, std::string_view label) {
  if (!book) return -1;
  const std::string slug = helpSlug(label);
  if (slug.empty()) return -1;
  std::vector<std::string> candidates;
  if (!scope.empty()) candidates.push_back(std::string(scope) + '-' + slug);
  candidates.push_back(slug);
  for (const std::string& candidate : candidates) {
    const auto it = book->topicById.find(candidate);
    if (it == book->topicById.end()) continue;
    const HelpTopic& topic = book->topics[static_cast<std::size_t>(it->second)];
    if (topic.explicitIds && std::ranges::find(topic.ids, candidate) != topic.ids.end())
      return it->second;
  }
  return -1;
}

std::int64_t chapterOfTopic(const HelpBook& book, std::int64_t topic) {
  if (topic < 0 || topic >= static_cast<std::int64_t>(book.topics.size())) return 0;
  return book.topics[static_cast<std::size_t>(topic)].chapter;
}

std::string helpSlug(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\n') c = ' ';
  std::string_view cut = line;
  cut = cut.substr(0, cut.find(" ("));
  cut = cut.substr(0, cut.find(':'));
  const std::string lower = lowerUnicode(trimUnicodeSpace(cut));
  std::string out;
  bool gap = false;
  std::size_t i = 0;
  while (i < lower.size()) {
    const char32_t c = nextCodePoint(lower, i);
    if (isUnicodeAlphabetic(c) || (c >= '0' && c <= '9')) {
      if (gap && !out.empty()) out += '-';
      gap = false;
      appendUtf8(out, c);
    } else {
      gap = true;
    }
  }
  return out;
}

}  // namespace torlen
