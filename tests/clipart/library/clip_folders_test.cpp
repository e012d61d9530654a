/*
 * Tests how a clip folder is scanned into a tree of folders and a flat list of files, and how the
 * tree is searched. A real folder with mixed case, links, a pipe and deep nesting is scanned, and
 * the list is compared line by line with a Python walk of the same folder. A small tree built by
 * hand then shows which lookups go by path and which by object. The last test checks where the
 * user's folder and the cache folder are placed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include "clipart/library/library.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Creates missing parent folders first, so a name such as Shapes/Star.svg is enough to make its
// folder.
void touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Folders as "folder/" lines and the flat list as file lines, in the scan's order.
std::string describe(const std::vector<ClipFileEntry>& files) {
  // The form has to match the script's output to the byte: folder, space, file, and a newline
  // after the last line too, which Python's print adds.
  std::string out;
  for (const auto& [folder, path] : files) out += folder->path + " " + path + "\n";
  return out;
}

// The same listing by Python: real folders and regular clip files, a stable sort on the
// ASCII fold, eight levels, each folder's files after its sub-folders'.
constexpr const char* kListing = R"(
import os, sys
exts = {'.svg','.dxf','.lbrn2','.png','.jpg','.jpeg','.gif','.tif','.tiff','.webp','.bmp','.stl','.obj','.torlenclip'}
def fold(s): return s.translate(str.maketrans('ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')).encode()
def stem(n):
    i = n.rfind('.')
    return n if i <= 0 else n[:i]
def ext(n):
    i = n.rfind('.')
    return '' if i <= 0 else n[i:].lower()
out = []
def walk(path, depth):
    dirs, files = [], []
    for e in os.scandir(path):
        st = os.lstat(e.path)
        import stat
        if stat.S_ISDIR(st.st_mode): dirs.append(e.name)
        elif stat.S_ISREG(st.st_mode) and ext(e.name) in exts: files.append(e.name)
    order = {n: i for i, n in enumerate(os.listdir(path))}
    dirs.sort(key=lambda n: order[n]); files.sort(key=lambda n: order[n])
    dirs.sort(key=fold); files.sort(key=lambda n: fold(stem(n)))
    if depth < 8:
        for d in dirs: walk(path + '/' + d, depth + 1)
    for f in files: out.append(path + ' ' + path + '/' + f)
walk(sys.argv[1], 0)
print('\n'.join(out))
)";

TEST(ClipFolders, ListingMatchesPython) {
  test::TempDir dir;
  const std::filesystem::path root = dir / "lib";
  // Gear.txt and note.md have no clip extension and must not be listed, while Gear.SVG tests that
  // the extension is matched in any case.
  for (const char* name : {"b.svg", "A.dxf", "a.png", "Gear.SVG", "Gear.txt", "z.torlenclip",
                           "Shapes/Star.svg", "shapes2/x.obj", "Frames/Plaque.tif", "note.md"})
    touch(root / name);
  std::filesystem::path deep = root / "deep";
  // level1.svg lies in deep, one level below the root, and each further file one level deeper.
  // level8.svg is at the eighth level and is still listed, while level9.svg at the ninth is not.
  for (int level = 1; level <= 9; ++level) {
    touch(deep / ("level" + std::to_string(level) + ".svg"));
    deep /= "d";
  }
  // None of these may show up: a link to a folder, a link to a file, a link back to the root that
  // would make a scan following it go round in circles, and a pipe that has a clip's extension but
  // is no regular file.
  ASSERT_EQ(::symlink((root / "Shapes").c_str(), (root / "link").c_str()), 0);
  ASSERT_EQ(::symlink((root / "b.svg").c_str(), (root / "linked.svg").c_str()), 0);
  ASSERT_EQ(::symlink(root.c_str(), (root / "Shapes" / "loop").c_str()), 0);
  ASSERT_EQ(::mkfifo((root / "pipe.svg").c_str(), 0644), 0);

  std::vector<ClipFileEntry> files;
  const ClipFolderRef tree = scanClipFolder(root.string(), true, 0, files);
  // Names that compare equal keep the order in which the file system lists them, so the expected
  // text cannot be written down and is worked out from the same folder at run time.
  EXPECT_EQ(describe(files), test::runOrFail("/usr/bin/python3 -c " + test::shellQuote(kListing) +
                                             " " + test::shellQuote(root.string())));
  EXPECT_EQ(tree->name, "lib");
  EXPECT_TRUE(tree->expanded);
  EXPECT_EQ(tree->user, 1);
  ASSERT_EQ(tree->children.size(), 4u);  // deep, Frames, Shapes, shapes2
  EXPECT_EQ(tree->children[0]->name, "deep");
  // The root starts expanded and its sub-folders start closed.
  EXPECT_FALSE(tree->children[0]->expanded);

  // Eight levels below the root: its files listed, no sub-folders.
  std::string eighth = (root / "deep").string();
  // deep itself is level one, so seven more steps lead to level eight.
  for (int level = 2; level <= 8; ++level) eighth += "/d";
  const ClipFolderRef last = findFolderByPath(tree, eighth);
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->children.empty());
  // The ninth level exists on disk but not in the tree, and neither does the linked folder checked
  // next.
  EXPECT_FALSE(findFolderByPath(tree, eighth + "/d"));
  EXPECT_FALSE(findFolderByPath(tree, (root / "link").string()));

  std::vector<std::string> rootFiles;
  // Compares the folder objects, not their paths, and so picks out the files that lie directly in
  // the root.
  for (const auto& [folder, path] : files)
    if (folder == tree) rootFiles.push_back(std::filesystem::path(path).filename().string());
  // A.dxf and a.png compare equal and keep the listing's order, which Python checked above.
  ASSERT_EQ(rootFiles.size(), 5u);
  // Both stems fold to "a", so either may come first. Comparing sets accepts both orders but still
  // demands that the two lead the list.
  EXPECT_EQ(std::set<std::string>(rootFiles.begin(), rootFiles.begin() + 2),
            (std::set<std::string>{"A.dxf", "a.png"}));
  EXPECT_EQ(std::vector<std::string>(rootFiles.begin() + 2, rootFiles.end()),
            (std::vector<std::string>{"b.svg", "Gear.SVG", "z.torlenclip"}));
}

TEST(ClipFolders, LookupsGoByObjectAndPath) {
  auto root = std::make_shared<ClipFolder>();
  root->path = "/r";
  root->expanded = true;
  auto child = std::make_shared<ClipFolder>();
  child->path = "/r/c";
  root->children.push_back(child);
  ClipItemRef listed = newClipItem("/r/c/a.svg", false, {}, ClipInfo{});
  child->clips.push_back(listed);
  // A second item with the same path that is in no folder. Finding a folder by clip compares the
  // objects, so this one must not be found although its path is listed.
  const ClipItemRef other = newClipItem("/r/c/a.svg", false, {}, ClipInfo{});
  EXPECT_EQ(findFolderOfClip(root, listed), child);
  EXPECT_FALSE(findFolderOfClip(root, other));
  EXPECT_EQ(findFolderByPath(root, "/r/c"), child);
  std::map<std::string, ClipItemRef> clips;
  std::map<std::string, bool> folders;
  // Flattens the tree into two maps keyed by path: the clip objects themselves, and whether each
  // folder is expanded. The child was never expanded, so it is listed with false.
  collectLibrary(root, clips, folders);
  EXPECT_EQ(clips.at("/r/c/a.svg"), listed);
  EXPECT_TRUE(folders.at("/r"));
  EXPECT_FALSE(folders.at("/r/c"));
}

TEST(ClipFolders, UserFolderFollowsXdgData) {
  // The variable replaces the base folder and Torlen/clipart is added to it. The cache folder does
  // not depend on it, since its base is passed in and only clipart is appended.
  test::ScopedEnv data("XDG_DATA_HOME", "/tmp/xdg-data-here");
  EXPECT_EQ(userClipartDir(), "/tmp/xdg-data-here/Torlen/clipart");
  EXPECT_EQ(clipCacheDir("/tmp/cache/Torlen"), "/tmp/cache/Torlen/clipart");
}

}  // namespace
}  // namespace torlen
