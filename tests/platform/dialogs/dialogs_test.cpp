// Oracle: a private D-Bus session bus (dbus-daemon) with a stand-in for the portal's file
// chooser (Gio), and a stand-in zenity that records its arguments; the X server (Xvfb) for
// what the windows receive while a dialog is open.
#include "platform/dialogs/dialogs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dialogs/dialogs_steps.h"
#include "platform/x11/x11.h"
#include "support/test_support.h"
#include "support/x_server.h"

// The X headers last: their macros (None, CursorShape) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace torlen {
namespace {

std::string textOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Whether the bus at that socket answers (its socket exists a moment before it listens).
bool busAnswers(const std::string& socket) {
  return test::runCommand("dbus-send --bus=unix:path=" + test::shellQuote(socket) +
                          " --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus "
                          "org.freedesktop.DBus.GetId >/dev/null 2>&1")
             .exitCode == 0;
}

TEST(DialogStepsTest, FileNamesAreCutAtACharacterBoundary) {
  EXPECT_EQ(cutFileName(std::string(40000, 'a')), std::string(32767, 'a'));
  EXPECT_EQ(cutFileName(std::string(32767, 'a')), std::string(32767, 'a'));
  // An emoji takes two UTF-16 units: one that would end past the limit goes whole.
  std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(cutFileName(std::string(32766, 'a') + emoji), std::string(32766, 'a'));
  EXPECT_EQ(cutFileName(std::string(32765, 'a') + emoji + "b"), std::string(32765, 'a') + emoji);
  EXPECT_EQ(cutFileName(""), "");
}

TEST(DialogStepsTest, DefaultExtensionIsAddedAndAnExistingResultAsksAgain) {
  test::TempDir dir;
  writeText(dir / "taken.torlen", "x");
  std::string d = dir.path().string();
  struct Case {
    std::string answer, extension, path;
    bool askAgain;
  };
  const Case cases[] = {
      {d + "/plan", "torlen", d + "/plan.torlen", false},
      {d + "/plan.svg", "torlen", d + "/plan.svg", false},
      {d + "/taken", "torlen", d + "/taken.torlen", true},
      {d + "/.hidden", "torlen", d + "/.hidden.torlen", false},
      {d + "/trailing.", "torlen", d + "/trailing..torlen", false},
      {d + "/v1.2/plan", "svg", d + "/v1.2/plan.svg", false},
      {d + "/plan", "", d + "/plan", false},
      {"", "torlen", "", false},
  };
  for (const Case& c : cases) {
    SaveAnswer got = applyDefaultExtension(c.answer, c.extension);
    EXPECT_EQ(got.path, c.path) << c.answer;
    EXPECT_EQ(got.askAgain, c.askAgain) << c.answer;
  }
}

TEST(DialogStepsTest, ZenityArgumentsFollowItsVersion) {
  struct Case {
    const char* version;
    bool old;
  };
  const Case versions[] = {{"3.44.0\n", true}, {"3.90.9", true}, {"3.91.0", false},
                           {"4.0.1\n", false}, {"2.32", true},   {"", false}};
  for (const Case& c : versions) EXPECT_EQ(isOldZenity(c.version), c.old) << c.version;

  DialogRequest save;
  save.save = true;
  save.title = "Save \"plan\"; rm -rf ~";
  save.filters = {{"Projects", "*.torlen"}, {"Drawings", "*.svg;*.dxf"}};
  save.fileName = "plan.torlen";
  save.initialFolder = "/home/u/My Jobs";
  save.parentWindow = 0x400007;
  const std::vector<std::string> common = {"zenity",
                                           "--file-selection",
                                           "--save",
                                           "--title=Save \"plan\"; rm -rf ~",
                                           "--filename=/home/u/My Jobs/plan.torlen",
                                           "--file-filter=Projects (*.torlen) | *.torlen",
                                           "--file-filter=Drawings (*.svg;*.dxf) | *.svg *.dxf"};
  EXPECT_EQ(zenityArguments(save, false), common);
  std::vector<std::string> old = common;
  old.push_back("--attach=4194311");
  old.push_back("--confirm-overwrite");
  EXPECT_EQ(zenityArguments(save, true), old);

  DialogRequest open;
  open.title = "Open";
  open.initialFolder = "/srv/";
  EXPECT_EQ(
      zenityArguments(open, true),
      (std::vector<std::string>{"zenity", "--file-selection", "--title=Open", "--filename=/srv/"}));
  open.initialFolder = "";
  EXPECT_EQ(zenityArguments(open, false),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Open"}));
}

// A private session bus without activatable services, for the whole suite.
struct DialogFlowTest : testing::Test {
  static void SetUpTestSuite() {
    busDir = new test::TempDir;
    std::string socket = (*busDir / "bus").string();
    writeText(*busDir / "bus.conf",
              "<busconfig><type>session</type><listen>unix:path=" + socket +
                  "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                  "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                  "</busconfig>");
    busPid = test::startProgram("dbus-daemon --nofork --config-file=" +
                                test::shellQuote((*busDir / "bus.conf").string()));
    ASSERT_TRUE(test::waitUntil([&] { return busAnswers(socket); }))
        << "dbus-daemon did not start (scripts/setup installs it)";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
  }
  static void TearDownTestSuite() {
    forgetDialogBackend();
    test::stopProgram(busPid);
    delete busDir;
  }

  void SetUp() override {
    path = std::getenv("PATH");
    // A stand-in zenity: it logs its arguments (one a line, "--" after each call) and answers
    // with the first line of "answers", "<exit code> <path>"; it waits while "hold" exists.
    std::string script =
        "#!/bin/sh\n"
        "dir=$(dirname \"$0\")\n"
        "if [ \"$1\" = --version ]; then cat \"$dir/version\"; exit 0; fi\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$dir/calls\"\n"
        "echo -- >> \"$dir/calls\"\n"
        "while [ -e \"$dir/hold\" ]; do sleep 0.02; done\n"
        "line=$(head -n 1 \"$dir/answers\"); sed -i 1d \"$dir/answers\"\n"
        "code=${line%% *}; answer=${line#* }\n"
        "[ \"$code\" = 0 ] && printf '%s\\n' \"$answer\"\n"
        "exit \"$code\"\n";
    writeText(bin / "zenity", script);
    ::chmod((bin / "zenity").c_str(), 0755);
    writeText(bin / "version", "4.0.1\n");
    ::setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
    forgetDialogBackend();
  }
  void TearDown() override {
    ::setenv("PATH", path.c_str(), 1);
    if (portalPid > 0) test::stopProgram(portalPid);
    forgetDialogBackend();
  }

  void startPortal() {
    std::string source = std::getenv("TORLEN_SOURCE_DIR") ? std::getenv("TORLEN_SOURCE_DIR") : ".";
    portalPid = test::startProgram(
        std::string(test::kSystemPython) + " " +
        test::shellQuote(source + "/tests/platform/dialogs/fake_file_chooser.py") + " " +
        test::shellQuote((bin / "portal.log").string()) + " " +
        test::shellQuote((bin / "portal.answers").string()));
    ASSERT_TRUE(test::waitUntil([] { return portalFileChooserAvailable(); }))
        << "the stand-in portal did not start";
    forgetDialogBackend();
  }
  // The calls zenity got, each as its arguments.
  std::vector<std::vector<std::string>> zenityCalls() {
    std::vector<std::vector<std::string>> calls(1);
    std::istringstream in(textOf(bin / "calls"));
    for (std::string line; std::getline(in, line);) {
      if (line == "--")
        calls.emplace_back();
      else
        calls.back().push_back(line);
    }
    calls.pop_back();
    return calls;
  }

  static inline test::TempDir* busDir = nullptr;
  static inline int busPid = -1;
  test::TempDir bin, work;
  std::string path;
  int portalPid = -1;
  OsWindow w;
};

TEST_F(DialogFlowTest, WithoutPortalOrZenityTheProgramUsesItsOwnChooser) {
  ::setenv("PATH", bin.path().string().c_str(), 1);
  std::filesystem::remove(bin / "zenity");
  forgetDialogBackend();
  EXPECT_FALSE(hasNativeFileDialogs());
  EXPECT_TRUE(useOwnFileChooser());
  testing::internal::CaptureStderr();
  EXPECT_EQ(chooseFileNative(w, false, "Open", {}, "", "", ""), "");
  EXPECT_EQ(chooseFileNative(w, true, "Save", {}, "svg", "a", ""), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Torlen: file dialogs: no desktop portal or zenity was found\n");
}

TEST_F(DialogFlowTest, ZenityOpensAndSaves) {
  EXPECT_EQ(dialogBackend(), dbZenity);
  EXPECT_FALSE(useOwnFileChooser());
  std::string d = work.path().string();
  writeText(work / "taken.torlen", "old");
  writeText(bin / "answers",
            "0 " + d +
                "/a b.svg\n"  // open
                "1 \n"        // cancelled
                "0 " +
                d +
                "/plan\n"  // saved without an extension
                "0 " +
                d +
                "/taken\n"  // names an existing file with the extension...
                "0 " +
                d + "/taken.torlen\n");  // ...so the dialog asks again
  std::vector<FileFilter> filters = {{"Drawings", "*.svg;*.dxf"}};
  EXPECT_EQ(chooseFileNative(w, false, "Open", filters, "", "", d), d + "/a b.svg");
  EXPECT_EQ(chooseFileNative(w, false, "Open", filters, "", "", d), "");
  EXPECT_EQ(chooseFileNative(w, true, "Save", {}, "torlen", "plan", d), d + "/plan.torlen");
  EXPECT_EQ(chooseFileNative(w, true, "Save", {}, "torlen", "taken", d), d + "/taken.torlen");
  std::vector<std::vector<std::string>> calls = zenityCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0],
            (std::vector<std::string>{"--file-selection", "--title=Open", "--filename=" + d + "/",
                                      "--file-filter=Drawings (*.svg;*.dxf) | *.svg "
                                      "*.dxf"}));
  EXPECT_EQ(calls[3].back(), "--filename=" + d + "/taken");
  EXPECT_EQ(calls[4].back(), "--filename=" + d + "/taken.torlen");
  EXPECT_EQ(textOf(work / "taken.torlen"), "old");
}

TEST_F(DialogFlowTest, OldZenityIsAttachedAndConfirmsOverwrites) {
  writeText(bin / "version", "3.44.0\n");
  writeText(bin / "answers", "0 /tmp/x.svg\n");
  OsWindowRef main = openOsWindow("Main", 300, 200, false);
  EXPECT_EQ(chooseFileNative(*main, true, "Save", {}, "svg", "x", "/tmp"), "/tmp/x.svg");
  std::vector<std::vector<std::string>> calls = zenityCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0],
            (std::vector<std::string>{
                "--file-selection", "--save", "--title=Save", "--filename=/tmp/x",
                "--attach=" + std::to_string(main->native->native), "--confirm-overwrite"}));
  closeOsWindow(*main);
}

TEST_F(DialogFlowTest, WhileADialogIsOpenTheDisplayIsServedAndInputDropped) {
  OsWindowRef main = openOsWindow("Main", 300, 200, false);
  bringToFront(*main);
  test::waitUntil([&] { return !pollWindowEvents(*main).empty(); });
  writeText(bin / "answers", "0 /tmp/chosen.svg\n");
  writeText(bin / "hold", "");
  std::string chosen;
  std::thread dialog([&] { chosen = chooseFileNative(*main, false, "Open", {}, "", "", ""); });
  ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(bin / "calls"); }));

  Display* d = XOpenDisplay(nullptr);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = main->native->native;
  ping.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "_NET_WM_PING", False));
  ping.xclient.data.l[2] = static_cast<long>(main->native->native);
  XSendEvent(d, main->native->native, False, NoEventMask, &ping);
  XTestFakeMotionEvent(d, 0, 40, 40, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XResizeWindow(d, main->native->native, 350, 220);
  XSync(d, False);
  bool answered = test::waitUntil([&] {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.window == root) return true;
    }
    return false;
  });
  std::filesystem::remove(bin / "hold");
  dialog.join();
  XCloseDisplay(d);
  EXPECT_TRUE(answered) << "the ping was not answered while the dialog was open";
  EXPECT_EQ(chosen, "/tmp/chosen.svg");
  std::vector<InputEventKind> kinds;
  test::waitUntil([&] {
    for (const InputEvent& e : pollWindowEvents(*main)) kinds.push_back(e.kind);
    return !kinds.empty();
  });
  EXPECT_EQ(kinds, std::vector<InputEventKind>{ieResize}) << "input reached the window";
  closeOsWindow(*main);
}

TEST_F(DialogFlowTest, PortalIsAskedFirst) {
  startPortal();
  EXPECT_EQ(dialogBackend(), dbPortal);
  std::string d = work.path().string();
  writeText(bin / "portal.answers",
            "0 file:///tmp/a%20b.svg\n"
            "1 \n"
            "0 https://example.com/x.svg\n"
            "2 \n"
            "0 file:///tmp/plan\n");
  OsWindowRef main = openOsWindow("Main", 300, 200, false);
  std::vector<FileFilter> filters = {{"Drawings", "*.svg;*.dxf"}, {"All files", "*.*"}};
  EXPECT_EQ(chooseFileNative(*main, false, "Öffnen", filters, "", "", d), "/tmp/a b.svg");
  EXPECT_EQ(chooseFileNative(*main, false, "Open", filters, "", "", ""), "");
  EXPECT_EQ(chooseFileNative(*main, false, "Open", {}, "", "", ""), "");
  EXPECT_EQ(chooseFileNative(*main, false, "Open", {}, "", "", ""), "");
  EXPECT_EQ(chooseFileNative(*main, true, "Save", filters, "svg", "plan", d), "/tmp/plan.svg");
  std::istringstream log(textOf(bin / "portal.log"));
  std::vector<std::string> calls;
  for (std::string line; std::getline(log, line);) calls.push_back(line);
  ASSERT_EQ(calls.size(), 5u);
  char parent[32];
  std::snprintf(parent, sizeof parent, "x11:%lx", main->native->native);
  // Oracle: the stand-in portal wrote what it received, as JSON with sorted keys.
  std::string filterJson = "[\"Drawings (*.svg;*.dxf)\", [[0, \"*.svg\"], [0, \"*.dxf\"]]]";
  EXPECT_EQ(calls[0], std::string("{\"method\": \"OpenFile\", \"options\": {\"current_filter\": ") +
                          filterJson + ", \"current_folder\": \"" + d +
                          "\\u0000\", \"filters\": [" + filterJson +
                          ", [\"All files (*.*)\", [[0, \"*.*\"]]]], \"handle_token\": "
                          "\"torlen1\", \"modal\": true}, \"parent\": \"" +
                          parent + "\", \"title\": \"\\u00d6ffnen\"}");
  EXPECT_NE(calls[4].find("\"method\": \"SaveFile\""), std::string::npos);
  EXPECT_NE(calls[4].find("\"current_name\": \"plan\""), std::string::npos);
  closeOsWindow(*main);
}

// The real dialogs: GTK's file chooser through xdg-desktop-portal (its GTK back end, on a bus
// that starts it, watched by dbus-monitor) and through zenity when no portal is on the bus, on
// the test's X server; xdotool answers them as a user would.
struct RealDialogTest : testing::TestWithParam<DialogBackend> {
  void SetUp() override {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address) saved = address;
    std::string socket = (dir / "bus").string();
    // The services the bus starts take their environment from it; without a portal the
    // address names no bus at all.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    if (GetParam() == dbPortal) {
      // GNOME picks the portal's GTK back end; settings stay in memory (no dconf service).
      busPid = test::startProgram(
          "env XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=memory dbus-daemon --session "
          "--nofork --address=unix:path=" +
          socket);
      ASSERT_TRUE(test::waitUntil([&] { return busAnswers(socket); }));
      monitorPid = test::startProgram(
          "dbus-monitor --address unix:path=" + socket +
          " \"type='method_call',interface='org.freedesktop.portal.FileChooser'\" > " +
          test::shellQuote((dir / "monitor").string()));
      ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(dir / "monitor"); }));
      // The portal's first start can take long on a loaded machine; it is started here so the
      // dialog's own wait is for the dialog alone.
      ASSERT_TRUE(test::waitUntil(
          [&] {
            return test::runCommand(
                       "dbus-send --bus=unix:path=" + test::shellQuote(socket) +
                       " --dest=org.freedesktop.portal.Desktop --print-reply "
                       "/org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get "
                       "string:org.freedesktop.portal.FileChooser string:version >/dev/null 2>&1")
                       .exitCode == 0;
          },
          std::chrono::seconds(60)))
          << "the portal did not start";
    }
    forgetDialogBackend();
    ASSERT_EQ(dialogBackend(), GetParam());
    main = openOsWindow("Main", 300, 200, false);
  }
  void TearDown() override {
    if (main) closeOsWindow(*main);
    forgetDialogBackend();
    if (monitorPid > 0) test::stopProgram(monitorPid);
    if (busPid > 0) test::stopProgram(busPid);
    if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  }

  // The ids of the visible windows titled so.
  std::vector<std::string> windowsTitled(const std::string& title) {
    std::istringstream in(test::runCommand("xdotool search --onlyvisible --name " +
                                           test::shellQuote("^" + title + "$") + " 2>/dev/null")
                              .output);
    std::vector<std::string> ids;
    for (std::string id; std::getline(in, id);) ids.push_back(id);
    return ids;
  }
  // The dialog window titled so once it shows; empty when none shows in time.
  std::string dialogWindow(const std::string& title) {
    std::vector<std::string> ids;
    test::waitUntil([&] { return !(ids = windowsTitled(title)).empty(); },
                    std::chrono::seconds(60));
    return ids.empty() ? "" : ids.front();
  }
  // Waits until the dialog window titled so has closed. A new dialog may come with the same
  // id (the server hands a new client the ids of one that has gone), and a portal may close
  // its window a moment after it answers.
  void waitUntilClosed(const std::string& title) {
    test::waitUntil([&] { return windowsTitled(title).empty(); });
  }
  // Takes the default answer of the question the dialog window shows beside it: the question
  // gets the focus first, so Return cannot reach the chooser under it. False when none shows.
  bool answerQuestionBeside(const std::string& id, int* windowsSeen = nullptr,
                            std::chrono::seconds wait = std::chrono::seconds(30)) {
    // The other visible window of the dialog's program, once there is one.
    const auto findBeside = [&](std::chrono::seconds within) {
      std::string question;
      test::waitUntil(
          [&] {
            std::string pid =
                test::runCommand("xdotool getwindowpid " + id + " 2>/dev/null").output;
            if (pid.empty()) return false;
            std::istringstream ids(
                test::runCommand("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null")
                    .output);
            int count = 0;
            for (std::string w; std::getline(ids, w); ++count)
              if (w != id) question = w;
            if (windowsSeen) *windowsSeen = std::max(*windowsSeen, count);
            return count >= 2 && !question.empty();
          },
          within);
      return question;
    };
    const auto shown = [&](const std::string& question) {
      std::istringstream ids(test::runCommand("xdotool search --onlyvisible --pid $(xdotool "
                                              "getwindowpid " +
                                              id + " 2>/dev/null) 2>/dev/null")
                                 .output);
      for (std::string w; std::getline(ids, w);)
        if (w == question) return true;
      return false;
    };
    bool answered = false;
    for (int round = 0; round < 3 && !dialogDone; ++round) {
      const std::string question = findBeside(round == 0 ? wait : std::chrono::seconds(10));
      if (question.empty()) return answered;
      answered = true;
      // A toolkit on a loaded machine may map the question before its default button takes
      // keys: while the question stays shown, Return is pressed again.
      for (int attempt = 0; attempt < 3; ++attempt) {
        test::runCommand("timeout 10 xdotool windowfocus --sync " + question);
        test::runCommand("xdotool windowfocus " + question + " sleep 0.5 key Return");
        if (test::waitUntil([&] { return dialogDone.load() || !shown(question); },
                            std::chrono::seconds(8)))
          break;
      }
      if (test::waitUntil([&] { return dialogDone.load(); }, std::chrono::seconds(8))) break;
      // What went away was the location field's completion list, not the question: the chooser
      // is still up with the path typed, so it is accepted again and the question looked for.
      press(id, "Return");
    }
    return answered;
  }
  // The visible windows of the program that shows the dialog window.
  int windowsBeside(const std::string& id) {
    std::string pid = test::runCommand("xdotool getwindowpid " + id + " 2>/dev/null").output;
    if (pid.empty()) return 0;
    std::string ids =
        test::runCommand("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null").output;
    return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
  }
  // Types a path into the dialog's location field and accepts it. The location field takes the
  // whole path; keys typed before it opens are lost, which a toolkit just started on a loaded
  // machine can do: while the dialog stays as it was, with no answer, no question beside it
  // and not closed, the path is typed again.
  void typePath(const std::string& id, const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      test::runCommand("timeout 10 xdotool windowfocus --sync " + id);
      test::runCommand("xdotool windowfocus " + id + " sleep 1 key ctrl+l sleep 1 key ctrl+a" +
                       " type --delay 10 " + test::shellQuote(path));
      // GTK's location field completes a name it knows inline, selected ("drawing" shows as
      // "drawing.svg"): Delete takes the completion back, so the typed path is what is accepted.
      test::runCommand("xdotool sleep 0.3 key Delete sleep 0.3 key Return");
      const bool moved = test::waitUntil(
          [&] { return dialogDone.load() || windowsBeside(id) != 1; }, std::chrono::seconds(10));
      if (moved) return;
    }
  }
  void press(const std::string& id, const char* key) {
    test::runCommand("timeout 10 xdotool windowfocus --sync " + id);
    test::runCommand("xdotool windowfocus " + id + " sleep 0.5 key " + key);
  }

  // Runs a dialog on a thread while user(title) answers it; returns what the dialog gave.
  // Every wait is bounded: a dialog that takes no answer is closed.
  std::string run(bool save, const std::string& title, const std::function<void()>& user) {
    std::string chosen = "no answer";
    std::atomic<bool>& done = dialogDone;
    done = false;
    std::filesystem::path folder = std::filesystem::current_path();
    std::thread dialog([&] {
      chosen = chooseFileNative(*main, save, title, filters, "svg", "", dir.path().string());
      done = true;
    });
    user();
    if (!test::waitUntil([&] { return done.load(); })) {
      ADD_FAILURE() << "the dialog gave no answer";
      for (int i = 0; i < 3 && !done; ++i) {
        const std::vector<std::string> shown = windowsTitled(title);
        if (shown.empty())
          test::runCommand("xdotool key Escape");
        else
          press(shown.front(), "Escape");
        test::waitUntil([&] { return done.load(); }, std::chrono::seconds(2));
      }
      if (!done && busPid > 0) test::stopProgram(busPid);  // ends the portal's wait
      if (!done) busPid = -1;
      // zenity runs as this process's child: ending it ends the dialog's wait.
      if (!done) test::runCommand("pkill -KILL -x -P " + std::to_string(::getpid()) + " zenity");
    }
    dialog.join();
    waitUntilClosed(title);
    EXPECT_EQ(std::filesystem::current_path(), folder) << "the dialog changed the working folder";
    return chosen;
  }

  // The portal calls dbus-monitor saw, each with its blanks collapsed to single spaces. The
  // monitor may write a call a moment after the portal has answered it, so the calls are read
  // until there are `expected` of them or a while has passed.
  std::vector<std::string> portalCalls(std::size_t expected) {
    std::vector<std::string> calls;
    test::waitUntil(
        [&] {
          std::string text;
          std::ifstream in(dir / "monitor");
          for (std::string word; in >> word;) text += (text.empty() ? "" : " ") + word;
          calls.clear();
          for (std::size_t at = text.find("method call "); at != std::string::npos;) {
            std::size_t next = text.find("method call ", at + 1);
            calls.push_back(text.substr(at, next == std::string::npos ? next : next - at));
            at = next;
          }
          return calls.size() >= expected;
        },
        std::chrono::seconds(30));
    return calls;
  }

  test::TempDir dir;
  std::atomic<bool> dialogDone = false;  // the dialog of run() has answered
  int busPid = -1, monitorPid = -1;
  std::optional<std::string> saved;
  OsWindowRef main;
  const std::vector<FileFilter> filters = {{"Drawings", "*.svg;*.dxf"}, {"All files", "*"}};
};
INSTANTIATE_TEST_SUITE_P(PortalAndZenity, RealDialogTest, testing::Values(dbPortal, dbZenity),
                         [](const testing::TestParamInfo<DialogBackend>& info) {
                           return info.param == dbPortal ? "Portal" : "Zenity";
                         });

TEST_P(RealDialogTest, OpensTheTypedPathAndEscapeCancels) {
  std::string path = (dir / "real drawing.svg").string();
  writeText(path, "<svg/>");
  EXPECT_EQ(run(false, "Pick a drawing",
                [&] {
                  std::string id = dialogWindow("Pick a drawing");
                  ASSERT_FALSE(id.empty()) << "the dialog did not show";
                  typePath(id, path);
                  // The window beside the chooser can have been the location field's completion
                  // list, which took the Return: while the chooser stays up with the path typed
                  // and no answer, it is accepted again.
                  for (int attempt = 0; attempt < 3; ++attempt) {
                    if (test::waitUntil([&] { return dialogDone.load(); }, std::chrono::seconds(8)))
                      break;
                    if (!windowsTitled("Pick a drawing").empty()) press(id, "Return");
                  }
                }),
            path);
  EXPECT_EQ(run(false, "Pick a drawing",
                [&] {
                  std::string id = dialogWindow("Pick a drawing");
                  ASSERT_FALSE(id.empty()) << "the dialog did not show";
                  press(id, "Escape");
                }),
            "");
  if (GetParam() == dbPortal) {
    // Our filters exactly, the first one current.
    std::string drawings =
        "struct { string \"Drawings (*.svg;*.dxf)\" array [ struct { uint32 0 string \"*.svg\" "
        "} struct { uint32 0 string \"*.dxf\" } ] }";
    std::string all =
        "struct { string \"All files (*)\" array [ struct { uint32 0 string \"*\" } ] }";
    std::vector<std::string> calls = portalCalls(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find("member=OpenFile"), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("string \"filters\" variant array [ " + drawings + " " + all + " ]"),
              std::string::npos)
        << calls[0];
    EXPECT_NE(calls[0].find("string \"current_filter\" variant " + drawings), std::string::npos)
        << calls[0];
  }
}

TEST_P(RealDialogTest, SavingOverAFileAsksFirst) {
  std::string path = (dir / "taken.svg").string();
  writeText(path, "old");
  int windowsWhileAsking = 0;
  EXPECT_EQ(run(true, "Save the drawing",
                [&] {
                  std::string id = dialogWindow("Save the drawing");
                  ASSERT_FALSE(id.empty()) << "the dialog did not show";
                  typePath(id, path);
                  // The question shows beside the chooser; Return takes its default, Replace.
                  answerQuestionBeside(id, &windowsWhileAsking);
                }),
            path);
  EXPECT_GE(windowsWhileAsking, 2) << "no question before replacing the file";
  EXPECT_EQ(textOf(path), "old");
}

TEST_P(RealDialogTest, NameWithoutExtensionGetsTheDefaultAndAnExistingOneAsksAgain) {
  std::string folder = dir.path().string();
  auto saveAs = [&](const std::string& typed, bool exists) {
    return run(true, "Save the drawing", [&] {
      std::string id = dialogWindow("Save the drawing");
      ASSERT_FALSE(id.empty()) << "the dialog did not show";
      typePath(id, typed);
      if (!exists) return;
      // The dialog comes back on the name with its extension; accepting it asks first.
      waitUntilClosed("Save the drawing");
      // A key sent while the dialog is still coming up is lost: while no question shows,
      // Return is pressed again. The window is looked up each time: on a loaded machine the
      // first one found can be the old dialog, going.
      bool asked = false;
      for (int attempt = 0; attempt < 4 && !asked; ++attempt) {
        const std::string again = dialogWindow("Save the drawing");
        ASSERT_FALSE(again.empty()) << "the dialog did not come back";
        press(again, "Return");
        asked = answerQuestionBeside(again, nullptr, std::chrono::seconds(10));
      }
      EXPECT_TRUE(asked) << "no question before replacing the file";
    });
  };
  EXPECT_EQ(saveAs(folder + "/drawing", false), folder + "/drawing.svg");
  writeText(dir / "drawing.svg", "old");
  EXPECT_EQ(saveAs(folder + "/drawing", true), folder + "/drawing.svg");
  EXPECT_EQ(textOf(dir / "drawing.svg"), "old");
  if (GetParam() == dbPortal) {
    std::vector<std::string> calls = portalCalls(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_NE(calls[2].find("member=SaveFile"), std::string::npos) << calls[2];
    EXPECT_NE(calls[2].find("string \"current_name\" variant string \"drawing.svg\""),
              std::string::npos)
        << calls[2];
  }
}

}  // namespace
}  // namespace torlen
