#pragma once

// The manual as a book: its chapters as rich-text documents with their framed boxes, one topic
// per top-level heading, a table from ids to topics and the manual's pictures. A book is built
// whole, then only read, and shared by reference count across threads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "richtext/layout/layout.h"
#include "richtext/richdoc/richdoc.h"

namespace torlen {

struct HelpSourceChapter {
  std::string name;  // a file name such as "01-getting-started.md"
  std::string text;
};

struct HelpSourcePicture {
  std::string name;  // a relative path with '/' separators, such as "images/tabs.svg"
  Bytes bytes;
};

// What a book is built from; the chapters in book order.
struct HelpSource {
  std::vector<HelpSourceChapter> chapters;
  std::vector<HelpSourcePicture> pictures;
};

struct HelpChapter {
  std::string title;
  std::string fileName;
  RichDocRef doc;
  std::vector<RichBox> boxes;
  std::int64_t firstTopic = 0;
  std::int64_t lastTopic = -1;  // firstTopic - 1 when the chapter has no topic
};

// One top-level heading (in no list and no quote) and the blocks up to the next one.
struct HelpTopic {
  std::vector<std::string> ids;
  std::string title;
  std::int64_t level = 1;
  std::int64_t chapter = 0;
  std::int64_t block = 0;
  std::string body;     // one line per block's plain text
  std::string summary;  // the first top-level paragraph as Markdown
  std::string picture;  // the target of the first image, such as "help:images/tabs.svg"
  bool explicitIds = false;
};

// A topic as the search sees it: title and body lower-cased once, and the body as written.
struct HelpSearchEntry {
  std::string lowerTitle;
  std::string lowerBody;
  std::string body;
};

struct HelpBook {
  std::vector<HelpChapter> chapters;
  std::vector<HelpSearchEntry> searchEntries;  // one per topic, same index
  std::vector<HelpTopic> topics;
  std::unordered_map<std::string, std::int64_t> topicById;
  std::unordered_map<std::string, Bytes> pictures;
  // "<chapter file>: #<id>" for every link to an id that no heading carries, in chapter order.
  std::vector<std::string> deadLinks;
};
using HelpBookRef = std::shared_ptr<const HelpBook>;

// The chapters and pictures built into the program, sorted by name.
const HelpSource& builtinHelpSource();
// The book of the TORLEN_HELP folder when it names one that reads and builds, else the built-in
// book. Errors building the built-in book reach the caller.
HelpBookRef loadHelpBook();
// Writes "Help: <chapter file>: no heading carries #<id>" to standard error for each dead link.
void reportDeadHelpLinks(const HelpBook& book);
// The chapters (*.md but README.md, top level, sorted by path) and every other file of the tree
// as pictures; links are skipped. Raises OSError with the system's words when a folder cannot
// be listed, IOError when a file cannot be read.
HelpSource readHelpFolder(const std::filesystem::path& folder);
HelpBookRef buildHelpBook(const HelpSource& source);

// The topic owning the id, with '#' stripped from both ends; -1 when none.
std::int64_t topicIndexById(const HelpBook& book, std::string_view id);
// The topic F1 opens for a widget's label in a window: "<scope>-<slug>", then "<slug>", each
// answering only through an id written on its heading. -1 when nothing fits.
std::int64_t topicForLabel(const HelpBook* book, std::string_view scope, std::string_view label);
// The topic's chapter, 0 for an index outside the topics.
std::int64_t chapterOfTopic(const HelpBook& book, std::int64_t topic);
// Lower-case letters and digits, other runs turned into single '-'; cut at " (" and ":".
std::string helpSlug(std::string_view text);

}  // namespace torlen
