// The post list: the built-in posts with the user's own in their place.

#include <algorithm>
#include <filesystem>

#include "commands/files/files.h"
#include "post/post_loading.h"
#include "state/app_state.h"

namespace torlen {

std::string postsFolder(const AppState& app) {
  return (std::filesystem::path(app.settingsDir) / "posts").string();
}

void loadPostProcessors(AppState& app) {
  std::string wanted = app.settings.lastPost;
  if (!app.posts.empty()) {
    const auto last = static_cast<std::int64_t>(app.posts.size()) - 1;
    const std::int64_t chosen = std::clamp<std::int64_t>(app.postIndex, 0, last);
    if (app.posts[static_cast<std::size_t>(chosen)])
      wanted = app.posts[static_cast<std::size_t>(chosen)]->name;
  }
  app.posts.clear();
  app.postIndex = 0;
  for (PostPtr& post : listPostFolder(app.postsDir, {})) app.posts.push_back(std::move(post));
  // A user post may build on a built-in one through POST_BASE.
  for (PostPtr& post : listPostFolder(postsFolder(app), {app.postsDir})) {
    bool replaced = false;
    for (PostPtr& listed : app.posts) {
      if (listed && listed->name == post->name) {
        listed = post;
        replaced = true;
      }
    }
    if (!replaced) app.posts.push_back(std::move(post));
  }
  for (std::size_t i = app.posts.size(); i-- > 0;) {
    if (app.posts[i] && app.posts[i]->name == wanted) {
      app.postIndex = static_cast<std::int64_t>(i);
      break;
    }
  }
}

}  // namespace torlen
