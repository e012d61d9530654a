// The manual laid out as pages: a title page, Contents pages, every chapter from a new page
// with its links, the outline, and the running header and footer.

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/date_text.h"
#include "base/errors.h"
#include "help/manualbuild/manualbuild_steps.h"

namespace torlen {

namespace {

constexpr double kMargin = 14;
constexpr double kFootSpace = 24;  // a body line ends at H - 24 at most
constexpr double kChapterTop = 20;
constexpr double kContentsTop = 36;
constexpr double kContentsStep = 6.2;
constexpr double kChapterGap = 1.6;
constexpr double kBodySize = 9.5;
constexpr PageColor kDark = {0.12, 0.13, 0.15};
constexpr PageColor kMuted = {0.42, 0.45, 0.50};
constexpr PageColor kAccent = {0.18, 0.50, 0.88};
constexpr PageColor kRuleGrey = {0.72, 0.75, 0.79};

struct PendingLink {
  std::int64_t page = 0;
  double x = 0, y = 0, w = 0, h = 0;
  std::int64_t topic = 0;
};

// What the layout keeps while it runs.
struct ManualLayoutState {
  const ManualLayoutParams& params;
  const HelpBook& book;
  PageCursor cursor;
  // Indexed by topic. Page 0 stands for "not placed yet", which works because page 0 is the title
  // page and no topic can start there.
  std::vector<std::int64_t> topicPage;
  std::vector<double> topicY;
  // One entry per document page, in page order. Each addPage here is paired with a push, since
  // drawFooters looks titles up by page index; an empty title marks a Contents page.
  std::vector<std::string> pageTitles;
  std::vector<PendingLink> links;
};

// Counts the plain 6.2 mm steps that fit, leaving out the chapter gaps. On A4 that is (297 - 60) /
// 6.2 = 38.2, so 38 entries. The lower bound of 1 keeps a very short page from giving zero or a
// negative count.
std::int64_t contentsPerPage(double pageHeight) {
  return std::max<std::int64_t>(
      1, static_cast<std::int64_t>(std::floor((pageHeight - 14 - 10 - 36) / kContentsStep)));
}

void checkStopped(const ManualLayoutParams& params) {
  if (params.stopped && params.stopped()) throw OpStopped();
}

// Used both for the start of a chapter and for its overflow pages, so a stop request is noticed at
// every page break, not just between chapters. Resetting the cursor to kChapterTop matters because
// the caller goes on drawing from cursor.y.
std::int64_t newChapterPage(ManualLayoutState& s, const std::string& title) {
  checkStopped(s.params);
  s.cursor.page = addPage(*s.cursor.doc, s.cursor.pageWidth, s.cursor.pageHeight);
  s.pageTitles.push_back(title);
  s.cursor.y = kChapterTop;
  return s.cursor.page;
}

void drawTitlePage(ManualLayoutState& s) {
  PageDoc& doc = *s.cursor.doc;
  // The whole block hangs from t, which is 89.1 mm on A4. The 34 mm square cover then spans 45.1
  // to 79.1 and the text follows below, so without a cover the rest stays where it is.
  const double w = s.cursor.pageWidth, h = s.cursor.pageHeight, t = 0.3 * h;
  const std::int64_t page = addPage(doc, w, h);
  s.pageTitles.emplace_back();
  if (s.params.cover) drawPageImage(doc, page, s.params.cover, (w - 34) / 2, t - 34 - 10, 34, 34);
  drawPageTextAligned(doc, page, 0, t + 8, w, "Torlen", 40, paCentre, 1, kDark);
  drawPageTextAligned(doc, page, 0, t + 22, w, "User Manual", 20, paCentre, 0, kMuted);
  drawPageLine(doc, page, w / 2 - 30, t + 30, w / 2 + 30, t + 30, 0.6, kAccent, 0);
  drawPageTextAligned(doc, page, 0, t + 40, w,
                      "Design, CAM and machine control for CNC routers and lasers", 11, paCentre, 0,
                      kDark);
  drawPageTextAligned(
      doc, page, 0, h - 28, w,
      "Version " + s.params.version + "   \u00B7   " + formatLongDate(dateTimeNow()), 9, paCentre,
      0, kMuted);
}

// Link areas of one laid-out line: web and mail links on the page, anchors to the topics.
void addLineLinks(ManualLayoutState& s, const RichDoc& doc, const RichLine& line) {
  addRichLineLinks(s.cursor, doc, line, kMargin, s.cursor.y,
                   [&s](std::string_view id, double x, double y, double w, double h) {
                     const std::int64_t topic = topicIndexById(s.book, id);
                     // The target topic may sit in a later chapter that has no page yet, so only
                     // its index is kept here and layoutManual turns it into a real link at the
                     // end. An id that matches no topic gives a negative index and leaves the text
                     // without a link.
                     if (topic >= 0) s.links.push_back({s.cursor.page, x, y, w, h, topic});
                   });
}

// Breaks the chapter into lines for the width between the margins, then places them one by one,
// opening a new page when the next line does not fit. Topic positions are noted on the way, for
// the contents, the links and the outline.
void layoutChapter(ManualLayoutState& s, const RichMetrics& metrics, std::size_t index) {
  const HelpChapter& chapter = s.book.chapters[index];
  const double w = s.cursor.pageWidth, h = s.cursor.pageHeight;
  RichLayout layout;
  layoutRichText(*chapter.doc, metrics, w - 2 * kMargin, chapter.boxes, layout);
  newChapterPage(s, chapter.title);
  // Maps the block a topic starts at to the topic, so that each line can be checked by its block
  // number alone.
  std::unordered_map<std::int64_t, std::int64_t> topicOfBlock;
  for (std::int64_t t = chapter.firstTopic; t <= chapter.lastTopic; ++t)
    topicOfBlock[s.book.topics[static_cast<std::size_t>(t)].block] = t;
  for (std::size_t l = 0; l < layout.lines.size(); ++l) {
    const RichLine& line = layout.lines[l];
    const bool heading =
        line.block >= 0 && line.block < static_cast<std::int64_t>(chapter.doc->blocks.size()) &&
        chapter.doc->blocks[static_cast<std::size_t>(line.block)]->kind == RichBlockKind::rbHeading;
    double need = line.height;
    if (heading && l + 1 < layout.lines.size()) need += layout.lines[l + 1].height;
    // The first line never breaks, because its page has just been opened and a break would leave
    // that page empty.
    if (l > 0 && s.cursor.y + need > h - kFootSpace) newChapterPage(s, chapter.title);
    const auto topic = topicOfBlock.find(line.block);
    // A block can wrap over several lines, and just the first of them sets the position; the later
    // ones find a page that is no longer 0.
    if (topic != topicOfBlock.end() && s.topicPage[static_cast<std::size_t>(topic->second)] == 0) {
      s.topicPage[static_cast<std::size_t>(topic->second)] = s.cursor.page;
      // The jump target lies 4 mm above the line so that the heading is not cut off at the top of
      // the view, and it is held at 0 or below the page top.
      s.topicY[static_cast<std::size_t>(topic->second)] = std::max(0.0, s.cursor.y - 4);
    }
    for (const RichItem& item : line.items)
      drawRichRunOnPage(s.cursor, item, kMargin, s.cursor.y, s.params.images);
    addLineLinks(s, *chapter.doc, line);
    s.cursor.y += line.height;
  }
}

// Needs the final topicPage and topicY, so it can run only after all chapters are laid out.
void drawContentsEntry(ManualLayoutState& s, std::int64_t page, std::int64_t topicIndex, double y) {
  PageDoc& doc = *s.cursor.doc;
  const HelpTopic& topic = s.book.topics[static_cast<std::size_t>(topicIndex)];
  const double right = s.cursor.pageWidth - kMargin;
  const bool chapterLevel = topic.level == 1;
  const double x = chapterLevel ? kMargin : 21;
  const double size = chapterLevel ? 10.5 : 9;
  const int font = chapterLevel ? 1 : 0;
  const std::int64_t target = s.topicPage[static_cast<std::size_t>(topicIndex)];
  const double targetY = s.topicY[static_cast<std::size_t>(topicIndex)];
  // Long titles are fitted to a width that keeps 20 mm free at the right for the dots and the page
  // number. A chapter entry on a 210 mm page gets 196 - 14 - 20 = 162 mm.
  const std::string title = fitPageText(doc, topic.title, right - x - 20, size, font);
  drawPageText(doc, page, x, y, title, size, font, kDark);
  // Page indexes count from 0 and printed numbers from 1, the same shift drawFooters uses, so both
  // show the same number.
  const std::string number = std::to_string(target + 1);
  const double numberWidth = measurePageText(doc, number, size, font);
  drawPageText(doc, page, right - numberWidth, y, number, size, font,
               chapterLevel ? kAccent : kMuted);
  const double leadersEnd = right - numberWidth - 2.5;
  for (double dot = x + measurePageText(doc, title, size, font) + 2.5; dot < leadersEnd; dot += 1.8)
    drawPageText(doc, page, dot, y, ".", size, 0, kRuleGrey);
  // The link covers the full row from 4.2 mm above the baseline to 1.4 mm below it. Its height of
  // 5.6 mm stays under the 6.2 mm step, so neighbouring entries do not overlap.
  addPageDestLink(doc, page, x, y - 4.2, right - x, 5.6, target, targetY);
}

void drawContents(ManualLayoutState& s, const std::vector<std::int64_t>& entries,
                  const std::vector<std::int64_t>& starts) {
  PageDoc& doc = *s.cursor.doc;
  drawPageText(doc, 1, kMargin, 22, "Contents", 20, 1, kDark);
  drawPageLine(doc, 1, kMargin, 25.5, s.cursor.pageWidth - kMargin, 25.5, 0.4, kAccent, 0);
  for (std::size_t p = 0; p < starts.size(); ++p) {
    const std::size_t end =
        p + 1 < starts.size() ? static_cast<std::size_t>(starts[p + 1]) : entries.size();
    double y = kContentsTop;
    for (auto e = static_cast<std::size_t>(starts[p]); e < end; ++e) {
      const std::int64_t topic = entries[e];
      // This gap rule must match contentsPageStarts, which chose the page breaks with the same
      // one. If they differ, entries can run past the foot of a page.
      if (s.book.topics[static_cast<std::size_t>(topic)].level == 1 &&
          e != static_cast<std::size_t>(starts[p]))
        y += kChapterGap;
      drawContentsEntry(s, static_cast<std::int64_t>(1 + p), topic, y);
      y += kContentsStep;
    }
  }
}

void drawFooters(ManualLayoutState& s) {
  PageDoc& doc = *s.cursor.doc;
  const double w = s.cursor.pageWidth, h = s.cursor.pageHeight;
  PageCursor at = s.cursor;
  // Starts at 1 to leave the title page bare. It runs over the finished document, and the cursor
  // is a copy so that stepping through the pages does not move the layout's own.
  for (std::size_t page = 1; page < doc.pages.size(); ++page) {
    at.page = static_cast<std::int64_t>(page);
    drawManualRunningHeader(at, s.pageTitles[page].empty() ? "Contents" : s.pageTitles[page]);
    drawPageLine(doc, at.page, kMargin, h - 16, w - kMargin, h - 16, 0.2, kRuleGrey, 0);
    drawPageTextAligned(doc, at.page, kMargin, h - 12, w - 2 * kMargin, std::to_string(page + 1),
                        8.5, paCentre, 0, kMuted);
    drawPageTextAligned(doc, at.page, kMargin, h - 12, w - 2 * kMargin,
                        "Torlen " + s.params.version, 8, paRight, 0, kMuted);
  }
}

}  // namespace

// Walks the baselines as drawContents will place them. Levels 1, 2, 2, 1 give 36, 42.2, 48.4 and
// 56.2, the last one including the 1.6 mm chapter gap. The list begins with 0, so even a book
// without entries gets one Contents page.
std::vector<std::int64_t> contentsPageStarts(const std::vector<std::int64_t>& levels,
                                             double pageHeight) {
  const std::int64_t n = contentsPerPage(pageHeight);
  const double lastBaseline = kContentsTop + static_cast<double>(n - 1) * kContentsStep;
  std::vector<std::int64_t> starts = {0};
  double y = kContentsTop;
  for (std::size_t e = 0; e < levels.size(); ++e) {
    const bool firstOnPage = static_cast<std::int64_t>(e) == starts.back();
    double baseline = y + (levels[e] == 1 && !firstOnPage ? kChapterGap : 0);
    // Floating sums of 6.2 mm steps may overshoot the bound by a rounding error.
    if (!firstOnPage && baseline > lastBaseline + 1e-9) {
      starts.push_back(static_cast<std::int64_t>(e));
      // An entry moved to a new page starts at the top without its chapter gap.
      baseline = kContentsTop;
    }
    y = baseline + kContentsStep;
  }
  return starts;
}

void drawManualRunningHeader(const PageCursor& cursor, std::string_view title) {
  PageDoc& doc = *cursor.doc;
  const double w = cursor.pageWidth;
  drawPageText(doc, cursor.page, kMargin, 11, "Torlen User Manual", 8, 0, kMuted);
  drawPageTextAligned(doc, cursor.page, w / 2, 11, w / 2 - kMargin, title, 8, paRight, 1, kMuted);
  drawPageLine(doc, cursor.page, kMargin, 13.2, w - kMargin, 13.2, 0.2, kRuleGrey, 0);
}

// The order of steps is fixed by page numbers. The Contents pages are added empty right after the
// title page, because their count shifts every chapter; they are filled in once the chapters have
// given each topic its page. Links and the outline wait for the same reason.
PageDocPtr layoutManual(const ManualLayoutParams& params) {
  const HelpBook& book = *params.book;
  if (params.progress) params.progress(0);
  PageDocPtr doc = newPageDoc(params.fonts[0], params.fonts[1]);
  doc->italic = params.fonts[2];
  doc->boldItalic = params.fonts[3];
  doc->mono = params.fonts[4];
  doc->title = "Torlen User Manual";
  doc->author = "Torlen";
  doc->subject = "How to use Torlen " + params.version;
  ManualLayoutState s{params, book, {}, {}, {}, {}, {}};
  s.cursor.doc = doc;
  s.cursor.pageWidth = params.pageWidth;
  s.cursor.pageHeight = params.pageHeight;
  s.cursor.title = "Torlen User Manual";
  s.topicPage.assign(book.topics.size(), 0);
  s.topicY.assign(book.topics.size(), 0);
  drawTitlePage(s);

  std::vector<std::int64_t> entries, levels;
  // Deeper topics get no contents or outline entry but still receive a page and position, so links
  // in the text can reach them.
  for (std::size_t t = 0; t < book.topics.size(); ++t)
    if (book.topics[t].level <= 2) {
      entries.push_back(static_cast<std::int64_t>(t));
      levels.push_back(book.topics[t].level);
    }
  const std::vector<std::int64_t> starts = contentsPageStarts(levels, params.pageHeight);
  for (std::size_t p = 0; p < starts.size(); ++p) {
    addPage(*doc, params.pageWidth, params.pageHeight);
    s.pageTitles.emplace_back();
  }

  const RichMetrics metrics = pageRichMetrics(doc, params.images, kBodySize);
  for (std::size_t c = 0; c < book.chapters.size(); ++c) {
    checkStopped(params);
    layoutChapter(s, metrics, c);
    if (params.progress) params.progress(static_cast<std::int64_t>(c + 1));
  }
  for (const PendingLink& link : s.links)
    addPageDestLink(*doc, link.page, link.x, link.y, link.w, link.h,
                    s.topicPage[static_cast<std::size_t>(link.topic)],
                    s.topicY[static_cast<std::size_t>(link.topic)]);
  drawContents(s, entries, starts);
  doc->outline.push_back({"Contents", 1, 1, 0});
  for (const std::int64_t topic : entries) {
    const HelpTopic& t = book.topics[static_cast<std::size_t>(topic)];
    doc->outline.push_back({t.title, t.level, s.topicPage[static_cast<std::size_t>(topic)],
                            s.topicY[static_cast<std::size_t>(topic)]});
  }
  drawFooters(s);
  s.cursor.page = static_cast<std::int64_t>(doc->pages.size()) - 1;
  return doc;
}

}  // namespace torlen
