// Links in texts; a stub xdg-open first on PATH records every argument vector it is given. One
// case runs the real xdg-open in its generic mode, whose $BROWSER records what it is handed.
// The link widgets run real frames in a window (the UI driver).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "state/app_state.h"
#include "state/links/links.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "support/x_server.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using test::UiDriver;
using test::UiPicture;
using test::UiScript;

const auto* kLinksUi = testing::AddGlobalTestEnvironment(new test::UiDriverEnvironment);

// Gives each test its own folder, with a stub handler, two link roots and an app that knows them.
// The members are initialised in the order they are declared, so dir must stand before record, and
// oldPath is read before the constructor body changes PATH. The process id in the folder's name
// keeps test programs that run side by side apart.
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
    // The stub ends every argument with a "|", so "a|b|" would be two arguments and "a|" is one.
    // It builds the whole line first and appends it with one echo. The unnamed stream closes at
    // the end of the statement, so the script is complete before anything can run it.
    std::ofstream(dir / "bin" / "xdg-open")
        << "#!/bin/sh\nline=$(printf '%s|' \"$@\")\necho \"$line\" >> '" << record.string()
        << "'\n";
    // Without the execute permission the search through PATH would pass over the stub and start
    // the desktop's own xdg-open.
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    ::setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
    // These two folders are the link roots that the tests rely on: a path below one of them
    // becomes a link.
    app->settingsDir = settings;
    app->postsDir = posts;
  }
  ~LinkFixture() {
    ::setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
  }
  // The argument vectors opened so far, one line each, then forgotten. The handler runs
  // without being waited for, so wait for its line.
  std::vector<std::string> opened() {
    std::vector<std::string> lines;
    // Waits for the closing newline and not just for the file, so a line that is half written is
    // never read.
    test::waitUntil([&] {
      std::ifstream in(record);
      std::stringstream all;
      all << in.rdbuf();
      return !all.str().empty() && all.str().back() == '\n';
    });
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // With the record gone, the next call waits for a new line instead of returning the old one at
    // once. The tests also take a missing record as proof that nothing was opened.
    fs::remove(record);
    return lines;
  }
};

// Reduces the spans to text and target, as plain pairs that compare with == and that gtest can
// print when a case fails.
std::vector<std::pair<std::string, std::string>> pairsOf(const std::vector<LinkSpan>& spans) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const LinkSpan& s : spans) out.emplace_back(s.text, s.target);
  return out;
}

TEST(Links, FindLinksCutsPunctuationAndLinksMissingOrOutsidePathsToTheRoot) {
  LinkFixture fx;
  const std::string& s = fx.settings;
  std::ofstream(s + "/notes.txt") << "x";
  // A folder that lies inside the root by its name but leads out of it, for the last case below.
  fs::create_directory_symlink("/etc", s + "/outside");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Each span keeps the words as written, while the target may differ. An existing file is its own
  // target; a missing one, as gone/x.txt, points to its root. So do the two paths that begin with
  // the root but lead to /etc, one by its ".." parts and one by the symlink. The full stop, comma
  // and closing bracket are cut off. Paths come before web links whatever their order in the text,
  // and a path named twice gives one span.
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
  // The handler is given resolved paths, and the temporary folder may itself lie behind a symlink,
  // so the expected text is resolved too.
  const std::string canonicalSettings = fs::canonical(s).string();
  // A file is not opened itself: the handler gets the folder that holds it.
  openLink(*fx.app, s + "/notes.txt");
  EXPECT_EQ(fx.opened(), std::vector<std::string>{canonicalSettings + "|"});
  // A link root that has gone is made again before it is opened; a missing folder further down is
  // not, as the check on gone shows.
  fs::remove_all(fx.posts);
  openLink(*fx.app, fx.posts);
  EXPECT_TRUE(fs::is_directory(fx.posts));
  EXPECT_EQ(fx.opened(), std::vector<std::string>{fs::canonical(fx.posts).string() + "|"});
  openLink(*fx.app, "mailto:someone@example.org");
  EXPECT_EQ(fx.opened(), std::vector<std::string>{"mailto:someone@example.org|"});
  // The "?" and the ";" would mean something to a shell. One "|" at the end of the line shows that
  // they arrived inside a single argument.
  openLink(*fx.app, "https://example.org/x?a=1;b");
  EXPECT_EQ(fx.opened(), std::vector<std::string>{"https://example.org/x?a=1;b|"});

  // A refusal shows only in the status line, which names the target and the reason. Links are
  // refused by their scheme, the part before the first colon, and paths because nothing is there.
  // The line break in the last path must come through unchanged in the message.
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
    // Cleared in each round, so a target that sets no message cannot pass on the text of the one
    // before.
    fx.app->statusMessage.clear();
    openLink(*fx.app, r.target);
    EXPECT_EQ(fx.app->statusMessage, r.status);
  }
  EXPECT_FALSE(fs::exists(s + "/gone")) << "only a link root is made again";
  ::usleep(100000);
  // The handler is not waited for, so the 100 ms pause gives a wrongly started one time to leave
  // its record.
  EXPECT_FALSE(fs::exists(fx.record)) << "nothing refused reached the handler";
}

// The spans found at 50 name the root, as the file is missing. At 51.9 they are 1.9 s old and
// reused, though the file now exists. At 52 the two seconds are over and the file is found. At 10
// the clock is behind the stored time, which also has to force a new look.
TEST(Links, SpansOfATextAreReusedForTwoSecondsOfUiTime) {
  LinkFixture fx;
  UiDriver::get().setUp(200, 100);
  fx.app->ui = UiDriver::get().contextRef();
  UiContext& ui = *fx.app->ui;
  const std::string file = fx.settings + "/cache.log";
  const std::string text = "Written to " + file;
  // Sets the UI clock by hand; no frame runs in this test that could move it. A non-fatal EXPECT
  // is used because gtest's ASSERT needs a function that returns void, so the empty case is caught
  // before spans[0] is read.
  auto targetNow = [&](double time, const std::vector<std::string>& extra = {}) {
    ui.time = time;
    const std::vector<LinkSpan> spans = findLinks(text, *fx.app, extra);
    EXPECT_EQ(spans.size(), 1u) << time;
    return spans.empty() ? std::string() : spans[0].target;
  };
  EXPECT_EQ(targetNow(50), fx.settings);
  std::ofstream(file) << "x";
  EXPECT_EQ(targetNow(51.9), fx.settings) << "not examined again";
  // Other roots are another text to the cache.
  EXPECT_EQ(targetNow(51.9, {(fx.dir / "bin").string()}), file);
  EXPECT_EQ(targetNow(52), file);
  fs::remove(file);
  EXPECT_EQ(targetNow(10), fx.settings) << "a clock that went back";
}

// The bounding box of the pixels of region in colour c, as the links are drawn.
UiRect linkInk(const UiPicture& p, Color c, const UiRect& region) {
  // The box starts inside out, so the first matching pixel sets all four sides. An x1 still at -1
  // means that none matched.
  double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
  for (int y = static_cast<int>(region.y); y < static_cast<int>(region.y + region.h); ++y)
    for (int x = static_cast<int>(region.x); x < static_cast<int>(region.x + region.w); ++x)
      if (p.near(x, y, c, 24)) {
        x0 = std::min<double>(x0, x);
        y0 = std::min<double>(y0, y);
        x1 = std::max<double>(x1, x);
        y1 = std::max<double>(y1, y);
      }
  // Both ends are pixels that belong to the box, hence the 1: columns 30 to 49 give 49 + 1 - 30 =
  // 20.
  return x1 < 0 ? UiRect{} : UiRect{x0, y0, x1 + 1 - x0, y1 + 1 - y0};
}

TEST(Links, LabelsAndParagraphsOpenTheClickedLink) {
  LinkFixture fx;
  std::ofstream(fx.posts + "/job.nc") << "G0";
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(460, 240);
  fx.app->ui = d.contextRef();
  const std::string texts[] = {"Manual at https://example.org/help now",
                               "Saved to " + fx.posts + "/job.nc.",
                               "Your settings are in " + fx.settings};
  UiRect rects[3];
  // lastRect holds only the widget drawn last, so it has to be read straight after each one. The
  // rectangles are then used to look for the link's pixels and to aim the clicks.
  const auto frame = [&](UiContext& c, int) {
    beginArea(c, {10, 10, 440, 220});
    linkLabel(*fx.app, texts[0]);
    rects[0] = c.lastRect;
    linkParagraph(*fx.app, texts[1]);
    rects[1] = c.lastRect;
    linkIconParagraph(*fx.app, texts[2], icInfo);
    rects[2] = c.lastRect;
    endArea(c);
  };
  // An object of its own and not a reference, as the loop runs more frames but keeps measuring
  // this first picture.
  const UiPicture still = d.run(UiScript(), frame);
  // The second text names a file, so its folder is what reaches the handler.
  const std::string expected[] = {"https://example.org/help|",
                                  fs::canonical(fx.posts).string() + "|",
                                  fs::canonical(fx.settings).string() + "|"};
  for (int i = 0; i < 3; ++i) {
    // The link, not the words before it, is drawn in the accent colour.
    const UiRect ink = linkInk(still, ctx.theme.accentColor, rects[i]);
    // Fatal on purpose: with no link pixels the box is empty and the pointer would be sent to the
    // corner of the window. The next check wants the link to start well to the right of the
    // widget, after the plain words.
    ASSERT_GT(ink.w, 20) << texts[i];
    EXPECT_GT(ink.x, rects[i].x + 20) << texts[i];
    UiScript hover;
    hover.moveTo(ink.x + ink.w / 2, ink.y + ink.h / 2).next();
    d.run(hover, frame);
    EXPECT_EQ(ctx.cursor, curHand) << texts[i];
    UiScript click;
    // The pointer then leaves for y 235, below the area, which ends at 230, so it does not rest on
    // a link when the next round starts.
    click.click(ink.x + ink.w / 2, ink.y + ink.h / 2).next().moveTo(450, 235).next();
    d.run(click, frame);
    EXPECT_EQ(fx.opened(), std::vector<std::string>{expected[i]}) << texts[i];
  }
  // A click on the words before a link opens nothing.
  UiScript plain;
  // 4 px from the left edge is on the first word of the label, well before its link.
  plain.click(rects[0].x + 4, rects[0].y + rects[0].h / 2).next();
  d.run(plain, frame);
  ::usleep(200000);
  EXPECT_FALSE(fs::exists(fx.record));
}

// The real xdg-open with no desktop named and no handlers registered hands links and folders to
// $BROWSER, which records its arguments.
TEST(Links, TheRealXdgOpenTakesTheLinksAndFoldersAsOneArgument) {
  // The fixture has just put its stub first on PATH; the next line puts the old PATH back, so that
  // the real xdg-open is found.
  LinkFixture fx;
  ::setenv("PATH", fx.oldPath.c_str(), 1);
  const fs::path log = fx.dir / "browser.txt";
  // Writes the number of arguments and then each one on its own line, so a single argument x gives
  // "1\nx\n".
  std::ofstream(fx.dir / "browser") << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; "
                                       "done; } >> '"
                                    << log.string() << "'\n";
  fs::permissions(fx.dir / "browser", fs::perms::owner_all);
  fs::create_directories(fx.dir / "xdg");
  // xdg-open picks a desktop's own opener from these variables, so they must be unset for it to
  // reach its generic mode. The second list leads to registered handlers, and an empty folder in
  // their place leaves none to find.
  const std::vector<const char*> cleared{"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                         "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                         "MATE_DESKTOP_SESSION_ID"};
  const std::vector<const char*> homes{"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
                                       "XDG_CONFIG_DIRS"};
  // Copies the values into strings, since the pointer that getenv returns may no longer hold after
  // setenv or unsetenv.
  std::vector<std::pair<const char*, std::string>> saved;
  for (const auto& list : {cleared, homes})
    for (const char* name : list)
      if (const char* v = ::getenv(name)) saved.emplace_back(name, v);
  for (const char* name : cleared) ::unsetenv(name);
  for (const char* name : homes) ::setenv(name, (fx.dir / "xdg").c_str(), 1);
  ::setenv("BROWSER", (fx.dir / "browser").c_str(), 1);

  std::ofstream(fx.posts + "/job.nc") << "G0";
  // A shell that got this text unquoted would split it at the space and the ";" and run the touch.
  // It must arrive whole, as one argument.
  const std::string url = "https://example.org/a b?c=$(touch injected);d='e'&f";
  const struct {
    std::string target, handed;
  } cases[] = {{url, url}, {fx.posts + "/job.nc", fs::canonical(fx.posts).string()}};
  for (const auto& c : cases) {
    openLink(*fx.app, c.target);
    std::string got;
    test::waitUntil(
        [&] {
          std::ifstream in(log);
          std::stringstream all;
          all << in.rdbuf();
          got = all.str();
          // Two newlines are the count and one argument, the least that a finished call writes.
          // got lives outside the wait, so whatever was last read is there to compare.
          return std::count(got.begin(), got.end(), '\n') >= 2;
        },
        std::chrono::seconds(30));
    EXPECT_EQ(got, "1\n" + c.handed + "\n") << c.target;
    // Removed so that the next case starts counting newlines from nothing.
    fs::remove(log);
  }
  // touch would have made this file in the working directory of the test, which is where the
  // relative name looks.
  EXPECT_FALSE(fs::exists("injected"));
  ::unsetenv("BROWSER");
  // Everything is unset before the saved values go back, so a variable that did not exist before
  // the test does not exist after it.
  for (const auto& list : {cleared, homes})
    for (const char* name : list) ::unsetenv(name);
  for (const auto& [name, value] : saved) ::setenv(name, value.c_str(), 1);
}

}  // namespace
}  // namespace torlen
