// Oracles: a private CUPS server (cupsd, its own configuration folder and socket) with a raw
// queue that keeps the documents it was sent, which a reader of PWG Raster page headers and
// rows checks; lpadmin and cupsreject set up the queues, lpstat lists the jobs; the desktop's
// Print dialog (xdg-desktop-portal-gtk) answered with xdotool; cups-filters' rastertopdf makes
// the document a PDF, read back by poppler's pdfinfo and pdftoppm.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dialogs/dialogs_steps.h"
#include "platform/print/print_steps.h"
#include "support/test_support.h"
#include "support/x_server.h"

namespace torlen {
namespace {

TEST(PrintPageListTest, RangesCopiesAndCollation) {
  struct Case {
    std::vector<std::pair<int, int>> ranges;
    int count, copies;
    bool collate;
    std::vector<int> pages;
  };
  const Case kCases[] = {
      {{{3, 1}, {2, 2}}, 3, 1, false, {0, 1, 2, 1}},
      {{}, 3, 2, false, {0, 0, 1, 1, 2, 2}},
      {{}, 3, 2, true, {0, 1, 2, 0, 1, 2}},
      {{{1, 1}}, 0, 1, false, {}},  // a document of no pages
      // Outside the document, reversed, or negative: clamped to 1 to count.
      {{{-5, 2}, {9, 3}, {-7, -1}}, 3, 1, false, {0, 1, 2}},
      {{}, 2, 0, false, {0, 1}},
      {{}, 1, -4, true, {0}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(printPageList(c.ranges, c.count, c.copies, c.collate), c.pages)
        << c.count << " pages, " << c.copies << " copies";
  // A billion copies are held to 999.
  EXPECT_EQ(printPageList({}, 2, 1'000'000'000, false).size(), 2u * 999);
  EXPECT_EQ(parsePortalPageRanges("3-1, 2-2,x,5,-"),
            (std::vector<std::pair<int, int>>{{3, 1}, {2, 2}, {5, 5}}));
}

TEST(PrintPlacementTest, PagesAreTurnedFittedAndCentredNeverEnlarged) {
  // An A4 portrait page on an A4 portrait sheet at 300 dpi fills it.
  PagePlacement a4 = placePage(210, 297, 300, 2480, 3508);
  EXPECT_FALSE(a4.rotated);
  EXPECT_NEAR(a4.w, 2480, 0.5);
  EXPECT_NEAR(a4.h, 3508, 0.6);
  // Landscape on portrait is turned; a square page never is.
  EXPECT_TRUE(placePage(297, 210, 300, 2480, 3508).rotated);
  EXPECT_FALSE(placePage(100, 100, 300, 3508, 2480).rotated);
  // A small page stays its size, centred.
  PagePlacement card = placePage(85.6, 54, 300, 2480, 3508);
  EXPECT_TRUE(card.rotated);
  EXPECT_NEAR(card.w, 54 / 25.4 * 300, 1e-9);
  EXPECT_NEAR(card.x, (2480 - card.w) / 2, 1e-9);
  // A page larger than the sheet shrinks, keeping its proportions.
  PagePlacement big = placePage(420, 594, 300, 2480, 3508);
  EXPECT_NEAR(big.w / big.h, 420.0 / 594, 1e-9);
  EXPECT_LE(big.w, 2480.0 + 1e-9);
  EXPECT_LE(big.h, 3508.0 + 1e-9);

  std::vector<std::uint8_t> rgb = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6};  // 3 x 2
  // Row y, column x goes to row x, column height - 1 - y.
  EXPECT_EQ(turnQuarterClockwise(rgb, 3, 2),
            (std::vector<std::uint8_t>{4, 4, 4, 1, 1, 1, 5, 5, 5, 2, 2, 2, 6, 6, 6, 3, 3, 3}));
}

// A private print server with a raw file queue "file" and a queue "refuse" that takes no jobs.
struct PrintServerTest : testing::Test {
  static void SetUpTestSuite() {
    dir = new test::TempDir;
    std::filesystem::path root = *dir / "root";
    for (const char* sub : {"root/ppd", "spool/tmp", "cache", "state", "log"})
      std::filesystem::create_directories(*dir / sub);
    socket = (*dir / "cups.sock").string();
    write(root / "cupsd.conf", "Listen " + socket +
                                   "\nLogLevel warn\nWebInterface No\nPreserveJobFiles Yes\n"
                                   "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
    write(root / "cups-files.conf",
          "FileDevice Yes\nServerRoot " + root.string() + "\nRequestRoot " +
              (*dir / "spool").string() + "\nTempDir " + (*dir / "spool/tmp").string() +
              "\nCacheDir " + (*dir / "cache").string() + "\nStateDir " +
              (*dir / "state").string() + "\nErrorLog " + (*dir / "log/error_log").string() +
              "\nAccessLog " + (*dir / "log/access_log").string() + "\nPageLog " +
              (*dir / "log/page_log").string() + "\nSystemGroup root\n");
    pid = test::startProgram("cupsd -f -c " + test::shellQuote((root / "cupsd.conf").string()) +
                             " -s " + test::shellQuote((root / "cups-files.conf").string()));
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    ASSERT_TRUE(test::waitUntil([] {
      return test::runCommand("lpstat -r 2>/dev/null").output.find("is running") !=
             std::string::npos;
    })) << "cupsd did not start (scripts/setup installs cups-daemon)";
    test::runOrFail("lpadmin -p file -E -m raw -v file:///dev/null 2>&1");
    test::runOrFail("lpadmin -p refuse -E -m raw -v file:///dev/null 2>&1");
    test::runOrFail("cupsreject refuse");
  }
  static void TearDownTestSuite() {
    test::stopProgram(pid);
    ::unsetenv("CUPS_SERVER");
    delete dir;
  }
  static void write(const std::filesystem::path& path, const std::string& text) {
    test::writeFile(path, Bytes(text.begin(), text.end()));
  }

  // The lines of the PWG reader for the document the job sent, once it has gone through.
  std::vector<std::string> printedPages(int cupsJob, const std::string& probes) {
    char name[32];
    std::snprintf(name, sizeof name, "d%05d-001", cupsJob);
    std::filesystem::path out = *dir / "spool" / name;
    EXPECT_TRUE(test::waitUntil(
        [] { return test::runCommand("lpstat -o file 2>/dev/null").output.empty(); }));
    std::istringstream lines(test::runOrFail(
        std::string(test::kSystemPython) + " " + std::getenv("TORLEN_SOURCE_DIR") +
        "/tests/platform/print/pwg_pages.py " + test::shellQuote(out.string()) + " " + probes));
    std::vector<std::string> pages;
    for (std::string line; std::getline(lines, line);) pages.push_back(line);
    return pages;
  }

  // The document the job sent, made a PDF by cups-filters' rastertopdf as a PDF queue would:
  // pdfinfo's "Pages" and "Page size" lines, then per page poppler's pixels at the probes.
  std::vector<std::string> printedPdf(int cupsJob, const std::string& probes) {
    char name[32];
    std::snprintf(name, sizeof name, "d%05d-001", cupsJob);
    const std::filesystem::path pdf = *dir / "printed.pdf";
    test::runOrFail(
        "env CONTENT_TYPE=image/pwg-raster FINAL_CONTENT_TYPE=application/pdf "
        "/usr/lib/cups/filter/rastertopdf 1 user title 1 '' " +
        test::shellQuote((*dir / "spool" / name).string()) + " > " +
        test::shellQuote(pdf.string()) + " 2>/dev/null");
    std::vector<std::string> lines;
    std::istringstream info(test::runOrFail("pdfinfo " + test::shellQuote(pdf.string())));
    for (std::string line; std::getline(info, line);)
      if (line.starts_with("Pages:") || line.starts_with("Page size:")) lines.push_back(line);
    test::runOrFail("pdftoppm -r 100 -png " + test::shellQuote(pdf.string()) + " " +
                    test::shellQuote((*dir / "page").string()) + " 2>/dev/null");
    std::istringstream pixels(test::runOrFail(
        std::string(test::kSystemPython) + " -c " +
        test::shellQuote("import glob, sys\nfrom PIL import Image\n"
                         "for f in sorted(glob.glob(sys.argv[1] + '-*.png')):\n"
                         "    im = Image.open(f).convert('RGB'); w, h = im.size\n"
                         "    ps = [im.getpixel((int(w * float(x)), int(h * float(y))))\n"
                         "          for x, y in (p.split(',') for p in sys.argv[2:])]\n"
                         "    print(w, h, ' '.join('%d,%d,%d' % p for p in ps))\n") +
        " " + test::shellQuote((*dir / "page").string()) + " " + probes));
    for (std::string line; std::getline(pixels, line);) lines.push_back(line);
    return lines;
  }

  static PrintJob fileJob(int count, std::vector<std::pair<int, int>> ranges, int copies,
                          bool collate) {
    PrintJob job;
    job.printer = "file";
    fillPrintJob(job, count, ranges, copies, collate, 100, 210, 297);
    return job;
  }

  static inline test::TempDir* dir = nullptr;
  static inline std::string socket;
  static inline int pid = -1;
};

// A picture of one colour, its page number in its red byte.
std::vector<std::uint8_t> flat(int width, int height, std::uint8_t red) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = red;
    rgb[i + 1] = 40;
    rgb[i + 2] = 90;
  }
  return rgb;
}

TEST_F(PrintServerTest, PagesArriveInListOrderCentredTurnedAndNeverEnlarged) {
  // 100 dpi on A4: 827 x 1169 pixels.
  PrintJob job = fileJob(3, {}, 1, false);
  ASSERT_TRUE(startCupsJob(job, "Three pages")) << job.error;
  // Page 0: A5 portrait (smaller: centred at its size); page 1: A4 landscape whose left half
  // is dark (turned clockwise, that half comes to the top); page 2: A4 portrait.
  ASSERT_TRUE(printPage(job, flat(58, 82, 10), 58, 82, 148, 210)) << job.error;
  std::vector<std::uint8_t> landscape = flat(120, 84, 20);
  for (int y = 0; y < 84; ++y)
    for (int x = 0; x < 60; ++x) landscape[(static_cast<std::size_t>(y) * 120 + x) * 3 + 1] = 0;
  ASSERT_TRUE(printPage(job, landscape, 120, 84, 297, 210)) << job.error;
  ASSERT_TRUE(printPage(job, flat(300, 420, 30), 300, 420, 210, 297)) << job.error;
  int id = job.cupsJob;
  endPrintJob(job, false);
  EXPECT_EQ(job.error, "");
  // Probes: the centre, a point beyond A5's width from the centre, the top and bottom quarter.
  std::vector<std::string> pages = printedPages(id, "0.5,0.5 0.1,0.5 0.5,0.25 0.5,0.75");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], "827 1169 100 10,40,90 255,255,255 10,40,90 10,40,90");
  // Its middle row is where the halves meet: the box filter averages them.
  EXPECT_EQ(pages[1], "827 1169 100 20,20,90 20,20,90 20,0,90 20,40,90");
  EXPECT_EQ(pages[2], "827 1169 100 30,40,90 30,40,90 30,40,90 30,40,90");
  // The same pages as a PDF queue prints them.
  std::vector<std::string> pdf = printedPdf(id, "0.5,0.5 0.1,0.5 0.5,0.25 0.5,0.75");
  ASSERT_EQ(pdf.size(), 5u);
  EXPECT_EQ(pdf[0], "Pages:           3");
  EXPECT_NE(pdf[1].find("(A4)"), std::string::npos) << pdf[1];
  EXPECT_EQ(pdf[2], "827 1169 10,40,90 255,255,255 10,40,90 10,40,90");
  // Its middle probes sit where the halves meet, which poppler samples its own way.
  EXPECT_TRUE(pdf[3].starts_with("827 1169 ") && pdf[3].ends_with(" 20,0,90 20,40,90")) << pdf[3];
  EXPECT_EQ(pdf[4], "827 1169 30,40,90 30,40,90 30,40,90 30,40,90");
}

TEST_F(PrintServerTest, RangesAndUncollatedCopiesPrintTheirPageLists) {
  for (auto [ranges, copies, want] :
       {std::tuple{std::vector<std::pair<int, int>>{{3, 1}, {2, 2}}, 1, "0 1 2 1"},
        std::tuple{std::vector<std::pair<int, int>>{}, 2, "0 0 1 1 2 2"}}) {
    PrintJob job = fileJob(3, ranges, copies, false);
    ASSERT_TRUE(startCupsJob(job, "Pages")) << job.error;
    for (int page : job.pages)
      ASSERT_TRUE(printPage(job, flat(8, 11, std::uint8_t(page)), 8, 11, 210, 297));
    int id = job.cupsJob;
    endPrintJob(job, false);
    std::string printed;
    for (const std::string& line : printedPages(id, "0.5,0.5")) {
      std::size_t colour = line.rfind(' ');
      printed += (printed.empty() ? "" : " ") +
                 line.substr(colour + 1, line.find(',', colour) - colour - 1);
    }
    EXPECT_EQ(printed, want);
  }
}

TEST_F(PrintServerTest, APrinterThatRefusesGivesTheMessageAndNoPage) {
  PrintJob job;
  job.printer = "refuse";
  fillPrintJob(job, 1, {}, 1, false, 100, 210, 297);
  EXPECT_FALSE(startCupsJob(job, "Refused"));
  EXPECT_EQ(job.error.rfind("the printer did not take the document (", 0), 0u) << job.error;
  EXPECT_FALSE(job.ready);
  EXPECT_FALSE(printPage(job, flat(8, 11, 1), 8, 11, 210, 297));
  // An aborted job leaves nothing queued.
  PrintJob dropped = fileJob(1, {}, 1, false);
  ASSERT_TRUE(startCupsJob(dropped, "Dropped"));
  endPrintJob(dropped, true);
  EXPECT_TRUE(
      test::waitUntil([] { return test::runCommand("lpstat -o 2>/dev/null").output.empty(); }));
}

// The desktop's own Print dialog: xdg-desktop-portal with its GTK back end on a private bus that
// starts it (it lists this server's queues), titled with the job's name, answered with xdotool
// as a user would.
TEST_F(PrintServerTest, CancellingThePortalsPrintDialogPrintsNothing) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string keep = address ? address : "";
  const std::string socket = (*dir / "bus").string();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
  const int bus = test::startProgram(
      "env XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=memory dbus-daemon --session --nofork "
      "--address=unix:path=" +
      socket);
  // The portal's first start can take long on a loaded machine: started before the dialog.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        return test::runCommand("dbus-send --bus=unix:path=" + test::shellQuote(socket) +
                                " --dest=org.freedesktop.portal.Desktop --print-reply "
                                "/org/freedesktop/portal/desktop "
                                "org.freedesktop.DBus.Properties.Get "
                                "string:org.freedesktop.portal.Print string:version "
                                ">/dev/null 2>&1")
                   .exitCode == 0;
      },
      std::chrono::seconds(60)))
      << "the portal did not start";
  forgetDialogBackend();
  OsWindowRef main = openOsWindow("Main", 300, 200, false);
  std::atomic<bool> done = false;
  PrintJob job;
  std::thread dialog([&] {
    job = openPrintDialog(*main, "Invoice", 2);
    done = true;
  });
  std::string id;
  test::waitUntil(
      [&] {
        id = test::runCommand(
                 "xdotool search --onlyvisible --name '^Invoice$' 2>/dev/null | head -1")
                 .output;
        return !id.empty();
      },
      std::chrono::seconds(60));
  while (!id.empty() && id.back() == '\n') id.pop_back();
  EXPECT_FALSE(id.empty()) << "no Print dialog showed";
  // Escape until the dialog answers: keys sent before the toolkit has its focus are lost.
  for (int i = 0; i < 5 && !id.empty() && !done; ++i) {
    test::runCommand("timeout 10 xdotool windowfocus --sync " + id);
    test::runCommand("xdotool windowfocus " + id + " sleep 0.5 key Escape");
    test::waitUntil([&] { return done.load(); }, std::chrono::seconds(10));
  }
  if (!done) test::stopProgram(bus);  // ends the dialog's wait
  dialog.join();
  EXPECT_TRUE(job.cancelled);
  EXPECT_FALSE(job.ready);
  EXPECT_EQ(job.error, "");
  EXPECT_EQ(test::runCommand("lpstat -o 2>/dev/null").output, "");
  closeOsWindow(*main);
  forgetDialogBackend();
  if (done) test::stopProgram(bus);
  if (address)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(PrintDialogTest, WithoutThePortalTheMessageNamesIt) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string keep = saved ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  forgetDialogBackend();
  OsWindow w;
  PrintJob job = openPrintDialog(w, "Invoice", 2);
  EXPECT_EQ(job.error,
            "printing needs the desktop's print dialog (xdg-desktop-portal), which is not running");
  EXPECT_FALSE(job.ready);
  EXPECT_FALSE(job.cancelled);
  if (saved)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  forgetDialogBackend();
}

}  // namespace
}  // namespace torlen
