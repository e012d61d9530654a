// Oracles: xdg-desktop-portal with its GTK back end on a private session bus that starts them,
// reading GNOME's settings through dconf (set with gsettings); gsettings itself for the
// fallback; xprop reads the title-bar variant the window manager is told.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/desktop/desktop_steps.h"
#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "support/test_support.h"
#include "support/x_server.h"

namespace torlen {
namespace {

// Checks how the desktop's dark or light preference is read, and how a window's title bar variant
// is announced. SetUp points the session bus address and the configuration folder into a temporary
// directory, and a test that needs a bus then starts one there. That bus either starts the real
// portal and dconf on demand or can start nothing, which leaves the answer to a portal run by hand
// or to gsettings. After a change, a test either waits for the portal's signal to flip
// systemPrefersDark or calls forgetDesktopTheme to have the setting read anew.
struct ThemeTest : testing::Test {
  void SetUp() override {
    for (const char* name :
         {"DBUS_SESSION_BUS_ADDRESS", "PATH", "GSETTINGS_BACKEND", "XDG_CONFIG_HOME"})
      if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "bus").string()).c_str(), 1);
  }
  void TearDown() override {
    forgetDesktopTheme();
    // Stays -1 in a test that starts no bus.
    if (busPid > 0) test::stopProgram(busPid);
    for (auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  }

  // A session bus; with services, it starts the portal and dconf from the system's folders.
  void startBus(bool services) {
    std::string socket = (dir / "bus").string();
    // The variables are set on the daemon because the services it starts inherit its environment,
    // not that of this process.
    std::string command =
        services ? "env XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=dconf XDG_CONFIG_HOME=" +
                       test::shellQuote((dir / "config").string()) +
                       " dbus-daemon --session --nofork --nopidfile --address=unix:path=" + socket
                 : "dbus-daemon --nofork --nopidfile --config-file=" + busConfig(socket);
    busPid = test::startProgram(command);
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(socket); }))
        << "dbus-daemon did not start (scripts/setup installs it)";
  }

  // A bus that can start nothing.
  std::string busConfig(const std::string& socket) {
    std::filesystem::path file = dir / "bus.conf";
    // Without these rules the daemon would refuse messages and names, since a configuration of
    // one's own starts with no permissions.
    std::string text = "<busconfig><type>session</type><listen>unix:path=" + socket +
                       "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                       "<allow receive_sender=\"*\"/>"
                       "<allow own=\"*\"/></policy></busconfig>";
    // Written before the command line is put together, so the file is there when the daemon reads
    // it.
    test::writeFile(file, Bytes(text.begin(), text.end()));
    return test::shellQuote(file.string());
  }

  // Writes one key of GNOME's interface settings. The command inherits the temporary configuration
  // folder and the private bus address.
  void gsettings(const std::string& backend, const std::string& key, const std::string& value) {
    test::runOrFail("env GSETTINGS_BACKEND=" + backend +
                    " gsettings set org.gnome.desktop.interface " + key + " " +
                    test::shellQuote(value));
  }

  test::TempDir dir;
  int busPid = -1;
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(ThemeTest, ThePortalAnswersAndItsSignalFlipsTheAnswer) {
  startBus(true);
  // Set before the first read, so the test starts from a dark answer.
  gsettings("dconf", "color-scheme", "prefer-dark");
  forgetDesktopTheme();
  EXPECT_TRUE(systemPrefersDark());
  EXPECT_TRUE(systemThemeReadable());
  // No forgetDesktopTheme from here on: the new answer can only come through the change signal.
  gsettings("dconf", "color-scheme", "default");
  EXPECT_TRUE(test::waitUntil([] { return !systemPrefersDark(); })) << "no change signal";
  gsettings("dconf", "color-scheme", "prefer-dark");
  EXPECT_TRUE(test::waitUntil([] { return systemPrefersDark(); })) << "no change signal";
  // Both "default" and "prefer-light" read as not dark; going back to dark in between makes the
  // second flip visible.
  gsettings("dconf", "color-scheme", "prefer-light");
  EXPECT_TRUE(test::waitUntil([] { return !systemPrefersDark(); })) << "no change signal";
}

TEST_F(ThemeTest, AnOldPortalWithOnlyReadAnswersAndSignals) {
  startBus(false);
  const std::string source =
      std::getenv("TORLEN_SOURCE_DIR") ? std::getenv("TORLEN_SOURCE_DIR") : ".";
  const std::filesystem::path changes = dir / "changes";
  // In the portal's color-scheme setting 1 means dark and 2 means light. The script starts with 1
  // and takes later values from the changes file.
  const int portal = test::startProgram(
      std::string(test::kSystemPython) + " " +
      test::shellQuote(source + "/tests/platform/desktop/old_settings_portal.py") + " 1 " +
      test::shellQuote(changes.string()));
  // No gsettings to fall back on: the answer can only come from the portal.
  ::setenv("PATH", (dir / "empty").c_str(), 1);
  // Forgets on each try, so that an answer found before the portal was up cannot stick.
  ASSERT_TRUE(test::waitUntil([] {
    forgetDesktopTheme();
    return systemThemeReadable();
  })) << "the old portal did not start";
  EXPECT_TRUE(systemPrefersDark());
  test::writeFile(changes, Bytes{'2', '\n'});
  EXPECT_TRUE(test::waitUntil([] { return !systemPrefersDark(); })) << "no change signal";
  forgetDesktopTheme();
  // TearDown stops only the bus, so the test stops this process itself.
  test::stopProgram(portal);
}

TEST_F(ThemeTest, WithoutAPortalGsettingsAnswersAndWithoutEitherNothingIs) {
  startBus(false);
  ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
  gsettings("keyfile", "color-scheme", "prefer-dark");
  // Nothing signals a change on this bus, so each new value needs a fresh read.
  forgetDesktopTheme();
  EXPECT_TRUE(systemPrefersDark());
  EXPECT_TRUE(systemThemeReadable());
  gsettings("keyfile", "color-scheme", "default");
  // With the colour scheme at "default" the theme's name decides: Adwaita-dark counts as dark,
  // Adwaita does not.
  gsettings("keyfile", "gtk-theme", "Adwaita-dark");
  forgetDesktopTheme();
  EXPECT_TRUE(systemPrefersDark());
  gsettings("keyfile", "gtk-theme", "Adwaita");
  forgetDesktopTheme();
  EXPECT_FALSE(systemPrefersDark());
  // A light theme is still an answer; this tells it apart from the case below, where nothing can
  // be read.
  EXPECT_TRUE(systemThemeReadable());

  ::setenv("PATH", (dir / "empty").c_str(), 1);
  // With an empty search path gsettings cannot be found either, so the answer falls back to not
  // dark and is reported as unreadable.
  forgetDesktopTheme();
  EXPECT_FALSE(systemPrefersDark());
  EXPECT_FALSE(systemThemeReadable());
}

TEST_F(ThemeTest, TheTitleBarVariantIsToldToTheWindowManager) {
  OsWindowRef w = openOsWindow("Variant", 200, 100, false);
  char id[32];
  // xprop takes the window id in hexadecimal.
  std::snprintf(id, sizeof id, "0x%lx", w->native->native);
  auto variant = [&] {
    return test::runCommand(std::string("xprop -id ") + id + " _GTK_THEME_VARIANT").output;
  };
  setDarkTitleBar(*w, true);
  EXPECT_EQ(variant(), "_GTK_THEME_VARIANT(UTF8_STRING) = \"dark\"\n");
  setDarkTitleBar(*w, false);
  // Turning dark off writes "light" rather than removing the property.
  EXPECT_EQ(variant(), "_GTK_THEME_VARIANT(UTF8_STRING) = \"light\"\n");
  closeOsWindow(*w);
}

}  // namespace
}  // namespace torlen
