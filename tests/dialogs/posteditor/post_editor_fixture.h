/*
 * SetUp writes the posts to disk, points the application state at that folder and loads them, so
 * tests exercise real files. User posts planted later come after that load, so tests load again
 * before they look for them. The helpers read back the editor's text and the files' bytes, so a
 * test can compare what is shown with what was saved.
 */
#pragma once

// The post editor's tests: the dialogs' application state with a built-in posts folder written
// from the program's twelve posts and the user's posts folder under the settings folder.

#include <filesystem>
#include <fstream>
#include <string>

#include "../common/dialog_fixture.h"
#include "commands/files/files.h"
#include "dialogs/posteditor/posteditor_steps.h"
#include "post/builtin_posts.h"
#include "state/app_state.h"
#include "ui/texteditor/texteditor.h"
#include "ui/widgets/windows.h"

namespace torlen::test {

class PostEditorTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    builtIns = home->path() / "builtin";
    std::filesystem::create_directories(builtIns);
    // Binary mode keeps the line ends as stored, and each temporary stream closes at the end of
    // its statement, so the files are complete before loading.
    for (const BuiltInPost& p : builtInPosts())
      std::ofstream(builtIns / std::string(p.fileName), std::ios::binary) << p.text;
    app->postsDir = builtIns.string();
    app->postEditor = std::make_shared<PostEditorState>();
    app->postEditor->window = newUiWindow();
    loadPostProcessors(*app);
  }
  PostEditorState& editor() { return *app->postEditor; }
  std::filesystem::path userFolder() const { return postsFolder(*app); }
  std::string userPath(const std::string& name) const { return (userFolder() / name).string(); }
  void putUserPost(const std::string& name, std::string_view text) {
    std::filesystem::create_directories(userFolder());
    std::ofstream(userFolder() / name, std::ios::binary) << text;
  }
  std::string source() const { return editorText(*app->postEditor->source); }
  // Matches the whole name and returns the first hit, or -1 when no entry has it.
  std::int64_t entryIndex(const std::string& name) const {
    const auto& entries = app->postEditor->entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == name) return static_cast<std::int64_t>(i);
    return -1;
  }
  // A missing file also reads as an empty string, so tests check existence separately.
  static std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path builtIns;
};

// A user post that builds, named name.
inline std::string postEditorTestPost(std::string_view name) {
  return "POST_NAME = \"" + std::string(name) +
         "\"\nVAR X_POSITION = [X|A|X|1.3]\nbegin RAPID_MOVE\n\"G0[X]\"\nbegin "
         "FEED_MOVE\n\"G1[X]\"\n";
}

}  // namespace torlen::test
