/*
 * Draws what greets the user at the start: a splash that fades with the clock, a welcome page, and
 * the licence agreement. The splash depends only on the time since app.splash.startTime. The
 * welcome page starts new, recent and example jobs by handing each choice to other functions and
 * loads nothing itself. For the agreement, offerAgreement decides whether its window is open and
 * agreementPage draws it and applies the answer, both through app.agreement. Acceptance is stored
 * in the settings as the program version, so a different version asks again.
 */
#include "app/window/start_pages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "app/shell_clock.h"
#include "app/window/window_steps.h"
#include "base/constants.h"
#include "base/date_text.h"
#include "base/errors.h"
#include "base/version.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "help/viewer/viewer.h"
#include "richtext/layout/layout.h"
#include "richtext/richdoc/richdoc.h"
#include "paperwork/notes/notes.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The included text becomes the initialiser of this array, so it has to consist of string
// literals.
constexpr char kAgreementMarkdown[] =
#include "builtin_agreement.inc"
    ;

// The agreement's window and its text box, at UI scale 1.
constexpr double kAgreementWidth = 640, kAgreementHeight = 600, kAgreementBoxHeight = 440;

// A start time of 0 stands for no splash: the infinite age fails both time limits below.
double splashAge(const AppState& app) {
  if (app.splash.startTime == 0) return kInf;
  return shellNow() - app.splash.startTime;
}

// The colour's own alpha is scaled, not replaced, so a shadow of alpha 0.4 faded by 0.5 ends at
// 0.2.
Color faded(Color c, double alpha) {
  c.a = static_cast<float>(c.a * alpha);
  return c;
}

// The file's last change as a short local date, or empty when it cannot be read.
std::string modifiedDate(const std::string& path) {
  std::error_code error;
  // With the error code a file that is missing or cannot be reached gives an empty date instead of
  // an exception.
  const auto stamp = std::filesystem::last_write_time(path, error);
  if (error) return "";
  // The file clock may count from another epoch, so the stamp is converted to system time before
  // its seconds are taken.
  const auto system = std::chrono::file_clock::to_sys(stamp);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
  try {
    return formatShortDate(dateTimeAt(seconds, dzLocal));
  } catch (const ValueError&) {
    return "";
  }
}

void recentRow(AppState& app, const std::string& path, const std::string& name, const UiRect& rect,
               std::int64_t index) {
  UiContext& ui = *app.ui;
  // The hit test comes first so that the hover fill can be drawn beneath the text.
  const Interaction hit = interact(ui, widgetIdNum(ui, "welcome:recent", index), rect);
  if (hit.hovered || hit.held)
    fillRoundRect(*ui.renderer, rect, cornerRadius(ui), ui.theme.hoverFill);
  const double pad = gapPx(ui) * 2;
  const UiRect text{rect.x + pad, rect.y, rect.w - 2 * pad, rect.h};
  const std::string date = modifiedDate(path);
  // Room for the date is taken from the name: with 500 for the text, a date 70 wide and a pad of
  // 16, the name is cut to 414. Without a date it gets the full width.
  const double dateWidth = date.empty() ? 0 : textWidth(ui, date, 0, false) + pad;
  drawUiText(ui, ellipsize(ui, name, text.w - dateWidth, 0), text, ui.theme.textColor, 0, 0, false);
  if (!date.empty()) drawUiText(ui, date, text, ui.theme.dimTextColor, 1, 0, false);
  // The label may be shortened, so the tooltip gives the full path.
  tooltipLast(ui, path);
  // The file is not opened here: closeJobAsking receives the path as an "open:" action.
  if (hit.clicked) closeJobAsking(app, "open:" + path, false);
}

}  // namespace

bool splashVisible(const AppState& app) { return splashAge(app) < kSplashSeconds; }

// Input has a time limit of its own, separate from the one that ends the picture.
bool splashCoversInput(const AppState& app) { return splashAge(app) < kSplashInputSeconds; }

void drawSplash(AppState& app) {
  if (!splashVisible(app) || !app.ui || !app.ui->renderer) return;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double age = splashAge(app);
  // The clamp keeps the card opaque until the remaining time drops below the fade time, then alpha
  // falls evenly to 0. If the splash lasted 2 seconds with a fade of 0.5, alpha at 1.75 seconds
  // would be 0.5.
  const double alpha = std::clamp((kSplashSeconds - age) / kSplashFadeSeconds, 0.0, 1.0);
  const double s = ui.scale;
  const double w = 420 * s, h = 220 * s;
  const UiRect card{std::round((static_cast<double>(ui.windowWidth) - w) / 2),
                    std::round((static_cast<double>(ui.windowHeight) - h) / 2), w, h};
  // The splash opens a 2D frame of its own and flushes it at the end, so its drawing calls must
  // stay between the two.
  beginFrame2D(r, ui.windowWidth, ui.windowHeight);
  drawShadow(r, card, 12 * s, 24 * s, faded(ui.theme.shadowColor, alpha));
  fillRoundRect(r, card, 12 * s, faded(ui.theme.accentColor, alpha));
  const Color text = faded(ui.theme.onAccentTextColor, alpha);
  // A font atlas that is not there leaves out its line of text; the card is drawn regardless.
  if (ui.boldAtlas)
    drawTextAligned(r, *ui.boldAtlas, "Torlen", UiRect{card.x, card.y + 50 * s, w, 70 * s}, 48 * s,
                    text, 0.5);
  if (ui.regularAtlas)
    drawTextAligned(r, *ui.regularAtlas, std::string("Version ") + kTorlenVersion,
                    UiRect{card.x, card.y + 130 * s, w, 30 * s}, textPx(ui), text, 0.5);
  flushRenderer2D(r);
}

// The caller must have set app.ui and its renderer, since unlike drawSplash this does not test
// them.
void drawWelcomePage(AppState& app, const UiRect& whole) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  // The dock is not drawn here: Help docked in the side panel is drawn beside the page.
  UiRect rect = whole;
  if (app.settings.helpPlace == 1 && isHelpShown(app)) {
    // The dock's own width calculation is used with only the right side present, so Help takes its
    // width from the stored dock width. It is capped at 60 percent of the page, 600 in a page 1000
    // wide.
    DockWidthInput in;
    in.windowWidth = whole.w;
    in.scale = s;
    in.rightPresent = in.rightOpen = true;
    in.rightStored = app.dock.rightWidth;
    const double helpW = std::min(whole.w * 0.6, dockSideWidths(in).right);
    rect.w = whole.w - helpW;
    const UiRect side{rect.x + rect.w, whole.y, helpW, whole.h};
    fillRect(*ui.renderer, side, ui.theme.panelFill);
    const UiRect closeRect{side.x + side.w - 30 * s, side.y + 4 * s, 24 * s, 24 * s};
    drawUiText(ui, "Help", UiRect{side.x + 8 * s, side.y + 4 * s, side.w - 48 * s, 24 * s},
               ui.theme.textColor, 0, 0, true);
    const bool closing = toolButtonAt(ui, widgetId(ui, "welcome:closehelp"), icClose, closeRect,
                                      "Close Help", false, false);
    drawHelp(app, UiRect{side.x + 6 * s, side.y + 32 * s, std::max(0.0, side.w - 12 * s),
                         std::max(0.0, side.h - 38 * s)});
    // The click is acted on only after drawHelp has run, so Help is not closed halfway through
    // drawing it.
    if (closing) closeHelp(app);
  }
  const std::vector<std::string> recent = existingRecentFiles(app, kWelcomeRecentCount);
  const double width = std::min(kWelcomeWidth * s, rect.w - 48 * s);
  // An empty list still counts as one row, which holds the "No recent projects" line.
  const double rows = static_cast<double>(std::max<std::size_t>(recent.size(), 1));
  // The height is added up in unscaled units and multiplied by s once. It has to agree with the
  // offsets used below for the rows and the examples, or they would run out of the card.
  const UiRect card{std::round(rect.x + (rect.w - width) / 2), rect.y + kWelcomeTop * s, width,
                    (kWelcomeRecentY + rows * kWelcomeRowHeight + kWelcomeExamplesGap +
                     kWelcomeExamplesHeight + 24) *
                        s};
  const double inset = 24 * s;
  const double inner = card.w - 2 * inset;
  fillRoundRect(*ui.renderer, card, cornerRadius(ui) * 2, ui.theme.panelFill);
  strokeRoundRect(*ui.renderer, card, cornerRadius(ui) * 2, 1, ui.theme.borderColor);

  drawUiText(ui, "Welcome to Torlen", UiRect{card.x + inset, card.y + 24 * s, inner, 40 * s},
             ui.theme.textColor, 0, 24 * s, true);
  drawUiText(ui, std::string("Version ") + kTorlenVersion,
             UiRect{card.x + inset, card.y + 64 * s, inner, 20 * s}, ui.theme.dimTextColor, 0, 0,
             false);

  const double buttonW = kWelcomeButtonWidth * s, buttonH = kWelcomeButtonHeight * s;
  const UiRect newJob{card.x + inset, card.y + kWelcomeButtonsY * s, buttonW, buttonH};
  const UiRect open{newJob.x + buttonW + 12 * s, newJob.y, buttonW, buttonH};
  if (buttonAt(ui, widgetId(ui, "welcome:new"), "New job...", newJob, bkPrimary, icNone, false,
               false))
    openJobSetup(app, true);
  if (buttonAt(ui, widgetId(ui, "welcome:open"), "Open...", open, bkNormal, icNone, false, false)) {
    // Nothing comes back from this call; foOpenProject records what the chosen path is for, and
    // the operation runs later.
    const std::string types[] = {".torlen"};
    chooseSaveFile(app, foOpenProject, types, "", "");
  }

  // The help's first steps, beside the buttons.
  const double linkX = open.x + buttonW + 24 * s;
  // The links get what is left of the card to the right of the buttons. In a narrow card that is
  // 0, and they are then neither drawn nor clickable.
  const UiRect started{linkX, newJob.y, std::max(0.0, card.x + card.w - inset - linkX),
                       buttonH / 2};
  const UiRect helpLink{linkX, newJob.y + buttonH / 2, started.w, buttonH / 2};
  const auto link = [&](std::string_view id, std::string_view text, const UiRect& at) {
    const double tw = std::min(at.w, textWidth(ui, text, 0, false));
    // Only the text itself reacts, not the empty space after it.
    const UiRect hit{at.x, at.y, tw, at.h};
    const Interaction it = interact(ui, widgetId(ui, id), hit);
    if (it.hovered) ui.cursor = curHand;
    drawUiText(ui, text, at, it.hovered ? ui.theme.accentHoverColor : ui.theme.accentColor, 0, 0,
               false);
    return it.clicked;
  };
  if (started.w > 0) {
    if (link("welcome:started", "Getting started", started))
      showHelpTopicById(app, "getting-started");
    if (link("welcome:help", "Torlen Help", helpLink)) showHelpTopic(app, -1);
  }

  drawUiText(ui, "Recent projects", UiRect{card.x + inset, card.y + 164 * s, inner, 24 * s},
             ui.theme.textColor, 0, 0, true);
  const double rowH = kWelcomeRowHeight * s;
  if (recent.empty())
    drawUiText(ui, "No recent projects",
               UiRect{card.x + inset, card.y + kWelcomeRecentY * s, inner, rowH},
               ui.theme.dimTextColor, 0, 0, false);
  // Labels are matched to paths by index, so there must be one for each path, in the same order.
  const std::vector<std::string> names = recentFileLabels(recent);
  for (std::size_t i = 0; i < recent.size(); ++i)
    recentRow(app, recent[i], names[i],
              UiRect{card.x + inset, card.y + kWelcomeRecentY * s + static_cast<double>(i) * rowH,
                     inner, rowH},
              static_cast<std::int64_t>(i));
  drawWelcomeExamples(
      app, UiRect{card.x + inset,
                  card.y + (kWelcomeRecentY + rows * kWelcomeRowHeight + kWelcomeExamplesGap) * s,
                  inner, kWelcomeExamplesHeight * s});

  // The status line has no bar of its own here.
  const std::string_view message = statusLineText(app);
  if (!message.empty())
    drawUiText(ui, message,
               UiRect{rect.x + inset, rect.y + rect.h - 28 * s, rect.w - 2 * inset, 24 * s},
               ui.theme.dimTextColor, 0, 0, false);
}

// The size of the array includes the terminating null, which the subtraction leaves out of the
// view.
std::string_view agreementText() { return {kAgreementMarkdown, sizeof kAgreementMarkdown - 1}; }

bool agreementDue(const AppState& app) {
  // The versions are compared for equality, so an older accepted version and a newer one both make
  // the agreement due.
  return !app.agreement.waived && app.settings.eulaAccepted != kTorlenVersion;
}

void offerAgreement(AppState& app) {
  AgreementPageState& page = app.agreement;
  if (!page.window) return;
  if (!agreementDue(app)) {
    // With nothing due, a window opened just for reading is left alone; one that was asking is
    // closed.
    if (!page.reading) page.window->open = false;
    return;
  }
  // Escape closes modal windows; the page stays until it is answered.
  if (page.reading) {
    // An agreement that falls due while it is being read turns into the asking form, and clearing
    // sized lets the window be measured afresh for it.
    page.reading = false;
    page.window->sized = false;
  }
  page.window->open = true;
}

namespace {

// The text laid out for the width, again whenever the width changes.
const RichLayout& agreementLayout(AppState& app, double width) {
  AgreementPageState& page = app.agreement;
  if (!page.doc) page.doc = richDocFromMarkdown(agreementText());
  // The parsed document is kept for good, the layout only for one width. The returned reference
  // shows the new lines once a later call lays the text out again.
  if (width != page.layoutWidth || page.layout.lines.empty()) {
    // The new layout is built aside, so if laying out throws, the stored layout and its width
    // still match.
    RichLayout fresh;
    layoutRichText(*page.doc, richMetricsFor(app, 0), width, {}, fresh);
    page.layout = std::move(fresh);
    page.layoutWidth = width;
  }
  return page.layout;
}

// The agreement in a bordered box that scrolls with the wheel and its scroll bar.
void agreementBox(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale, pad = 12 * s;
  const UiRect area = nextRect(ui, kAgreementBoxHeight * s, 0);
  const UiRect inside = beginScroll(ui, "agreementtext", area, ui.theme.popupFill, true);
  // The lower bound of 100 units keeps the layout from getting a zero or negative width in a very
  // narrow window.
  const RichLayout& layout = agreementLayout(app, std::max(100 * s, inside.w - 2 * pad));
  // The full text height is reserved, padding included, so that the scroll range reaches the last
  // line.
  const UiRect text = nextRect(ui, layout.height + 2 * pad, 0);
  for (const RichLine& line : layout.lines) {
    const double top = text.y + pad + line.y;
    if (top + line.height < area.y || top > area.y + area.h) continue;
    for (const RichItem& item : line.items) drawRichRun(app, item, text.x + pad, top);
  }
  endScroll(ui, "agreementtext");
}

}  // namespace

void agreementPage(AppState& app) {
  AgreementPageState& page = app.agreement;
  if (!app.ui || !page.window || !page.window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const bool reading = page.reading;
  if (!beginWindow(ui, "agreement", "Torlen Licence Agreement", page.window, kAgreementWidth * s,
                   kAgreementHeight * s, true, reading, false, true))
    return;
  if (!reading)
    paragraph(ui, "Please read the agreement. Torlen starts once you agree to it.", false, 0, {});
  agreementBox(app);
  windowFooter(ui);
  // Clicks are only noted while the window is being built and applied after endWindow, so its
  // state does not change in between.
  bool agreed = false, quit = false, closed = false;
  if (reading) {
    row(ui, rowPx(ui), {-1, 90 * s});
    // The empty label fills the first column, which places the buttons after it.
    label(ui, "", 0, 0, false, false, {});
    closed = button(ui, "Close", bkPrimary);
  } else {
    row(ui, rowPx(ui), {-1, 90 * s, 90 * s});
    label(ui, "", 0, 0, false, false, {});
    quit = button(ui, "Quit");
    agreed = button(ui, "I Agree", bkPrimary);
  }
  endRow(ui);
  endWindow(ui);
  if (closed) page.window->open = false;
  // Quitting leaves the accepted version as it was, so the agreement remains due at the next
  // start.
  if (quit) app.quitRequested = true;
  if (agreed) {
    // Storing the version is what makes agreementDue false; closing the window alone would let
    // offerAgreement open it again.
    app.settings.eulaAccepted = kTorlenVersion;
    saveSettings(app);
    page.window->open = false;
  }
}

}  // namespace torlen
