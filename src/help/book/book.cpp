// Building a book from its source: the chapter passes, then one topic per top-level heading
// with its body, summary and first picture, the id table and the search entries.

#include <algorithm>
#include <cstdio>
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

// The explicit ids of each topic heading, in order, and the ids of the other heading lines (in a
// list item or a quote) with the topic they stand under. Normally the n-th topic heading takes
// the n-th heading line's ids. A '#' line inside a list item or an HTML block, or a setext
// heading, makes the two lists differ; then each topic takes the ids of the next unused heading
// line showing its title, and the lines passed over give their ids to the topic above them (the
// first topic for lines before it), so that no id shifts onto a later topic and none is lost.
struct TopicIds {
  std::vector<std::vector<std::string>> topics;
  std::vector<std::pair<std::string, std::size_t>> nested;  // id, topic index
};

TopicIds topicIdLists(const HeadingIds& headings, const std::vector<std::string>& titles) {
  TopicIds out;
  if (headings.idLists.size() == titles.size()) {
    out.topics = headings.idLists;
    return out;
  }
  out.topics.resize(titles.size());
  std::size_t next = 0;
  auto passOver = [&](std::size_t from, std::size_t to, std::size_t topic) {
    if (titles.empty()) return;
    for (std::size_t line = from; line < to; ++line)
      for (const std::string& id : headings.idLists[line]) out.nested.emplace_back(id, topic);
  };
  for (std::size_t t = 0; t < titles.size(); ++t) {
    for (std::size_t line = next; line < headings.headingLines.size(); ++line) {
      if (headingLineTitle(headings.headingLines[line]) != titles[t]) continue;
      passOver(next, line, t == 0 ? 0 : t - 1);
      out.topics[t] = headings.idLists[line];
      next = line + 1;
      break;
    }
  }
  passOver(next, headings.headingLines.size(), titles.empty() ? 0 : titles.size() - 1);
  return out;
}

// A heading the line pass could not see as one (inside a list item whose text starts four or more
// columns in) still shows its attribute block: its ids are taken and the block is cut from the
// heading's text.
std::vector<std::string> takeShownHeadingIds(RichBlock& block) {
  const std::string text = richPlainText(block.text);
  HeadingAttrs attrs = parseHeadingAttrs(text);
  if (attrs.ids.empty()) return {};
  std::size_t keep = 0;
  for (std::size_t i = 0, bytes = 0; i < block.text.size() && bytes < attrs.line.size(); ++i) {
    const std::int32_t rune = block.text[i].rune;
    if (rune == richImageRune) continue;
    std::string bytesOfRune;
    appendUtf8(bytesOfRune, static_cast<char32_t>(rune));
    bytes += bytesOfRune.size();
    keep = i + 1;
  }
  block.text.resize(keep);
  return std::move(attrs.ids);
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
  const TopicIds ids = topicIdLists(headings, titles);
  const std::vector<std::vector<std::string>>& idLists = ids.topics;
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
      HelpTopic& topic = book.topics[static_cast<std::size_t>(current)];
      if (block.kind == RichBlockKind::rbHeading)
        for (std::string& id : takeShownHeadingIds(*doc.blocks[b])) topic.ids.push_back(id);
      addTopicBlock(doc, doc.blocks[b], hasPictures, topic);
    }
  }
  for (const auto& [id, topic] : ids.nested)
    book.topics[static_cast<std::size_t>(chapter.firstTopic) + topic].ids.push_back(id);
  if (chapter.title.empty()) chapter.title = withoutExtension(source.name);
  book.chapters.push_back(std::move(chapter));
}

}  // namespace

std::vector<std::string> findDeadLinks(const HelpBook& book) {
  std::vector<std::string> out;
  for (const HelpChapter& chapter : book.chapters) {
    for (const RichLink& link : chapter.doc->links) {
      if (link.kind != 0 || !link.url.starts_with('#')) continue;
      if (topicIndexById(book, link.url) < 0) out.push_back(chapter.fileName + ": " + link.url);
    }
  }
  return out;
}

void reportDeadHelpLinks(const HelpBook& book) {
  for (const std::string& dead : book.deadLinks) {
    const std::size_t colon = dead.find(": ");
    std::fprintf(stderr, "Help: %s: no heading carries %s\n", dead.substr(0, colon).c_str(),
                 dead.substr(colon + 2).c_str());
  }
}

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
  book->deadLinks = findDeadLinks(*book);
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
