// Oracle: qpdf --check, poppler's pdfinfo and pdftotext read the manual written as a PDF, and
// poppler's pdftoppm draws its pages for their colours; the Contents plan and the worker's
// results are checked against the rules' figures.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/file_io.h"
#include "fonts/ttf/ttf.h"
#include "help/manualbuild/manualbuild.h"
#include "help/manualbuild/manualbuild_steps.h"
#include "help/search/search.h"
#include "pages/pdf/pdf.h"
#include "support/test_support.h"

namespace torlen {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

std::filesystem::path manualFixture() {
  return std::filesystem::path(std::getenv("TORLEN_SOURCE_DIR")) / "tests/fixtures/help/manual";
}

std::filesystem::path tempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("torlen-manual-" + std::to_string(getpid()) + "-" + name);
}

ManualLayoutParams manualParams(double w, double h) {
  ManualLayoutParams params;
  params.book = buildHelpBook(readHelpFolder(manualFixture()));
  const FontPtr regular = parseTrueType(readWholeFile(kDejaVu + "DejaVuSans.ttf"), 0);
  const FontPtr bold = parseTrueType(readWholeFile(kDejaVu + "DejaVuSans-Bold.ttf"), 0);
  params.fonts = {regular, bold, regular, bold, regular};
  params.pageWidth = w;
  params.pageHeight = h;
  params.images = [images = std::make_shared<ManualImages>(params.book, params.fonts)](
                      std::string_view ref) { return (*images)(ref); };
  params.version = "1.1.2";
  return params;
}

TEST(ManualContents, PagesHoldTheirEntriesAboveTheFooter) {
  EXPECT_EQ(contentsPageStarts(std::vector<std::int64_t>(60, 2), 297),
            (std::vector<std::int64_t>{0, 38}));
  EXPECT_EQ(contentsPageStarts(std::vector<std::int64_t>(36, 2), 279.4),
            (std::vector<std::int64_t>{0, 35}));
  EXPECT_EQ(contentsPageStarts({}, 297), (std::vector<std::int64_t>{0}));
  // Level-1 entries add their gaps: no baseline may pass the last one 38 entries allow.
  for (const double h : {297.0, 279.4}) {
    const std::vector<std::int64_t> levels(80, 1);
    const std::vector<std::int64_t> starts = contentsPageStarts(levels, h);
    for (std::size_t p = 0; p < starts.size(); ++p) {
      const std::int64_t end = p + 1 < starts.size() ? starts[p + 1] : 80;
      const double last = 36 + static_cast<double>(end - starts[p] - 1) * 7.8;
      EXPECT_LE(last, h - 24) << h;
    }
  }
}

TEST(ManualLayout, PdfOfTheFixtureManual) {
  for (const auto& [w, h, size] : {std::tuple{210.0, 297.0, std::string("595.276 x 841.89")},
                                   std::tuple{215.9, 279.4, std::string("612 x 792")}}) {
    ManualLayoutParams params = manualParams(w, h);
    std::vector<std::int64_t> progress;
    params.progress = [&](std::int64_t done) { progress.push_back(done); };
    const PageDocPtr doc = layoutManual(params);
    EXPECT_EQ(progress, (std::vector<std::int64_t>{0, 1, 2, 3}));
    const auto path = tempPath("layout.pdf");
    writeFileAtomic(path, pageDocToPdf(*doc), false);
    const std::string quoted = test::shellQuote(path.string());
    test::runOrFail("qpdf --check " + quoted + " > /dev/null");
    const std::string info = test::runOrFail("pdfinfo " + quoted);
    EXPECT_NE(info.find("Torlen User Manual"), std::string::npos);
    EXPECT_NE(info.find("How to use Torlen 1.1.2"), std::string::npos);
    EXPECT_NE(info.find(size), std::string::npos) << info;
    // Title page, one Contents page, then the chapters.
    const std::string contents = test::runOrFail("pdftotext -layout -f 2 -l 2 " + quoted + " -");
    EXPECT_NE(contents.find("Getting Started"), std::string::npos);
    EXPECT_NE(contents.find("Torlen 1.1.2"), std::string::npos);
    const std::string chapter = test::runOrFail("pdftotext -f 3 -l 3 " + quoted + " -");
    EXPECT_NE(chapter.find("Getting Started"), std::string::npos);
    EXPECT_NE(chapter.find("\n3\n"), std::string::npos) << chapter;
    std::filesystem::remove(path);

    // Internal links jump to the page of their heading; web and mail targets are addresses.
    std::vector<std::string> uris;
    std::int64_t toInterface = -1;
    const std::int64_t interface = topicIndexById(*params.book, "interface");
    for (const DocPage& page : doc->pages)
      for (const PageLink& link : page.links) {
        if (!link.uri.empty()) uris.push_back(link.uri);
        if (link.uri.empty() && &page == &doc->pages[2]) toInterface = link.page;
      }
    EXPECT_EQ(uris,
              (std::vector<std::string>{"mailto:help@example.com", "https://example.com/torlen"}));
    EXPECT_EQ(toInterface, 3);
    EXPECT_GE(interface, 0);
    ASSERT_FALSE(doc->outline.empty());
    EXPECT_EQ(doc->outline[0].title, "Contents");
    EXPECT_EQ(doc->outline[1].title, "Getting Started");
  }
}

// Many chapters: Contents pages whose level-1 entries add their gaps, read back by pdftotext's
// word boxes, and the outline.
TEST(ManualLayout, LongContentsStayAboveTheFooter) {
  ManualLayoutParams params = manualParams(210, 297);
  HelpSource source = readHelpFolder(manualFixture());
  for (int c = 0; c < 70; ++c)
    source.chapters.push_back(
        {"x" + std::to_string(c) + ".md",
         "# Part " + std::to_string(c) + "\n\n## Step " + std::to_string(c) + "\n\nText.\n"});
  params.book = buildHelpBook(source);
  const PageDocPtr doc = layoutManual(params);
  const auto path = tempPath("contents.pdf");
  writeFileAtomic(path, pageDocToPdf(*doc), false);
  const std::string quoted = test::shellQuote(path.string());
  const std::string script =
      "import re,sys,subprocess\n"
      "out=subprocess.run(['pdftotext','-bbox','-f','2','-l','5',sys.argv[1],'-'],"
      "capture_output=True,text=True).stdout\n"
      "pages=out.split('<page ')[1:]\n"
      "low=0\n"
      "for p in pages:\n"
      " for m in re.finditer(r'yMax=\"([0-9.]+)\">([^<]*)</word>',p):\n"
      "  y=float(m.group(1))\n"
      "  if y>(297-24)*72/25.4 and y<(297-13)*72/25.4: low+=1\n"
      "print(low)\n";
  const std::string answer =
      test::runOrFail("python3 -c " + test::shellQuote(script) + " " + quoted);
  std::filesystem::remove(path);
  // No Contents word between the body's lower limit and the footer rule.
  EXPECT_EQ(answer, "0\n");
  EXPECT_EQ(doc->outline[0].title, "Contents");
  EXPECT_EQ(std::count_if(doc->outline.begin(), doc->outline.end(),
                          [](const PageOutlineEntry& e) { return e.level == 1; }),
            1 + 1 + 1 + 70);
}

TEST(ManualLayout, PicturesAreDrawnOnceOrAsPlaceholders) {
  ManualLayoutParams params = manualParams(210, 297);
  const PageDocPtr doc = layoutManual(params);
  const auto path = tempPath("images.pdf");
  writeFileAtomic(path, pageDocToPdf(*doc), false);
  const std::string list = test::runOrFail("pdfimages -list " + test::shellQuote(path.string()));
  const std::string text = test::runOrFail("pdftotext " + test::shellQuote(path.string()) + " -");
  std::filesystem::remove(path);
  // The SVG renders; the PNG fixture holds only a signature, so it shows its description.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3) << list;
  EXPECT_NE(text.find("The window"), std::string::npos);
}

// The pixels of a page (1-based) of a PDF drawn by pdftoppm at 150 dpi, within 12 of the colour
// in each channel.
std::int64_t pixelsOfColour(const std::string& pdf, std::int64_t page, int r, int g, int b) {
  test::TempDir dir;
  const std::string prefix = (dir / "page").string();
  test::runOrFail("pdftoppm -r 150 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                  " -singlefile " + test::shellQuote(pdf) + " " + test::shellQuote(prefix));
  const Bytes ppm = readWholeFile(prefix + ".ppm");
  // A binary PPM: "P6", width, height and 255, each ended by one white-space byte.
  std::size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    while (at < ppm.size() && ppm[at] != '\n' && ppm[at] != ' ') ++at;
    ++at;
  }
  std::int64_t count = 0;
  for (std::size_t i = at; i + 2 < ppm.size(); i += 3)
    if (std::abs(ppm[i] - r) <= 12 && std::abs(ppm[i + 1] - g) <= 12 &&
        std::abs(ppm[i + 2] - b) <= 12)
      ++count;
  return count;
}

// Links take the link colour (0.18, 0.5, 0.88) and a warning box its red frame (0.8, 0.16, 0.16);
// the tip box on the first chapter page is framed in grey, with no red on that page.
TEST(ManualLayout, PagesShowLinkAndWarningColours) {
  const PageDocPtr doc = layoutManual(manualParams(210, 297));
  const auto path = tempPath("colours.pdf");
  writeFileAtomic(path, pageDocToPdf(*doc), false);
  const std::string pdf = path.string();
  EXPECT_GT(pixelsOfColour(pdf, 3, 46, 128, 224), 100);
  EXPECT_GT(pixelsOfColour(pdf, 3, 107, 115, 128), 100);
  EXPECT_EQ(pixelsOfColour(pdf, 3, 204, 41, 41), 0);
  EXPECT_GT(pixelsOfColour(pdf, 4, 204, 41, 41), 1000);
  std::filesystem::remove(path);
}

// Sixty topics over six chapters with every block kind, a PNG, a JPEG, a help SVG and a missing
// picture, each picture used in every chapter: loaded, searched, and printed with one image
// object per picture, the missing one as its labelled box, and every Contents entry linked to
// the page of its title.
TEST(ManualLayout, SixtyTopicManualLoadsSearchesAndPrints) {
  ManualLayoutParams params = manualParams(210, 297);
  params.book = buildHelpBook(readHelpFolder(
      std::filesystem::path(std::getenv("TORLEN_SOURCE_DIR")) / "tests/fixtures/help/manual60"));
  params.images = [images = std::make_shared<ManualImages>(params.book, params.fonts)](
                      std::string_view ref) { return (*images)(ref); };
  const HelpBook& book = *params.book;
  ASSERT_EQ(book.topics.size(), 60u);
  EXPECT_EQ(book.pictures.size(), 3u);
  // "pocket" is written in one step of each chapter.
  std::set<std::string> found;
  for (const HelpSearchHit& hit : searchHelpEntries(book.searchEntries, "pocket", 60))
    found.insert(book.topics[static_cast<std::size_t>(hit.topic)].title);
  EXPECT_EQ(found, (std::set<std::string>{"Getting Started step 6", "Drawing Shapes step 5",
                                          "Making Toolpaths step 4", "Using a Laser step 3",
                                          "Running the Machine step 2", "Setup Sheets step 1"}));

  const PageDocPtr doc = layoutManual(params);
  const auto path = tempPath("sixty.pdf");
  writeFileAtomic(path, pageDocToPdf(*doc), false);
  const std::string quoted = test::shellQuote(path.string());
  test::runOrFail("qpdf --check " + quoted + " > /dev/null");
  std::istringstream images(test::runOrFail("pdfimages -list " + quoted));
  std::set<std::string> objects;
  std::int64_t uses = 0;
  const std::regex imageRow(R"(^ *[0-9]+ +[0-9]+ +image +(?:[^ ]+ +){7}([0-9]+) +0 )");
  std::smatch row;
  for (std::string line; std::getline(images, line);)
    if (std::regex_search(line, row, imageRow)) {
      objects.insert(row[1].str());
      ++uses;
    }
  EXPECT_EQ(objects.size(), 3u);
  EXPECT_EQ(uses, 18);
  const std::string text = test::runOrFail("pdftotext " + quoted + " -");
  std::int64_t labels = 0;
  for (std::size_t at = text.find("Not drawn yet"); at != std::string::npos;
       at = text.find("Not drawn yet", at + 1))
    ++labels;
  EXPECT_EQ(labels, 6);

  std::vector<std::string> pages;
  std::istringstream pageTexts(text);
  for (std::string page; std::getline(pageTexts, page, '\f');)
    pages.push_back(std::regex_replace(page, std::regex("\\s+"), " "));
  const std::string script =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/help/book/contents_links.py";
  std::istringstream links(test::runOrFail(
      std::string(test::kSystemPython) + " " + test::shellQuote(script) + " " + quoted + " " +
      std::to_string(doc->outline[0].page) + " " + std::to_string(doc->outline[1].page)));
  std::int64_t entries = 0;
  for (std::string link; std::getline(links, link); ++entries) {
    const std::string title = link.substr(0, link.find('\t'));
    const std::size_t dest = std::stoul(link.substr(link.find('\t') + 1));
    ASSERT_LT(dest, pages.size()) << title;
    EXPECT_NE(pages[dest].find(title), std::string::npos) << title << " on page " << dest + 1;
  }
  EXPECT_EQ(entries, 60);
  std::filesystem::remove(path);
}

TEST(ManualLayout, StopRequestEndsTheLayout) {
  ManualLayoutParams params = manualParams(210, 297);
  params.stopped = [] { return true; };
  EXPECT_THROW(layoutManual(params), OpStopped);
}

std::vector<ManualResult> waitForManualResults(std::size_t count) {
  std::vector<ManualResult> out;
  while (out.size() < count) {
    for (ManualResult& r : takeManualResults()) out.push_back(std::move(r));
    if (out.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return out;
}

// Loads the fixture manual through TORLEN_HELP for the worker's jobs.
class ManualWorkerJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TORLEN_HELP", manualFixture().c_str(), 1);
    initManualBuild();
  }
  void TearDown() override {
    stopManualBuild();
    unsetenv("TORLEN_HELP");
  }
};

TEST_F(ManualWorkerJobs, LoadsWritesAndReportsErrors) {
  ManualJob load;
  load.requestNumber = 7;
  postManualJob(load);
  std::vector<ManualResult> results = waitForManualResults(1);
  ASSERT_TRUE(results[0].book);
  EXPECT_EQ(results[0].book->chapters.size(), 3u);
  EXPECT_EQ(results[0].requestNumber, 7);
  EXPECT_TRUE(takeManualResults().empty());

  ManualJob build;
  build.kind = kManualBuild;
  build.fonts[0] = readWholeFile(kDejaVu + "DejaVuSans.ttf");
  build.version = "1.1.2";
  const auto path = tempPath("worker.pdf");
  build.outputPath = path.string();
  postManualJob(build);
  ManualJob noFont = build;
  noFont.fonts[0].clear();
  postManualJob(noFont);
  ManualJob badPath = build;
  badPath.outputPath = tempPath("missing-folder/x.pdf").string();
  postManualJob(badPath);
  ManualJob print = build;
  print.outputPath.clear();
  postManualJob(print);
  results = waitForManualResults(4);
  EXPECT_EQ(results[0].error, "");
  EXPECT_GT(results[0].pageCount, 3);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(results[1].error, "no font for the manual");
  EXPECT_NE(results[2].error.find("cannot"), std::string::npos) << results[2].error;
  EXPECT_FALSE(results[2].doc);
  ASSERT_TRUE(results[3].doc);
  EXPECT_EQ(results[3].pageCount, static_cast<std::int64_t>(results[3].doc->pages.size()));
  const ManualProgress progress = manualProgress();
  EXPECT_EQ(progress.kind, 1);
  EXPECT_EQ(progress.done, 3);
  EXPECT_EQ(progress.total, 3);
  std::filesystem::remove(path);
}

// Holds the worker inside a job: the job's cover picture is a FIFO, whose reading waits for the
// test to open and close it. Opening it for writing returns once the worker has opened it.
class CoverGate {
 public:
  CoverGate() { ::mkfifo(path_.c_str(), 0600); }
  CoverGate(const CoverGate&) = delete;
  CoverGate& operator=(const CoverGate&) = delete;
  ~CoverGate() {
    // A worker still waiting to open it is let go as well.
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    release();
    std::filesystem::remove(path_);
  }
  const std::filesystem::path& path() const { return path_; }
  void waitForWorker() { fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::filesystem::path path_ = tempPath("cover-gate");
  int fd_ = -1;
};

// Jobs posted while the worker is busy: a newer layout for the screen replaces a waiting one, a
// newer load a waiting load; a save, and a job of the other kind, replace nothing.
TEST_F(ManualWorkerJobs, AWaitingJobIsReplacedOnlyByANewerOneOfItsKind) {
  ManualJob build;
  build.kind = kManualBuild;
  build.fonts[0] = readWholeFile(kDejaVu + "DejaVuSans.ttf");
  build.version = "1.1.2";
  CoverGate gate;
  ManualJob first = build;
  first.coverPath = gate.path().string();
  first.requestNumber = 1;
  postManualJob(first);
  gate.waitForWorker();

  const auto path = tempPath("waiting.pdf");
  std::vector<ManualJob> waiting(5, build);
  waiting[1].outputPath = path.string();
  waiting[3].kind = waiting[4].kind = kManualLoadBook;
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    waiting[i].requestNumber = static_cast<std::int64_t>(i) + 2;
    postManualJob(waiting[i]);
  }
  gate.release();
  const std::vector<ManualResult> results = waitForManualResults(4);
  while (manualBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(takeManualResults().empty());
  std::vector<std::int64_t> numbers;
  for (const ManualResult& r : results) {
    numbers.push_back(r.requestNumber);
    EXPECT_EQ(r.error, "") << r.requestNumber;
  }
  // 2 gave way to 4 and 5 to 6; the save (3) and the load stay.
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 3, 4, 6}));
  EXPECT_TRUE(results[0].doc && results[2].doc);
  EXPECT_EQ(results[1].outputPath, path.string());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(results[3].book);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace torlen
