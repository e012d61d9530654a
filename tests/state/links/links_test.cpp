// Links in texts; a stub xdg-open first on PATH records every argument vector it is given.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "state/links/links.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

struct LinkFixture {
  fs::path dir = fs::temp_directory_path() / ("torlen_links_" + std::to_string(::getpid()));
  fs::path record = dir / "opened.txt";
  std::string settings, posts;
  std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
  AppStateRef app = newAppState(nullptr);

  LinkFixture() {
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    settings = (dir / "settings").string();
    posts = (dir / "posts").string();
    fs::create_directories(settings);
    fs::create_directories(posts);
    std::ofstream(dir / "bin" / "xdg-open")
        << "#!/bin/sh\nline=$(printf '%s|' \"$@\")\necho \"$line\" >> '" << record.string()
        << "'\n";
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    ::setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
    app->settingsDir = settings;
    app->postsDir = posts;
  }
  ~LinkFixture() {
    ::setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
  }
  // The argument vectors opened so far, one line each, then forgotten. The handler runs
  // without being waited for, so give it a moment.
  std::vector<std::string> opened() {
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i) {
      std::ifstream in(record);
      std::stringstream all;
      all << in.rdbuf();
      if (!all.str().empty() && all.str().back() == '\n') break;
      ::usleep(20000);
    }
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(record);
    return lines;
  }
};

std::vector<std::pair<std::string, std::string>> pairsOf(const std::vector<LinkSpan>& spans) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const LinkSpan& s : spans) out.emplace_back(s.text, s.target);
  return out;
}

TEST(Links, FindLinksCutsPunctuationAndLinksMissingOrOutsidePathsToTheRoot) {
  LinkFixture fx;
  const std::string& s = fx.settings;
  std::ofstream(s + "/notes.txt") << "x";
  fs::create_directory_symlink("/etc", s + "/outside");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const struct {
    std::string text;
    Pairs spans;
  } cases[] = {
      {"Wrote " + s + "/notes.txt.", {{s + "/notes.txt", s + "/notes.txt"}}},
      {"(see " + s + "/gone/x.txt)", {{s + "/gone/x.txt", s}}},
      {"In " + s + " now", {{s, s}}},
      {"Get https://example.org/a and " + fx.posts + "/a.post",
       {{fx.posts + "/a.post", fx.posts}, {"https://example.org/a", "https://example.org/a"}}},
      {s + "/notes.txt, " + s + "/notes.txt", {{s + "/notes.txt", s + "/notes.txt"}}},
      {s + "/../../../../../../../../../etc/passwd",
       {{s + "/../../../../../../../../../etc/passwd", s}}},
      {s + "/outside/passwd", {{s + "/outside/passwd", s}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pairsOf(findLinks(c.text, *fx.app)), c.spans) << c.text;
}

TEST(Links, OpenLinkOpensFoldersAndAllowedLinksOnly) {
  LinkFixture fx;
  const std::string& s = fx.settings;
  std::ofstream(s + "/notes.txt") << "x";
  const std::string canonicalSettings = fs::canonical(s).string();
  openLink(*fx.app, s + "/notes.txt");
  EXPECT_EQ(fx.opened(), std::vector<std::string>{canonicalSettings + "|"});
  fs::remove_all(fx.posts);
  openLink(*fx.app, fx.posts);
  EXPECT_TRUE(fs::is_directory(fx.posts));
  EXPECT_EQ(fx.opened(), std::vector<std::string>{fs::canonical(fx.posts).string() + "|"});
  openLink(*fx.app, "mailto:someone@example.org");
  EXPECT_EQ(fx.opened(), std::vector<std::string>{"mailto:someone@example.org|"});
  openLink(*fx.app, "https://example.org/x?a=1;b");
  EXPECT_EQ(fx.opened(), std::vector<std::string>{"https://example.org/x?a=1;b|"});

  const struct {
    std::string target;
    std::string status;
  } refused[] = {
      {"file:///etc/passwd",
       "Could not open file:///etc/passwd: Torlen does not open links of "
       "this kind: file"},
      {"javascript:alert(1)",
       "Could not open javascript:alert(1): Torlen does not open links of "
       "this kind: javascript"},
      {"x-scheme-handler://a",
       "Could not open x-scheme-handler://a: Torlen does not open links "
       "of this kind: x-scheme-handler"},
      {s + "/gone/missing.txt", "Could not open " + s + "/gone/missing.txt: it is not there"},
      {s + "/a\nb", "Could not open " + s + "/a\nb: it is not there"},
  };
  for (const auto& r : refused) {
    fx.app->statusMessage.clear();
    openLink(*fx.app, r.target);
    EXPECT_EQ(fx.app->statusMessage, r.status);
  }
  EXPECT_FALSE(fs::exists(s + "/gone")) << "only a link root is made again";
  ::usleep(100000);
  EXPECT_FALSE(fs::exists(fx.record)) << "nothing refused reached the handler";
}

}  // namespace
}  // namespace torlen
