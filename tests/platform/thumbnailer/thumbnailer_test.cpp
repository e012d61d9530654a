// Oracles: xdg-mime (xdg-utils, through GIO as on GNOME) reads the MIME database that
// update-mime-database (shared-mime-info) builds; GLib's key-file reader and shell parser, as
// the thumbnail machinery of file managers uses them, read the thumbnailer entry back.
#include "platform/thumbnailer/thumbnailer.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/thumbnailer/thumbnailer_steps.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

std::string thumbTextOf(const fs::path& path) {
  Bytes bytes = test::readFile(path);
  return {bytes.begin(), bytes.end()};
}

std::string ownProgramPath() { return fs::read_symlink("/proc/self/exe").string(); }

// What a file manager runs for the entry: GLib reads the key file, the field codes are expanded
// as file managers do (%s size, %i input, %o output, %% a percent sign), then GLib splits the
// command line. One argument a line.
std::string commandOfEntry(const fs::path& entry) {
  const std::string script =
      "import sys\n"
      "from gi.repository import GLib\n"
      "k = GLib.KeyFile()\n"
      "k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
      "exec_line = k.get_string('Thumbnailer Entry', 'Exec')\n"
      "codes = {'s': '256', 'i': GLib.shell_quote('/in/a b.torlen'), 'o': '/out.png', '%': '%'}\n"
      "out, i = '', 0\n"
      "while i < len(exec_line):\n"
      "    if exec_line[i] == '%' and i + 1 < len(exec_line):\n"
      "        out += codes.get(exec_line[i + 1], ''); i += 2\n"
      "    else:\n"
      "        out += exec_line[i]; i += 1\n"
      "ok, argv = GLib.shell_parse_argv(out)\n"
      "print('try ' + k.get_string('Thumbnailer Entry', 'TryExec'))\n"
      "for a in argv:\n"
      "    print(a)\n"
      "print('types ' + ' '.join(k.get_string_list('Thumbnailer Entry', 'MimeType')))\n";
  return test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(script) +
                         " " + test::shellQuote(entry.string()));
}

TEST(ThumbnailerEntryTest, FileManagersRunTheProgramWhateverItsPath) {
  test::TempDir dir;
  const std::string types =
      "application/x-torlen application/x-torlen-clip application/x-torlen-clip-pack "
      "application/x-torlen-tools";
  for (std::string program : {"/opt/torlen/torlen", "/home/ann/my apps/torlen",
                              "/t/\"q\" `w` $HOME \\x 100%s %% 'a'", "/t/line\nend\ttab"}) {
    fs::path entry = dir / "t.thumbnailer";
    test::writeFile(entry, test::bytesOf(thumbnailerEntry(program)));
    EXPECT_EQ(commandOfEntry(entry), "try " + program + "\n" + program +
                                         "\n--thumbnail\n256\n/in/a b.torlen\n/out.png\ntypes " +
                                         types + "\n")
        << program;
  }
  EXPECT_EQ(thumbnailerEntry("/opt/torlen/torlen"),
            "[Thumbnailer Entry]\n"
            "TryExec=/opt/torlen/torlen\n"
            "Exec=\"/opt/torlen/torlen\" --thumbnail %s %i %o\n"
            "MimeType=application/x-torlen;application/x-torlen-clip;"
            "application/x-torlen-clip-pack;application/x-torlen-tools;\n");
}

struct ThumbnailerFolders {
  test::TempDir dir;
  fs::path data = dir / "data", files = dir / "files";
  fs::path package = data / "mime" / "packages" / "torlen.xml";
  fs::path entry = data / "thumbnailers" / "torlen.thumbnailer";
  fs::path cache = data / "mime" / "mime.cache";
  test::ScopedEnv dataHome{"XDG_DATA_HOME", data.string()};

  ThumbnailerFolders() {
    fs::create_directories(files);
    for (const char* name : {"a.torlen", "b.torlenclip", "c.torlenclips", "d.torlentools"})
      test::writeFile(files / name, test::bytesOf("TORLEN1 project 8 0\n\x89PNG\r\n\x1a\n"));
  }
  // The MIME type of each file as xdg-mime tells it, one a line.
  std::string types() const {
    std::string all;
    for (const char* name : {"a.torlen", "b.torlenclip", "c.torlenclips", "d.torlentools"})
      all += test::runOrFail(
          "env XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME=" + test::shellQuote(data.string()) +
          " xdg-mime query filetype " + test::shellQuote((files / name).string()));
    return all;
  }
  std::map<std::string, fs::file_time_type> times() const {
    return {{"package", fs::last_write_time(package)},
            {"entry", fs::last_write_time(entry)},
            {"cache", fs::last_write_time(cache)}};
  }
};

TEST(ThumbnailerRegistrationTest, RegistersTheFourTypesOnce) {
  ThumbnailerFolders f;
  const std::string ours =
      "application/x-torlen\napplication/x-torlen-clip\napplication/x-torlen-clip-pack\n"
      "application/x-torlen-tools\n";
  ASSERT_NE(f.types(), ours);
  EXPECT_EQ(registerThumbnailHandler("unused"), "");
  EXPECT_EQ(f.types(), ours);
  EXPECT_EQ(thumbTextOf(f.package), thumbnailMimePackage());
  EXPECT_EQ(thumbTextOf(f.entry), thumbnailerEntry(ownProgramPath()));

  // All in place: nothing is written and the database is not rebuilt.
  auto before = f.times();
  EXPECT_EQ(registerThumbnailHandler("unused"), "");
  EXPECT_EQ(f.times(), before);

  // A changed entry of the same size is rewritten; the package and database stay.
  std::string tampered = thumbTextOf(f.entry);
  tampered[tampered.find("%o")] = '#';
  test::writeFile(f.entry, test::bytesOf(tampered));
  EXPECT_EQ(registerThumbnailHandler("unused"), "");
  EXPECT_EQ(thumbTextOf(f.entry), thumbnailerEntry(ownProgramPath()));
  EXPECT_EQ(fs::last_write_time(f.package), before["package"]);
  EXPECT_EQ(fs::last_write_time(f.cache), before["cache"]);

  // A database that a failed run left out is built at the next registration.
  fs::remove(f.cache);
  EXPECT_EQ(registerThumbnailHandler("unused"), "");
  EXPECT_TRUE(fs::exists(f.cache));
  EXPECT_EQ(f.types(), ours);

  unregisterThumbnailHandler("unused");
  EXPECT_FALSE(fs::exists(f.package));
  EXPECT_FALSE(fs::exists(f.entry));
  EXPECT_EQ(f.types().find("x-torlen"), std::string::npos);
  unregisterThumbnailHandler("unused");
}

TEST(ThumbnailerRegistrationTest, Failures) {
  ThumbnailerFolders f;
  {
    test::ScopedEnv path("PATH", (f.dir / "empty").string());
    EXPECT_EQ(registerThumbnailHandler(""), "the thumbnail handler could not be registered");
  }
  EXPECT_TRUE(fs::exists(f.package));
  EXPECT_EQ(registerThumbnailHandler(""), "") << "the database is built once it can be";
  EXPECT_TRUE(fs::exists(f.cache));

  test::writeFile(f.dir / "plain", test::bytesOf("x"));
  test::ScopedEnv blocked("XDG_DATA_HOME", (f.dir / "plain" / "data").string());
  std::string message = registerThumbnailHandler("");
  EXPECT_TRUE(message.starts_with("cannot create the folder ")) << message;
  unregisterThumbnailHandler("");
}

}  // namespace
}  // namespace torlen
