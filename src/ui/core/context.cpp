/*
 * Runs the frame cycle of a user interface whose widgets describe themselves anew each frame.
 * inputForOneFrame says how many queued events fit in one frame, feedInputEvent gathers them in
 * the UiContext, beginUiFrame settles popups and focus and resets the per-frame state, and after
 * the widgets have run endUiFrame acts on what they recorded and clears the input. A widget cannot
 * know what is drawn after it, so several lists exist twice: one is filled now while the one from
 * the last frame is read.
 */
#include "ui/core/context.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torlen {

namespace {

// The right and bottom edges lie outside, so a point on the border of two adjoining rectangles
// hits only one of them.
bool contains(const UiRect& r, Vec2 p) {
  return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h;
}

// Each press keeps the length of the text typed so far, which preserves the order of keys and
// characters: for "a", Left, "b" the Left press holds 1.
void pushKey(UiContext& ctx, KeyCode key, std::uint8_t modifiers, bool repeat) {
  ctx.keys.push_back(KeyPress{key, modifiers, repeat, ctx.typedText.size()});
}

void removeKeys(UiContext& ctx, KeyCode key) {
  std::erase_if(ctx.keys, [key](const KeyPress& k) { return k.key == key; });
}

// Moves the content up so that the focused field stays clear of the on-screen keyboard. The target
// is worked out first; the offset then eases towards it over several frames.
void applyKeyboardOffset(UiContext& ctx) {
  const double kb = static_cast<double>(ctx.keyboardHeight);
  double target = 0;
  if (kb > 0 && ctx.textInputOn) {
    // With no field rectangle this frame, the last target stays, so the content does not jump back
    // while the keyboard is up.
    if (ctx.focusRect.h > 0) {
      const double clear = 12 * ctx.scale;
      // The second term lifts the field's bottom above the keyboard, the first stops its top from
      // leaving the window. At scale 2, with a window 2000 high, a keyboard of 800 and a field at
      // y 1500 that is 60 high, they are 1476 and 384, so the target is 384.
      const double t =
          std::min(ctx.focusRect.y - clear, ctx.focusRect.y + ctx.focusRect.h + clear -
                                                (static_cast<double>(ctx.windowHeight) - kb));
      ctx.keyboardTarget = std::clamp(t, 0.0, kb);
    }
    target = ctx.keyboardTarget;
  } else {
    ctx.keyboardTarget = 0;
  }
  if (ctx.keyboardOffset == target) return;
  const bool anyHeld =
      std::any_of(ctx.buttonsHeld.begin(), ctx.buttonsHeld.end(), [](bool b) { return b; });
  // The offset is part of each pointer position, so moving it during a press would look like a
  // drag. The move waits for the release, and needsFrame asks for another frame to try again.
  if (anyHeld) {
    ctx.needsFrame = true;
    return;
  }
  // The cap at 1 prevents overshoot: a frame of 0.1 s would give 1.4, one of 1/60 s covers about
  // 23% of the way.
  const double k = std::min(1.0, 14 * ctx.dt);
  const double snap = std::max(1.0, ctx.scale);
  // Easing alone would only creep closer, so the last pixel or so is taken in one step. A frame
  // with no elapsed time jumps straight to the target.
  if (std::abs(target - ctx.keyboardOffset) <= snap || ctx.dt <= 0) {
    ctx.keyboardOffset = target;
  } else {
    ctx.keyboardOffset += (target - ctx.keyboardOffset) * k;
    if (ctx.keyboardOffset != target) ctx.needsFrame = true;
  }
}

// While a modal window or a popup with fields is open, Tab cycles through its fields alone and
// nothing beneath it keeps the keyboard: the focusables of lower layers are dropped.
void keepFocusInTopLayer(UiContext& ctx) {
  if (ctx.focusableLayers.size() != ctx.focusables.size()) return;  // added past addFocusable
  // The smallest int means no limit. With both a modal window and a popup in play, the higher
  // layer decides.
  int lowest = ctx.modal ? ctx.modalLayer : std::numeric_limits<int>::min();
  if (ctx.popupId != 0 && ctx.popupLayer != std::numeric_limits<int>::max() &&
      std::any_of(ctx.focusableLayers.begin(), ctx.focusableLayers.end(),
                  [&](int layer) { return layer >= ctx.popupLayer; }))
    lowest = std::max(lowest, ctx.popupLayer);
  if (lowest == std::numeric_limits<int>::min()) return;
  const bool withWindows = ctx.focusableWindows.size() == ctx.focusables.size();
  std::size_t kept = 0;
  // Packs the parallel lists in place. kept never passes i, so no entry is overwritten before it
  // is read, and the lists stay in step.
  for (std::size_t i = 0; i < ctx.focusables.size(); ++i)
    if (ctx.focusableLayers[i] >= lowest) {
      ctx.focusables[kept] = ctx.focusables[i];
      ctx.focusableLayers[kept] = ctx.focusableLayers[i];
      if (withWindows) ctx.focusableWindows[kept] = ctx.focusableWindows[i];
      ++kept;
    }
  ctx.focusables.resize(kept);
  ctx.focusableLayers.resize(kept);
  if (withWindows) ctx.focusableWindows.resize(kept);
}

// What Tab cycles through: last frame's focusables of the window that holds the focus (a
// floating window's fields, or the main window's panels), all of them when nothing listed has
// the focus.
std::vector<WidgetId> tabCycle(const UiContext& ctx) {
  const auto& list = ctx.lastFocusables;
  const auto& windows = ctx.lastFocusableWindows;
  // Without a window for each entry the fields cannot be told apart by window, so Tab goes through
  // all of them.
  if (windows.size() != list.size()) return list;
  const auto at = std::find(list.begin(), list.end(), ctx.focusId);
  if (ctx.focusId == 0 || at == list.end()) return list;
  const UiWindow* window = windows[static_cast<std::size_t>(at - list.begin())];
  std::vector<WidgetId> cycle;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (windows[i] == window) cycle.push_back(list[i]);
  return cycle;
}

}  // namespace

UiContextRef newUiContext(const OsWindowRef& window, const Renderer2DRef& renderer,
                          const GlyphAtlasPtr& regularAtlas, const GlyphAtlasPtr& boldAtlas) {
  auto ctx = std::make_shared<UiContext>();
  ctx->window = window;
  ctx->renderer = renderer;
  ctx->regularAtlas = regularAtlas;
  ctx->boldAtlas = boldAtlas;
  ctx->theme = lightTheme();
  ctx->scale = window ? window->scale : 1.0;
  if (renderer) {
    renderer->regularAtlas = regularAtlas;
    renderer->boldAtlas = boldAtlas;
  }
  if (window) {
    // The callback is handed to the window, which the context itself refers to. A weak pointer
    // keeps the callback from holding the context alive, and the test answers false once the
    // context is gone.
    std::weak_ptr<UiContext> weak = ctx;
    setTouchRegionTest(*window, [weak](double x, double y) {
      const UiContextRef c = weak.lock();
      return c && touchScrollHit(*c, Vec2{x, y + c->keyboardOffset});
    });
  }
  return ctx;
}

void feedInputEvent(UiContext& ctx, const InputEvent& e) {
  double y = e.y;
  // The content is drawn shifted up by keyboardOffset, so pointer positions get it added back:
  // with an offset of 384, a press at window y 1116 means layout y 1500.
  switch (e.kind) {
    case ieMouseMove:
    case ieMouseDown:
    case ieMouseUp:
    case ieWheel:
    case ieTouchScroll:
    case ieRotate:
      if (ctx.keyboardOffset != 0) y += ctx.keyboardOffset;
      break;
    default:
      break;
  }
  const Vec2 pos{e.x, y};
  // Buttons and keys index fixed arrays; anything past them is ignored.
  const bool buttonOk = e.button < ctx.buttonsHeld.size();
  const bool keyOk = e.key < ctx.keysHeld.size();
  switch (e.kind) {
    case ieMouseMove:
      ctx.mouse = pos;
      ctx.touch = e.touch;
      break;
    case ieMouseDown: {
      if (!buttonOk) break;
      ctx.touch = e.touch;
      ctx.mouse = pos;
      ctx.buttonsHeld[e.button] = true;
      ctx.buttonsPressed[e.button] = true;
      ctx.pressPos = pos;
      // A double click needs the same button within 0.35 s and less than 4 scaled pixels of
      // movement. Setting the time to 0 afterwards makes a third quick click start a new pair.
      const double dist = std::hypot(pos.x - ctx.lastClickPos.x, pos.y - ctx.lastClickPos.y);
      if (ctx.time - ctx.lastClickTime[e.button] < 0.35 && dist < 4 * ctx.scale) {
        ctx.doubleClicked[e.button] = true;
        ctx.lastClickTime[e.button] = 0;
      } else {
        ctx.lastClickTime[e.button] = ctx.time;
      }
      ctx.modifiers = e.mods;
      ctx.lastClickPos = pos;
      break;
    }
    case ieMouseUp:
      if (!buttonOk) break;
      ctx.mouse = pos;
      ctx.buttonsHeld[e.button] = false;
      ctx.buttonsReleased[e.button] = true;
      ctx.modifiers = e.mods;
      break;
    case ieDoubleClick:
      if (buttonOk) ctx.doubleClicked[e.button] = true;
      break;
    case ieWheel:
      ctx.wheel.x += e.dx;
      ctx.wheel.y += e.dy;
      ctx.modifiers = e.mods;
      break;
    case ieKeyDown:
      if (!keyOk) break;
      pushKey(ctx, e.key, e.mods, e.repeat);
      ctx.keysHeld[e.key] = true;
      ctx.modifiers = e.mods;
      if (e.key == keyTab) {
        ctx.tabPressed = true;
        ctx.tabBackward = (e.mods & keyModShift) != 0;
      }
      break;
    case ieKeyUp:
      if (!keyOk) break;
      ctx.keysHeld[e.key] = false;
      ctx.modifiers = e.mods;
      break;
    case ieText:
      ctx.typedText.push_back(e.rune);
      break;
    // Releases that happen while another window has the focus may not arrive here, so everything
    // held is let go, and an open popup closes.
    case ieFocusLost:
      ctx.buttonsHeld.fill(false);
      ctx.keysHeld.fill(false);
      ctx.popupFlag = false;
      ctx.popupId = 0;
      ctx.menuBarActive = false;
      break;
    case ieMouseLeave:
      ctx.mouse = Vec2{kPointerAway, kPointerAway};
      break;
    case ieCaptureLost:
      ctx.buttonsHeld.fill(false);
      break;
    case ieScaleChanged:
      ctx.scale = e.scale * ctx.zoom;
      break;
    case ieTouchScroll:
      // panPos keeps the finger's position while the mouse is moved away, so nothing appears
      // hovered during a pan.
      ctx.panPos = pos;
      ctx.mouse = Vec2{kPointerAway, kPointerAway};
      if (e.value == 0) ctx.panOwner = 0;
      // Several pan events can arrive in one frame, so their distances add up; endUiFrame sets the
      // sum back to 0.
      ctx.panDelta += e.dy;
      break;
    case ieRotate:
      ctx.mouse = pos;
      if (e.value == 0) ctx.rotateBegan = true;
      ctx.rotateDelta += e.dx;
      break;
    default:
      break;
  }
}

namespace {

bool isModifierKey(KeyCode key) {
  return key == keyShift || key == keyControl || key == keyAlt || key == keySuper;
}

// The keys beginUiFrame acts on before the widgets: Tab moves the focus, Escape closes a popup.
bool movesFocusFirst(KeyCode key) { return key == keyTab || key == keyEscape; }

}  // namespace

// Returns how many leading events to feed now; the rest belong to later frames. For "a", Tab, Tab
// release, "b" the first call gives 1, the next gives 2 for Tab and its release, and the last
// gives 1. The result is 0 only for an empty list, so a caller always gets on.
std::size_t inputForOneFrame(std::span<const InputEvent> events) {
  // beginUiFrame moves the focus for a Tab, an Escape or a press before any widget reads the
  // frame's typing, so such an event opens a frame of its own when something was typed before
  // it; Enter is read by the focused field in the order typed, so it only ends the frame.
  bool ends = false, buttonLast = false, keyRead = false, typed = false, wheelRead = false;
  KeyCode endingKey = keyNone;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    if (ends) {
      // A double click comes with its press, and the key that ended the frame with its release.
      if (buttonLast && e.kind == ieDoubleClick) {
        buttonLast = false;
        continue;
      }
      if (endingKey != keyNone && e.kind == ieKeyUp && e.key == endingKey) {
        endingKey = keyNone;
        continue;
      }
      return i;
    }
    switch (e.kind) {
      case ieMouseDown:
        if (typed) return i;
        [[fallthrough]];
      // A release ends the frame as well, so a fast click shows its press in one frame and its
      // release in the next.
      case ieMouseUp:
        ends = true;
        buttonLast = e.kind == ieMouseDown;
        break;
      case ieMouseMove:
      case ieTouchScroll:
        // The context has one pointer position per frame, so a move after a wheel turn would apply
        // the turn to whatever lies at the new place.
        if (wheelRead) return i;
        break;
      case ieWheel:
        wheelRead = true;
        break;
      case ieText:
        typed = true;
        break;
      case ieKeyDown:
      case ieKeyUp:
        if (isModifierKey(e.key)) {
          // One modifiers value serves the whole frame, so a change after a key or wheel event
          // would alter what that event meant.
          if (keyRead || wheelRead) return i;
        } else if (e.kind == ieKeyDown) {
          if (movesFocusFirst(e.key) && typed) return i;
          // A plain key such as Backspace counts as typing too, since it must reach the field that
          // has the focus now.
          keyRead = typed = true;
          ends = movesFocusFirst(e.key) || e.key == keyEnter || e.key == keyKpEnter;
          if (ends) endingKey = e.key;
        }
        break;
      default:
        break;
    }
  }
  return events.size();
}

// Must run after the frame's events are fed and before any widget. Popups are handled first, then
// the focus, because a press or Escape used up by a popup must not act again further down.
void beginUiFrame(UiContext& ctx, double dt) {
  ctx.time += dt;
  ctx.dt = dt;
  ctx.frameCount += 1;
  if (ctx.window) {
    ctx.windowWidth = ctx.window->width;
    ctx.windowHeight = ctx.window->height;
    ctx.scale = ctx.window->scale * ctx.zoom;
  }
  if (ctx.renderer) beginFrame2D(*ctx.renderer, ctx.windowWidth, ctx.windowHeight);
  ctx.layoutDepth = 0;
  ctx.idStack.clear();
  // Counters restart at 0; their entries stay (up to a bound), so a steady frame allocates none.
  if (ctx.rowCounters.size() > 4096) ctx.rowCounters.clear();
  for (auto& [parent, count] : ctx.rowCounters) count = 0;
  ctx.stackedRows = 0;
  if (ctx.collectLabels) {
    ctx.labelRects.clear();
    ctx.labelTexts.clear();
  }
  ctx.shownButtons.clear();
  beginArea(ctx, UiRect{0, 0, static_cast<double>(ctx.windowWidth),
                        static_cast<double>(ctx.windowHeight)});
  // What the widgets recorded last frame becomes what this frame tests against, so a widget drawn
  // early can tell that something drawn later lies over it.
  ctx.covers = ctx.newCovers;
  ctx.newCovers.clear();
  std::swap(ctx.blockers, ctx.newBlockers);
  ctx.newBlockers.clear();
  ctx.lastHotId = ctx.hotId;
  ctx.hotId = 0;
  ctx.hotLayer = -1;
  ctx.cursor = curArrow;
  ctx.modal = false;
  ctx.needsFrame = false;
  ctx.layoutUnsettled = false;
  ctx.presentAsDrawn = false;
  ctx.modalLayer = 0;
  ctx.lastTopModalId = ctx.topModalId;
  ctx.topModalId = 0;
  ctx.lastTopWindowId = ctx.topWindowId;
  ctx.topWindowId = 0;
  ctx.shownWindows.clear();
  ctx.wantTextInput = false;
  // A request made at any moment is turned into a flag that holds for exactly one whole frame, so
  // widgets at both ends of the frame see it.
  ctx.commitFocusedEdit = ctx.commitEditRequested;
  ctx.commitEditRequested = false;
  ctx.menuOpenedThisFrame = 0;
  ctx.helpOnMenuItem = false;
  ctx.windowStack.clear();
  ctx.lastHelpIndex = ctx.helpIndex;
  ctx.lastHelpRect = ctx.helpRect;
  ctx.helpIndex = -1;
  ctx.helpRect = UiRect{};
  ctx.focusRect = UiRect{};
  ctx.labelContext.clear();

  // After the swap the new list still holds entries from two frames ago, so it has to be cleared.
  std::swap(ctx.lastFocusables, ctx.focusables);
  ctx.focusables.clear();
  ctx.focusableLayers.clear();
  std::swap(ctx.lastFocusableWindows, ctx.focusableWindows);
  ctx.focusableWindows.clear();
  // A requested focus takes effect only here, at the start of the frame.
  if (ctx.pendingFocus != 0) {
    ctx.focusId = ctx.pendingFocus;
    ctx.pendingFocus = 0;
  }

  const bool leftDown = ctx.buttonsPressed[kLeftButton],
             rightDown = ctx.buttonsPressed[kRightButton];
  // The frame test spares a young popup: with popupFrame 9 a press in frame 10 leaves it open, one
  // in frame 11 can close it.
  if (ctx.popupId != 0 && (leftDown || rightDown) && ctx.popupFrame < ctx.frameCount - 1 &&
      !contains(ctx.popupRect, ctx.mouse)) {
    const bool inCover = std::any_of(ctx.covers.begin(), ctx.covers.end(), [&](const CoverRect& c) {
      return c.layer > ctx.popupLayer && contains(c.rect, ctx.mouse);
    });
    // A cover on a higher layer, such as something opened from the popup, counts as part of it.
    // Otherwise the press closes the popup and is used up, so it neither reaches a widget beneath
    // nor clears the focus.
    if (!inCover) {
      ctx.popupId = 0;
      ctx.popupFlag = false;
      ctx.menuBarActive = false;
      ctx.buttonsPressed[kLeftButton] = false;
      ctx.buttonsPressed[kRightButton] = false;
    }
  }
  if (ctx.popupId != 0 && keyPressed(ctx, keyEscape, 0, false)) {
    ctx.popupId = 0;
    ctx.popupFlag = false;
    ctx.menuBarActive = false;
    // Removing the key keeps the same Escape from also acting on what lies under the popup.
    removeKeys(ctx, keyEscape);
  }
  // A press takes the focus from everything; a widget that wants it has to claim it again during
  // this frame.
  if (ctx.buttonsPressed[kLeftButton] && ctx.popupId == 0) {
    ctx.focusId = 0;
    ctx.pendingFocus = 0;
  }
  // A focused widget that set tabOwner gets Tab itself. The claim is wiped at the end of this
  // function, so it has to be renewed each frame.
  if (ctx.tabPressed && !(ctx.tabOwner != 0 && ctx.tabOwner == ctx.focusId) &&
      !ctx.lastFocusables.empty()) {
    const std::vector<WidgetId> list = tabCycle(ctx);
    const auto n = static_cast<std::ptrdiff_t>(list.size());
    std::ptrdiff_t at = -1;
    for (std::ptrdiff_t i = n - 1; i >= 0; --i)
      if (list[static_cast<std::size_t>(i)] == ctx.focusId) {
        at = i;
        break;
      }
    // With nothing focused, Tab starts at the first field and Shift+Tab at the last. Otherwise it
    // wraps: back from 0 in a list of 3 is (0 + 3 - 1) % 3 = 2.
    std::ptrdiff_t next;
    if (at < 0)
      next = ctx.tabBackward ? n - 1 : 0;
    else
      next = ctx.tabBackward ? (at + n - 1) % n : (at + 1) % n;
    ctx.focusId = list[static_cast<std::size_t>(next)];
    removeKeys(ctx, keyTab);
  }
  ctx.tabOwner = 0;
  ctx.tabPressed = false;
}

// Must run after the last widget. The steps depend on each other: the focus is settled before text
// input is switched, and both before the keyboard offset, which the renderer then uses.
void endUiFrame(UiContext& ctx) {
  keepFocusInTopLayer(ctx);
  if (ctx.focusId != 0) {
    const auto has = [&](const std::vector<WidgetId>& v) {
      return std::find(v.begin(), v.end(), ctx.focusId) != v.end();
    };
    // The focus is dropped only if its widget was listed last frame and is missing now. One in
    // neither list may belong to a widget about to appear, so it stays.
    if (!has(ctx.focusables) && has(ctx.lastFocusables)) ctx.focusId = 0;
  }
  const bool want = ctx.wantTextInput || ctx.focusId != 0;
  // The window is told only when text input goes on or off; a requested restart matters only while
  // it stays on.
  if (want != ctx.textInputOn) {
    ctx.textInputOn = want;
    if (ctx.window) textInputActive(*ctx.window, want);
  } else if (want && ctx.restartTextInput && ctx.window) {
    textInputChanged(*ctx.window);
  }
  ctx.restartTextInput = false;
  if (ctx.textInputOn) {
    UiRect caret;
    if (ctx.imeSet) {
      caret = ctx.imeCaret;
      // Turns the layout position into a window position, the reverse of what feedInputEvent does
      // with the pointer.
      caret.y -= ctx.keyboardOffset;
    } else {
      // No field supplied its text this frame, so the old text and selection are cleared rather
      // than passed on to the window.
      ctx.imeText.clear();
      ctx.imeSelStart = ctx.imeSelEnd = 0;
      if (ctx.focusRect.h > 0)
        caret = UiRect{ctx.focusRect.x + ctx.focusRect.w / 2, ctx.focusRect.y, 0, ctx.focusRect.h};
      else
        caret = UiRect{0.5 * static_cast<double>(ctx.windowWidth),
                       0.3 * static_cast<double>(ctx.windowHeight), 0, textPx(ctx)};
    }
    ctx.imeCaret = caret;
    if (ctx.window) {
      setTextInputState(*ctx.window, ctx.imeText, ctx.imeSelStart, nullptr);
      flushTextInput(*ctx.window);
    }
  }
  ctx.imeSet = false;
  applyKeyboardOffset(ctx);
  // The time is reset only when the hovered widget changes, so ctx.time - hotSince tells how long
  // the pointer has rested on it.
  if (ctx.hotId != ctx.lastHotId) ctx.hotSince = ctx.time;
  if (ctx.helpIndex != ctx.helpSeen) {
    ctx.helpSeen = ctx.helpIndex;
    ctx.helpSince = ctx.time;
  }
  // Checked after the widgets have run, so the active widget still sees the frame in which its
  // button is released.
  if (std::none_of(ctx.buttonsHeld.begin(), ctx.buttonsHeld.end(), [](bool b) { return b; }))
    ctx.activeId = 0;
  ctx.buttonsPressed.fill(false);
  ctx.buttonsReleased.fill(false);
  ctx.doubleClicked.fill(false);
  ctx.rotateBegan = false;
  ctx.wheel = Vec2{};
  ctx.panDelta = 0;
  ctx.rotateDelta = 0;
  // touchScrollHit can be called by the window between frames, so it reads these finished lists
  // and not the ones being filled.
  std::swap(ctx.scrollRegions, ctx.newScrollRegions);
  ctx.newScrollRegions.clear();
  ctx.touchCovers = ctx.newCovers;
  ctx.keys.clear();
  ctx.typedText.clear();
  ctx.prevMouse = ctx.mouse;
  if (ctx.window && ctx.cursor != ctx.cursorSet) {
    setCursor(*ctx.window, ctx.cursor);
    ctx.cursorSet = ctx.cursor;
  }
  // A frame whose layout has not settled can be held back, unless presentAsDrawn asks for it to be
  // shown anyway.
  if (ctx.renderer && !(ctx.holdUnsettledFrame && ctx.layoutUnsettled && !ctx.presentAsDrawn)) {
    ctx.renderer->yOffset = ctx.keyboardOffset;
    flushRenderer2D(*ctx.renderer);
  }
}

// Discards gathered input without running widgets and closes any popup. Held buttons, held keys
// and the focus are kept.
void dropFrameInput(UiContext& ctx) {
  ctx.buttonsPressed.fill(false);
  ctx.buttonsReleased.fill(false);
  ctx.doubleClicked.fill(false);
  ctx.rotateBegan = false;
  ctx.wheel = Vec2{};
  ctx.panDelta = 0;
  ctx.rotateDelta = 0;
  ctx.keys.clear();
  ctx.typedText.clear();
  ctx.activeId = 0;
  ctx.popupId = 0;
  ctx.popupFlag = false;
  ctx.menuBarActive = false;
  ctx.prevMouse = ctx.mouse;
}

// True if a scrollable region lies under p with nothing in front of it. A cover must be on a
// higher layer to hide the region, but a non-scrollable region hides it from the same layer too.
bool touchScrollHit(const UiContext& ctx, Vec2 p) {
  for (const ScrollRegion& r : ctx.scrollRegions) {
    if (!r.scrollable || !contains(r.rect, p)) continue;
    const bool hidden =
        std::any_of(ctx.touchCovers.begin(), ctx.touchCovers.end(),
                    [&](const CoverRect& c) { return c.layer > r.layer && contains(c.rect, p); }) ||
        std::any_of(ctx.scrollRegions.begin(), ctx.scrollRegions.end(), [&](const ScrollRegion& o) {
          return !o.scrollable && o.layer >= r.layer && contains(o.rect, p);
        });
    if (!hidden) return true;
  }
  return false;
}

// Without exact, extra modifiers are allowed: asking for Ctrl also accepts Ctrl+Shift, and asking
// for 0 accepts any combination.
bool keyPressed(const UiContext& ctx, KeyCode key, std::uint8_t modifiers, bool exact) {
  return std::any_of(ctx.keys.begin(), ctx.keys.end(), [&](const KeyPress& k) {
    return k.key == key &&
           (exact ? k.modifiers == modifiers : (k.modifiers & modifiers) == modifiers);
  });
}
// Drops every press of the key in this frame, repeats included, so widgets that run later do not
// see it.
void consumeKey(UiContext& ctx, KeyCode key) { removeKeys(ctx, key); }
bool deletePressed(const UiContext& ctx) { return keyPressed(ctx, keyDelete, 0, false); }
void consumeDeleteKey(UiContext& ctx) { removeKeys(ctx, keyDelete); }
bool keyHeld(const UiContext& ctx, KeyCode key) {
  return key < ctx.keysHeld.size() && ctx.keysHeld[key];
}
bool shiftHeld(const UiContext& ctx) {
  return (ctx.modifiers & keyModShift) || keyHeld(ctx, keyShift);
}
bool ctrlHeld(const UiContext& ctx) {
  return (ctx.modifiers & keyModCtrl) || keyHeld(ctx, keyControl);
}
bool altHeld(const UiContext& ctx) { return (ctx.modifiers & keyModAlt) || keyHeld(ctx, keyAlt); }

void requestTextInputRestart(UiContext& ctx) { ctx.restartTextInput = true; }
void noteFocusedFieldRect(UiContext& ctx, const UiRect& rect) { ctx.focusRect = rect; }

// Has to be called in each frame the field has the focus, because endUiFrame clears imeSet. The
// caret is given in layout coordinates.
void setTextInputContext(UiContext& ctx, std::string_view text, std::int64_t selStart,
                         std::int64_t selEnd, const UiRect& caret) {
  const TextWindow w = textWindow(text, selStart, selEnd);
  ctx.imeSet = true;
  ctx.imeText.assign(w.slice);
  ctx.imeSelStart = w.a;
  ctx.imeSelEnd = w.b;
  ctx.imeCaret = caret;
}

// Cuts a long text to a slice around the selection, with a and b moved to match. For 10000 bytes
// and a caret at 5300 the slice is 2000 to 8000 and the caret becomes 3300. The bounds move in
// steps of 2000, so the slice's place stays the same while the caret moves between 4000 and 5999.
TextWindow textWindow(std::string_view text, std::int64_t a, std::int64_t b) {
  const auto len = static_cast<std::int64_t>(text.size());
  const std::int64_t lo = std::min(a, b), hi = std::max(a, b);
  if (hi - lo + 4000 >= len) return {text, a, b};
  // Bytes 0x80 to 0xBF continue a UTF-8 character. Both ends move outward past them, so no
  // character is split.
  const auto continuation = [&](std::int64_t i) {
    const auto c = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    return c >= 0x80 && c <= 0xBF;
  };
  std::int64_t start = std::max<std::int64_t>(0, lo / 2000 * 2000 - 2000);
  while (start > 0 && continuation(start)) --start;
  std::int64_t end = std::min(len, hi / 2000 * 2000 + 4000);
  while (end < len && continuation(end)) ++end;
  return {text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
          a - start, b - start};
}

// These wrappers pass on the context's theme and scale, so sizes follow the window's scale and the
// zoom.
double textPx(const UiContext& ctx) { return textPx(ctx.theme, ctx.scale); }
double smallTextPx(const UiContext& ctx) { return smallTextPx(ctx.theme, ctx.scale); }
double titleTextPx(const UiContext& ctx) { return titleTextPx(ctx.theme, ctx.scale); }
double rowPx(const UiContext& ctx) { return rowPx(ctx.theme, ctx.scale); }
double boxPx(const UiContext& ctx) { return boxPx(ctx.theme, ctx.scale); }
double gapPx(const UiContext& ctx) { return gapPx(ctx.theme, ctx.scale); }
double insetPx(const UiContext& ctx) { return insetPx(ctx.theme, ctx.scale); }
double cornerRadius(const UiContext& ctx) { return cornerRadius(ctx.theme, ctx.scale); }
double toolTilePx(const UiContext& ctx) { return toolTilePx(ctx.scale); }
// touch comes from the latest pointer move or press, so the choice can change when the user
// switches between finger and mouse.
double pickSize(const UiContext& ctx, double a, double b) {
  return pickSize(a, b, ctx.scale, ctx.touch);
}

}  // namespace torlen
