// Oracles: desktop-file-validate on the installed entry, the installed program itself.
#include "service/package_kind.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "service/package_kind_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// The lambda keeps its own copy of the map, so the lookup stays valid after the argument is gone.
// A name that is not in the map gives an empty string, so an unset variable and an empty one look
// the same to the rules under test.
EnvironmentLookup environmentOf(std::map<std::string, std::string> values) {
  return [values](std::string_view name) {
    const auto it = values.find(std::string(name));
    return it == values.end() ? std::string() : it->second;
  };
}

// The parent folders are made first because std::ofstream does not create them. The stream is a
// temporary, so the file is written out and closed before the function returns.
void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(PackageKind, NamesAndTheLinuxMarkers) {
  EXPECT_EQ(packageKindName(PackageKind::pkNone), "");
  EXPECT_EQ(packageKindName(PackageKind::pkAppImage), "appimage");
  EXPECT_EQ(packageKindName(PackageKind::pkRpm), "rpm");
  test::TempDir dir;
  writeText(dir / "Torlen.AppImage", "image");
  const std::string image = (dir / "Torlen.AppImage").string();
  struct Case {
    std::optional<std::string> marker;
    std::string appImage;
    PackageKind kind;
  };
  // A missing marker counts as tar. A package marker wins over APPIMAGE, so "rpm" stays rpm with
  // an image set. The "appimage" marker needs APPIMAGE to name an existing file: an empty value or
  // a folder gives pkNone. "msi" is no Linux kind, and "Deb" shows that case matters.
  const Case cases[] = {
      {std::nullopt, "", PackageKind::pkTar},
      {"tar", "", PackageKind::pkTar},
      {"deb", "", PackageKind::pkDeb},
      {"rpm", image, PackageKind::pkRpm},
      {"appimage", image, PackageKind::pkAppImage},
      {"appimage", "", PackageKind::pkNone},
      {"appimage", dir.path().string(), PackageKind::pkNone},
      {"msi", "", PackageKind::pkNone},
      {"Deb", "", PackageKind::pkNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linuxPackageKind(c.marker, environmentOf({{"APPIMAGE", c.appImage}})), c.kind)
        << c.marker.value_or("(none)") << " " << c.appImage;
  }
  // The marker is the first line of the file beside the program's folder.
  writeText(dir / "usr/share/torlen/package-kind", "deb\nsecond line\n");
  // For usr/bin/torlen the marker is looked up at usr/share/torlen/package-kind. The program file
  // itself need not exist, as none is written here.
  EXPECT_EQ(readPackageMarker(dir / "usr/bin/torlen"), "deb");
  EXPECT_EQ(readPackageMarker(dir / "elsewhere/torlen"), std::nullopt);
  // Linux adds " (deleted)" to the target of /proc/self/exe once the running file has been
  // replaced or removed. The suffix has to go before the path can lead to the marker.
  EXPECT_EQ(programFileFromLink("/opt/t/bin/torlen (deleted)"), "/opt/t/bin/torlen");
  EXPECT_EQ(programFileFromLink("/opt/t/bin/torlen"), "/opt/t/bin/torlen");
}

TEST(PackageKind, TheWindowsRule) {
  const auto env = environmentOf({{"ProgramFiles", "C:\\Program Files"},
                                  {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                  {"ProgramW6432", ""},
                                  {"LOCALAPPDATA", "C:\\Users\\Ann\\AppData\\Local"}});
  struct Case {
    const char* path;
    PackageKind kind;
  };
  // Case is ignored when folders are compared. "Program Files Extra" begins with the same letters
  // but is another folder, so a match must end at a separator. Under LOCALAPPDATA only
  // Programs\Torlen counts as installed, and a program in a sibling folder is a loose exe.
  const Case cases[] = {
      {"C:\\Program Files\\Torlen\\torlen.exe", PackageKind::pkMsi},
      {"c:\\PROGRAM FILES (X86)\\Torlen\\torlen.exe", PackageKind::pkMsi},
      {"D:\\Tools\\torlen.exe", PackageKind::pkExe},
      {"C:\\Program Files Extra\\torlen.exe", PackageKind::pkExe},
      {"C:\\Users\\Ann\\AppData\\Local\\Programs\\Torlen\\torlen.exe", PackageKind::pkMsi},
      {"C:\\Users\\Ann\\AppData\\Local\\Programs\\Other\\torlen.exe", PackageKind::pkExe},
      {"", PackageKind::pkNone},
  };
  for (const Case& c : cases) EXPECT_EQ(windowsPackageKind(c.path, env), c.kind) << c.path;
  // An empty ProgramW6432 matches nothing rather than every path.
  EXPECT_EQ(windowsPackageKind("\\torlen.exe", environmentOf({{"ProgramW6432", ""}})),
            PackageKind::pkExe);
  EXPECT_FALSE(isPerUserInstall());
}

// Run as a child: a copy of this program replaces its own file by rename, then says its kind.
TEST(PackageKind, ReplacedProgramFileStillKnowsItsKind) {
  // The variable tells the child from the parent. The child must return before the code below, or
  // it would start a further child of its own.
  if (const char* self = std::getenv("TORLEN_REPLACE_OWN_FILE")) {
    const std::string path(self);
    writeText(path + ".new", "replacement");
    // From here the process runs from a file that no longer has a name, so its /proc/self/exe link
    // ends in " (deleted)".
    std::filesystem::rename(path + ".new", path);
    std::printf("kind=%s installed=%d\n", std::string(packageKindName(detectPackageKind())).c_str(),
                isInstalledCopy() ? 1 : 0);
    return;
  }
  test::TempDir dir;
  std::filesystem::create_directories(dir / "bin");
  const std::filesystem::path copy = dir / "bin" / "program";
  // The link is resolved first to get the path of the test program itself. The copy goes into bin
  // so that the marker written next, in share/torlen, is where the lookup expects it.
  std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), copy);
  writeText(dir / "share/torlen/package-kind", "rpm\n");
  // The filter limits the child to this one test, and grep drops the test framework's own output
  // so that the kind line can be compared exactly.
  const std::string out = test::runOrFail(
      "TORLEN_REPLACE_OWN_FILE=" + test::shellQuote(copy.string()) + " " +
      test::shellQuote(copy.string()) +
      " --gtest_filter=PackageKind.ReplacedProgramFileStillKnowsItsKind | grep kind=");
  // The marker says rpm because a lost marker would give tar, so this result proves that the file
  // was really found and read.
  EXPECT_EQ(out, "kind=rpm installed=1\n");
}

TEST(PackageKind, InstalledCopyCarriesItsMarkerEntryAndIcons) {
  const char* build = std::getenv("TORLEN_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  const std::filesystem::path program = std::filesystem::path(build) / "src/app/torlen";
  ASSERT_TRUE(std::filesystem::exists(program)) << "the program is built with the tests";
  test::TempDir dir;
  // A space, double quotes and a dollar sign all need escaping in the Exec line of a desktop
  // entry. The check at the end of this test depends on them being in the prefix.
  const std::filesystem::path prefix = dir / "prefix with \"quotes\" $x";
  test::runOrFail("cmake --install " + test::shellQuote(build) + " --prefix " +
                  test::shellQuote(prefix.string()) + " >/dev/null");
  const std::string entry = (prefix / "share/applications/torlen.desktop").string();
  // Standard error is joined to the output, so a mere warning fails the test as well, even with
  // exit code 0.
  const test::CommandResult valid =
      test::runCommand("desktop-file-validate " + test::shellQuote(entry) + " 2>&1");
  EXPECT_EQ(valid.exitCode, 0) << valid.output;
  EXPECT_EQ(valid.output, "");
  EXPECT_EQ(test::runOrFail(test::shellQuote((prefix / "bin/torlen").string()) + " --version"),
            "Torlen 1.1.2\n");
  for (int size : {16, 32, 48, 64, 128, 512}) {
    const std::string s = std::to_string(size);
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / ("share/icons/hicolor/" + s + "x" + s) /
                                                 "apps/torlen.png"))
        << size;
  }
  const auto marker = readPackageMarker(prefix / "bin/torlen");
  EXPECT_EQ(marker, "tar");
  EXPECT_EQ(linuxPackageKind(marker, environmentOf({})), PackageKind::pkTar);
  // The program in the build folder has no marker. Its kind would still be pkTar, so the kind
  // alone does not tell an installed copy from a built one.
  EXPECT_EQ(readPackageMarker(program), std::nullopt);
  // The entry's Exec read back by GLib's desktop entry reader and split as it splits it.
  const std::string exec = test::runOrFail(
      std::string(test::kSystemPython) +
      " -c 'import sys\n"
      "from gi.repository import GLib\n"
      "k = GLib.KeyFile(); k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
      "print(GLib.shell_parse_argv(k.get_string(\"Desktop Entry\", \"Exec\"))[1][0])' " +
      test::shellQuote(entry));
  // The first word after splitting must be the whole path. With a missing escape the path would
  // break at a space or lose its quotes. The line break comes from Python's print.
  EXPECT_EQ(exec, (prefix / "bin/torlen").string() + "\n");
}

}  // namespace
}  // namespace torlen
