// Oracles: a private CUPS server (cupsd with its own configuration folder and socket) with a raw
// file queue that keeps the exact bytes it was sent (the sheets and a paid invoice come out as
// their saved PDFs); ipptool reads the jobs' IPP attributes, lpoptions (with the test's own
// HOME) makes instances, lpadmin adds queues.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "document/document.h"
#include "fonts/atlas/glyph_atlas.h"
#include "pages/page_fonts.h"
#include "pages/pdf/pdf.h"
#include "pages/print/cups_steps.h"
#include "pages/print/print.h"
#include "pages/print/print_steps.h"
#include "platform/dialogs/dialogs_steps.h"
#include "platform/print/print.h"
#include "platform/print/print_steps.h"
#include "paperwork/quote_costs.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "state/app/app.h"
#include "support/test_support.h"
#include "support/x_server.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

// Checks printing from the typed page ranges down to the bytes a print server receives. The plain
// tests cover parsing, titles, library loading and job options without a server, while
// CupsServerTest starts a private cupsd and sends real jobs to it. Documents take two roads: a
// whole PDF through startCupsPrint(), or pages sent one a frame by printNextPage() after a job was
// started, as the desktop's dialog does. The library names, the environment variables and the
// remembered dialog back end belong to the whole process, so tests that change them put them back
// for those that follow.
const std::vector<std::string> kCupsNames = {"libcups.so.2", "libcups.so", "libcups.so.3"};

// Each page bears its own number, so pages differ in content; a count of 0 gives a document
// without pages, which the tests use as the empty case.
PageDocPtr pagesDoc(int count, double width = 210, double height = 297) {
  PageDocPtr doc = newPageDoc(test::pageFace("DejaVuSans"), test::pageFace("DejaVuSans-Bold"));
  for (int i = 0; i < count; ++i) {
    const std::int64_t p = addPage(*doc, width, height);
    drawPageText(*doc, p, 20, 40, "Page " + std::to_string(i + 1), 24, 0, {0, 0, 0});
  }
  return doc;
}

AppStateRef printApp() {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  return app;
}

// An open end is filled from the page count, so "3-" of 10 becomes "3-10". A semicolon separates
// like a comma, an empty item between others is dropped, and overlapping ranges stay as typed.
// Blank text is valid and normalises to nothing, but separators alone are refused, as are signs,
// leading zeros, reversed ranges and numbers outside 1 to 10.
TEST(PageRanges, TheTypedTextAgainstTenPages) {
  struct Case {
    const char* text;
    bool valid;
    const char* normalised;
  };
  const Case kCases[] = {
      {"1-3, 5", true, "1-3,5"},
      {"3-", true, "3-10"},
      {"-4", true, "1-4"},
      {" 7 ", true, "7"},
      {"2;4", true, "2,4"},
      {"1-3,,5", true, "1-3,5"},
      {"1-3,2-4", true, "1-3,2-4"},
      {"  ", true, ""},
      {"", true, ""},
      {"0", false, ""},
      {"11", false, ""},
      {"5-3", false, ""},
      {"a-3", false, ""},
      {"1-3-5", false, ""},
      {",,,", false, ""},
      {"99999999999", false, ""},
      {"010", false, ""},
      {"+3", false, ""},
  };
  for (const Case& c : kCases) {
    const PageRangeResult r = parsePageRanges(c.text, 10);
    EXPECT_EQ(r.valid, c.valid) << '"' << c.text << '"';
    // A refused text must also leave the normalised form empty, so that no half-read range can be
    // passed on.
    EXPECT_EQ(r.normalised, c.normalised) << '"' << c.text << '"';
  }
}

// The steps build on one another to show which name wins: the kind alone, then the job's name,
// then the file's name without folder and extension, which beats the job's. The manual and the
// quote ignore both, and a quote takes its document's title once there is one.
TEST(PrintTitles, TitlesAndMediaNames) {
  AppStateRef app = printApp();
  app->doc->job.name.clear();
  EXPECT_EQ(printJobTitle(*app, pkSheets), "Setup and Tool Sheets");
  app->doc->job.name = "Sign";
  EXPECT_EQ(printJobTitle(*app, pkSheets), "Sign - Setup and Tool Sheets");
  app->doc->filePath = "/work/jobs/bracket.torlen";
  EXPECT_EQ(printJobTitle(*app, pkSheets), "bracket - Setup and Tool Sheets");
  EXPECT_EQ(printJobTitle(*app, pkManual), "Torlen User Manual");
  EXPECT_EQ(printJobTitle(*app, pkQuote), "Quote");
  app->print.doc = pagesDoc(1);
  app->print.doc->title = "Quote Q-0007";
  EXPECT_EQ(printJobTitle(*app, pkQuote), "Quote Q-0007");

  EXPECT_EQ(printMediaName(*pagesDoc(0)), "");
  EXPECT_EQ(printMediaName(*pagesDoc(1)), "A4");
  EXPECT_EQ(printMediaName(*pagesDoc(1, 297, 210)), "A4");
  EXPECT_EQ(printMediaName(*pagesDoc(1, 215.9, 279.4)), "Letter");
  // Turned upright this is 216.5 by 279.0, which is 0.6 and 0.4 mm away from Letter's 215.9 by
  // 279.4.
  EXPECT_EQ(printMediaName(*pagesDoc(1, 279.0, 216.5)), "Letter");  // on its side, within 1 mm
  EXPECT_EQ(printHint(), "");
}

// A shared library under libcups's name that lacks cupsPrintFile.
TEST(CupsLoading, TheFirstNameThatLoadsDecides) {
  test::TempDir dir;
  const std::filesystem::path source = dir / "fake.c", library = dir / "libcups.so.2";
  const std::string text =
      "int cupsGetDests(void** d) { *d = 0; return 0; }\n"
      "void cupsFreeDests(int n, void* d) { (void)n; (void)d; }\n";
  test::writeFile(source, Bytes(text.begin(), text.end()));
  test::runOrFail("cc -shared -fPIC -o " + test::shellQuote(library.string()) + " " +
                  test::shellQuote(source.string()));
  // The real library exists under a later name, and is not tried.
  setCupsLibraryNames({library.string(), "libcups.so.2"});
  EXPECT_FALSE(hasCups());
  // Asking again must use the remembered answer: after these two calls and the listing, the
  // attempts still number one.
  EXPECT_FALSE(hasCups());
  EXPECT_TRUE(listPrinters().empty());
  EXPECT_EQ(cupsLoadAttempts(), 1);

  // Without names each call has to fail by itself: loading says no, and printing gives the message
  // the user will see rather than calling into a library that is not there.
  setCupsLibraryNames({});
  EXPECT_FALSE(loadCups());
  EXPECT_EQ(cupsPrintPdf("q", "/nonexistent.pdf", "Title", {}),
            std::make_pair(false, std::string("No printing system (CUPS) found")));
  EXPECT_FALSE(hasCups());
  EXPECT_EQ(cupsLoadAttempts(), 1);

  // A failed load must not outlast a change of names: the same process now finds the real library,
  // and later tests start from the usual names.
  setCupsLibraryNames(kCupsNames);
  EXPECT_TRUE(hasCups()) << "libcups2 is installed";
}

// The IPP attributes the dialog's choices give.
TEST(PrintOptions, CopiesSidesRangesMediaAndCollate) {
  struct Case {
    std::int64_t copies, pagesMode;
    const char* ranges;
    bool bothSides;
    PrintOptions want;
  };
  // The first case sets everything. The second has range text but pagesMode 0, so no page-ranges
  // go out, and one copy needs no collate. The third shows that 0 copies become 1 and that blank
  // ranges in pagesMode 1 mean the whole document, again without page-ranges.
  const Case kCases[] = {
      {2,
       1,
       "1-3, 5",
       true,
       {{"copies", "2"},
        {"sides", "two-sided-long-edge"},
        {"page-ranges", "1-3,5"},
        {"media", "A4"},
        {"collate", "true"}}},
      {1, 0, "1-3, 5", false, {{"copies", "1"}, {"sides", "one-sided"}, {"media", "A4"}}},
      {0, 1, "   ", false, {{"copies", "1"}, {"sides", "one-sided"}, {"media", "A4"}}},
  };
  setCupsLibraryNames({});  // the job is refused, its options stay
  for (const Case& c : kCases) {
    // A fresh state for each case, so that options left by the case before cannot make this one
    // pass.
    AppStateRef app = printApp();
    PrintState& print = app->print;
    print.printers = {CupsPrinter{"q", "", "", true, "q", {}}};
    print.doc = pagesDoc(6);
    print.pageCount = 6;
    print.copies = c.copies;
    print.pagesMode = c.pagesMode;
    print.pageRanges = c.ranges;
    print.bothSides = c.bothSides;
    startCupsPrint(*app);
    EXPECT_EQ(print.jobOptions, c.want) << c.copies << " " << c.ranges;
    EXPECT_EQ(print.jobPrinter, "q");
    // A refused job must release the busy flag, because startPrinting() does nothing while it is
    // set.
    EXPECT_FALSE(print.busy);
    EXPECT_EQ(app->statusMessage, "Printing failed: No printing system (CUPS) found");
  }
  // Pages that are not valid print nothing.
  AppStateRef app = printApp();
  app->print.printers = {CupsPrinter{"q", "", "", true, "q", {}}};
  app->print.pageCount = 6;
  app->print.pagesMode = 1;
  // Page 7 of 6 does not parse, so the start gives up before it records options; the new state
  // makes the empty list proof of that.
  app->print.pageRanges = "7";
  startCupsPrint(*app);
  EXPECT_TRUE(app->print.jobOptions.empty());
  setCupsLibraryNames(kCupsNames);
}

// A private print server with a raw file queue "q" (the default, info "Office laser") and the
// instance q/draft made by lpoptions.
struct CupsServerTest : testing::Test {
  static void SetUpTestSuite() {
    dir = new test::TempDir;
    std::filesystem::path root = *dir / "root";
    // The folders the two configuration files name are made before cupsd starts.
    for (const char* sub : {"root/ppd", "spool/tmp", "cache", "state", "log", "home", "tmp"})
      std::filesystem::create_directories(*dir / sub);
    socket = (*dir / "cups.sock").string();
    // The server listens on a socket file in the private folder alone, so it cannot meet a system
    // cupsd. PreserveJobFiles keeps the documents after printing; lastDocument() reads them from
    // the spool.
    write(root / "cupsd.conf", "Listen " + socket +
                                   "\nLogLevel warn\nWebInterface No\nPreserveJobFiles Yes\n"
                                   "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
    // FileDevice lets a queue have a file: address, which cupsd otherwise refuses. RequestRoot is
    // the spool folder where the kept documents are found, and the other paths keep the server out
    // of the system's folders.
    write(root / "cups-files.conf",
          "FileDevice Yes\nServerRoot " + root.string() + "\nRequestRoot " +
              (*dir / "spool").string() + "\nTempDir " + (*dir / "spool/tmp").string() +
              "\nCacheDir " + (*dir / "cache").string() + "\nStateDir " +
              (*dir / "state").string() + "\nErrorLog " + (*dir / "log/error_log").string() +
              "\nAccessLog " + (*dir / "log/access_log").string() + "\nPageLog " +
              (*dir / "log/page_log").string() + "\nSystemGroup root\n");
    // With -f cupsd stays in the foreground, so the program started here goes on running until
    // stopProgram() ends it.
    pid = test::startProgram("cupsd -f -c " + test::shellQuote((root / "cupsd.conf").string()) +
                             " -s " + test::shellQuote((root / "cups-files.conf").string()));
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    // HOME is saved and then moved into the private folder, since lpoptions writes instances and
    // defaults into the user's home and the CUPS library reads them from there.
    keptHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", (*dir / "home").c_str(), 1);
    // The commands below need a server that answers, and cupsd takes a moment to open its socket,
    // so its state is polled first.
    ASSERT_TRUE(test::waitUntil([] {
      return test::runCommand("lpstat -r 2>/dev/null").output.find("is running") !=
             std::string::npos;
    })) << "cupsd did not start (scripts/setup installs cups-daemon)";
    // A raw queue passes the bytes on without filters, which lets tests compare them with the PDF.
    // The device throws the output away; the copy that is checked is the one in the spool.
    test::runOrFail("lpadmin -p q -E -m raw -D 'Office laser' -v file:///dev/null 2>&1");
    test::runOrFail("lpadmin -d q 2>&1");
    // This makes the instance: the same queue under a second name with its own saved option.
    test::runOrFail("lpoptions -p q/draft -o print-quality=3 >/dev/null 2>&1");
  }
  static void TearDownTestSuite() {
    // The server has to stop before its folder goes, as it still holds its socket, logs and spool
    // there.
    test::stopProgram(pid);
    ::unsetenv("CUPS_SERVER");
    ::setenv("HOME", keptHome.c_str(), 1);
    delete dir;
  }
  // Runs before each test, because earlier ones may have left other library names. Without
  // XDG_RUNTIME_DIR and with TMPDIR in the private folder, temporary print files land where
  // tempFiles() looks.
  void SetUp() override {
    setCupsLibraryNames(kCupsNames);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", (*dir / "tmp").c_str(), 1);
  }
  static void write(const std::filesystem::path& path, const std::string& text) {
    test::writeFile(path, Bytes(text.begin(), text.end()));
  }
  // lpstat -o lists jobs that are not finished, so empty output means that the queue has drained.
  // After 30 seconds the check fails, but the test goes on.
  static void waitForJobs() {
    EXPECT_TRUE(
        test::waitUntil([] { return test::runCommand("lpstat -o 2>/dev/null").output.empty(); },
                        std::chrono::seconds(30)));
  }
  // The IPP attributes of a job, one "name = value" a line.
  static std::string jobAttributes(int job) {
    const std::filesystem::path test = *dir / "get-job.test";
    // ipptool reads its request from a file, which is written anew for each job number; $uri and
    // $user are filled in by ipptool itself.
    write(test,
          "{ OPERATION Get-Job-Attributes GROUP operation-attributes-tag\n"
          "ATTR charset attributes-charset utf-8\n"
          "ATTR naturalLanguage attributes-natural-language en\n"
          "ATTR uri printer-uri $uri\nATTR integer job-id " +
              std::to_string(job) + "\nATTR name requesting-user-name $user\n}\n");
    // The server's socket as the host of the printer's address.
    std::string host;
    // A slash would end the host part of the address, so each one is escaped: "/tmp/x/cups.sock"
    // becomes "%2Ftmp%2Fx%2Fcups.sock".
    for (char c : socket) host += c == '/' ? std::string("%2F") : std::string(1, c);
    return test::runOrFail("ipptool -v -t " + test::shellQuote("ipp://" + host + "/printers/q") +
                           " " + test::shellQuote(test.string()) + " 2>&1 | sed 's/^ *//'");
  }
  // Lists what the program left behind in its own temporary folder; the server's TempDir is a
  // different one, so its files do not show up here.
  static std::vector<std::string> tempFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(*dir / "tmp"))
      names.push_back(entry.path().filename().string());
    return names;
  }
  static int lastJob() {
    const std::string out = test::runCommand("lpstat -W completed -o q 2>/dev/null").output;
    // Takes the highest number and so does not depend on the order of the list: "q-9" and "q-12"
    // give 12. Without a completed job the result is 0. Jobs of the instance count too, because
    // they run on queue q.
    int last = 0;
    const std::regex id("q-([0-9]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), id); it != std::sregex_iterator();
         ++it)
      last = std::max(last, std::stoi((*it)[1]));
    return last;
  }
  // The bytes the queue kept of the last job.
  static Bytes lastDocument() {
    char name[32];
    // The spool names a document by its job, padded to five digits, and its place in the job: job
    // 12 gives "d00012-001", its first document. It must be completed, since lastJob() looks at
    // completed jobs.
    std::snprintf(name, sizeof name, "d%05d-001", lastJob());
    return test::readFile(*dir / "spool" / name);
  }
  // The PDF's creation stamp is the second it was written.
  static std::string unstamped(const Bytes& pdf) {
    return std::regex_replace(std::string(pdf.begin(), pdf.end()),
                              std::regex("/CreationDate \\(D:[^)]*\\)"), "");
  }

  // Held by pointer so that the folder is made and deleted with the suite, not with the program's
  // other static objects.
  static inline test::TempDir* dir = nullptr;
  static inline std::string socket, keptHome;
  static inline int pid = -1;
};

TEST_F(CupsServerTest, PrintersInstancesAndRefresh) {
  std::vector<CupsPrinter> printers = listPrinters();
  ASSERT_GE(printers.size(), 2u);
  EXPECT_EQ(printers[0].name, "q");
  EXPECT_TRUE(printers[0].isDefault);
  EXPECT_EQ(printerLabel(printers[0]), "Office laser");
  const CupsPrinter* draft = nullptr;
  for (const CupsPrinter& p : printers)
    if (p.name == "q/draft") draft = &p;
  // The checks below read through the pointer, so the test has to end here if the instance was not
  // listed.
  ASSERT_NE(draft, nullptr);
  EXPECT_EQ(draft->queue, "q");
  EXPECT_EQ(draft->options, (PrintOptions{{"print-quality", "3"}}));
  EXPECT_EQ(printerLabel(*draft), "Office laser/draft") << "the instance is told from its queue";
  // name, info, queue: the label.
  const std::tuple<const char*, const char*, const char*, const char*> labels[] = {
      {"p", "p", "p", "p"},
      {"p", "", "", "p"},
      {"q/draft", "q", "q", "q/draft"},
      {"q/draft", "", "q", "q/draft"},
      {"q/draft", "Office laser", "q", "Office laser/draft"},
      {"q/draft", "q/draft", "", "q/draft"},
  };
  // The info text names the printer, and an instance's part is added to it: "Office laser" on
  // queue "q" with the name "q/draft" gives "Office laser/draft". Without info the name serves as
  // it is. An info text that already equals the name must not get the instance's part a second
  // time.
  for (const auto& [name, info, queue, label] : labels)
    EXPECT_EQ(printerLabel(CupsPrinter{name, info, "", false, queue, {}}), label) << name;

  // Refresh keeps the chosen printer by name when a new queue comes before it.
  AppStateRef app = printApp();
  refreshPrinters(*app);
  for (std::size_t i = 0; i < app->print.printers.size(); ++i)
    if (app->print.printers[i].name == "q/draft") app->print.printerIndex = std::int64_t(i);
  test::runOrFail("lpadmin -p a -E -m raw -v file:///dev/null 2>&1");
  refreshPrinters(*app);
  // Queue "a" moved the others down the list, so the old index would now point at a different
  // printer.
  EXPECT_EQ(app->print.printers[std::size_t(app->print.printerIndex)].name, "q/draft");
  // The server is shared, and other tests count on q being the printer chosen by default, so the
  // extra queue goes again.
  test::runOrFail("lpadmin -x a 2>&1");
}

TEST_F(CupsServerTest, TheDocumentGoesOutAsItsPdfWithItsAttributes) {
  AppStateRef app = printApp();
  app->doc->job.name = "Bracket";
  PrintState& print = app->print;
  refreshPrinters(*app);
  print.doc = pagesDoc(6);
  print.pageCount = 6;
  print.copies = 2;
  print.bothSides = true;
  print.pagesMode = 1;
  print.pageRanges = "1-3, 5";
  startCupsPrint(*app);
  EXPECT_EQ(app->statusMessage, "Sent Bracket - Setup and Tool Sheets to q");
  EXPECT_FALSE(print.busy);
  waitForJobs();
  // All six pages are sent although four were chosen: the selection travels as a job attribute and
  // leaves the PDF untouched.
  EXPECT_EQ(unstamped(lastDocument()), unstamped(pageDocToPdf(*print.doc)));
  const std::string attributes = jobAttributes(lastJob());
  // The server stores a single page as a range of its own, so the "5" of "1-3, 5" comes back as
  // "5-5".
  for (const char* want :
       {"copies (integer) = 2", "sides (keyword) = two-sided-long-edge",
        "page-ranges (1setOf rangeOfInteger) = 1-3,5-5", "collate (boolean) = true"})
    EXPECT_NE(attributes.find(want), std::string::npos) << want << "\n" << attributes;
  // Depending on the server, the A4 that was sent is kept as it is or mapped to its standard size
  // name; both count.
  EXPECT_TRUE(attributes.find("media (keyword) = iso_a4_210x297mm") != std::string::npos ||
              attributes.find("media (keyword) = A4") != std::string::npos)
      << attributes;
  // Once the job is handed over, the temporary PDF must be gone.
  EXPECT_TRUE(tempFiles().empty());

  // An instance prints on its queue with its own options (print-quality 3 is "draft").
  print.printerIndex = 0;
  // Should the instance be missing, index 0 stays chosen and the message check below fails.
  for (std::size_t i = 0; i < print.printers.size(); ++i)
    if (print.printers[i].name == "q/draft") print.printerIndex = std::int64_t(i);
  print.copies = 1;
  startCupsPrint(*app);
  EXPECT_EQ(app->statusMessage, "Sent Bracket - Setup and Tool Sheets to q/draft");
  waitForJobs();
  const std::string draft = jobAttributes(lastJob());
  EXPECT_NE(draft.find("print-quality (enum) = draft"), std::string::npos) << draft;
}

TEST_F(CupsServerTest, SetupSheetsPrintAsTheirSavedPdf) {
  AppStateRef app = printApp();
  const char* faces[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique",
                         "DejaVuSans-Bold-Oblique", "DejaVuSansMono"};
  // The faces are listed in the order of the pageFonts slots: plain, bold, oblique, bold oblique
  // and mono. A name missing from the table throws at once.
  for (std::size_t i = 0; i < app->pageFonts.size(); ++i)
    app->pageFonts[i] = loadGlyphAtlas(test::kPageFaceFiles.at(faces[i]), AtlasTextureMaker());
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  // Without TORLEN_SOURCE_DIR the assets are looked for from the current folder, so the test must
  // then run in the source folder.
  app->assetsDir = std::string(source ? source : ".") + "/assets/assets";
  app->doc->job.name = "Bracket";
  ToolpathPtr cut = newToolpath("Outline", "Profile", newTool("Cutter", tkEndMill, 6));
  // A small but complete cut: down to 3 below zero, 50 along x, 30 along y, and up again, so that
  // the sheets have a toolpath to describe.
  cut->moves = {{mkRapid, 10, 10, 5},
                {mkPlunge, 10, 10, -3},
                {mkFeed, 60, 10, -3},
                {mkFeed, 60, 40, -3},
                {mkRapid, 60, 40, 5}};
  app->doc->toolpaths = {cut};
  app->doc->notes = "Oil both faces.";
  refreshSetupSheets(*app);
  // The page count is read through this pointer further down, so a failed build has to end the
  // test here.
  ASSERT_TRUE(app->setupSheets.sheetsDoc);
  const std::string saved = (*dir / "Bracket sheets.pdf").string();
  saveSheetsPdf(*app, saved);

  // What the program's own Print dialog sends to CUPS for the sheets window's Print...
  app->print.kind = pkSheets;
  // Printing gets the very document that was just saved, so a difference between the two PDFs can
  // come from the print road alone.
  app->print.doc = app->setupSheets.sheetsDoc;
  app->print.pageCount = static_cast<int>(app->print.doc->pages.size());
  refreshPrinters(*app);
  startCupsPrint(*app);
  EXPECT_EQ(app->statusMessage, "Sent Bracket - Setup and Tool Sheets to q");
  waitForJobs();
  const std::filesystem::path printed = *dir / "printed.pdf";
  // The PDF tools read files, so the bytes from the spool are first written to one.
  test::writeFile(printed, lastDocument());
  const auto text = [](const std::filesystem::path& pdf) {
    return test::runOrFail("pdftotext -layout " + test::shellQuote(pdf.string()) + " -");
  };
  const auto pages = [](const std::filesystem::path& pdf) {
    const std::string info = test::runOrFail("pdfinfo " + test::shellQuote(pdf.string()));
    std::smatch m;
    // Gives -1 when pdfinfo shows no page count. Two such failures would compare equal, which is
    // why the count is also checked against 3.
    return std::regex_search(info, m, std::regex("Pages: +([0-9]+)")) ? std::stoi(m[1]) : -1;
  };
  EXPECT_EQ(pages(printed), pages(saved));
  EXPECT_EQ(pages(printed), 3);
  EXPECT_EQ(text(printed), text(saved));
  EXPECT_NE(text(printed).find("Outline"), std::string::npos);
}

TEST_F(CupsServerTest, APaidInvoicePrintsAsItsSavedPdf) {
  AppStateRef app = printApp();
  const char* faces[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique",
                         "DejaVuSans-Bold-Oblique", "DejaVuSansMono"};
  for (std::size_t i = 0; i < app->pageFonts.size(); ++i)
    app->pageFonts[i] = loadGlyphAtlas(test::kPageFaceFiles.at(faces[i]), AtlasTextureMaker());
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  app->assetsDir = std::string(source ? source : ".") + "/assets/assets";
  // Quoting gets a settings folder of its own inside the private one, so the test does not depend
  // on the user's settings.
  app->settingsDir = (*dir / "quote-settings").string();
  std::filesystem::create_directories(app->settingsDir);
  app->doc->job.name = "Sign";
  ToolpathPtr cut = newToolpath("Outline", "Profile", newTool("Cutter", tkEndMill, 6));
  cut->moves = {{mkRapid, 10, 10, 5}, {mkPlunge, 10, 10, -3}, {mkFeed, 60, 10, -3},
                {mkRapid, 60, 10, 5}};
  cut->seconds = 600;
  app->doc->toolpaths = {cut};
  // The next number decides the invoice's name: 1 becomes INV-0001, which the title and message
  // checks below expect.
  app->settings.quoting.nextInvoice = 1;
  // The return value is the new quote's index; 0 shows that it is the first, the one taken from
  // the list next.
  ASSERT_EQ(addQuote(*app, -1), 0);
  Quote& quote = app->doc->quotes[0];
  quote.showRenders = false;  // no 3D pictures without a GPU here
  // The order matters here: the quote becomes an invoice, the invoice is chosen for display, and
  // the payment is entered before the pages are built, so that they can show PAID.
  ASSERT_TRUE(invoiceSelectedQuote(*app));
  app->quotes.showInvoice = true;
  ASSERT_TRUE(payInFull(quote, computeQuoteCosts(quote, 0), todayIso(), ""));
  openQuoteWindow(*app);
  // The pages are built over several frames. The limit of five makes a build that never finishes
  // fail at the next check instead of looping forever.
  for (int frame = 0; frame < 5 && !quotePagesReady(*app); ++frame) quotePagesFrame(*app);
  ASSERT_TRUE(quotePagesReady(*app));
  const std::filesystem::path saved = *dir / "Sign invoice INV-0001.pdf";
  saveQuotePdf(*app, saved.string());

  // What the program's own Print dialog sends to CUPS for the Quote window's Print...
  app->print.kind = pkQuote;
  app->print.doc = app->quotes.quotePages;
  app->print.pageCount = static_cast<int>(app->print.doc->pages.size());
  refreshPrinters(*app);
  startCupsPrint(*app);
  // The title comes from the document, not from the job's name "Sign".
  EXPECT_EQ(app->statusMessage, "Sent Invoice INV-0001 to q");
  waitForJobs();
  const std::filesystem::path printed = *dir / "printed-invoice.pdf";
  test::writeFile(printed, lastDocument());
  const auto text = [](const std::filesystem::path& pdf) {
    return test::runOrFail("pdftotext -layout " + test::shellQuote(pdf.string()) + " -");
  };
  const std::string info = test::runOrFail("pdfinfo " + test::shellQuote(printed.string()));
  EXPECT_NE(info.find("Invoice INV-0001"), std::string::npos) << info;
  EXPECT_EQ(text(printed), text(saved));
  EXPECT_NE(text(printed).find("PAID"), std::string::npos);
  const auto pages = [](const std::filesystem::path& pdf) {
    const std::string text = test::runOrFail("pdfinfo " + test::shellQuote(pdf.string()));
    std::smatch m;
    return std::regex_search(text, m, std::regex("Pages: +([0-9]+)")) ? std::stoi(m[1]) : -1;
  };
  EXPECT_EQ(pages(printed), pages(saved));
  // Rules out that both counts were -1 and so agreed by accident.
  EXPECT_GE(pages(printed), 1);
}

TEST_F(CupsServerTest, TheTemporaryFileFollowsNoPlantedLink) {
  const std::filesystem::path victim = *dir / "victim.txt";
  write(victim, "keep me");
  // Hides the fixture's member of the same name: this is the number of the test process, which the
  // temporary names carry, not the server's.
  const std::string pid = std::to_string(::getpid());
  // These are names that could be foretold from the process number alone. A file opened through
  // one of the links would overwrite victim.txt, so the print has to pick a different name.
  for (const std::string& name :
       {"torlen-print-" + pid + ".pdf", "torlen-print-" + pid + "-.pdf", "torlen-print-" + pid})
    std::filesystem::create_symlink(victim, *dir / "tmp" / name);
  AppStateRef app = printApp();
  app->doc->job.name.clear();
  refreshPrinters(*app);
  app->print.doc = pagesDoc(1);
  app->print.pageCount = 1;
  startCupsPrint(*app);
  EXPECT_EQ(app->statusMessage, "Sent Setup and Tool Sheets to q");
  waitForJobs();
  // The links pointed here during a successful print, so unchanged contents show that none was
  // written through.
  EXPECT_EQ(test::readFile(victim), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  EXPECT_EQ(tempFiles().size(), 3u);  // the links alone
  const std::string path = printTempPath();
  // printTempPath() has already created the file when it returns, as its rights can be read: the
  // owner may read and write, and nobody else may do either.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(
      std::filesystem::path(path).filename().string().starts_with("torlen-print-" + pid + "-"));
  std::filesystem::remove(path);
  // Later tests expect the folder to be empty, so the links are removed; this deletes the links
  // themselves, not their target.
  for (const auto& entry : std::filesystem::directory_iterator(*dir / "tmp"))
    std::filesystem::remove(entry.path());
}

TEST_F(CupsServerTest, TheManualsHandOffAndQuitting) {
  AppStateRef app = printApp();
  PrintState& print = app->print;
  refreshPrinters(*app);
  print.kind = pkManual;
  print.pageCount = 3;
  // The manual has no page document to send yet. The start picks a path for its PDF, marks the job
  // pending and returns; the sending is left to printNextPage().
  startCupsPrint(*app);
  EXPECT_EQ(app->statusMessage, "Preparing the manual for the printer...");
  EXPECT_TRUE(print.busy && print.manualPending);
  ASSERT_FALSE(print.manualPdfPath.empty());
  // The manual worker writes the PDF and reports it ready: the next frame sends it.
  const Bytes pdf = pageDocToPdf(*pagesDoc(3));
  // The test plays the worker's part: it takes the job, writes the file and then reports it ready.
  // The file must be complete by then, because the next frame sends it.
  print.manualPending = false;
  test::writeFile(print.manualPdfPath, pdf);
  print.manualReady = true;
  printNextPage(*app);
  EXPECT_EQ(app->statusMessage, "Sent Torlen User Manual to q");
  EXPECT_FALSE(print.busy);
  waitForJobs();
  // The file is sent as it was written, so its creation stamp matches as well and nothing has to
  // be cut out.
  EXPECT_EQ(lastDocument(), pdf);
  EXPECT_TRUE(tempFiles().empty());

  // Quitting: a PDF that is ready is sent; one never taken by the worker is cancelled.
  startCupsPrint(*app);
  print.manualPending = false;
  test::writeFile(print.manualPdfPath, pdf);
  print.manualReady = true;
  finishPrintingForQuit(*app, 60);
  EXPECT_EQ(app->statusMessage, "Sent Torlen User Manual to q");
  // This time nobody clears the pending flag, so at quitting there is no PDF to wait for.
  startCupsPrint(*app);
  testing::internal::CaptureStderr();
  finishPrintingForQuit(*app, 60);
  // At shutdown no window is left to show a message, so the cancelled job is named on stderr.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Torlen: shutdown: printing was cancelled: Torlen User Manual\n");
  EXPECT_FALSE(print.busy);
  // A cancelled job has to clean up too: the path is cleared and no file stays in the temporary
  // folder.
  EXPECT_TRUE(print.manualPdfPath.empty());
  EXPECT_TRUE(tempFiles().empty());
  waitForJobs();
}

// The page road: a job the desktop's dialog would make, sent one page a frame.
TEST_F(CupsServerTest, PagesGoOutOneAFrameWithProgress) {
  AppStateRef app = printApp();
  PrintState& print = app->print;
  print.job.printer = "q";
  // Three pages in two copies give the six pages that the progress messages count.
  fillPrintJob(print.job, 3, {}, 2, false, 100, 210, 297);
  ASSERT_TRUE(startCupsJob(print.job, "Three")) << print.job.error;
  // The closing message takes its name from the kind, as print.doc is not set here: it says
  // "Quote", not the job title "Three" given to the server.
  print.kind = pkQuote;
  // These two fields are what printNextPage() goes by: the pages still to send and the sign that a
  // job is running.
  print.jobDoc = pagesDoc(3);
  print.busy = true;
  std::vector<std::string> messages;
  // Six pages take six calls and a seventh closes the job; the limit of 10 ends the loop if the
  // job never does.
  for (int frame = 0; frame < 10 && print.busy; ++frame) {
    // Cleared before each call to show that printNextPage() asks for the next frame itself.
    // Without that request an idle window would draw no more and the job would stand still.
    app->redrawRequest = false;
    printNextPage(*app);
    messages.push_back(app->statusMessage);
    if (print.busy) {
      EXPECT_TRUE(app->redrawRequest);
    }
  }
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Printing page 1 of 6...", "Printing page 2 of 6...",
                                      "Printing page 3 of 6...", "Printing page 4 of 6...",
                                      "Printing page 5 of 6...", "Printing page 6 of 6...",
                                      "Sent Quote to the printer (6 page(s))"}));
  EXPECT_FALSE(print.jobDoc);
  waitForJobs();
  // A PWG Raster document ("RaS2") of six pages.
  const Bytes out = lastDocument();
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RaS2");
  std::string text(out.begin(), out.end());
  std::size_t pages = 0;
  // In PWG Raster each page header begins with this word, so counting it counts the pages; at + 1
  // keeps the search from finding the same place again.
  for (std::size_t at = text.find("PwgRaster"); at != std::string::npos;
       at = text.find("PwgRaster", at + 1))
    ++pages;
  EXPECT_EQ(pages, 6u);
}

// The desktop's print dialog (xdg-desktop-portal with its GTK back end on a private bus, listing
// this server's queues), answered with xdotool: Cancel gives no message and no job.
TEST_F(CupsServerTest, CancellingTheDesktopsDialogPrintsNothing) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A copy, because setenv below may invalidate the pointer; from then on the pointer only tells
  // whether the variable was set at all.
  const std::string keep = address ? address : "";
  const std::string bus = (*dir / "bus").string();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
  // --nofork keeps the bus as the process that was started, so it can be stopped later. The
  // desktop name lets the portal choose its GTK back end, and the memory settings leave the user's
  // own alone.
  const int daemon = test::startProgram(
      "env XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=memory dbus-daemon --session --nofork "
      "--address=unix:path=" +
      bus);
  // The back end found earlier belongs to the old bus, so it must be looked up again on the new
  // one.
  forgetDialogBackend();
  ASSERT_TRUE(test::waitUntil([] { return printPortalAvailable(); }, std::chrono::seconds(60)))
      << "the portal did not start (scripts/setup installs xdg-desktop-portal-gtk)";
  AppStateRef app = printApp();
  app->doc->job.name = "Invoice run";
  // Shared between this thread and the clicking one, hence atomic.
  std::atomic<bool> done = false, stopped = false, shown = false;
  // startPrinting() does not return until the dialog is answered, so the answer has to come from a
  // second thread that is already running by then.
  std::thread click([&] {
    std::string id;
    test::waitUntil(
        [&] {
          id = test::runCommand("xdotool search --onlyvisible --name " +
                                test::shellQuote("^Invoice run - Setup and Tool Sheets$") +
                                " 2>/dev/null | head -1")
                   .output;
          // Also stops looking once startPrinting() has returned, for then no dialog will show any
          // more.
          return !id.empty() || done;
        },
        std::chrono::seconds(60));
    while (!id.empty() && id.back() == '\n') id.pop_back();
    shown = !id.empty();
    // Escape until the dialog answers: keys sent before the toolkit has its focus are lost.
    for (int i = 0; i < 5 && !id.empty() && !done; ++i) {
      test::runCommand("timeout 10 xdotool windowfocus --sync " + id);
      test::runCommand("xdotool windowfocus " + id + " sleep 0.5 key Escape");
      test::waitUntil([&] { return done.load(); }, std::chrono::seconds(10));
    }
    // A dialog that never answers would block the main thread for good. Stopping the bus frees it,
    // and the flag keeps the test from stopping the same process again at the end.
    if (!done) {
      stopped = true;
      test::stopProgram(daemon);  // ends the dialog's wait
    }
  });
  startPrinting(*app, pkSheets, pagesDoc(3));
  // Set before the join, so that the thread leaves its waiting loops early instead of using up
  // their time limits.
  done = true;
  click.join();
  EXPECT_TRUE(shown) << "no print dialog showed";
  // Cancelling is no failure: it leaves no message, and the program's own dialog must not open in
  // its place.
  EXPECT_EQ(app->statusMessage, "");
  EXPECT_FALSE(app->print.busy);
  EXPECT_FALSE(app->print.printDialog->open);
  EXPECT_EQ(test::runCommand("lpstat -o 2>/dev/null").output, "");
  if (!stopped) test::stopProgram(daemon);
  if (address)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The bus is gone, so the back end that was found on it must not be used by the next test.
  forgetDialogBackend();
}

// Print in the desktop's dialog (Return, on the default queue): the pages go out one a frame.
TEST_F(CupsServerTest, PrintingThroughTheDesktopsDialogSendsEveryPage) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string keep = address ? address : "";
  const std::string bus = (*dir / "bus").string();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
  const int daemon = test::startProgram(
      "env XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=memory dbus-daemon --session --nofork "
      "--address=unix:path=" +
      bus);
  forgetDialogBackend();
  ASSERT_TRUE(test::waitUntil([] { return printPortalAvailable(); }, std::chrono::seconds(60)))
      << "the portal did not start (scripts/setup installs xdg-desktop-portal-gtk)";
  AppStateRef app = printApp();
  app->doc->job.name = "Invoice run";
  std::atomic<bool> done = false, stopped = false, shown = false;
  // As in the cancelling test, a second thread answers while startPrinting() waits, here with
  // Return for the dialog's Print.
  std::thread click([&] {
    std::string id;
    test::waitUntil(
        [&] {
          id = test::runCommand("xdotool search --onlyvisible --name " +
                                test::shellQuote("^Invoice run - Setup and Tool Sheets$") +
                                " 2>/dev/null | head -1")
                   .output;
          return !id.empty() || done;
        },
        std::chrono::seconds(60));
    while (!id.empty() && id.back() == '\n') id.pop_back();
    shown = !id.empty();
    // Return until the dialog answers: keys sent before the toolkit has its focus are lost.
    for (int i = 0; i < 5 && !id.empty() && !done; ++i) {
      test::runCommand("timeout 10 xdotool windowfocus --sync " + id);
      test::runCommand("xdotool windowfocus " + id + " sleep 0.5 key Return");
      test::waitUntil([&] { return done.load(); }, std::chrono::seconds(10));
    }
    if (!done) {
      stopped = true;
      test::stopProgram(daemon);  // ends the dialog's wait
    }
  });
  PageDocPtr doc = pagesDoc(2);
  addPage(*doc, 297, 210);  // on its side: turned onto the paper
  // Pages count from 0, so 2 is the page on its side just added; the rectangle gives it something
  // to print.
  drawPageRect(*doc, 2, 20, 20, 100, 50, true, {0, 0, 0}, 0);
  startPrinting(*app, pkSheets, doc);
  done = true;
  click.join();
  EXPECT_TRUE(shown) << "no print dialog showed";
  EXPECT_EQ(app->statusMessage, "Printing...");
  // The dialog's answer has started the job but no page has gone out yet; without a running job
  // the loop below would collect nothing.
  ASSERT_TRUE(app->print.busy) << app->statusMessage;
  std::vector<std::string> messages;
  // Three calls send the pages and a fourth closes the job.
  for (int frame = 0; frame < 10 && app->print.busy; ++frame) {
    printNextPage(*app);
    messages.push_back(app->statusMessage);
  }
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "Printing page 1 of 3...", "Printing page 2 of 3...", "Printing page 3 of 3...",
                "Sent Invoice run - Setup and Tool Sheets to the printer (3 page(s))"}));
  waitForJobs();
  const Bytes out = lastDocument();
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RaS2");
  const std::string text(out.begin(), out.end());
  std::size_t pages = 0;
  for (std::size_t at = text.find("PwgRaster"); at != std::string::npos;
       at = text.find("PwgRaster", at + 1))
    ++pages;
  // The page on its side counts as one page like the others: turning it neither drops nor splits
  // it.
  EXPECT_EQ(pages, 3u);
  if (!stopped) test::stopProgram(daemon);
  if (address)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  forgetDialogBackend();
}

TEST(PrintStart, NothingForAnEmptyDocumentOrWhileAJobRuns) {
  AppStateRef app = printApp();
  // A missing document and one without pages are both turned away before a dialog is chosen, so
  // this part needs neither a bus nor a server.
  startPrinting(*app, pkSheets, nullptr);
  startPrinting(*app, pkSheets, pagesDoc(0));
  EXPECT_FALSE(app->print.printDialog->open);
  app->print.busy = true;
  startPrinting(*app, pkSheets, pagesDoc(2));
  EXPECT_FALSE(app->print.printDialog->open);
  // Still 0, so the refused start did not replace the running job's details with the new
  // document's two pages.
  EXPECT_EQ(app->print.pageCount, 0);

  // Without the desktop's print dialog the program's own opens, its printers listed.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string kept = address ? address : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  forgetDialogBackend();
  // The address leads to no bus, so the answer is a plain no, which sends startPrinting() to the
  // program's own dialog.
  EXPECT_FALSE(printPortalAvailable());
  setCupsLibraryNames({});
  app->print.busy = false;
  const PageDocPtr doc = pagesDoc(4);
  startPrinting(*app, pkQuote, doc);
  EXPECT_TRUE(app->print.printDialog->open);
  EXPECT_EQ(app->print.kind, pkQuote);
  EXPECT_EQ(app->print.pageCount, 4);
  // The same document, not a copy, is held while the dialog is open; it is not busy yet, because
  // nothing is sent before the user presses Print.
  EXPECT_EQ(app->print.doc, doc);
  EXPECT_FALSE(app->print.busy);
  setCupsLibraryNames(kCupsNames);
  if (address)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The "no portal" answer was found on the false address and must not stay for later tests.
  forgetDialogBackend();
}

}  // namespace
}  // namespace torlen
