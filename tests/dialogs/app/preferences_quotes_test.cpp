// The Preferences pages of sheets and quotes on real frames (the UI driver): typed values held
// to their ranges, the currency as the money rows' unit, the logo buttons, the two-column
// layout. Oracle: jq reads settings.json as saved.
#include <filesystem>
#include <string>

#include "../common/dialog_fixture.h"
#include "base/constants.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/app/app_dialogs_steps.h"
#include "dialogs/common/common.h"
#include "paperwork/price_lines.h"
#include "state/settings/settings.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// The seven money rows, then two rows of other units.
const std::vector<std::string> kRatesRows{"Machine rate",  "Labour rate", "Design rate",
                                          "Overhead rate", "Tool price",  "Minimum charge",
                                          "Round up to",   "Tool life",   "Markup"};
using FieldPixels = std::vector<std::uint32_t>;

class QuotePagesTest : public test::DialogTest {
 protected:
  // The pixels of each row's field, as drawn in a fresh frame.
  std::vector<FieldPixels> rowPixels() {
    quotePages();
    const test::UiPicture& pic = UiDriver::get().picture();
    std::vector<FieldPixels> out;
    for (const std::string& row : kRatesRows) {
      const UiRect f = quoteField(row);
      FieldPixels pixels;
      for (double y = f.y + 2; y < f.y + f.h - 2; ++y)
        for (double x = f.x + 2; x < f.x + f.w - 2; ++x) {
          const test::Rgba p = pic.at(x, y);
          pixels.push_back(static_cast<std::uint32_t>(p.r) << 16 | p.g << 8 | p.b);
        }
      out.push_back(std::move(pixels));
    }
    return out;
  }
  UiContext& start(int width = 1000, int height = 760) {
    UiContext& ctx = useWindow(width, height);
    ctx.collectLabels = true;
    return ctx;
  }
  void quotePages(const UiScript& script = UiScript().next()) {
    frames(script, [&] { preferencesWindow(*app); });
  }
  void openOn(std::int64_t page) {
    openPreferences(*app, false, page);
    quotePages(UiScript().next(2));
  }
  UiRect quoteField(const std::string& label) { return UiDriver::get().ctx().fieldRects.at(label); }
  UiRect quoteLabel(const std::string& text) {
    const auto& labels = UiDriver::get().ctx().labelTexts;
    const auto at = labels.find(text);
    return at == labels.end() ? UiRect{} : at->second;
  }
  void typeAt(const UiRect& r, const std::string& text) {
    quotePages(UiScript()
                   .click(r.x + r.w / 2, r.y + r.h / 2)
                   .next()
                   .keyPress(keyA, keyModCtrl)
                   .type(text)
                   .next()
                   .keyPress(keyEnter)
                   .next());
  }
  double rate(const char* key) {
    return ratesToJson(app->settings.quoting.rates)[key].get<double>();
  }
  std::string savedRate(const char* key) {
    const std::filesystem::path file = std::filesystem::path(app->settingsDir) / "settings.json";
    return test::runCommand(std::string("jq -r '.quoting.rates.") + key + "' '" + file.string() +
                            "'")
        .output;
  }
};

TEST_F(QuotePagesTest, TypedNumbersAreHeldAndRounded) {
  start();
  openOn(7);
  typeAt(quoteField("Deposit"), "150");
  EXPECT_EQ(rate("depositPercent"), 100);
  EXPECT_EQ(savedRate("depositPercent"), "100\n");  // saved in the frame of the change
  typeAt(quoteField("Markup"), "42.5");
  EXPECT_EQ(rate("markup"), 42.5);

  openOn(8);
  struct Case {
    const char* typed;
    std::int64_t stored;
  };
  for (const Case& c : {Case{"0", 1}, Case{"7.6", 8}, Case{"2000000", 1000000}}) {
    typeAt(quoteField("Next number"), c.typed);
    EXPECT_EQ(app->settings.quoting.nextNumber, c.stored) << c.typed;
  }
  typeAt(quoteField("Valid for"), "14.4");
  EXPECT_EQ(rate("validDays"), 14);
}

// A new currency is saved in the frame of its change and is the unit of every money row.
TEST_F(QuotePagesTest, CurrencyIsTheUnitOfTheMoneyRows) {
  start();
  openOn(7);
  const std::filesystem::path file = std::filesystem::path(app->settingsDir) / "settings.json";
  std::filesystem::remove(file);
  const std::vector<FieldPixels> before = rowPixels();
  // Typing alone commits nothing; Enter writes the text and saves.
  const UiRect currencyLabel = quoteLabel("Currency");
  ASSERT_GT(currencyLabel.w, 0);
  const UiRect r{currencyLabel.x + 132 + 20, currencyLabel.y, 40, currencyLabel.h};
  quotePages(UiScript()
                 .click(r.x + r.w / 2, r.y + r.h / 2)
                 .next()
                 .keyPress(keyA, keyModCtrl)
                 .type("EUR")
                 .next());
  EXPECT_FALSE(std::filesystem::exists(file));
  quotePages(UiScript().keyPress(keyEnter).next());
  EXPECT_EQ(savedRate("currency"), "EUR\n");
  quotePages(UiScript().next());
  const std::vector<FieldPixels> after = rowPixels();
  for (std::size_t i = 0; i < kRatesRows.size(); ++i)
    EXPECT_EQ(after[i] != before[i], i < 7) << kRatesRows[i];
}

TEST_F(QuotePagesTest, LogoButtons) {
  start();
  openOn(6);
  const UiRect builtIn = quoteLabel("Built-in");
  ASSERT_GT(builtIn.w, 0);
  app->settings.companyLogo.clear();
  quotePages(UiScript().click(builtIn.x + 5, builtIn.y + 5).next());
  EXPECT_EQ(app->settings.companyLogo, "");
  app->settings.companyLogo = "/tmp/shop.png";
  quotePages(UiScript().next().click(builtIn.x + 5, builtIn.y + 5).next());
  EXPECT_EQ(app->settings.companyLogo, "");

  const UiRect browse = quoteLabel("Browse...");
  quotePages(UiScript().click(browse.x + 5, browse.y + 5).next());
  EXPECT_EQ(app->fileChooser.kind, foChooseLogo);
  EXPECT_EQ(app->fileChooser.types, (std::vector<std::string>{".png", ".jpg", ".jpeg", ".gif",
                                                              ".tif", ".tiff", ".webp", ".bmp"}));
}

// Two columns from 500 px of page area; one below it, "Time" then under "Deposit".
TEST_F(QuotePagesTest, QuoteRatesColumns) {
  start(1000, 1000);
  openOn(7);
  UiWindow& win = *app->dialogWindows.preferences;
  win.height = 960;  // tall enough for the page to need no scroll bar
  // The page area starts 12 px right of the 180 px list; its scroll area keeps 12 px free.
  const double pageX = quoteLabel("Rates by the hour").x;
  const double margin = pageX - 192 - win.x;
  ASSERT_GT(margin, 0);
  struct Case {
    double area;
    bool twoColumns;
  };
  for (const Case& c : {Case{499, false}, Case{500, true}}) {
    win.width = (pageX - win.x) + c.area + 12 + margin;
    UiDriver::get().ctx().fieldRects.clear();
    quotePages(UiScript().next(2));
    const UiRect deposit = quoteField("Deposit"), time = quoteLabel("Time");
    ASSERT_GT(time.w, 0);
    if (c.twoColumns) {
      EXPECT_LT(time.y, deposit.y) << c.area;
      EXPECT_GT(time.x, deposit.x) << c.area;
    } else {
      EXPECT_GT(time.y, deposit.y) << c.area;
    }
  }
}

TEST(QuoteMoney, TheSymbolBeforeTwoDecimals) {
  QuoteRates rates = defaultQuoteRates();
  EXPECT_EQ(formatMoney(rates, 4.8), "$4.80");
  EXPECT_EQ(formatMoney(rates, -0.001), "$0.00");
  rates.symbol = "";
  EXPECT_EQ(formatMoney(rates, 1234.565), "1,234.57");
  EXPECT_EQ(formatMoney(rates, kNaN), "-");
  // A key the rates lack reads its default; one they hold with another type too.
  const nlohmann::ordered_json partial{{"markup", "high"}};
  EXPECT_EQ(ratesFromJson(&partial).markup, 30);
  EXPECT_EQ(ratesFromJson(&partial).taxName, "HST");
}

}  // namespace
}  // namespace torlen
