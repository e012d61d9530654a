/*
 * Builds finished posts from texts and files, and lists a folder of them. All entry points end in
 * buildPost, which parses the text once to learn its POST_BASE, builds that base by calling
 * itself, and parses the text again over a copy of the base. Failures travel as ValueError or
 * IOError; listPostFolder catches them for each file, while the other functions let them through.
 */
#include "post/post_loading.h"

#include <algorithm>
#include <system_error>

#include "base/errors.h"
#include "base/file_io.h"
#include "post/post_text.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxDepth = 8;  // the post asked for and eight bases above it

// Empty for a bare file name; findBase then tries the names relative to the current directory.
std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// The base is looked up inside the posts folders only: a path could make a post read any file.
bool isBareFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not compare as negative and get
    // refused as control characters.
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// The path put in front is what tells an error in a base from one in the post itself.
void parseOrFail(Post& post, std::string_view text, const std::string& path) {
  try {
    parseInto(post, text);
  } catch (const ValueError& e) {
    throw ValueError(path + ": " + e.what());
  }
}

std::string findBase(const Post& own, const std::string& path,
                     const std::vector<std::string>& searchFolders) {
  std::vector<std::string> folders{folderOf(path)};
  // The post's own folder is already first; skipping repeats saves looking in it twice.
  for (const std::string& folder : searchFolders)
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  for (const std::string& folder : folders) {
    // All three spellings are tried in one folder before the next, so a nearer "x.PP" wins over a
    // farther "x".
    for (const std::string& name : {own.postBase, own.postBase + ".pp", own.postBase + ".PP"}) {
      std::string candidate = folder.empty() ? name : (fs::path(folder) / name).string();
      std::error_code ec;
      // Leaving out path itself lets a post extend one of the same name in another folder:
      // a/mill.pp with POST_BASE mill.pp can find b/mill.pp. The error_code form makes an
      // unreadable candidate count as not found instead of throwing.
      if (candidate != path && fs::is_regular_file(candidate, ec)) return candidate;
    }
  }
  std::string folder = folderOf(path);
  throw ValueError(path + ": POST_BASE \"" + own.postBase + "\" not found in " +
                   (folder.empty() ? "." : folder));
}

}  // namespace

PostPtr buildPost(std::string_view text, const std::string& path, int depth,
                  const std::vector<std::string>& searchFolders) {
  // Depth starts at 0, so 0 to 8 pass and a tenth post throws. This also ends a chain that leads
  // back to itself.
  if (depth > kMaxDepth)
    throw ValueError("POST_BASE chain too deep (circular reference?) at " + path);
  auto own = newPost();
  parseOrFail(*own, text, path);
  std::shared_ptr<Post> result = own;
  if (!own->postBase.empty()) {
    if (!isBareFileName(own->postBase))
      throw ValueError(path + ": POST_BASE must name a post file in the posts folders, got '" +
                       own->postBase + "'");
    std::string basePath = findBase(*own, path, searchFolders);
    PostPtr base = buildPost(readWholeTextFile(basePath), basePath, depth + 1, searchFolders);
    // The base is shared and const, so the second parse must work on a copy.
    result = std::make_shared<Post>(*base);
    // Cleared so that a name found after the parse is known to be the post's own; otherwise the
    // base's name is put back.
    result->name.clear();
    parseOrFail(*result, text, path);
    if (result->name.empty()) result->name = base->name;
  }
  // Tested after the merge, so a post with a base may define no block itself.
  if (result->blocks.empty())
    throw ValueError(path + ": post-processor contains no 'begin' blocks");
  if (result->name.empty()) result->name = fs::path(path).stem().string();
  result->path = path;
  // The post keeps its own value, not one copied along with the base.
  result->postBase = own->postBase;
  return result;
}

PostPtr loadPostFile(const std::string& path, const std::vector<std::string>& searchFolders) {
  return buildPost(readWholeTextFile(path), path, 0, searchFolders);
}

PostPtr buildPostFromText(std::string_view text, const std::string& name,
                          const std::vector<std::string>& searchFolders) {
  return buildPost(text, name, 0, searchFolders);
}

std::vector<PostPtr> listPostFolder(const std::string& folder,
                                    const std::vector<std::string>& searchFolders) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  std::vector<std::string> paths;
  // A failed increment turns the iterator into the end iterator, so the loop stops and the test
  // after it raises the error. A partial list is not returned.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw IOError("cannot list: " + folder + ": " + ec.message());
    // Only regular files (or links to them): a folder is no post, and opening a FIFO or a
    // device would wait for a writer.
    std::error_code kindError;
    if (!it->is_regular_file(kindError)) continue;
    std::string path = (fs::path(folder) / it->path().filename()).string();
    if (asciiLower(path).ends_with(".pp")) paths.push_back(path);
  }
  if (ec) throw IOError("cannot list: " + folder + ": " + ec.message());
  // Names that differ only in case compare equal, and std::sort fixes no order between them.
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return asciiLower(fs::path(a).filename().string()) <
           asciiLower(fs::path(b).filename().string());
  });
  std::vector<PostPtr> posts;
  for (const std::string& path : paths) {
    // The try is inside the loop, so one bad post does not hide the rest.
    try {
      posts.push_back(loadPostFile(path, searchFolders));
    } catch (const ValueError&) {
    } catch (const IOError&) {}
  }
  return posts;
}

}  // namespace torlen
