// Scoring, ordering and snippets of the help search.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode_case.h"
#include "base/utf8.h"
#include "help/search/search.h"

namespace torlen {

namespace {

// ASCII white space only. The bytes of a multi-byte UTF-8 character are all 0x80 or above, so none
// of them matches, and a no-break space stays part of its word.
bool isWordSpace(char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

bool isQueryPunct(char c) {
  return std::string_view("!\"'(),.:;?").find(c) != std::string_view::npos;
}

// Counts without overlap: "aa" occurs twice in "aaaa". The word must not be empty, because the
// search would then find the same offset for ever; helpQueryWords never returns an empty one.
std::int64_t countOccurrences(std::string_view text, std::string_view word) {
  std::int64_t count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + word.size()))
    ++count;
  return count;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset in body of the character whose lower case starts at lowerOffset in the
// lower-cased body. Lower-casing changes UTF-8 lengths (U+0130 has 2 bytes, its lower case 1;
// U+023A 2, its lower case 3), so offsets of the two texts differ once such a character passed.
std::size_t bodyOffset(std::string_view body, std::size_t lowerOffset) {
  std::size_t at = 0;
  std::size_t lower = 0;
  // Both offsets advance by whole characters. For "İab" and a match at lowered offset 1, the first
  // character takes at to 2 and lower to 1, so the result is 2.
  while (at < body.size() && lower < lowerOffset) {
    const unsigned char byte = static_cast<unsigned char>(body[at]);
    if (byte < 0x80) {
      ++at;
      ++lower;
      continue;
    }
    std::string piece;
    appendUtf8(piece, simpleLowercase(nextCodePoint(body, at)));
    lower += piece.size();
  }
  return at;
}

}  // namespace

std::vector<std::string> helpQueryWords(std::string_view query) {
  const std::string lower = lowerUnicode(query);
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && isWordSpace(lower[i])) ++i;
    std::size_t end = i;
    while (end < lower.size() && !isWordSpace(lower[end])) ++end;
    // Punctuation goes only from the ends: "(v1.5)," becomes "v1.5", and a word of nothing but
    // punctuation disappears.
    std::string_view word(lower.data() + i, end - i);
    while (!word.empty() && isQueryPunct(word.front())) word.remove_prefix(1);
    while (!word.empty() && isQueryPunct(word.back())) word.remove_suffix(1);
    if (!word.empty()) words.emplace_back(word);
    i = end;
  }
  return words;
}

std::string searchSnippet(std::string_view body, std::string_view lowerBody, std::string_view word,
                          std::int64_t width) {
  const std::size_t found = lowerBody.find(word);
  // A word missing from the body gives offset 0, so the snippet then shows the start of the body.
  const std::size_t p = found == std::string_view::npos ? 0 : bodyOffset(body, found);
  const auto w = static_cast<std::size_t>(std::max<std::int64_t>(width, 0));
  // A third of the width goes before the match: with width 110 and p 200 the cut runs from 164 to
  // 274 before it is widened. The comparison keeps the unsigned subtraction from wrapping near the
  // start.
  std::size_t start = p > w / 3 ? p - w / 3 : 0;
  start = std::min(start, body.size());
  std::size_t end = std::min(start + w, body.size());
  while (start > 0 && !isWordSpace(body[start])) --start;
  while (end < body.size() && !isWordSpace(body[end])) ++end;
  while (start > 0 && isContinuation(body[start])) --start;
  while (end < body.size() && isContinuation(body[end])) ++end;
  std::string piece(body.substr(start, end - start));
  std::replace(piece.begin(), piece.end(), '\n', ' ');
  std::string out(trimUnicodeSpace(piece));
  if (start > 0) out = "..." + out;
  if (end < body.size()) out += "...";
  return out;
}

std::vector<HelpSearchHit> searchHelpEntries(const std::vector<HelpSearchEntry>& entries,
                                             std::string_view query, std::int64_t limit,
                                             const std::function<bool()>& cancel) {
  const std::vector<std::string> words = helpQueryWords(query);
  if (words.empty()) return {};
  // Unlike the words, the phrase keeps its punctuation, so a title typed in quotes misses the
  // bonus for an equal title.
  const std::string phrase(trimUnicodeSpace(lowerUnicode(query)));
  std::vector<HelpSearchHit> hits;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (cancel && i % 64 == 63 && cancel()) break;
    const HelpSearchEntry& entry = entries[i];
    std::int64_t score = 0;
    bool hit = true;
    const std::string* snippetWord = nullptr;
    for (const std::string& word : words) {
      const std::int64_t t = countOccurrences(entry.lowerTitle, word);
      const std::int64_t b = countOccurrences(entry.lowerBody, word);
      if (t == 0 && b == 0) {
        hit = false;
        break;
      }
      // The cap keeps a long body from outweighing a title match. For the query "print", a title
      // that is just "print" and a body with 3 matches score 20 + 3 + 10 + 50 = 83.
      score += 20 * t + std::min<std::int64_t>(b, 10);
      if (entry.lowerTitle.starts_with(word)) score += 10;
      // Points into words, which must not change while the pointer is in use.
      if (!snippetWord && b > 0) snippetWord = &word;
    }
    if (!hit) continue;
    if (entry.lowerTitle == phrase) score += 50;
    // All words were found in the title alone, so the snippet falls back to the start of the body.
    if (!snippetWord) snippetWord = &words.front();
    std::string snippet;
    if (!entry.body.empty())
      snippet = searchSnippet(entry.body, entry.lowerBody, *snippetWord, kHelpSnippetWidth);
    hits.push_back({static_cast<std::int64_t>(i), score, std::move(snippet)});
  }
  // Stable, so topics with equal scores stay in the order of the entries.
  std::stable_sort(hits.begin(), hits.end(), [](const HelpSearchHit& a, const HelpSearchHit& b) {
    return a.score > b.score;
  });
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
  if (hits.size() > keep) hits.resize(keep);
  return hits;
}

std::vector<HelpSearchHit> searchHelp(const HelpBook* book, std::string_view query,
                                      std::int64_t limit) {
  if (!book) return {};
  return searchHelpEntries(book->searchEntries, query, limit);
}

}  // namespace torlen
