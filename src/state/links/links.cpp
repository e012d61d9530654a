/*
 * Finds web links and folder paths in a text, hands them to the text widgets and opens the one
 * clicked. The three drawing functions call findLinks on each draw, which answers from a small
 * cache where it can and otherwise lets examineLinks search the text and look at the disk. A
 * non-empty string from the widget is the clicked target and goes to openLink. That function sends
 * anything with a scheme to openUrl and treats the rest as a path.
 */
#include "state/links/links.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <system_error>

#include "base/errors.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/widgets/forms/small_widgets.h"
#include "ui/widgets/link_finder.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

constexpr double kLinkCacheSeconds = 2;
constexpr std::size_t kLinkCacheEntries = 16;

// The codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool linkWhitespace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

bool linkTrailing(char c) { return c == ')' || c == ',' || c == '.' || c == ':' || c == ';'; }

// The canonical form of p, or empty when it cannot be made.
fs::path canonicalOrEmpty(const fs::path& p) {
  // weakly_canonical resolves the part of the path that exists and keeps the rest, so a missing
  // file or folder still gets a form that can be compared.
  std::error_code ec;
  fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
  return ec ? fs::path() : c;
}

// Compares whole path components, so "/a/bc" is not inside "/a/b" although the string starts the
// same. A path equal to the root counts as inside.
bool insideFolder(const fs::path& p, const fs::path& root) {
  if (root.empty() || p.empty()) return false;
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (r->empty()) continue;  // a trailing separator
    if (q == p.end() || *q != *r) return false;
  }
  return true;
}

bool existsQuietly(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool folderQuietly(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::vector<std::string> linkRootsOf(const AppState& app,
                                     const std::vector<std::string>& extraRoots) {
  std::vector<std::string> roots{app.settingsDir, app.postsDir};
  roots.insert(roots.end(), extraRoots.begin(), extraRoots.end());
  return roots;
}

// A path runs from the root's text to the next whitespace, less closing punctuation. With root
// "/p", "see /p/a.nc). Done" first yields "/p/a.nc)." and then the candidate "/p/a.nc". If that
// file is missing, the span keeps its text but targets "/p".
std::vector<LinkSpan> examineLinks(std::string_view text, const std::vector<std::string>& roots) {
  std::vector<LinkSpan> spans = findUrls(text);
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    const fs::path canonicalRoot = canonicalOrEmpty(root);
    std::size_t from = 0;
    for (std::size_t p; (p = text.find(root, from)) != std::string_view::npos;) {
      std::size_t end = p + root.size();
      while (end < text.size() && !linkWhitespace(text[end])) ++end;
      while (end > p + root.size() && linkTrailing(text[end - 1])) --end;
      std::string candidate(text.substr(p, end - p));
      std::string target = root;
      // Existing is not enough: "/p/../x" starts with the root "/p" but its canonical form lies
      // outside, so its target stays the root.
      if (existsQuietly(candidate) && insideFolder(canonicalOrEmpty(candidate), canonicalRoot))
        target = candidate;
      const bool known = std::any_of(spans.begin(), spans.end(), [&](const LinkSpan& s) {
        return s.text == candidate && s.target == target;
      });
      if (!known) spans.push_back({std::move(candidate), std::move(target)});
      // The search goes on behind the candidate, so the root's text occurring again within the
      // same path starts no second link.
      from = end > p ? end : p + 1;
    }
  }
  // The stable sort keeps web links ahead of paths of the same length, and paths in the order of
  // their roots.
  std::stable_sort(spans.begin(), spans.end(), [](const LinkSpan& a, const LinkSpan& b) {
    return a.text.size() > b.text.size();
  });
  return spans;
}

// Text and roots together are the key, so a changed folder setting misses the cache instead of
// giving spans made for the old folder.
struct LinkCacheEntry {
  std::string text;
  std::vector<std::string> roots;
  double time = 0;
  std::vector<LinkSpan> spans;
};

// UI thread only, as every text widget.
std::deque<LinkCacheEntry>& linkCache() {
  static std::deque<LinkCacheEntry> cache;
  return cache;
}

// "javascript:..." and the like: a letter, then letters, digits, "+", "-" or "." up to a colon.
// openUrl refuses every scheme but its own, naming it.
bool hasScheme(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(target[0])))
    return false;
  return std::all_of(
      target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        // The casts to unsigned char are needed because isalpha and isalnum are undefined for
        // negative values, which bytes of UTF-8 text can have in a char.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
}

}  // namespace

std::vector<LinkSpan> findLinks(std::string_view text, AppState& app,
                                const std::vector<std::string>& extraRoots) {
  std::vector<std::string> roots = linkRootsOf(app, extraRoots);
  if (!app.ui) return examineLinks(text, roots);
  const double now = app.ui->time;
  std::deque<LinkCacheEntry>& cache = linkCache();
  // A hit does not renew the entry's time, so even a text drawn in every frame is examined again
  // after two seconds and a file created or deleted meanwhile is noticed.
  for (const LinkCacheEntry& e : cache)
    if (e.text == text && e.roots == roots && now >= e.time && now - e.time < kLinkCacheSeconds)
      return e.spans;
  std::vector<LinkSpan> spans = examineLinks(text, roots);
  // Drops the expired entry for the same text and roots, so each key is held once. New entries go
  // to the front, so beyond 16 the one examined longest ago is dropped.
  cache.erase(
      std::remove_if(cache.begin(), cache.end(),
                     [&](const LinkCacheEntry& e) { return e.text == text && e.roots == roots; }),
      cache.end());
  cache.push_front({std::string(text), std::move(roots), now, spans});
  if (cache.size() > kLinkCacheEntries) cache.pop_back();
  return spans;
}

void openLink(AppState& app, std::string_view target) {
  if (target.empty()) return;
  const std::string asGiven(target);
  try {
    if (target.find("://") != std::string_view::npos || target.starts_with("mailto:") ||
        hasScheme(target)) {
      openUrl(target);
      return;
    }
    fs::path folder(asGiven);
    std::error_code ec;
    // Anything that exists but is not a folder is replaced by its parent, so a file is never
    // passed to the desktop's handler itself.
    if (fs::is_regular_file(folder, ec) || (existsQuietly(folder) && !folderQuietly(folder)))
      folder = folder.parent_path();
    if (!folderQuietly(folder)) {
      // Only a link root itself is made again; any other missing target is reported.
      const fs::path wanted = canonicalOrEmpty(folder);
      // Extra roots are not known here, so only settingsDir and postsDir can be made again. A
      // failure to create one lands in ec and is reported through the folder test below.
      for (const std::string& root : linkRootsOf(app, {}))
        if (!root.empty() && canonicalOrEmpty(root) == wanted) fs::create_directories(wanted, ec);
    }
    if (!folderQuietly(folder)) {
      showStatus(app, "Could not open " + asGiven + ": it is not there");
      return;
    }
    openUrl(canonicalOrEmpty(folder).string());
  } catch (const std::exception& e) {
    showStatus(app, "Could not open " + asGiven + ": " + e.what());
  }
}

// Needs app.ui to be set, as do the two paragraph functions below, though findLinks itself also
// works without it.
void linkLabel(AppState& app, std::string_view text, bool secondary) {
  const std::string clicked = label(*app.ui, text, 0, 0, secondary, false, findLinks(text, app));
  if (!clicked.empty()) openLink(app, clicked);
}

void linkParagraph(AppState& app, std::string_view text, bool bold, double size,
                   const std::vector<std::string>& extraRoots) {
  (void)bold;
  const std::string clicked =
      paragraph(*app.ui, text, false, size, findLinks(text, app, extraRoots));
  if (!clicked.empty()) openLink(app, clicked);
}

void linkIconParagraph(AppState& app, std::string_view text, Icon icon,
                       const std::vector<std::string>& extraRoots) {
  const std::string clicked = iconParagraph(*app.ui, text, icon, findLinks(text, app, extraRoots));
  if (!clicked.empty()) openLink(app, clicked);
}

}  // namespace torlen
