// Oracle: a controller played by the test over a real TCP connection on
// 127.0.0.1; the link's steps run on the test's thread on a clock it sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "link_rig.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"

namespace torlen {
namespace {

using test::kGrblGreeting;
using test::kHalGreeting;
using test::kIdle;
using test::kRun;
using test::LinkRig;

// Compares whole strings, so callers pass the complete console text and not a fragment. Callers
// that test more than one message keep the vector from a single consoleTexts call, since that call
// takes the lines out of the link.
bool contains(const std::vector<std::string>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Uses a bare link with no clock, no connection and no LinkRig, so the values checked are the
// initial ones. The text functions are also given numbers outside their enums and must return an
// empty string for them.
TEST(LinkState, StartsAllZeroAndNamesItsStates) {
  // The log is declared before the link because the link keeps a pointer to it: locals are
  // destroyed in reverse order, so the log outlives the link.
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{{}, {}, &log}};
  const ControllerState s = controllerSnapshot(link);
  EXPECT_EQ(s.conn, csDisconnected);
  EXPECT_EQ(s.job, jsIdle);
  EXPECT_EQ(s.status.state, msDisconnected);
  EXPECT_EQ(s.jobTotal, 0);
  EXPECT_EQ(pendingJogs(link), 0);
  EXPECT_FALSE(hasConsoleLines(link));
  EXPECT_EQ(connStateText(csConnecting), "csConnecting");
  EXPECT_EQ(connStateText(3), "");
  EXPECT_EQ(jobStateText(jsStopping), "Stopping");
  EXPECT_EQ(jobStateText(7), "");
  EXPECT_EQ(jobStateText(-1), "");
}

// The greeting comes 2.4 s after the open, just before the point where a silent controller is sent
// a reset. The link must therefore go straight to connected, with no \x18 on the wire, for both
// firmware greetings.
TEST(LinkConnect, GreetingWithinTheWaitQueriesThenSendsStartupLines) {
  for (bool hal : {false, true}) {
    LinkRig rig;
    ConnectionParams params;
    // These three cover the cleaning of startup lines: a line that is only a comment yields
    // nothing, a trailing comment is cut off, and outer blanks are trimmed. What remains is G55
    // and G21.
    params.startup = {"(only a comment)", "G55 ; the fixture", "  G21  "};
    rig.open(params);
    rig.t += 2.4;
    rig.reply(hal ? kHalGreeting : kGrblGreeting);
    EXPECT_FALSE(rig.work().resetSent);
    EXPECT_EQ(rig.state().conn, csConnected);
    // The greeting text decides which queries are sent: grblHAL is also asked for $EG and $ES,
    // between $$ and $#. It also sets the receive window checked below, 1024 bytes against 128.
    const std::string queries = hal ? "$I\n$$\n$EG\n$ES\n$#\n$G\n" : "$I\n$$\n$#\n$G\n";
    // The startup lines wait behind the queries for room in the window.
    std::string sent = rig.received();
    EXPECT_TRUE(sent.starts_with(queries + "G55\nG21\n")) << sent;
    EXPECT_EQ(sent.find('\x18'), std::string::npos);
    EXPECT_EQ(rig.state().rxBuffer, hal ? 1024 : 128);
    const std::vector<std::string> info = rig.consoleTexts(clInfo);
    ASSERT_GE(info.size(), 2u);
    EXPECT_TRUE(info[0].starts_with("Opened 127.0.0.1:")) << info[0];
    EXPECT_TRUE(info[1].starts_with("Connected to 127.0.0.1:")) << info[1];
    EXPECT_TRUE(info[1].ends_with(hal ? "(grblHAL 1.1f)" : "(Grbl 1.1h)")) << info[1];
  }
}

// Time since the open: 2.4 s nothing, 2.6 s one soft reset, 3.6 s still nothing more, 5.6 s
// connected. The link thus waits once for a greeting, once more after the reset, and then goes on
// without one.
TEST(LinkConnect, SilentControllerGetsOneResetThenIsAssumedUp) {
  LinkRig rig;
  rig.open();
  rig.t += 2.4;
  rig.step();
  EXPECT_EQ(rig.received(), "");
  rig.t += 0.2;
  rig.step();
  EXPECT_EQ(rig.received(), "\x18");
  rig.t += 1.0;
  rig.step();
  EXPECT_EQ(rig.received(), "");  // the reset goes out once
  EXPECT_EQ(rig.state().conn, csConnecting);
  rig.t += 2.0;
  rig.step();
  EXPECT_EQ(rig.state().conn, csConnected);
  rig.step();
  // The bytes are read after a further step, so this holds whether the queries leave in the step
  // that changes the state or in the next one. Only the start is compared, since other bytes may
  // follow the queries.
  EXPECT_TRUE(rig.received().starts_with("$I\n$$\n$#\n$G\n"));
  const std::vector<std::string> info = rig.consoleTexts(clInfo);
  EXPECT_TRUE(contains(info, "No greeting yet, sending a soft reset"));
  EXPECT_TRUE(contains(info, "No greeting from the controller; assuming it is up"));
}

// Leaves params.network at its default, so the open goes to the serial port path and fails there.
// The same text must end up in connectError and as the single error line on the console.
TEST(LinkConnect, FailedOpenKeepsTheReasonAndStaysDisconnected) {
  LinkRig rig;
  LinkCommand connect;
  connect.kind = lcConnect;
  connect.params.port = "/nonexistent/ttyNothing";
  runCommand(rig.link, connect);
  const ControllerState s = controllerSnapshot(rig.link);
  EXPECT_EQ(s.conn, csDisconnected);
  EXPECT_TRUE(s.connectError.starts_with("could not open /nonexistent/ttyNothing"))
      << s.connectError;
  EXPECT_EQ(rig.consoleTexts(clError), std::vector<std::string>{s.connectError});
}

// Walks through the states in which a command does not apply. The order matters: a settings read
// given before the open is kept, while G-code given during connecting is lost.
TEST(LinkCommands, GuardsDropWhatDoesNotApply) {
  LinkRig rig;
  rig.run(lcReadSettings);  // waits in the queue until connected
  rig.open();
  rig.run(lcGcode, "G0 X1");  // dropped while connecting
  rig.reply(kGrblGreeting);
  // The first "$$" is the settings read queued before the open; the "$I", "$$", "$#", "$G" after
  // it are the standard queries. "G0 X1" must not appear.
  EXPECT_EQ(rig.received(), "$$\n$I\n$$\n$#\n$G\n?");
  // Counts the queries as answered, so that the hold, resume and stop below meet an idle link with
  // no job. None of the three may then write a byte or change the job state.
  rig.work().sent.clear();
  for (LinkCommandKind kind : {lcHold, lcResume, lcStop}) rig.run(kind);
  EXPECT_EQ(rig.received(), "");
  EXPECT_EQ(rig.state().job, jsIdle);
  // A text of three moves split by CR LF, CR and LF, with two LFs at the end.
  rig.run(lcGcode, "G0 X1\r\nG0 X2\rG0 X3\n\n");
  // No step has run since the command, so the lines are still in outgoing. CR LF counts as one
  // break and the empty pieces from the final LFs are left out, which gives three entries.
  EXPECT_EQ(std::vector<std::string>(rig.work().outgoing.begin(), rig.work().outgoing.end()),
            (std::vector<std::string>{"G0 X1", "G0 X2", "G0 X3"}));
}

// The job state changes inside startJob and the hold command, so no service step is needed here.
// The second jog is kept because a paused job leaves the operator free to move the machine.
TEST(LinkCommands, JogsAreDroppedWhileAJobRunsButQueuedWhilePaused) {
  LinkRig rig;
  rig.connect();
  rig.startJob({"G1 X1 F100", "G1 X2"});
  rig.run(lcJog, "$J=G91 X1 F100");
  EXPECT_TRUE(rig.work().outgoing.empty());
  rig.run(lcHold);
  EXPECT_EQ(rig.state().job, jsPaused);
  rig.run(lcJog, "$J=G91 X1 F100");
  EXPECT_EQ(rig.work().outgoing.size(), 1u);
  // The counter goes up for both jogs, also for the one that was dropped, so it cannot be read as
  // the number of jogs queued or sent.
  EXPECT_EQ(rig.work().jogsTaken, 2);
}

// Feeds the receive path directly, which controls where the text is split; over TCP the two parts
// could arrive joined. The "o" must stay buffered without answering anything until the line feed
// completes "ok".
TEST(LinkLines, ALineSplitOverTwoReadsIsHandledOnceWithoutItsCr) {
  LinkRig rig;
  rig.connect();
  rig.run(lcGcode, "G0 X1");
  rig.step();
  ASSERT_EQ(rig.work().sent.size(), 1u);
  // Empties the console first, so that the comparison at the end sees just the lines received from
  // here on.
  takeConsoleLines(rig.link);
  feedReceived(rig.link, "o");
  EXPECT_EQ(rig.work().sent.size(), 1u);
  feedReceived(rig.link, "k\r\n");
  EXPECT_TRUE(rig.work().sent.empty());
  const std::vector<std::string> got = rig.consoleTexts(clReceived);
  EXPECT_EQ(got, std::vector<std::string>{"ok"});
}

// A line without a line feed must not grow the receive buffer without bound. After the 70000 bytes
// the buffer is empty, but the link still remembers that it is inside a dropped line.
TEST(LinkLines, AnOverlongLineIsDroppedUpToItsLineFeed) {
  LinkRig rig;
  rig.connect();
  rig.run(lcGcode, "G0 X1");
  rig.step();
  ASSERT_EQ(rig.work().sent.size(), 1u);
  feedReceived(rig.link, std::string(70000, 'x'));
  EXPECT_TRUE(rig.work().received.empty());
  // The tail of that line must not read as an answer.
  feedReceived(rig.link, "ok\r\n");
  EXPECT_EQ(rig.work().sent.size(), 1u);
  feedReceived(rig.link, "ok\r\n");
  EXPECT_TRUE(rig.work().sent.empty());
}

// The text is limited to 4096 bytes, and the note added after the cut gives the length before it.
// Bytes that are not valid UTF-8 become U+FFFD, written here as its three bytes ef bf bd.
TEST(LinkLines, ConsoleTextIsCutAndMadeDrawable) {
  EXPECT_EQ(consoleText("ok"), "ok");
  // The literal is in two pieces because a hex escape takes all hex digits that follow: "\xffb"
  // would be read as one escape with three digits.
  EXPECT_EQ(consoleText("a\xff"
                        "b"),
            "a\xef\xbf\xbd"
            "b");
  const std::string cut = consoleText(std::string(70000, 'x'));
  EXPECT_EQ(cut, std::string(4096, 'x') + " ... (70000 bytes, cut)");
  // A code point split by the cut becomes U+FFFD.
  const std::string split = consoleText(std::string(4095, 'x') + "\xc3\x84" + "yy");
  EXPECT_TRUE(split.starts_with(std::string(4095, 'x') + "\xef\xbf\xbd ... ("))
      << split.substr(4090);
}

// Sends 6000 distinct entries of each kind without a single "ok". The offsets therefore stay in
// collectedParams, which is emptied when the query's answer is complete.
TEST(LinkLines, AnswerTablesStayBounded) {
  LinkRig rig;
  rig.connect();
  std::string flood;
  for (int i = 0; i < 6000; ++i) {
    flood += "$" + std::to_string(1000 + i) + "=1\n";
    flood += "[G5" + std::to_string(i) + ":1,2,3]\n";
    flood += "[OPT" + std::to_string(i) + ":x]\n";
  }
  feedReceived(rig.link, flood);
  EXPECT_EQ(rig.work().values.size(), kMaxSettingEntries);
  EXPECT_EQ(rig.work().collectedParams.size(), kMaxParamEntries);
  EXPECT_LE(rig.state().info.size(), kMaxInfoLines);
  // A number already known is still updated past the bound.
  feedReceived(rig.link, "$1000=2\n");
  // 1000 was the first number in the flood, so it is in the table. The bound applies to new
  // numbers and must not freeze the values of known ones.
  EXPECT_EQ(rig.work().values[1000], "2");
}

// Every "$#" answer carries the last probe again; only the result of a probing move is counted,
// also when a "$#" is answered between the move and its result.
TEST(LinkQueries, OnlyProbingMovesCountAsProbeResults) {
  LinkRig rig;
  rig.connect();
  rig.run(lcGcode, "G38.2 Z-10 F100");
  rig.reply("ok\r\n");
  rig.run(lcGcode, "$#");
  rig.reply("[G54:0.000,0.000,0.000]\r\n[PRB:0.000,0.000,0.000:0]\r\nok\r\n");
  EXPECT_EQ(rig.state().probeCount, 0);
  EXPECT_FALSE(rig.state().probeOk);
  rig.reply("[PRB:1.000,2.000,-3.000:1]\r\n");
  EXPECT_EQ(rig.state().probeCount, 1);
  EXPECT_TRUE(rig.state().probeOk);
  EXPECT_EQ(rig.state().probe, (std::vector<double>{1, 2, -3}));
}

// Plays the whole exchange after a connect. The four "ok" lines close "$I", "$$", "$#" and "$G" in
// the order sent, and this order alone tells the link which query a data line belongs to
// completion with.
TEST(LinkQueries, AnswersFillTheStateAndPublishTheSettings) {
  LinkRig rig;
  rig.open();
  rig.reply(kGrblGreeting);
  rig.received();
  rig.reply(
      "[VER:1.1h.20190825:]\r\n[OPT:V,15,128]\r\nok\r\n"
      "$13=1\r\n$110=5000.000\r\nok\r\n"
      "[G54:1.000,2.000,3.000]\r\n[TLO:0.000]\r\n[PRB:1.000,0.000,0.000:1]\r\nok\r\n"
      "[GC:G0 G54 G17 G20 G90 G94 M5 M9 T0 F0 S0]\r\nok\r\n");
  // A reference into the link's own work state, so the later checks on s see what the following
  // replies change.
  const ControllerState& s = rig.state();
  EXPECT_EQ(s.version, "1.1h.20190825:");
  EXPECT_EQ(s.info, std::vector<std::string>{"OPT:V,15,128"});
  EXPECT_EQ(s.settingsVersion, 1);
  // G54 and TLO are the two entries; PRB goes to the probe fields instead. The ok moves the
  // collected entries over to params and leaves collectedParams empty.
  EXPECT_EQ(s.params.size(), 2u);
  EXPECT_EQ(s.params[0].name, "G54");
  EXPECT_TRUE(rig.work().collectedParams.empty());
  // $13=1: the probe result and later reports are read in inches.
  EXPECT_TRUE(rig.work().inches);
  ASSERT_EQ(s.probe.size(), 3u);
  // The peer sent 1.000 for X, and one inch is 25.4 mm. The $13 answer must be handled before the
  // PRB line for this to come out right.
  EXPECT_DOUBLE_EQ(s.probe[0], 25.4);
  EXPECT_EQ(s.probeCount, 0);  // the answer to "$#" repeats the last probe: no new result
  EXPECT_EQ(s.modal, "G0 G54 G17 G20 G90 G94 M5 M9 T0 F0 S0");
  rig.reply("<Idle|MPos:1.000,0.000,0.000|FS:0,0>\r\n");
  EXPECT_DOUBLE_EQ(s.status.machinePos[0], 25.4);
  // settingsSnapshot reads the published copy, so the work state is published first; s above needs
  // no such step.
  publishState(rig.link);
  const ControllerSettings settings = settingsSnapshot(rig.link);
  EXPECT_EQ(settings.version, 1);
  EXPECT_EQ(settings.values.at(110), "5000.000");

  // Read settings on Grbl: "$$" only, and its ok raises the version by one.
  rig.received();
  rig.run(lcReadSettings);
  rig.step();
  // Compares three bytes only, since a status query "?" may follow the settings query in the same
  // step.
  EXPECT_EQ(rig.received().substr(0, 3), "$$\n");
  rig.reply("ok\r\n");
  EXPECT_EQ(rig.state().settingsVersion, 2);
}

// Puts "$ES" straight into outgoing, so that the one outstanding line is a settings query. Its
// error must close the query silently: no error line on the console, and the version stays at 0
// because no settings arrived.
TEST(LinkQueries, AnErrorToASettingsQueryIsNotReported) {
  LinkRig rig;
  rig.connect();
  rig.work().outgoing.push_back("$ES");
  rig.step();
  takeConsoleLines(rig.link);
  rig.reply("error:3\r\n");
  EXPECT_EQ(rig.consoleTexts(clError), std::vector<std::string>{});
  EXPECT_EQ(rig.state().settingsVersion, 0);
}

// wcs counts from 0 at G54, so 1 stands for G55. A greeting on an open connection is taken as a
// restart: the link first asks for the modal state and offsets, and selects G55 again once those
// are answered and the controller reports Idle.
TEST(LinkReset, AResetRestoresTheWorkCoordinateSystemOnceIdle) {
  LinkRig rig;
  ConnectionParams params;
  params.wcs = 1;
  rig.connect(params);
  // Cleared so that the G55 seen at the end can come only from the reset and not from a request
  // left over from the connect.
  rig.work().restoreWcs = false;
  rig.reply(kGrblGreeting);  // the controller restarted
  EXPECT_TRUE(contains(rig.consoleTexts(clInfo), "Controller reset"));
  EXPECT_EQ(rig.received().substr(0, 6), "$G\n$#\n");
  rig.reply("ok\r\nok\r\n");
  rig.received();
  rig.reply(kIdle);
  EXPECT_EQ(rig.received().substr(0, 7), "G55\n$G\n");
}

// Sets the window explicitly, so that the byte counts in the window tests do not depend on the
// size chosen from the greeting.
ConnectionParams windowOf128() {
  ConnectionParams p;
  p.rxBuffer = 128;
  return p;
}

// Each line costs its length plus one for the line feed, and the unanswered lines together may
// fill the window exactly but not exceed it.
TEST(LinkWindow, CountsCharactersIntoTheBuffer) {
  {
    LinkRig rig;
    rig.connect(windowOf128());
    rig.run(lcGcode, std::string(127, 'G'));
    rig.run(lcGcode, std::string(128, 'G'));
    rig.step();
    EXPECT_EQ(rig.work().sent.size(), 1u);
    // 127 characters and the line feed make 128, a full window. The next line would need 129,
    // which no number of answers can make room for.
    EXPECT_EQ(rig.work().sent.front().bytes, 128);
    // The line of 128 could never fit: it is dropped with a message.
    EXPECT_TRUE(rig.work().outgoing.empty());
    const std::vector<std::string> errors = rig.consoleTexts(clError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(
        errors[0].ends_with("is too long for the controller's receive buffer (128 "
                            "bytes): not sent"));
  }
  // The first two lines take 61 bytes each, 122 together. A last line of 5 adds 6 and reaches 128,
  // so all three go out; a last line of 6 adds 7, makes 129, and waits until the first ok frees
  // 61.
  for (std::size_t last : {5u, 6u}) {
    LinkRig rig;
    rig.connect(windowOf128());
    rig.startJob({std::string(60, 'G'), std::string(60, 'G'), std::string(last, 'G')});
    rig.step();
    EXPECT_EQ(rig.state().jobSent, last == 5 ? 3 : 2) << last;
    rig.reply("ok\r\n");
    EXPECT_EQ(rig.state().jobSent, 3);
  }
}

// The lines are checked when the job is started, before any is sent, so a program cannot stop
// halfway on a line that is too long. The line number in the message counts from 1.
TEST(LinkWindow, ALineThatCanNeverFitRefusesTheJob) {
  LinkRig rig;
  rig.connect(windowOf128());
  rig.startJob({"G1 X1", std::string(128, 'G')});
  EXPECT_EQ(rig.state().job, jsIdle);
  EXPECT_EQ(rig.consoleTexts(clError),
            std::vector<std::string>{"Line 2 is too long for the controller's receive buffer "
                                     "(128 characters; it holds 128): the job was not started"});
}

// Grbl can lose serial input while it writes its EEPROM, so after "$10=1" nothing more may be sent
// until its ok. grblHAL gets the same lines back to back.
TEST(LinkWindow, SettingsWritesHoldBackEverythingOnGrblOnly) {
  for (bool hal : {false, true}) {
    LinkRig rig;
    rig.connect({}, hal ? kHalGreeting : kGrblGreeting);
    rig.run(lcGcode, "$10=1\nG0 X1");
    rig.run(lcJog, "$J=G91 X1 F100");
    rig.step();
    // The 27 bytes are 6 for "$10=1", 6 for "G0 X1" and 15 for the jog, with line feeds. On Grbl
    // the six bytes checked are the setting alone.
    EXPECT_EQ(rig.received().substr(0, hal ? 27 : 6),
              hal ? "$10=1\nG0 X1\n$J=G91 X1 F100\n" : "$10=1\n")
        << hal;
    if (!hal) {
      rig.reply("ok\r\n");
      EXPECT_EQ(rig.received().substr(0, 20), "G0 X1\n$J=G91 X1 F100");
    }
  }
}

// The flags are, in order, EEPROM write, tool change and axis word. The cases show that letters
// match in either case, numbers compare by value (l2.0 is L2, M06 is M6, but M6.5 and M60 are
// not), comments do not count, and an axis letter needs a number behind it, as "Zed" shows.
TEST(LinkStreaming, LineTests) {
  struct Case {
    std::string_view line;
    bool eeprom, toolChange, axis;
  };
  const Case cases[] = {
      {"G10 L20 P1 X0", true, false, true},  {"G28.1", true, false, false},
      {"G10 L1 P1", false, false, false},    {"G28", false, false, false},
      {"$10=1", true, false, false},         {"$J=G91 X1 F10", false, false, true},
      {"g10 l2.0 p2 y1", true, false, true}, {"M6 T2", false, true, false},
      {"M06", false, true, false},           {"m 6", false, true, false},
      {"M60", false, false, false},          {"M6.5", false, false, false},
      {"(M6) G0 X1", false, false, true},    {"G0 ; X1 M6", false, false, false},
      {"G1 Z-1", false, false, true},        {"G1 Zed", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isEepromWrite(c.line), c.eeprom) << c.line;
    EXPECT_EQ(isToolChangeLine(c.line), c.toolChange) << c.line;
    EXPECT_EQ(hasAxisWord(c.line), c.axis) << c.line;
  }
  EXPECT_EQ(classifyLine("$J=G91 X1"), slJog);
  EXPECT_EQ(classifyLine("$$"), slSettings);
  EXPECT_EQ(classifyLine("$EG"), slSettingInfo);
  EXPECT_EQ(classifyLine("$#"), slParams);
  EXPECT_EQ(classifyLine("$G"), slModal);
  EXPECT_EQ(classifyLine("$I"), slBuildInfo);
  EXPECT_EQ(classifyLine("$H"), slCommand);
  // 10 is the plain allowance and a spindle start gets 30. A dwell adds its P word, 10 + 5 = 15;
  // the P9 stands in a comment and is not added.
  EXPECT_EQ(lineAllowance("G1 X1"), 10);
  EXPECT_EQ(lineAllowance("M3 S1000"), 30);
  EXPECT_EQ(lineAllowance("G4 P5 (P9)"), 15);
}

TEST(LinkStreaming, RealTimeBytesInsideLinesGoOutAsBlanks) {
  EXPECT_EQ(lineForWire("G0 X1 (a?b!c~d)"), "G0 X1 (a b c d)");
  // Each byte is replaced by one blank, so the five bytes of the two characters become five blanks
  // and the length stays the same. The tab passes unchanged, while the control byte \x18 is
  // blanked.
  EXPECT_EQ(lineForWire("(\xe2\x80\x94\xc3\x84\t\x18)"), "(     \t )");
  // The simulated controller acts on these bytes wherever they stand.
  const std::string line = "G1 X1 F100 (\xe2\x80\x94 \xc3\x84 \xc4\x9e)";
  for (bool blanked : {false, true}) {
    SimulatedControllerPtr sim = newSimulatedController(false);
    sim->greeted = true;
    receiveSimBytes(*sim, (blanked ? lineForWire(line) : line) + "\n");
    serviceSimulator(*sim);
    // Unblanked, the \x94 in the dash lowers the feed override by 1 to 99, and the \x84 of the
    // next character triggers the safety door. Blanked, the comment has no effect.
    EXPECT_EQ(sim->overrideFeed, blanked ? 100 : 99) << blanked;
    EXPECT_EQ(sim->stateText.starts_with("Door"), !blanked) << sim->stateText;
  }
}

// The total leaves out the two empty lines, since no ok would ever be matched to them; otherwise
// the acknowledged count could not reach the total.
TEST(LinkStreaming, EmptyLinesAreNotSentAndTheCountsMatch) {
  LinkRig rig;
  rig.connect();
  rig.startJob({"G1 X1 F100", "", "G1 X2", ""});
  EXPECT_EQ(rig.state().jobTotal, 2);
  rig.step();
  // The first line and its line feed are 11 bytes; the twelfth shows that the second line follows
  // without waiting for an ok.
  EXPECT_EQ(rig.received().substr(0, 12), "G1 X1 F100\nG");
  rig.reply("ok\r\nok\r\n");
  EXPECT_EQ(rig.state().jobSent, 2);
  EXPECT_EQ(rig.state().jobAcked, 2);
  // All lines are acknowledged, but the job ends only with an Idle report, because an ok says that
  // a line was taken and not that its move is over. The clock has not moved, hence 0.0 s.
  rig.reply(kIdle);
  EXPECT_EQ(rig.state().job, jsDone);
  EXPECT_TRUE(contains(rig.consoleTexts(clInfo), "Job finished in 0.0 s"));
}

// All seven lines fit the window, so "G1 X6" is already with the controller when M7 fails. The
// hold stops the machine there, and after the resume that last line still gets its ok.
TEST(LinkStreaming, AnErrorPausesWithAHoldAndResumeSkipsTheLine) {
  LinkRig rig;
  rig.connect();
  rig.startJob({"G1 X1 F100", "G1 X2", "G1 X3", "G1 X4", "G1 X5", "M7", "G1 X6"});
  rig.step();
  rig.received();
  rig.reply("ok\r\nok\r\nok\r\nok\r\nok\r\nerror:20\r\n");
  const ControllerState& s = rig.state();
  EXPECT_EQ(s.job, jsPaused);
  EXPECT_EQ(s.lastErrorLine, 5);
  const std::string message = "line 6 'M7': error:20 " + errorText(20);
  EXPECT_EQ(s.jobMessage, message);
  EXPECT_EQ(s.pauseReason, "Error on " + message + ". Resume skips it, Stop ends the job.");
  EXPECT_EQ(rig.received().substr(0, 1), "!");
  rig.run(lcResume);
  EXPECT_EQ(rig.received(), "~");
  rig.reply("ok\r\n");
  rig.t += 2;
  rig.reply(kIdle);
  EXPECT_EQ(s.job, jsDone);
  // The refused line is counted in jobErrors and not in jobAcked: 5 oks before the error and 1
  // after it, plus 1 error, make the 7 lines.
  EXPECT_EQ(s.jobAcked, 6);
  EXPECT_EQ(s.jobErrors, 1);
}

// A reset during motion can cost the machine its position, so the link sends a feed hold first
// when the last report says it moves. At rest, the reset goes out at once and the lines in flight
// are forgotten.
TEST(LinkStreaming, StopWhileIdleResetsAtOnceAndWhileMovingAfterTheHold) {
  {
    LinkRig rig;
    rig.connect();
    rig.startJob({"G1 X1 F100", "G1 X2"});
    rig.step();
    rig.received();
    rig.run(lcStop);
    EXPECT_EQ(rig.received(), "\x18");
    EXPECT_EQ(rig.state().job, jsStopped);
    EXPECT_TRUE(rig.work().sent.empty());
  }
  LinkRig rig;
  rig.connect();
  rig.startJob({"G1 X1 F100", "G1 X2"});
  rig.reply(kRun);
  rig.received();
  rig.run(lcStop);
  EXPECT_EQ(rig.received(), "!");
  EXPECT_EQ(rig.state().job, jsStopping);
  rig.t += 0.5;
  // Hold:1 says the machine is still slowing down, so the reset has to wait. The test looks for
  // \x18 anywhere in the output, since a status query may be there too.
  rig.reply("<Hold:1|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
  EXPECT_EQ(rig.received().find('\x18'), std::string::npos);
  // Now 1.1 s after the stop, with no report that the hold is complete: the link stops waiting and
  // resets anyway.
  rig.t += 0.6;
  rig.step();
  EXPECT_EQ(rig.received().substr(0, 1), "\x18");
  rig.reply(kGrblGreeting);
  EXPECT_EQ(rig.state().job, jsStopped);
  EXPECT_EQ(rig.state().jobMessage, "controller reset");
}

// The controller drops what it receives while it restarts: a job started right after a stop
// waits for the reset's greeting, and that greeting does not fail it.
TEST(LinkStreaming, AJobStartedDuringTheResetWaitsForTheGreeting) {
  for (bool greets : {true, false}) {
    SCOPED_TRACE(greets ? "greeting" : "no greeting");
    LinkRig rig;
    rig.connect();
    rig.startJob({"G1 X1 F100", "G1 X2"});
    rig.step();
    rig.received();
    rig.run(lcStop);
    EXPECT_EQ(rig.received(), "\x18");
    rig.startJob({"G1 X3"});
    rig.t += 0.5;
    rig.step();
    EXPECT_EQ(rig.received().find("G1 X3"), std::string::npos);
    if (greets) {
      rig.reply(kGrblGreeting);
    } else {
      rig.t += 2.0;  // a controller that never greets gets the lines after a while
      rig.step();
    }
    EXPECT_EQ(rig.state().job, jsRunning);
    const std::string sent = rig.received();
    EXPECT_NE(sent.find("G1 X3\n"), std::string::npos) << sent;
    // Every line out, the modal state queries after a greeting among them, is answered.
    std::string answers;
    // One ok for each line feed, because real-time bytes such as "?" have no line feed and get no
    // ok. Answering fewer lines than were sent would leave the job unfinished.
    for (char c : sent) answers += c == '\n' ? "ok\r\n" : "";
    rig.reply(answers);
    rig.reply(kIdle);
    EXPECT_EQ(rig.state().job, jsDone);
  }
}

// Reports of a hold or an open door within 1 s of a resume may date from before it, so they leave
// the job running. After 1.5 s the same report pauses the job, with a reason of its own for each
// state. An alarm fails it.
TEST(LinkStreaming, HoldReportsDoorAndAlarmCarryTheJob) {
  LinkRig rig;
  rig.connect();
  rig.startJob({"G1 X1 F100", "G38.2 Z-10 F50", "G1 X2"});
  rig.step();
  rig.run(lcHold);
  EXPECT_EQ(rig.state().pauseReason, "Paused by the operator");
  rig.run(lcResume);
  rig.reply("<Hold:0|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
  EXPECT_EQ(rig.state().job, jsRunning);  // within 1 s of the resume
  rig.t += 1.5;
  rig.reply("<Hold:0|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
  EXPECT_EQ(rig.state().pauseReason,
            "The controller holds the job (a feed hold there). Resume carries on.");
  rig.run(lcResume);
  rig.reply("<Door:0|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
  EXPECT_EQ(rig.state().job, jsRunning);  // a report from before the resume
  rig.t += 1.5;
  rig.reply("<Door:0|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
  EXPECT_EQ(rig.state().pauseReason, "The safety door is open: close it, then Resume.");
  rig.run(lcResume);
  rig.reply("ok\r\nALARM:4\r\n");
  EXPECT_EQ(rig.state().job, jsFailed);
  EXPECT_EQ(rig.state().jobMessage, "ALARM:4 " + alarmText(4));
  EXPECT_EQ(rig.state().alarm, 4);
}

// After a restart the controller has lost its buffer, so no answer to the old lines will come.
// They must leave the sent list, or later oks would be matched to the wrong lines.
TEST(LinkStreaming, AGreetingMidJobFailsIt) {
  LinkRig rig;
  rig.connect();
  rig.startJob({"G1 X1 F100", "G1 X2"});
  rig.step();
  rig.reply(kGrblGreeting);
  EXPECT_EQ(rig.state().job, jsFailed);
  EXPECT_EQ(rig.state().jobMessage, "controller reset");
  EXPECT_TRUE(contains(rig.consoleTexts(clInfo), "Controller reset"));
  // The program lines in flight are gone; the modal state and offsets are asked again.
  ASSERT_EQ(rig.work().sent.size(), 2u);
  EXPECT_EQ(rig.work().sent[0].text, "$G");
  EXPECT_EQ(rig.work().sent[1].text, "$#");
}

TEST(LinkStreaming, APausePointWaitsForAnswersAndAFreshIdleReport) {
  LinkRig rig;
  rig.connect({}, kHalGreeting);  // a controller that takes M6
  // A line that starts with \x01 is a pause point: the rest is the reason shown, and the line
  // itself is not sent. The escape takes any hex digits after it, so a reason that begins with a
  // digit or a letter from A to F needs a split literal.
  rig.startJob({"G1 X1 F100", "\x01Tool change: T2", "M6 T2", "G1 X2"});
  // The index counts from 0 and includes the pause point, so M6 is 2 here; without the marker it
  // would be 1. The total of 3 leaves the marker out.
  EXPECT_EQ(rig.work().announcedM6, std::set<std::int64_t>{2});
  EXPECT_EQ(rig.state().jobTotal, 3);
  rig.step();
  rig.reply(kIdle);  // a line is still in flight
  EXPECT_EQ(rig.state().job, jsRunning);
  rig.t += 0.6;  // the last report is too old
  rig.reply("ok\r\n");
  EXPECT_EQ(rig.state().job, jsRunning);
  rig.reply(kIdle);
  EXPECT_EQ(rig.state().job, jsPaused);
  EXPECT_EQ(rig.state().pauseReason, "Tool change: T2");
  EXPECT_TRUE(contains(rig.consoleTexts(clInfo), "Paused: Tool change: T2"));
}

// The controller answers a query ahead of the lines it has not run yet: the report just before
// the last line's answer says Idle while that line's move is still to run, and the job is not yet
// paused at rest.
TEST(LinkStreaming, APausePointWaitsForAReportAfterTheLastAnswer) {
  LinkRig rig;
  rig.connect();
  rig.startJob({"G1 X1 F100", "\x01Tool change: T2", "G1 X2"});
  rig.step();
  rig.reply(std::string(kIdle) + "ok\r\n");
  EXPECT_EQ(rig.state().job, jsRunning);
  rig.reply(kRun);
  EXPECT_EQ(rig.state().job, jsRunning);
  rig.reply(kIdle);
  EXPECT_EQ(rig.state().job, jsPaused);
  EXPECT_EQ(rig.state().pauseReason, "Tool change: T2");
  // The report it paused on came after the answers: it tells where the machine rests.
  EXPECT_LT(rig.state().pauseStatusCount, rig.state().statusCount);
}

// The $341 setting decides what a Tool state means for a job. With 0 the link sends the resume
// byte itself and the job goes on; with 1 the job pauses until the operator resumes.
TEST(LinkStreaming, ToolStateCarriesOnOrPausesByTheToolChangeMode) {
  for (std::string_view mode : {"0", "1"}) {
    LinkRig rig;
    rig.connect({}, kHalGreeting);
    rig.reply(std::string("$341=") + std::string(mode) + "\r\n");
    rig.startJob({"\x01Tool change: T2", "M6 T2", "G1 X2 F100"});
    rig.reply(kIdle);
    rig.run(lcResume);
    rig.step();
    // Moves past the first second after the resume, in which a report could still be taken as
    // older than the resume.
    rig.t += 1.5;
    rig.received();
    rig.reply("<Tool|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
    if (mode == "0") {
      EXPECT_EQ(rig.state().job, jsRunning);
      EXPECT_EQ(rig.received().substr(0, 1), "~");
    } else {
      EXPECT_EQ(rig.state().job, jsPaused);
      EXPECT_EQ(rig.state().pauseReason,
                "Tool change: the controller holds for it (M6). Change the tool, then Resume.");
    }
  }
}

TEST(LinkStreaming, LostProgramLinesPauseTheJob) {
  LinkRig rig;
  rig.connect();
  rig.run(lcGcode, "G0 Z5");
  rig.step();
  rig.startJob({"G1 X1 F100", "G1 X2", "G1 X3"});
  rig.step();
  rig.reply("ok\r\nok\r\n");  // answers "G0 Z5" and the first program line
  rig.reply(kIdle);
  rig.t += 10.5;
  rig.reply(kIdle);
  const ControllerState& s = rig.state();
  EXPECT_EQ(s.job, jsPaused);
  // The two lost lines count as acknowledged, 1 + 2 = 3. That lets the job finish on the next Idle
  // report after the resume instead of waiting for them forever.
  EXPECT_EQ(s.jobAcked, 3);
  EXPECT_EQ(s.pauseReason,
            "2 program lines were not answered by the controller, from line 2: they may not "
            "have run. Resume carries on.");
  EXPECT_EQ(s.jobMessage, s.pauseReason);
  EXPECT_TRUE(contains(rig.consoleTexts(clInfo),
                       "2 lines were not answered by the controller (lost on the line?): "
                       "carrying on without (2 of the job's)"));
  rig.run(lcResume);
  rig.reply(kIdle);
  EXPECT_EQ(s.job, jsDone);
}

// The cancel byte clears the queue at once, but the two jogs in flight still owe their answers. A
// new jog must wait for both, or it could be caught up in the cancel.
TEST(LinkJogs, CancelWithTwoInFlightAndThreeQueued) {
  LinkRig rig;
  rig.connect();
  rig.run(lcJog, "$J=G91 X10 F1000");
  rig.run(lcJog, "$J=G91 X10 F1000");
  rig.step();
  // No step follows, so these three stay in outgoing and are simply dropped by the cancel;
  // cancelledJogs counts just the two that were sent.
  for (int i = 0; i < 3; ++i) rig.run(lcJog, "$J=G91 X10 F1000");
  rig.received();
  rig.run(lcJogCancel);
  EXPECT_EQ(rig.received(), "\x85");
  EXPECT_EQ(rig.work().cancelledJogs, 2);
  EXPECT_TRUE(rig.work().outgoing.empty());
  rig.run(lcJog, "$J=G91 X1 F1000");
  rig.step();
  EXPECT_EQ(rig.received().find("$J="), std::string::npos);
  rig.reply("error:15\r\n");
  EXPECT_EQ(rig.received().find("$J="), std::string::npos);
  rig.reply("ok\r\n");  // taken after the cancel: cancel once more
  const std::string after = rig.received();
  // The ok means that the controller accepted a jog after the first cancel byte had passed. The
  // second \x85 has to stand before the new jog, which it would otherwise cancel.
  EXPECT_TRUE(after.starts_with("\x85$J=G91 X1 F1000\n")) << after;
  EXPECT_EQ(rig.work().cancelledJogs, 0);
}

// The first Idle report comes at the moment of sending and may be older than the jogs, so they are
// kept. 0.6 s later an Idle report with no answer means they were lost, and keeping them would
// block the window.
TEST(LinkJogs, LostJogsAreDroppedOnAnIdleReport) {
  for (int count : {1, 3}) {
    LinkRig rig;
    rig.connect();
    for (int i = 0; i < count; ++i) rig.run(lcJog, "$J=G91 X1 F1000");
    rig.step();
    rig.reply(kIdle);
    EXPECT_EQ(rig.work().sent.size(), std::size_t(count));
    rig.t += 0.6;
    rig.reply(kIdle);
    EXPECT_TRUE(rig.work().sent.empty());
    EXPECT_TRUE(contains(rig.consoleTexts(clInfo),
                         std::string(count == 1 ? "A jog was" : "3 jogs were") +
                             " not acknowledged (dropped by the controller): carrying on "
                             "without"));
    EXPECT_EQ(pendingJogs(rig.link), 0);
  }
}

// The controller reports Idle while a jog waits unread in its buffer, and only a report read
// after a jog's answer shows it running or ended.
TEST(LinkJogs, AJogEndsOnlyInAReportReadAfterItsAnswer) {
  LinkRig rig;
  rig.connect();
  rig.t += 1;
  rig.step();  // a query goes out before the jog
  ASSERT_EQ(rig.received(), "?");
  rig.run(lcJog, "$J=G91 X10 F1000");
  rig.step();
  EXPECT_TRUE(jogsMoving(rig.work()));
  // 0.6 s was enough to drop unanswered jogs in the test before. Here it is not, because the
  // report answers a query that was sent ahead of the jog.
  rig.t += 0.6;
  rig.reply(kIdle);  // the answer to that query: it tells nothing of the jog
  EXPECT_EQ(rig.work().sent.size(), 1u);
  EXPECT_TRUE(jogsMoving(rig.work()));
  rig.reply("ok\r\n");
  EXPECT_TRUE(jogsMoving(rig.work()));  // the report before may be older than the jog
  rig.reply("<Jog|MPos:1.000,0.000,0.000|FS:1000,0>\r\n");
  EXPECT_TRUE(jogsMoving(rig.work()));
  rig.reply(kIdle);
  EXPECT_FALSE(jogsMoving(rig.work()));

  // Cancelled before the controller read it: taken after the cancel, it is cancelled again, and
  // the machine counts as moving until a report after that.
  rig.run(lcJog, "$J=G91 X10 F1000");
  rig.step();
  rig.run(lcJogCancel);
  EXPECT_EQ(rig.work().jogCancelsTaken, 1);
  EXPECT_TRUE(jogsMoving(rig.work()));
  rig.reply("ok\r\n");
  EXPECT_TRUE(rig.received().find("\x85") != std::string::npos);
  EXPECT_TRUE(jogsMoving(rig.work()));
  rig.reply(kIdle);
  EXPECT_FALSE(jogsMoving(rig.work()));
}

// Uses a snapshot instead of the work state, so it also checks that the disconnect was published.
// A job cut off this way counts as failed, not stopped, and its message tells what was sent to the
// machine.
TEST(LinkDisconnect, ADisconnectDuringAJobFailsIt) {
  LinkRig rig;
  rig.connect();
  rig.startJob({"G1 X1 F100", "G1 X2"});
  rig.step();
  rig.run(lcDisconnect);
  const ControllerState s = controllerSnapshot(rig.link);
  EXPECT_EQ(s.conn, csDisconnected);
  EXPECT_EQ(s.job, jsFailed);
  EXPECT_EQ(s.jobMessage, "Disconnected during the job; Torlen sent feed hold and reset");
  EXPECT_EQ(s.status.state, msDisconnected);
  EXPECT_TRUE(contains(rig.consoleTexts(clInfo), "Disconnected; Torlen sent feed hold and reset"));
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// The same command is given to two links. The demo connection has a simulator in its transport
// that takes over the surfaces and the radius; the TCP connection must stay open and send nothing.
TEST(LinkCommands, DemoProbeReachesOnlyTheSimulatedController) {
  LinkCommand probe;
  probe.kind = lcDemoProbe;
  probe.demoSurfaces = {SimProbeSurface{}};
  probe.radius = 1.5;
  {
    ConsoleLog log{true};
    ControllerLink link{LinkOptions{{}, {}, &log}};
    LinkCommand connect;
    connect.kind = lcConnect;
    connect.params.demo = true;
    runCommand(link, connect);
    runCommand(link, probe);
    ASSERT_TRUE(link.work.transport && link.work.transport->simulator);
    EXPECT_EQ(link.work.transport->simulator->probeSurfaces.size(), 1u);
    EXPECT_EQ(link.work.transport->simulator->probeRadius, 1.5);
  }
  test::LinkRig rig;
  rig.connect();
  runCommand(rig.link, probe);
  EXPECT_TRUE(isOpen(rig.work().transport));
  EXPECT_EQ(rig.received(), "");
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

using test::LinkRig;

// The program makes a tool change at its pause: Grbl 1.1, which has no tool changer, never gets
// the M6 (error:20) nor a tool number above 255 (error:38); grblHAL gets the lines as they are.
TEST(LinkToolChange, GrblGetsNoM6AfterTheProgramMadeTheChange) {
  const std::vector<std::string> program = {
      "G0 X1",     "\x01Tool change: load T3 Ball Nose 6mm", "T3 M6", "M06", "T300 M6 (next)",
      "G1 X2 F100"};
  struct Case {
    std::string_view greeting;
    std::string wire;
  };
  const Case cases[] = {
      {test::kGrblGreeting,
       "T3\n(M06 not sent: the controller has no tool changer)\n"
       "(T300 M6 not sent: the controller has no tool changer)\nG1 X2 F100\n"},
      {test::kHalGreeting, "T3 M6\nM06\nT300 M6 (next)\nG1 X2 F100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.greeting);
    LinkRig rig;
    rig.connect({}, c.greeting);
    rig.startJob(program);
    rig.step();
    EXPECT_EQ(rig.received(), "G0 X1\n");
    rig.reply("ok\r\n");
    // Sent apart from the ok above, because the pause needs an Idle report that arrives after the
    // last answer.
    rig.reply(test::kIdle);
    rig.step();
    ASSERT_EQ(rig.state().job, jsPaused);
    EXPECT_EQ(rig.state().pauseReason, "Tool change: load T3 Ball Nose 6mm");
    rig.received();
    rig.run(lcResume);
    rig.step();
    std::string wire = rig.received();
    // The resume byte "~" is not part of a line, so it is taken out wherever it stands before the
    // lines are compared.
    std::erase(wire, '~');
    EXPECT_EQ(wire, c.wire);
    EXPECT_EQ(rig.state().jobTotal, 5);
  }
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// A stopped job's pause reason goes with it ("Probe done: remove the plate..." stays no
// longer), and grblHAL's report gives an alarm's number at connect.
TEST(LinkTexts, APauseReasonEndsWithTheJobAndAReportedAlarmHasItsNumber) {
  test::LinkRig rig;
  rig.connect();
  rig.startJob({"G0 X1", "\x01Probe done: remove the plate and its clip, then resume", "G0 X2"});
  rig.step();
  rig.reply("ok\r\n");
  rig.reply(test::kIdle);
  rig.step();
  ASSERT_EQ(rig.state().job, jsPaused);
  EXPECT_EQ(rig.state().pauseReason, "Probe done: remove the plate and its clip, then resume");
  rig.run(lcStop);
  EXPECT_EQ(rig.state().job, jsStopped);
  EXPECT_EQ(rig.state().pauseReason, "");

  test::LinkRig hal;
  hal.connect({}, test::kHalGreeting);
  hal.reply("<Alarm:11|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
  // No "ALARM:" line was sent, so the number can come only from the part after the colon in the
  // status report. The description is looked up from it.
  EXPECT_EQ(hal.state().alarm, 11);
  EXPECT_EQ(hal.state().alarmDescription, alarmText(11));
}

}  // namespace
}  // namespace torlen
