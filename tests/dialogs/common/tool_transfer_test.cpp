// Tool export and import. Oracles: python3 reads an exported file on its own (header line,
// thumbnail, zlib of the JSON part) and pngcheck checks its thumbnail; a child process whose
// RLIMIT_FSIZE is below the file's size makes the write fail.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "tools/tool.h"
#include "tools/toolfile/toolfile.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Sends tools out to a file and reads them back by calling exportToolsToFile and
// importToolsFromFile directly with a path. Both report in app->toolDbWindow: message tells how an
// export went or why an import failed, and a successful import leaves its tools in pendingImport
// without touching the library in app->tools. Setting exportFolder beforehand narrows the next
// export to one folder. The tests cover the round trip, a write that fails halfway, files that
// cannot be used, and limits on imported folder names.
class ToolTransfer : public test::DialogTest {
 protected:
  // Returns the same pointer the library holds; tools keep the order they were added in, which the
  // tests use as their index.
  ToolPtr addTool(const std::string& name, const std::string& folder, ToolKind kind = tkEndMill,
                  double diameter = 6) {
    ToolPtr tool = newTool(name, kind, diameter);
    tool->folder = folder;
    app->tools.push_back(tool);
    return tool;
  }
  std::vector<std::string> pendingFolders() {
    std::vector<std::string> folders;
    for (const ToolPtr& tool : app->toolDbWindow.pendingImport) folders.push_back(tool->folder);
    return folders;
  }
};

TEST_F(ToolTransfer, ExportWritesAToolFilePythonReads) {
  // Mixes folders, kinds and diameters, so the comparison after reading back covers more than one
  // sort of tool: Bit 0 is a loose V-bit of 3, Bit 1 an end mill of 4 in Shop.
  for (int i = 0; i < 12; ++i)
    addTool("Bit " + std::to_string(i), i % 2 ? "Shop" : "", i % 3 ? tkEndMill : tkVBit, 3 + i);
  const fs::path path = home->path() / "tools.torlentools";
  exportToolsToFile(*app, path.string());
  EXPECT_EQ(app->toolDbWindow.message, "Exported 12 tools to tools.torlentools");
  // The header line ends at the first newline and gives the lengths of the two parts after it, so
  // the script can cut out the thumbnail and unpack the JSON without any of Torlen's code.
  const std::string script = R"(
import json, sys, zlib
data = open(sys.argv[1], 'rb').read()
line, rest = data.split(b'\n', 1)
magic, kind, thumb, size = line.split(b' ')
assert magic == b'TORLEN1' and kind == b'tools', line
thumb, size = int(thumb), int(size)
open(sys.argv[2], 'wb').write(rest[:thumb])
doc = json.loads(zlib.decompress(rest[thumb:thumb + size]))
print(doc['format'], len(doc['tools']), doc['tools'][11]['name'])
)";
  test::writeFile(home->path() / "read.py", Bytes(script.begin(), script.end()));
  const fs::path png = home->path() / "thumb.png";
  EXPECT_EQ(test::runOrFail(std::string(test::kSystemPython) + " " +
                            test::shellQuote((home->path() / "read.py").string()) + " " +
                            test::shellQuote(path.string()) + " " + test::shellQuote(png.string())),
            "torlen-tools 12 Bit 11\n");
  EXPECT_EQ(test::runCommand("pngcheck -q " + test::shellQuote(png.string())).exitCode, 0);

  // Read back, the tools are the same.
  importToolsFromFile(*app, path.string());
  const auto& got = app->toolDbWindow.pendingImport;
  ASSERT_EQ(got.size(), 12u);
  // Compares contents, since the imported tools are new objects, and expects them in the library's
  // order.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(sameToolData(*got[i], *app->tools[i]));
  EXPECT_EQ(app->toolDbWindow.pendingImportFile, "tools.torlentools");
  EXPECT_EQ(app->toolDbWindow.importFolder, "");
  EXPECT_TRUE(app->toolDbWindow.keepImportFolders);
  EXPECT_TRUE(app->toolDbWindow.leftOutTools.empty());
}

TEST_F(ToolTransfer, AFolderExportKeepsOnlyItsToolsUnderItsOwnName) {
  addTool("V", "Shop/Bits/V");
  addTool("Flat", "Shop/Bits");
  addTool("Other", "A");
  addTool("Near", "A/BX");
  addTool("Loose", "");
  const fs::path path = home->path() / "Bits.torlentools";
  // Takes the folder itself and what lies below it, and drops the path above it: Shop/Bits/V is
  // written as Bits/V.
  app->toolDbWindow.exportFolder = "Shop/Bits";
  exportToolsToFile(*app, path.string());
  EXPECT_EQ(app->toolDbWindow.message, "Exported 2 tools to Bits.torlentools");
  EXPECT_EQ(app->toolDbWindow.exportFolder, "");
  EXPECT_EQ(app->tools[0]->folder, "Shop/Bits/V");  // the library is unchanged
  importToolsFromFile(*app, path.string());
  EXPECT_EQ(pendingFolders(), (std::vector<std::string>{"Bits/V", "Bits"}));
  EXPECT_EQ(app->toolDbWindow.importFolder, "Bits");
  // The next export writes the whole library again.
  exportToolsToFile(*app, path.string());
  EXPECT_EQ(app->toolDbWindow.message, "Exported 5 tools to Bits.torlentools");
}

TEST_F(ToolTransfer, AFailedExportLeavesTheOldFile) {
  // Enough tools to make the file larger than the 2048 bytes allowed below; otherwise the write
  // would succeed.
  for (int i = 0; i < 40; ++i) addTool("Long named bit number " + std::to_string(i), "Shop");
  const fs::path path = home->path() / "tools.torlentools";
  test::writeFile(path, Bytes(100, 'o'));
  // The size limit applies to a whole process and a lowered hard limit cannot normally be raised
  // again, so it is set in a child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process. Ignored, it lets the write return an error that the
    // export can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2048, 2048};
    setrlimit(RLIMIT_FSIZE, &limit);
    exportToolsToFile(*app, path.string());
    const std::string& m = app->toolDbWindow.message;
    // The prefix is 18 characters long, so a longer message must also give a reason. _exit skips
    // the cleanup that belongs to the parent, whose files must stay for the checks below.
    _exit(m.rfind("Could not export: ", 0) == 0 && m.size() > 18 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(test::readFile(path), Bytes(100, 'o'));
  // The failed write must not leave a partly written temporary file behind either.
  EXPECT_EQ(test::temporaryFiles(home->path()), std::vector<std::string>{});
  // Into a folder that is not there: the reason is the write's.
  exportToolsToFile(*app, (home->path() / "gone" / "t.torlentools").string());
  EXPECT_EQ(app->toolDbWindow.message,
            "Could not export: cannot open: " + (home->path() / "gone" / "t.torlentools").string() +
                ": No such file or directory");
}

TEST_F(ToolTransfer, ImportFailuresAndProposedFolders) {
  const fs::path text = home->path() / "notes.txt";
  test::writeFile(text, Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  importToolsFromFile(*app, text.string());
  EXPECT_EQ(app->toolDbWindow.message,
            "Could not import notes.txt: it is not a tool file or tool library Torlen can read");
  EXPECT_TRUE(app->toolDbWindow.pendingImport.empty());

  importToolsFromFile(*app, (home->path() / "missing.csv").string());
  EXPECT_EQ(app->toolDbWindow.message, "Could not import missing.csv: cannot open: " +
                                           (home->path() / "missing.csv").string());

  const fs::path empty = home->path() / "empty.torlentools";
  // A well-formed file with no tools in it, which gets a message of its own, unlike the unreadable
  // text above.
  test::writeFile(empty, toolFileBytes({}, {}));
  importToolsFromFile(*app, empty.string());
  EXPECT_EQ(app->toolDbWindow.message, "empty.torlentools has no tools Torlen can use");

  // A sparse file over 256 MB is refused unread.
  const fs::path big = home->path() / "big.tools";
  test::runOrFail("truncate -s 300M " + test::shellQuote(big.string()));
  importToolsFromFile(*app, big.string());
  EXPECT_EQ(app->toolDbWindow.message,
            "Could not import big.tools: the file is larger than 256 MB");

  const std::vector<ToolPtr> one = {newTool("Bit", tkEndMill, 6)};
  const fs::path named = home->path() / "my_router_bits.torlentools";
  test::writeFile(named, toolFileBytes(one, {}));
  importToolsFromFile(*app, named.string());
  // The tool has no folder, so one is proposed from the file name, without its extension and with
  // spaces for underscores.
  EXPECT_EQ(app->toolDbWindow.importFolder, "my router bits");
  EXPECT_EQ(app->toolDbWindow.pendingImportFile, "my_router_bits.torlentools");
}

TEST_F(ToolTransfer, ImportedFoldersAreBounded) {
  std::string deep;
  // Builds n/n/n... with 100000 levels.
  for (int i = 0; i < 100000; ++i) deep += i ? "/n" : "n";
  std::string wide(3000, 'w');
  const std::vector<ToolPtr> tools = {newTool("Deep", tkEndMill, 6), newTool("Wide", tkEndMill, 6),
                                      newTool("Long", tkEndMill, 6)};
  tools[0]->folder = deep;
  // The spaces around A are trimmed, and the name of 3000 letters does not fit, so the folder ends
  // at A.
  tools[1]->folder = " A / " + wide;
  // 600 + 1 + 600 is 1201, over the limit of 1024, so the second level is dropped whole and not
  // cut.
  tools[2]->folder = std::string(600, 'x') + "/" + std::string(600, 'y');
  const fs::path path = home->path() / "deep.torlentools";
  test::writeFile(path, toolFileBytes(tools, {}));
  importToolsFromFile(*app, path.string());
  const std::vector<std::string> folders = pendingFolders();
  ASSERT_EQ(folders.size(), 3u);
  // 63 slashes separate 64 levels, the deepest folder kept.
  EXPECT_EQ(std::count(folders[0].begin(), folders[0].end(), '/'), 63);
  EXPECT_EQ(folders[1], "A");
  EXPECT_EQ(folders[2], std::string(600, 'x'));
  // A first level that is too long by itself has no level above to fall back on, so it is cut to
  // 1024.
  EXPECT_EQ(boundedImportFolder(std::string(2000, 'z')).size(), 1024u);
}

}  // namespace
}  // namespace torlen
