#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "post/post.h"

namespace torlen {

// Posts from texts, files and folders. A post with POST_BASE starts as a copy of that base,
// searched for as a bare file name (alone, with ".pp", with ".PP") in the post's own folder and
// then in the extra search folders; a chain holds at most nine files.
//
// ValueError, each led by the post's path and ": ":
//   a message of the .pp text ("line N: ...");
//   "POST_BASE must name a post file in the posts folders, got '<value>'" (a path, ".", "..");
//   "POST_BASE \"<value>\" not found in <the post's folder, or .>";
//   "post-processor contains no 'begin' blocks";
// and "POST_BASE chain too deep (circular reference?) at <path>". An error inside a base names
// the base's path. A file that cannot be read raises IOError.

PostPtr buildPost(std::string_view text, const std::string& path, int depth,
                  const std::vector<std::string>& searchFolders);
PostPtr loadPostFile(const std::string& path, const std::vector<std::string>& searchFolders);
// A text not read from a file (the editor's check); the name stands as the path.
PostPtr buildPostFromText(std::string_view text, const std::string& name,
                          const std::vector<std::string>& searchFolders);
// Every .pp file of the folder (any case), sorted by file name with A-Z as a-z; posts that fail
// to load are left out. A folder that cannot be opened gives none.
std::vector<PostPtr> listPostFolder(const std::string& folder,
                                    const std::vector<std::string>& searchFolders);

}  // namespace torlen
