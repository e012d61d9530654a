// The save flow: operation kinds, type names and the desktop's dialog. Oracles: a stand-in
// zenity first on PATH, and a stand-in portal FileChooser (Gio) on a private dbus-daemon, record
// what a kind's choice passes and answer with a path.
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/dialogs_steps.h"
#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "state/app_state.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Follows a file choice from its kind number to the desktop's dialog and back. The plain tests
// check the type names, filter labels, save kinds and titles that such a dialog is given. The two
// fixtures then put a scripted zenity or a portal on a private bus in the desktop's place; both
// read prepared answers and record how they were called. A test writes the answers first, calls
// chooseSaveFile, collects the path with fileChooser and last reads the record. The start folder
// comes from app->settings.lastDir and app->fileChooser, which carry over from one choice to the
// next.
TEST(SaveFlowTypes, NamesAndLabels) {
  struct Name {
    const char* extension;
    const char* name;
  };
  // G-code and tool database names carry their extension so that they stay distinct in a list,
  // while .torlensettings comes out as its own letters in capitals without the dot, as .svg and
  // .png do.
  const Name names[] = {
      {".torlen", "Torlen project"},
      {".torlenclip", "Torlen clip"},
      {".torlenclips", "Torlen clip pack"},
      {".torlentools", "Torlen tools"},
      {".torlenjob", "Torlen job"},
      {".lbrn2", "LightBurn"},
      {".jpeg", "JPEG"},
      {".tif", "TIFF"},
      {".webp", "WebP"},
      {".pp", "Post processor (.pp)"},
      {".csv", "Tool library (.csv)"},
      {".tools", "Fusion 360 tool library"},
      {".vtdb", "Tool database (.vtdb)"},
      {".tdb", "Tool database (.tdb)"},
      {".txt", "Text"},
      {".nc", "G-code (.nc)"},
      {".cnc", "G-code (.cnc)"},
      {".svg", "SVG"},
      {".png", "PNG"},
      {".torlensettings", "TORLENSETTINGS"},
  };
  for (const Name& n : names) EXPECT_EQ(fileTypeName(n.extension), n.name) << n.extension;

  struct Label {
    std::vector<std::string> types;
    const char* label;
  };
  // Names are joined in the order of the types and a repeated name appears once: .jpg and .jpeg
  // are both "JPEG". The G-code types all stay, since their names differ, and ".NC" shows that
  // letter case does not matter.
  const Label labels[] = {
      {{".jpg", ".jpeg", ".png"}, "JPEG, PNG"},
      {{".NC"}, "G-code (.nc)"},
      {{".gcode", ".nc", ".ngc", ".tap", ".txt", ".cnc"},
       "G-code (.gcode), G-code (.nc), G-code (.ngc), G-code (.tap), Text, G-code (.cnc)"},
      {{".png", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp", ".bmp"},
       "PNG, JPEG, GIF, TIFF, WebP, BMP"},
      {{".svg", ".dxf", ".lbrn2"}, "SVG, DXF, LightBurn"},
      {{}, ""},
  };
  for (const Label& l : labels) EXPECT_EQ(fileTypesLabel(l.types), l.label);
}

TEST(SaveFlowTypes, KindsTitlesAndSaves) {
  const std::vector<int> saves = {1, 3, 5, 7, 8, 11, 13, 15, 18, 19, 21, 25, 30, 31, 33, 34};
  // Runs past the highest save kind, 34, so a number wrongly taken for a save is caught as well as
  // a missing one.
  for (int kind = 0; kind <= 40; ++kind)
    EXPECT_EQ(isSaveKind(kind), std::count(saves.begin(), saves.end(), kind) == 1) << kind;
  EXPECT_EQ(kindTitle(foOpenProject), "Open Project");
  EXPECT_EQ(kindTitle(foSaveToolpaths), "Save Toolpaths (G-code)");
  EXPECT_EQ(kindTitle(foExportPost), "Export Post Processor");
  EXPECT_EQ(kindTitle(foImportTools), "Import Tools");
  EXPECT_EQ(kindTitle(foImportSettings), "Choose File");
  // Kinds without a title of their own share the general one, as foImportSettings does above.
  EXPECT_EQ(kindTitle(6), "Choose File");
}

// Lets the save flow run a shell script named zenity. Test and script talk through two files
// beside it: "answers", from which each dialog takes one line, and "calls", to which each dialog
// appends.
class NativeFlow : public test::DialogTest {
 protected:
  // The base SetUp comes first because bin, home and app are used below. The script answers
  // --version before it records anything, so a version probe neither shows up in "calls" nor uses
  // up an answer. For the line "0 /a/b" the shell's %% leaves the code 0 and its # leaves the path
  // /a/b.
  void SetUp() override {
    test::DialogTest::SetUp();
    // Records its arguments, one a line with "--" after each call, and answers with the first
    // line of "answers": "<exit code> <path>".
    const std::string script =
        "#!/bin/sh\n"
        "dir=$(dirname \"$0\")\n"
        "if [ \"$1\" = --version ]; then echo 4.0.1; exit 0; fi\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$dir/calls\"\n"
        "echo -- >> \"$dir/calls\"\n"
        "line=$(head -n 1 \"$dir/answers\"); sed -i 1d \"$dir/answers\"\n"
        "code=${line%% *}; answer=${line#* }\n"
        "[ \"$code\" = 0 ] && printf '%s\\n' \"$answer\"\n"
        "exit \"$code\"\n";
    // Written first and then made executable, because a plain file would not be run as a program.
    test::writeFile(bin->path() / "zenity", Bytes(script.begin(), script.end()));
    ::chmod((bin->path() / "zenity").c_str(), 0755);
    // Links the programs the script needs into its own folder. For printf the shell may report
    // just the name of its builtin, which has no slash and so gets no link.
    for (const char* tool : {"dirname", "head", "sed", "printf"}) {
      const test::CommandResult where =
          test::runCommand(std::string("PATH=/usr/bin:/bin command -v ") + tool);
      const std::string target = where.output.substr(0, where.output.find('\n'));
      if (where.exitCode == 0 && target.find('/') != std::string::npos)
        fs::create_symlink(target, bin->path() / tool);
    }
    // The backend found earlier is remembered, so it is dropped now that the script is in place.
    forgetDialogBackend();
    app->window = openOsWindow("Torlen", 320, 200, false);
    work = home->path() / "Jobs";
    fs::create_directories(work);
  }
  void TearDown() override {
    // The window may be missing if SetUp stopped early. It is closed before the base class takes
    // down what it set up.
    if (app->window) closeOsWindow(*app->window);
    test::DialogTest::TearDown();
  }
  // Replaces the whole file, so one call must hold a line for every dialog the test will open, in
  // order.
  void answer(const std::string& lines) {
    test::writeFile(bin->path() / "answers", Bytes(lines.begin(), lines.end()));
  }
  // Splits the record at the "--" lines. The lines a, b, --, c, -- give {a, b}, {c} and an empty
  // list opened by the last separator, which pop_back removes.
  std::vector<std::vector<std::string>> calls() {
    std::vector<std::vector<std::string>> all(1);
    const Bytes bytes = test::readFile(bin->path() / "calls");
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) {
      if (line == "--")
        all.emplace_back();
      else
        all.back().push_back(line);
    }
    all.pop_back();
    return all;
  }
  // Compares whole arguments, so a title or filter must match to the last character.
  static bool hasArgument(const std::vector<std::string>& call, const std::string& argument) {
    return std::find(call.begin(), call.end(), argument) != call.end();
  }
  fs::path work;
};

TEST_F(NativeFlow, AKindPassesItsTitleFiltersNameAndFolder) {
  // Without a usable zenity the checks below would say nothing about what a kind passes.
  ASSERT_TRUE(hasNativeFileDialogs());
  app->settings.lastDir = work.string();
  // Three dialogs in order: a path, a cancel with exit code 1, and a path without an extension.
  answer("0 " + (work / "part.svg").string() + "\n1 \n0 " + (work / "notes").string() + "\n");
  const std::vector<std::string> vectors = {".svg", ".dxf", ".lbrn2"};
  chooseSaveFile(*app, foExportVectors, vectors, "vectors.svg", "");
  // The answer is already there when chooseSaveFile returns, with no chooser left open.
  EXPECT_FALSE(fileChooserOpen(*app));
  EXPECT_EQ(fileChooser(*app), (work / "part.svg").string());
  EXPECT_EQ(fileChooser(*app), "");  // handed over once
  EXPECT_EQ(app->settings.lastDir, work.string());
  // Reads the settings file with another program, which shows that the folder reached the disk and
  // not just memory; jq ends its output with a newline.
  EXPECT_EQ(
      test::runOrFail("jq -r .lastDir " + test::shellQuote(app->settingsDir + "/settings.json")),
      work.string() + "\n");

  // Cancelled: nothing reaches the shell and the folder stays.
  app->fileChooser.folder = home->path().string();
  // Both sources of the start folder now say home, so the next dialog must start there, and a
  // cancel that changed lastDir would show.
  app->settings.lastDir = home->path().string();
  chooseSaveFile(*app, foImportSettings, std::vector<std::string>{".torlensettings"}, "",
                 "Import Settings");
  EXPECT_EQ(fileChooser(*app), "");
  EXPECT_EQ(app->settings.lastDir, home->path().string());
  // An empty title falls back to the kind's own, here "Choose File".
  chooseSaveFile(*app, foImportSettings, {}, "", "");

  const auto all = calls();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(hasArgument(all[0], "--save"));
  EXPECT_TRUE(hasArgument(all[0], "--title=Export Vectors"));
  // A save passes the start folder and the proposed name joined into one path.
  EXPECT_TRUE(hasArgument(all[0], "--filename=" + (work / "vectors.svg").string()));
  EXPECT_TRUE(hasArgument(
      all[0], "--file-filter=SVG, DXF, LightBurn (*.svg;*.dxf;*.lbrn2) | *.svg *.dxf *.lbrn2"));
  EXPECT_TRUE(hasArgument(all[0], "--file-filter=All files (*) | *"));
  EXPECT_FALSE(hasArgument(all[1], "--save"));
  EXPECT_TRUE(hasArgument(all[1], "--title=Import Settings"));
  // With no name to propose, the trailing slash marks the path as a folder to open.
  EXPECT_TRUE(hasArgument(all[1], "--filename=" + home->path().string() + "/"));
  // No types: only "All files", and no extension is added to the answer.
  EXPECT_TRUE(hasArgument(all[2], "--title=Choose File"));
  EXPECT_EQ(std::count_if(all[2].begin(), all[2].end(),
                          [](const std::string& a) { return a.rfind("--file-filter=", 0) == 0; }),
            1);
  EXPECT_EQ(fileChooser(*app), (work / "notes").string());
}

TEST_F(NativeFlow, TheDefaultExtensionIsTheFirstType) {
  // The answer has no extension, so the first type is added: part becomes part.svg, not part.dxf.
  answer("0 " + (work / "part").string() + "\n");
  chooseSaveFile(*app, foExportVectors, std::vector<std::string>{".svg", ".dxf"}, "", "");
  EXPECT_EQ(fileChooser(*app), (work / "part.svg").string());
}

TEST_F(NativeFlow, StartFolders) {
  // A removed lastDir and no choice yet: home.
  app->settings.lastDir = (home->path() / "removed").string();
  EXPECT_EQ(chooserStartFolder(*app), home->path().string());
  app->settings.lastDir = work.string();
  EXPECT_EQ(chooserStartFolder(*app), work.string());
  // Jobs/../Jobs names the same folder and comes back in its plain form.
  app->fileChooser.folder = (work / ".." / "Jobs").string();
  EXPECT_EQ(chooserStartFolder(*app), work.string());
}

// Gives each test its own message bus with a Python portal on it, so that the calls and answers
// stay apart from the desktop's own session.
class PortalFlow : public test::DialogTest {
 protected:
  void SetUp() override {
    test::DialogTest::SetUp();
    const std::string socket = (bin->path() / "bus").string();
    const std::string conf =
        "<busconfig><type>session</type><listen>unix:path=" + socket +
        "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    test::writeFile(bin->path() / "bus.conf", Bytes(conf.begin(), conf.end()));
    // Set before either program starts, because the portal inherits the address and the app reads
    // the same variable.
    busEnv.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
    // --nofork keeps the daemon in the foreground, so busPid stays the process that TearDown has
    // to stop.
    busPid = test::startProgram("/usr/bin/dbus-daemon --nofork --config-file=" +
                                test::shellQuote((bin->path() / "bus.conf").string()));
    const char* source = std::getenv("TORLEN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    portalPid = test::startProgram(
        std::string(test::kSystemPython) + " " +
        test::shellQuote(std::string(source) + "/tests/platform/dialogs/fake_file_chooser.py") +
        " " + test::shellQuote((bin->path() / "portal.log").string()) + " " +
        test::shellQuote((bin->path() / "portal.answers").string()));
    // The portal needs a moment to take its name on the bus. Each try first drops the remembered
    // backend, since an early "not available" would otherwise be kept.
    ASSERT_TRUE(test::waitUntil([] {
      forgetDialogBackend();
      return portalFileChooserAvailable();
    })) << "the stand-in portal did not start";
    forgetDialogBackend();
    app->window = openOsWindow("Torlen", 320, 200, false);
  }
  // Undoes SetUp in reverse: the portal stops before the bus it is connected to, and the
  // remembered backend is dropped because it belongs to that bus.
  void TearDown() override {
    if (app && app->window) closeOsWindow(*app->window);
    if (portalPid > 0) test::stopProgram(portalPid);
    if (busPid > 0) test::stopProgram(busPid);
    forgetDialogBackend();
    busEnv.reset();
    test::DialogTest::TearDown();
  }
  std::optional<test::ScopedEnv> busEnv;
  // -1 means not started. A failed assertion in SetUp still leads to TearDown, which must then
  // leave these alone.
  int busPid = -1, portalPid = -1;
};

TEST_F(PortalFlow, ASaveKindAsksThePortal) {
  const fs::path work = home->path() / "Jobs";
  fs::create_directories(work);
  app->settings.lastDir = work.string();
  // The portal answers with a URI, which must come back from fileChooser as a plain path.
  const std::string answers = "0 file://" + (work / "job.torlen").string() + "\n";
  test::writeFile(bin->path() / "portal.answers", Bytes(answers.begin(), answers.end()));
  chooseSaveFile(*app, foSaveProjectAs, std::vector<std::string>{".torlen"}, "job", "");
  EXPECT_EQ(fileChooser(*app), (work / "job.torlen").string());
  EXPECT_EQ(app->settings.lastDir, work.string());
  const Bytes log = test::readFile(bin->path() / "portal.log");
  // Parsing the whole log as one value also shows that there was just one call.
  const nlohmann::json call = nlohmann::json::parse(std::string(log.begin(), log.end()));
  EXPECT_EQ(call["method"], "SaveFile");
  EXPECT_EQ(call["title"], "Save Project As");
  EXPECT_EQ(call["options"]["current_name"], "job");
  // The portal takes the folder as bytes ending in a zero. It is appended as a one-character
  // string, because a "\0" literal would add nothing.
  EXPECT_EQ(call["options"]["current_folder"], work.string() + std::string(1, '\0'));
  // Each filter is a name with a list of pairs, in which 0 marks a glob pattern.
  EXPECT_EQ(call["options"]["filters"],
            nlohmann::json::parse(R"j([["Torlen project (*.torlen)", [[0, "*.torlen"]]],
                                        ["All files (*)", [[0, "*"]]]])j"));
}

// Asked for while a window of its own is drawn (Save PDF... of the sheets window), the desktop's
// dialog is attached to that window and the window is the chooser's opener; asked for by the
// main window, to the main window.
TEST_F(PortalFlow, AChoiceAskedInAWindowOfItsOwnBelongsToThatWindow) {
  const fs::path work = home->path() / "Jobs";
  fs::create_directories(work);
  app->settings.lastDir = work.string();
  const std::string answers = "0 file://" + (work / "sheets.pdf").string() + "\n0 file://" +
                              (work / "job.torlen").string() + "\n";
  test::writeFile(bin->path() / "portal.answers", Bytes(answers.begin(), answers.end()));
  const OsWindowRef sheets = openChildOsWindow(app->window, "Setup and Tool Sheets", 200, 150);
  // Stands in for a frame in progress: while drawingOwnWindow is set, a choice belongs to that
  // window. It must be cleared before the second choice, which is to come from the main window.
  auto drawn = std::make_shared<OwnWindow>();
  drawn->window = sheets;
  app->drawingOwnWindow = drawn;
  chooseSaveFile(*app, foSaveSheetsPdf, std::vector<std::string>{".pdf"}, "sheets.pdf",
                 "Save Sheets as PDF");
  app->drawingOwnWindow = nullptr;
  EXPECT_EQ(app->fileChooser.opener.lock(), sheets);
  EXPECT_EQ(fileChooser(*app), (work / "sheets.pdf").string());
  chooseSaveFile(*app, foSaveProjectAs, std::vector<std::string>{".torlen"}, "job", "");
  // No opener stands for the main window.
  EXPECT_EQ(app->fileChooser.opener.lock(), nullptr);
  EXPECT_EQ(fileChooser(*app), (work / "job.torlen").string());

  // Builds the portal's name for an X11 parent, "x11:" and the window id in hexadecimal.
  const auto parentOf = [](const OsWindow& w) {
    char text[32];
    std::snprintf(text, sizeof text, "x11:%lx", static_cast<unsigned long>(w.native->native));
    return std::string(text);
  };
  const Bytes log = test::readFile(bin->path() / "portal.log");
  std::istringstream lines(std::string(log.begin(), log.end()));
  std::vector<std::string> parents;
  // The log has one JSON object a line, so the parents come out in the order of the calls.
  for (std::string line; std::getline(lines, line);)
    parents.push_back(nlohmann::json::parse(line)["parent"]);
  EXPECT_EQ(parents, (std::vector<std::string>{parentOf(*sheets), parentOf(*app->window)}));
  // TearDown closes only the main window, so the child is closed here.
  closeOsWindow(*sheets);
}

}  // namespace
}  // namespace torlen
