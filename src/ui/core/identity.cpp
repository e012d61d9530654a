/*
 * Derives widget ids by hashing a label onto the id on top of the context's id stack, and keeps
 * widget state between frames in ctx.states under such an id. pushId and pushIdNum scope the ids
 * that follow, and each needs a matching popId, or later ids change and lose their state. The
 * state getters all go through typedState, which creates the state on first use and shares its
 * ownership with the map.
 */
#include <farmhash.h>
#include <string.h>

#include <charconv>

#include "base/errors.h"
#include "ui/core/context.h"

namespace torlen {

namespace {

constexpr WidgetId kRootParent = 0x9E3779B9u;

template <class T>
std::shared_ptr<T> typedState(UiContext& ctx, WidgetId id) {
  auto& slot = ctx.states[id];
  // An empty slot or one holding another type fails the cast and gets a fresh state, so an id must
  // keep to one state type or the earlier state is dropped.
  if (auto s = std::dynamic_pointer_cast<T>(slot)) return s;
  auto fresh = std::make_shared<T>();
  slot = fresh;
  return fresh;
}

// label, "#" and the decimal digits of n, in a buffer on the stack when it fits.
template <class F>
auto withNumbered(std::string_view label, std::int64_t n, F&& f) {
  char small[96];
  std::string big;
  char* out = small;
  // "#", a sign and 19 digits need at most 21 bytes, so a label of up to 74 bytes stays in the 96
  // on the stack. The view passed to f ends with this call.
  const std::size_t need = label.size() + 22;
  if (need > sizeof small) {
    big.resize(need);
    out = big.data();
  }
  std::copy(label.begin(), label.end(), out);
  char* p = out + label.size();
  *p++ = '#';
  p = std::to_chars(p, out + need, n).ptr;
  return f(std::string_view(out, static_cast<std::size_t>(p - out)));
}

}  // namespace

WidgetId widgetIdFrom(WidgetId parent, std::string_view label) {
  const std::uint64_t h = util::Fingerprint64(label.data(), label.size());
  // The parent joins the hash before the mixing steps, so one label under two parents gives
  // different ids. Unsigned overflow wraps, which the mixing relies on.
  std::uint64_t c = parent + h;
  c *= 1025;
  c ^= c >> 6;
  c *= 9;
  c ^= c >> 11;
  c *= 32769;
  return c;
}

WidgetId widgetId(const UiContext& ctx, std::string_view label) {
  return widgetIdFrom(ctx.idStack.empty() ? kRootParent : ctx.idStack.back(), label);
}

WidgetId widgetIdNum(const UiContext& ctx, std::string_view label, std::int64_t n) {
  return withNumbered(label, n, [&](std::string_view s) { return widgetId(ctx, s); });
}

void pushId(UiContext& ctx, std::string_view label) { ctx.idStack.push_back(widgetId(ctx, label)); }

void pushIdNum(UiContext& ctx, std::int64_t n) { ctx.idStack.push_back(widgetIdNum(ctx, "", n)); }

void popId(UiContext& ctx) {
  if (ctx.idStack.empty()) throw IndexError("popId: the id stack is empty");
  ctx.idStack.pop_back();
}

// A password typed into the field must not outlive its state in freed memory.
TextFieldState::~TextFieldState() {
  ::explicit_bzero(buffer.data(), buffer.size());
  ::explicit_bzero(undoText.data(), undoText.size());
  ::explicit_bzero(redoText.data(), redoText.size());
}

std::shared_ptr<TextFieldState> textFieldState(UiContext& ctx, WidgetId id) {
  return typedState<TextFieldState>(ctx, id);
}
std::shared_ptr<ScrollState> scrollState(UiContext& ctx, WidgetId id) {
  return typedState<ScrollState>(ctx, id);
}
std::shared_ptr<WidgetMemo> widgetMemo(UiContext& ctx, WidgetId id) {
  return typedState<WidgetMemo>(ctx, id);
}
std::shared_ptr<ColorPickerState> colorPickerState(UiContext& ctx, WidgetId id) {
  return typedState<ColorPickerState>(ctx, id);
}

void resetScrollStates(UiContext& ctx) {
  for (auto& [id, state] : ctx.states)
    if (auto* s = dynamic_cast<ScrollState*>(state.get())) {
      s->offset = 0;
      s->dragging = false;
    }
}

}  // namespace torlen
