// Installing clip packs: the names a pack brings, the folder it becomes, and that nothing
// outside that folder changes however hostile the pack.
// Oracle: Python's os.walk with lstat over the whole temporary root, and packs written by
// tests/support/torlen_container.py.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include "clipart/packs/packs.h"
#include "document/torlenfile.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using nlohmann::json;

// Every entry under the root: its kind, inode and, for a file, its bytes' SHA-256.
constexpr const char* kTreeSnapshot = R"(
import hashlib, json, os, stat, sys
out = {}
for top, dirs, files in os.walk(sys.argv[1]):
    for name in dirs + files:
        p = os.path.join(top, name)
        st = os.lstat(p)
        digest = ''
        if stat.S_ISREG(st.st_mode):
            with open(p, 'rb') as f: digest = hashlib.sha256(f.read()).hexdigest()
        out[p] = [stat.S_IFMT(st.st_mode), st.st_ino, digest]
print(json.dumps(out))
)";

// Packs whose own names and clip names are hostile, one per name, each clip named alike.
constexpr const char* kHostilePacks = R"(
import os, sys
sys.path.insert(0, os.environ['TORLEN_SOURCE_DIR'] + '/tests/support')
import torlen_container as tc
names = ['..', '.', '../../../x', '/etc/passwd', 'a' * 1000, bytes(range(1, 256)).decode('latin-1'),
         'Ünïcödé ✿', 'Evil', 'Roses']
for i, name in enumerate(names):
    clip = tc.pack('clip', {'format': 'torlenclip', 'version': 1, 'name': name})
    doc = {'format': 'torlenclips', 'version': 1, 'name': name, 'description': name, 'tags': [name]}
    with open(os.path.join(sys.argv[1], 'pack%d.torlenclips' % i), 'wb') as f:
        f.write(tc.pack_clips_file(doc, [clip, clip]))
)";

// Keys the result by full path. os.walk does not enter directory links and lstat does not follow
// links, so a link shows up as itself and what it points to is recorded only at its real place.
// Folders get an empty digest, so adding an entry to a folder leaves that folder's own record
// unchanged. That is why records from before and after an install can be compared for plain
// equality.
json snapshot(const std::filesystem::path& root) {
  return json::parse(test::runOrFail(std::string(test::kSystemPython) + " -c " +
                                     test::shellQuote(kTreeSnapshot) + " " +
                                     test::shellQuote(root.string())));
}

// The clip's document holds just a format, a version and a name. The name is what decides the file
// name on install, so tests vary it alone.
Bytes installClip(const std::string& name) {
  return packTorlenJson("clip", json{{"format", "torlenclip"}, {"version", 1}, {"name", name}}, {},
                        {}, {});
}

// A pack is the document container followed directly by the clips section, so the section is
// appended after the packed JSON and not passed into it. The document is taken as given, which
// lets a test build one with a wrong format or without optional keys.
Bytes installPack(const json& document, const std::vector<Bytes>& clips) {
  Bytes out = packTorlenJson("clips", document, {}, {}, {});
  const Bytes part = clipsSection(clips);
  out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Keeps the order of the paths, so a comparison also checks which clip got which number.
std::vector<std::string> fileNames(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) out.push_back(std::filesystem::path(p).filename().string());
  return out;
}

TEST(SafeNames, NamesBecomeOneSafeComponent) {
  // The cases fix the order of the steps. "../../x" first becomes ".._.._x", then loses its
  // leading dots and ends as "_.._x". Replacement works on bytes, so the two-byte letter gives two
  // underscores. The cut to 200 bytes comes before the last trim: 199 x's and two spaces are cut
  // to 199 x's and one space, and that space then goes. A name with nothing left becomes "clip".
  const std::pair<std::string, std::string> cases[] = {
      {"Stars: 5-point!", "Stars_ 5-point_"},
      {"\xc3\x9c", "__"},
      {"   ", "clip"},
      {" \t", "_"},
      {"", "clip"},
      {".", "clip"},
      {"..", "clip"},
      {" .. ", "clip"},
      {"../../x", "_.._x"},
      {"../../../x", "_.._.._x"},
      {".hidden", "hidden"},
      {". . .profile ", "profile"},
      {"...", "clip"},
      {"a..b.", "a..b."},
      {"/etc/passwd", "_etc_passwd"},
      {"a.b_c-d 1", "a.b_c-d 1"},
      {std::string(300, 'x'), std::string(200, 'x')},
      {std::string(199, 'x') + "  y", std::string(199, 'x')},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(safeFileName(name), safe) << name;
}

TEST(SafeNames, TakenNamesAreNumberedWhateverTakesThem) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  // A folder, a file and a dangling link each take one name. The link's target does not exist, so
  // a test that follows links would call "Roses 3" free; the answer "Roses 4" needs a look at the
  // entry itself.
  std::filesystem::create_directory(dir / "Roses");
  test::writeFile(dir / "Roses 2", {});
  std::filesystem::create_symlink("nowhere", dir / "Roses 3");
  EXPECT_EQ(uniqueFolderPath(root, "Roses"), root + "/Roses 4");
  // A folder can also block a file's name. The number goes before the extension, so the result is
  // still a clip file.
  std::filesystem::create_directory(dir / "Leaf.torlenclip");
  EXPECT_EQ(uniqueFilePath(root, "Leaf", ".torlenclip"), root + "/Leaf 2.torlenclip");
  EXPECT_EQ(uniqueFilePath(root, "Other", ".torlenclip"), root + "/Other.torlenclip");
}

TEST(SafeNames, AboutTextAndFile) {
  // The description is trimmed, the tags are joined on a line of their own, and each part present
  // ends with a newline. A part that is blank adds no line, so blank text without tags gives an
  // empty string.
  const std::vector<std::string> tags{"rose", "tulip"};
  EXPECT_EQ(packAboutText("  Spring flowers \n", tags), "Spring flowers\nTags: rose, tulip\n");
  EXPECT_EQ(packAboutText("Only words", {}), "Only words\n");
  EXPECT_EQ(packAboutText(" ", tags), "Tags: rose, tulip\n");
  EXPECT_EQ(packAboutText("", {}), "");
  test::TempDir dir;
  const std::string about = (dir / kPackAboutName).string();
  writePackAbout(about, "Words", {});
  EXPECT_EQ(test::readFile(about), (Bytes{'W', 'o', 'r', 'd', 's', '\n'}));
  // Text that comes out empty removes the file written just above; it does not leave an empty one
  // behind.
  writePackAbout(about, " ", {});
  EXPECT_FALSE(std::filesystem::exists(about));
}

TEST(InstallPack, ClipsBecomeFilesOfTheNewFolder) {
  test::TempDir dir;
  const std::string library = (dir / "lib").string();
  // Bytes that are not a clip are still installed unchanged. They get the name "Clip", while a
  // clip whose name is empty gets "clip". The two expected names differ only in case, so the list
  // below holds on a case-sensitive filesystem.
  const Bytes notAClip{'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'};
  const std::vector<Bytes> clips{installClip("Leaf"),
                                 installClip("Leaf"),
                                 installClip("Leaf"),
                                 installClip(""),
                                 notAClip,
                                 installClip(std::string(300, 'n'))};
  const std::string pack = (dir / "Roses.torlenclips").string();
  test::writeFile(pack, installPack({{"format", "torlenclips"},
                                     {"name", "Roses"},
                                     {"description", " Spring flowers "},
                                     {"tags", {"rose", "tulip"}}},
                                    clips));
  // Six clips give seven calls: 0/6 comes twice, then 1/6 to 5/6. There is no 6/6, so a caller
  // can't take i == n as the sign that the install ended.
  std::vector<std::string> progress;
  const InstallResult first =
      installClipPack(pack, library, [&](const std::string& name, std::int64_t i, std::int64_t n) {
        progress.push_back(name + " " + std::to_string(i) + "/" + std::to_string(n));
      });
  EXPECT_EQ(first.folder, library + "/Roses");
  EXPECT_EQ(fileNames(first.files),
            (std::vector<std::string>{"Leaf.torlenclip", "Leaf 2.torlenclip", "Leaf 3.torlenclip",
                                      "clip.torlenclip", "Clip.torlenclip",
                                      std::string(200, 'n') + ".torlenclip"}));
  // The returned files are in the order of the pack's clips, so one index serves both lists.
  for (std::size_t i = 0; i < clips.size(); ++i)
    EXPECT_EQ(test::readFile(first.files[i]), clips[i]);
  EXPECT_EQ(test::readFile(first.folder + "/About this pack.txt"),
            test::bytesOf("Spring flowers\nTags: rose, tulip\n"));
  EXPECT_EQ(progress, (std::vector<std::string>{"Roses 0/6", "Roses 0/6", "Roses 1/6", "Roses 2/6",
                                                "Roses 3/6", "Roses 4/6", "Roses 5/6"}));
  // The same pack again, with a file where its folder would go.
  test::writeFile(library + "/Roses 2", {});
  // The folder "Roses" is there from the first install and "Roses 2" is a file, so the next free
  // name is "Roses 3". An empty progress function is accepted.
  EXPECT_EQ(installClipPack(pack, library, {}).folder, library + "/Roses 3");
  EXPECT_TRUE(test::temporaryFiles(first.folder).empty());
}

TEST(InstallPack, ARefusedPackMakesNothingAndAStoppedOneIsTakenBack) {
  test::TempDir dir;
  const std::string library = (dir / "lib").string();
  const std::string pack = (dir / "Plain.torlenclips").string();
  test::writeFile(pack,
                  installPack({{"format", "torlenclips"}, {"name", "Plain"}}, {installClip("A")}));
  // The refused pack has to come first: the library folder does not exist yet, and its absence
  // afterwards shows that the format is checked before anything is created. The next install
  // creates it.
  test::writeFile(dir / "Bad.torlenclips", installPack({{"format", "other"}}, {installClip("A")}));
  EXPECT_THROW(installClipPack((dir / "Bad.torlenclips").string(), library, {}), FileFormatError);
  EXPECT_FALSE(std::filesystem::exists(library));

  const InstallResult plain = installClipPack(pack, library, {});
  // Without description and tags the about text is empty, so no file is written for it.
  EXPECT_FALSE(std::filesystem::exists(plain.folder + "/About this pack.txt"));

  std::atomic<bool> stop{false};
  const std::string many = (dir / "Many.torlenclips").string();
  test::writeFile(many,
                  installPack({{"format", "torlenclips"}, {"name", "Many"}, {"description", "x"}},
                              {installClip("A"), installClip("B"), installClip("C")}));
  // The flag is raised from inside the progress call at 1 of 3, so the stop falls at the same
  // point on each run without a second thread. A stop is told through the result and not by an
  // exception.
  const InstallResult stopped = installClipPack(
      many, library,
      [&](const std::string&, std::int64_t i, std::int64_t) {
        if (i == 1) stop = true;
      },
      &stop);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(std::filesystem::exists(library + "/Many"));
}

TEST(InstallPack, HostilePacksWriteOnlyInsideTheirNewFolders) {
  test::TempDir dir;
  const std::filesystem::path root = dir.path();
  std::filesystem::create_directories(root / "lib");
  std::filesystem::create_directories(root / "outside");
  test::writeFile(root / "outside" / "keep.txt", test::bytesOf("kept"));
  test::writeFile(root / "passwd", test::bytesOf("root:x"));
  // The last two hostile packs are named after these links. Writing through "Evil" would put clips
  // in the outside folder, and writing through "Roses" would hit the passwd file, so both installs
  // have to take a new name.
  std::filesystem::create_directory_symlink(root / "outside", root / "lib" / "Evil");
  std::filesystem::create_symlink(root / "passwd", root / "lib" / "Roses");
  std::filesystem::create_directories(root / "packs");
  test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(kHostilePacks) +
                  " " + test::shellQuote((root / "packs").string()));
  // Taken after the packs are written, so that they count as things that must not change.
  const json before = snapshot(root);

  std::vector<std::string> folders;
  // Nine is the number of names in kHostilePacks; the two must change together, as must the
  // indexes checked after the loop.
  for (int i = 0; i < 9; ++i) {
    const InstallResult result =
        installClipPack((root / "packs" / ("pack" + std::to_string(i) + ".torlenclips")).string(),
                        (root / "lib").string(), {});
    EXPECT_EQ(result.files.size(), 2u);
    EXPECT_EQ(std::filesystem::path(result.folder).parent_path(), root / "lib");
    // Nothing it makes is hidden: the settings export would leave such files out.
    EXPECT_FALSE(std::filesystem::path(result.folder).filename().string().starts_with("."));
    for (const std::string& name : fileNames(result.files))
      EXPECT_FALSE(name.starts_with(".")) << name;
    // The slash at the end keeps "lib/clip" from also matching paths under "lib/clip 2".
    folders.push_back(result.folder + "/");
  }
  // parent_path only drops the slash added above. The names ".." and "." both reduce to nothing
  // and fall back to "clip", so the second one is numbered.
  EXPECT_EQ(std::filesystem::path(folders[0]).parent_path().filename(), "clip");
  EXPECT_EQ(std::filesystem::path(folders[1]).parent_path().filename(), "clip 2");
  EXPECT_EQ(std::filesystem::path(folders[7]).parent_path().filename(), "Evil 2");
  EXPECT_EQ(std::filesystem::path(folders[8]).parent_path().filename(), "Roses 2");

  const json after = snapshot(root);
  for (const auto& [path, entry] : before.items()) {
    // The check must end the test on a missing path, because operator[] on a const json object may
    // not be used with a key that is absent.
    ASSERT_TRUE(after.contains(path)) << path;
    EXPECT_EQ(after[path], entry) << path;
  }
  for (const auto& [path, entry] : after.items()) {
    if (before.contains(path)) continue;
    // The second test admits the new folder itself, whose path has no slash at the end.
    const bool inside = std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
      return path.starts_with(f) || path + "/" == f;
    });
    EXPECT_TRUE(inside) << path;
  }
}

}  // namespace
}  // namespace torlen
