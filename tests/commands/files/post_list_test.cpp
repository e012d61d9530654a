#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/command_fixtures.h"
#include "commands/files/files.h"
#include "post/builtin_posts.h"
#include "post/post.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kArcsPost = "G-Code Arcs (mm) (*.nc)";

void putPostFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A state whose built-in folder holds the carried posts and whose settings folder has "posts".
struct PostListFixture {
  test::TempDir dir;
  AppStateRef app = test::commandApp(100, 100);
  PostListFixture() {
    app->postsDir = (dir / "builtin").string();
    app->settingsDir = (dir / "settings").string();
    for (const BuiltInPost& post : builtInPosts())
      putPostFile(dir / "builtin" / std::string(post.fileName), std::string(post.text));
  }
  fs::path userPost(const std::string& name) const { return fs::path(postsFolder(*app)) / name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const PostPtr& post : app->posts) out.push_back(post->name);
    return out;
  }
  std::int64_t indexOf(const std::string& name) const {
    const std::vector<std::string> all = names();
    return std::find(all.begin(), all.end(), name) - all.begin();
  }
};

TEST(PostListTest, UserPostsTakeTheBuiltInPlaceOrJoinTheEnd) {
  PostListFixture f;
  loadPostProcessors(*f.app);
  const std::vector<std::string> builtIn = f.names();
  ASSERT_EQ(builtIn.size(), builtInPosts().size());
  const std::int64_t arcsAt = f.indexOf(kArcsPost);
  ASSERT_LT(arcsAt, static_cast<std::int64_t>(builtIn.size()));
  EXPECT_EQ(postsFolder(*f.app), (fs::path(f.app->settingsDir) / "posts").string());

  // Two user posts of one name, both built on a built-in post: the later file wins.
  putPostFile(f.userPost("a_first.pp"), std::string("POST_BASE = Grbl_mm\nPOST_NAME = \"") +
                                            kArcsPost + "\"\nFILE_EXTENSION = \"first\"\n");
  putPostFile(f.userPost("b_second.PP"), std::string("POST_BASE = Grbl_mm\nPOST_NAME = \"") +
                                             kArcsPost + "\"\nFILE_EXTENSION = \"second\"\n");
  putPostFile(f.userPost("mine.pp"), "POST_BASE = GCode_arcs_mm\nPOST_NAME = \"Mine\"\n");
  putPostFile(f.userPost("broken.pp"), "POST_BASE = ../elsewhere\n");
  loadPostProcessors(*f.app);
  std::vector<std::string> expected = builtIn;
  expected.push_back("Mine");
  EXPECT_EQ(f.names(), expected);
  EXPECT_EQ(f.app->posts[static_cast<std::size_t>(arcsAt)]->fileExtension, "second");
}

TEST(PostListTest, TheChosenPostStaysChosenByName) {
  PostListFixture f;
  // The first start chooses lastPost.
  f.app->settings.lastPost = kArcsPost;
  loadPostProcessors(*f.app);
  EXPECT_EQ(f.app->postIndex, f.indexOf(kArcsPost));

  // A user post sorted before it moves it; the choice follows the name.
  f.app->postIndex = f.indexOf("Grbl (mm) (*.gcode)");
  putPostFile(f.userPost("aaa.pp"), "POST_BASE = Grbl_mm\nPOST_NAME = \"AAA\"\n");
  loadPostProcessors(*f.app);
  EXPECT_EQ(f.app->posts[static_cast<std::size_t>(f.app->postIndex)]->name, "Grbl (mm) (*.gcode)");

  // A chosen post that is gone leaves the first chosen; an index past the end counts as the last.
  f.app->postIndex = 99;
  loadPostProcessors(*f.app);
  EXPECT_EQ(f.app->posts[static_cast<std::size_t>(f.app->postIndex)]->name, "AAA");
  fs::remove(f.userPost("aaa.pp"));
  loadPostProcessors(*f.app);
  EXPECT_EQ(f.app->postIndex, 0);
}

}  // namespace
}  // namespace torlen
