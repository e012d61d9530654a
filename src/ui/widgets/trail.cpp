#include "ui/widgets/trail.h"

#include "base/utf8.h"

namespace torlen {

namespace {

struct UiTrailState {
  std::vector<std::string> entries;
  std::int64_t count = 0;
  std::function<void()> changed;
};

UiTrailState& trailState() {
  static UiTrailState state;
  return state;
}

// The longest leading part of text within max bytes that ends on a character boundary.
std::string_view cutOnCharacter(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    nextCodePoint(text, pos);
    if (pos > max) break;
    end = pos;
  }
  return text.substr(0, end);
}

}  // namespace

const std::vector<std::string>& uiTrail() { return trailState().entries; }
std::int64_t uiTrailCount() { return trailState().count; }
std::function<void()>& onUiTrailChanged() { return trailState().changed; }

void recordTrail(std::string_view text) {
  UiTrailState& t = trailState();
  if (text.empty()) return;
  // A cut entry never equals its uncut text, so a long text is stored again each time.
  if (!t.entries.empty() && t.entries.back() == text) return;
  if (t.entries.size() >= kUiTrailLength) t.entries.erase(t.entries.begin());
  t.entries.emplace_back(cutOnCharacter(text, kUiTrailEntryBytes));
  t.count += 1;
  if (t.changed) t.changed();
}

void resetUiTrail() {
  UiTrailState& t = trailState();
  t.entries.clear();
  t.count = 0;
  t.changed = nullptr;
}

}  // namespace torlen
