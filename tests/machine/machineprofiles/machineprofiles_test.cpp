// Oracle: Python's json module reads what we write (key order, integer and
// real types, indentation) and writes the files we read.
#include "machine/machineprofiles/machineprofiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using test::runOrFail;
using test::shellQuote;

// Writes the script into the folder and runs it with that folder as sys.argv[1], so scripts find
// their files without a fixed path. The result is what the script printed, and the quoting keeps a
// path with blanks a single argument.
std::string python(const std::string& script, const fs::path& folder) {
  test::writeFile(folder / "script.py", Bytes(script.begin(), script.end()));
  return runOrFail(std::string(test::kSystemPython) + " " +
                   shellQuote((folder / "script.py").string()) + " " + shellQuote(folder.string()));
}

// Starts from a new profile and overwrites its fields. The round trip compares whole records, so a
// field that is lost in saving or loading comes back with its default and shows as a difference.
MachineProfile everyFieldChanged() {
  MachineProfile p = newMachineProfile("Shop router");
  p.conn = ckNetwork;
  p.port = "/dev/ttyUSB1";
  p.baud = 250000;
  p.host = "router.local";
  p.tcpPort = 8080;
  p.firmware = fcGrblHal;
  p.rxBuffer = 1024;
  p.pollMs = 100;
  p.travel = {1220.5, 2440, 150.25};
  p.jogSteps = {0.05, 2.5, 50};
  p.jogFeedXY = 3000.5;
  p.jogFeedZ = 700;
  p.spindleRpm = 12000;
  p.spindleMax = 18000;
  p.safeZ = 12.5;
  p.probeThickness = 19.05;
  p.probeFeed = 80;
  p.probeDistance = 30;
  p.probeRetract = 3;
  p.probeLipX = 11;
  p.probeLipY = 12;
  p.probePlateSize = 60;
  p.probeLipDrop = 16;
  p.laser = true;
  p.keyboardJog = true;
  p.stripComments = false;
  p.resetOnConnect = false;
  p.pauseOnToolChange = false;
  p.showEnvelope = false;
  p.showBed = false;
  p.softLimits = false;
  p.keepOutAvoid = false;
  p.startup = {"G21", "$X"};
  p.wcs = 3;
  p.macros = {{"Lift", "G53 G0 Z0"}, {"Lamp", "M8\nG4 P1"}};
  // 110 stands before 11 on purpose: sorting the keys, as text or as numbers, would swap them and
  // break the comparison.
  p.motion = {{110, "5000.000"}, {11, "0.010"}};
  p.motionSaved = "2024-05-01";
  p.uid = "a1b2";
  p.modified = 1714550400.5;
  return p;
}

TEST(MachineProfiles, NewProfileDefaultsAndTheSafeParkMacro) {
  MachineProfile p = newMachineProfile("Mill");
  EXPECT_EQ(p.name, "Mill");
  EXPECT_EQ(p.conn, ckSerial);
  EXPECT_EQ(p.baud, 115200);
  EXPECT_EQ(p.tcpPort, 23);
  EXPECT_EQ(p.pollMs, 200);
  EXPECT_EQ(p.jogSteps, (std::vector<double>{0.1, 1, 10, 100}));
  EXPECT_TRUE(p.host.starts_with("192.168."));
  ASSERT_EQ(p.macros.size(), 1u);
  EXPECT_EQ(p.macros[0].name, "Go to park");
  // Both moves in machine coordinates: lift to the top, then cross.
  EXPECT_EQ(p.macros[0].gcode, "G53 G0 Z0\nG53 G0 X0 Y0");
  // 9 characters, one newline and 12 characters make 22, so the line break is a single byte and
  // nothing trails.
  EXPECT_EQ(p.macros[0].gcode.size(), 22u);
  EXPECT_EQ(connectionKindName(ckDemo), "Demo (built-in simulator)");
  EXPECT_EQ(firmwareChoiceName(fcDetect), "Detect (from the greeting)");
  // A value past the last choice gives an empty name instead of reading beyond the names.
  EXPECT_EQ(firmwareChoiceName(static_cast<FirmwareChoice>(3)), "");
}

TEST(MachineProfiles, SavedFileReadsInPythonWithKeyOrderTypesAndIndentation) {
  test::TempDir dir;
  const fs::path file = dir / "settings/machines.json";  // the folder is made
  EXPECT_EQ(saveMachines(file, {newMachineProfile("My machine"), everyFieldChanged()}), "");
  // Python reads 700 as int and 700.0 as float, so the type checks show whether whole-valued reals
  // were written with a decimal point. bool is a subclass of int in Python, which is why it is
  // excluded before the float check. The ordered hook keeps the keys as they stand in the text, so
  // their order can be compared.
  const std::string out = python(R"(
import json, sys, collections
text = open(sys.argv[1] + '/settings/machines.json').read()
data = json.loads(text, object_pairs_hook=collections.OrderedDict)
keys = ['name', 'conn', 'port', 'baud', 'host', 'tcpPort', 'firmware', 'rxBuffer', 'pollMs',
        'travel', 'jogSteps', 'jogFeedXY', 'jogFeedZ', 'spindleRpm', 'spindleMax', 'safeZ',
        'probeThickness', 'probeFeed', 'probeDistance', 'probeRetract', 'probeLipX', 'probeLipY',
        'probePlateSize', 'probeLipDrop', 'laser', 'keyboardJog', 'stripComments',
        'resetOnConnect', 'pauseOnToolChange', 'showEnvelope', 'showBed', 'softLimits',
        'keepOutAvoid', 'startup', 'wcs', 'macros', 'motion', 'motionSaved', 'uid', 'modified']
ints = {'conn', 'firmware', 'baud', 'tcpPort', 'rxBuffer', 'pollMs', 'wcs'}
assert len(keys) == 40
assert isinstance(data, list) and len(data) == 2
for p in data:
    assert list(p.keys()) == keys, list(p.keys())
    for k in keys:
        v = p[k]
        if k in ints:
            assert type(v) is int, (k, v)
        elif k in ('travel', 'jogSteps'):
            assert all(type(x) is float for x in v), (k, v)
        elif isinstance(v, (int, float)) and not isinstance(v, bool):
            assert type(v) is float, (k, v)
    assert len(p['travel']) == 3
    assert all(list(m.keys()) == ['name', 'gcode'] for m in p['macros'])
lines = text.splitlines()
assert lines[0] == '[' and lines[1] == '  {' and lines[2].startswith('    "name": ')
print(data[1]['motion'], data[1]['travel'], data[0]['macros'][0]['gcode'] == 'G53 G0 Z0\nG53 G0 X0 Y0')
)",
                                 dir.path());
  EXPECT_EQ(out,
            "OrderedDict([('110', '5000.000'), ('11', '0.010')]) [1220.5, 2440.0, 150.25] True\n");

  // The same file must also come back through our own reader, equal field by field to what was
  // saved.
  LoadedMachines back = loadMachines(file);
  EXPECT_EQ(back.message, "");
  ASSERT_EQ(back.profiles.size(), 2u);
  EXPECT_EQ(back.profiles[0], newMachineProfile("My machine"));
  EXPECT_EQ(back.profiles[1], everyFieldChanged());
}

TEST(MachineProfiles, FilesWrittenByPythonReadByTheTableRules) {
  test::TempDir dir;
  // Each file aims at one group of reading rules: missing keys, values out of range, arrays of the
  // wrong length or type, and plain values of the wrong type.
  python(R"(
import json, sys
d = sys.argv[1]
def put(name, value):
    json.dump(value, open(d + '/' + name, 'w'))
put('empty.json', [])
put('only-name.json', [{'name': 'Router'}])
put('clamped.json', [{'pollMs': 10, 'wcs': 9, 'conn': -1, 'baud': 9600.0, 'firmware': 7},
                     {'pollMs': 5000, 'wcs': -2, 'conn': 5, 'tcpPort': 2**63, 'baud': 2**70,
                      'rxBuffer': -(2**63)}])
put('arrays.json', [{'travel': [300], 'jogSteps': [], 'macros': [], 'startup': ['G21', 5]},
                    {'travel': [1, 2, 3, 4], 'jogSteps': [5, 'x'], 'macros': {},
                     'motion': {'110': '5000.000', 'x': '1', '11': 7}},
                    'not an object'])
put('types.json', [{'laser': 1, 'softLimits': 0, 'name': 5, 'safeZ': 3, 'probeFeed': 'fast',
                    'modified': 12, 'macros': [{'name': 'A'}, 3]}])
put('old-macro.json', [{'name': 'Old', 'macros': [{'name': 'Go to park',
                                                   'gcode': 'G90 G0 Z0\nG53 G0 X0 Y0'}]}])
)",
         dir.path());
  // The profile that fills in whatever a file leaves out; the name is part of it.
  const MachineProfile defaults = newMachineProfile("My machine");

  LoadedMachines empty = loadMachines(dir / "empty.json");
  EXPECT_EQ(empty.message, "");
  // An empty list is valid, so there is no message, but the caller still gets one profile to work
  // with.
  EXPECT_EQ(empty.profiles, std::vector<MachineProfile>{defaults});

  MachineProfile router = defaults;
  router.name = "Router";
  EXPECT_EQ(loadMachines(dir / "only-name.json").profiles, std::vector<MachineProfile>{router});

  std::vector<MachineProfile> clamped = loadMachines(dir / "clamped.json").profiles;
  ASSERT_EQ(clamped.size(), 2u);
  // Integers out of range move to the nearest limit: 10 becomes 50 and 5000 becomes 2000 for
  // pollMs, while wcs is held between 0 and 5.
  EXPECT_EQ(clamped[0].pollMs, 50);
  EXPECT_EQ(clamped[0].wcs, 5);
  EXPECT_EQ(clamped[0].conn, ckSerial);
  // 9600.0 is written as a real, and an integer field does not take it, so the default stays.
  EXPECT_EQ(clamped[0].baud, 115200);
  EXPECT_EQ(clamped[0].firmware, fcGrblHal);
  EXPECT_EQ(clamped[1].pollMs, 2000);
  EXPECT_EQ(clamped[1].wcs, 0);
  EXPECT_EQ(clamped[1].conn, ckDemo);
  EXPECT_EQ(clamped[1].tcpPort, 23);  // beyond int64: absent
  EXPECT_EQ(clamped[1].baud, 115200);
  // The lowest 64-bit value still fits, and this field is not limited any further.
  EXPECT_EQ(clamped[1].rxBuffer, std::numeric_limits<std::int64_t>::min());

  std::vector<MachineProfile> arrays = loadMachines(dir / "arrays.json").profiles;
  ASSERT_EQ(arrays.size(), 3u);
  // A short travel list is filled up with zeros, not with the default travel; in the next profile
  // the fourth number is ignored.
  EXPECT_EQ(arrays[0].travel, (std::array<double, 3>{300, 0, 0}));
  // An empty list of jog steps counts as absent, whereas an empty list of macros is kept as the
  // user's choice.
  EXPECT_EQ(arrays[0].jogSteps, defaults.jogSteps);
  EXPECT_TRUE(arrays[0].macros.empty());
  EXPECT_EQ(arrays[0].startup, (std::vector<std::string>{"G21", ""}));
  EXPECT_EQ(arrays[1].travel, (std::array<double, 3>{1, 2, 3}));
  // An entry of the wrong type keeps its place with an empty value, 0 here and "" in startup, so
  // the entries after it do not move up.
  EXPECT_EQ(arrays[1].jogSteps, (std::vector<double>{5, 0}));
  // An object where the macro list belongs is the wrong type, so the default macros remain.
  EXPECT_EQ(arrays[1].macros, defaults.macros);
  // The key 'x' is not a number and its entry is dropped; key 11 is fine but its value is no
  // string, so it stays with empty text.
  EXPECT_EQ(arrays[1].motion, (std::vector<MotionSetting>{{110, "5000.000"}, {11, ""}}));
  // An element that is no object still yields a profile, so the count matches the file.
  EXPECT_EQ(arrays[2], defaults);

  MachineProfile typed = loadMachines(dir / "types.json").profiles.at(0);
  // The numbers 1 and 0 are not taken as booleans, so both flags keep their defaults, one false
  // and one true.
  EXPECT_FALSE(typed.laser);
  EXPECT_TRUE(typed.softLimits);
  EXPECT_EQ(typed.name, "My machine");
  // A whole number is accepted for a real field, unlike the reverse case with baud.
  EXPECT_EQ(typed.safeZ, 3);
  EXPECT_EQ(typed.probeFeed, 100);
  EXPECT_EQ(typed.modified, 12);
  // The first macro lacks its code and the second is no object at all; both are kept with empty
  // texts.
  EXPECT_EQ(typed.macros, (std::vector<MachineMacro>{{"A", ""}, {"", ""}}));

  // A stored profile keeps its macros as they were.
  EXPECT_EQ(loadMachines(dir / "old-macro.json").profiles.at(0).macros.at(0).gcode,
            "G90 G0 Z0\nG53 G0 X0 Y0");
}

TEST(MachineProfiles, MissingFileIsSilentDamagedFileIsKeptAndReported) {
  test::TempDir dir;
  LoadedMachines missing = loadMachines(dir / "machines.json");
  EXPECT_EQ(missing.message, "");
  EXPECT_EQ(missing.profiles, std::vector<MachineProfile>{newMachineProfile("My machine")});
  EXPECT_FALSE(fs::exists(dir / "machines.json.bad"));

  // Cut short mid-write, and a file whose top level is no array.
  ASSERT_EQ(saveMachines(dir / "machines.json", {everyFieldChanged(), demoCncProfile()}), "");
  Bytes whole = test::readFile(dir / "machines.json");
  // Half of the bytes leaves the outer list unclosed, so the parser runs into the end of the text.
  const Bytes truncated(whole.begin(),
                        whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  test::writeFile(dir / "machines.json", truncated);
  LoadedMachines damaged = loadMachines(dir / "machines.json");
  EXPECT_EQ(damaged.profiles, std::vector<MachineProfile>{newMachineProfile("My machine")});
  const std::string path = (dir / "machines.json").string();
  EXPECT_TRUE(damaged.message.starts_with("could not read the machines in " + path + " ("))
      << damaged.message;
  EXPECT_NE(damaged.message.find("unexpected end of input"), std::string::npos) << damaged.message;
  EXPECT_TRUE(damaged.message.ends_with("the old file was kept as " + path + ".bad"))
      << damaged.message;
  // The message has to fit on one line, whatever the parser's own text looks like.
  EXPECT_EQ(damaged.message.find('\n'), std::string::npos);
  EXPECT_EQ(test::readFile(dir / "machines.json.bad"), truncated);

  test::writeFile(dir / "machines.json", test::bytesOf("{\"name\": \"x\"}"));
  LoadedMachines object = loadMachines(dir / "machines.json");
  EXPECT_NE(object.message.find("its top level is not a list of machines"), std::string::npos);
  // The second damaged file replaces the copy kept from the first, so .bad holds the latest one.
  EXPECT_EQ(test::readFile(dir / "machines.json.bad"), test::bytesOf("{\"name\": \"x\"}"));

  // A folder where the file should be cannot be read; it is moved aside.
  fs::remove(dir / "machines.json");
  // With the earlier copy gone, the last check can only be met by the folder that was moved.
  fs::remove(dir / "machines.json.bad");
  fs::create_directory(dir / "machines.json");
  LoadedMachines folder = loadMachines(dir / "machines.json");
  EXPECT_NE(folder.message.find("(it cannot be read)"), std::string::npos) << folder.message;
  EXPECT_FALSE(fs::exists(dir / "machines.json"));
  EXPECT_TRUE(fs::is_directory(dir / "machines.json.bad"));
}

TEST(MachineProfiles, AFailingSaveReportsAndLeavesTheOldFile) {
  test::TempDir dir;
  const fs::path file = dir / "machines.json";
  ASSERT_EQ(saveMachines(file, {newMachineProfile("Before")}), "");
  const Bytes before = test::readFile(file);
  // Fifty profiles are far larger than the one in the old file, so the save is sure to pass the
  // limit set below.
  std::vector<MachineProfile> many(50, everyFieldChanged());

  // A child whose file size limit is below the new file's size.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The limit holds for a whole process, so it is set in a child and the test runner itself can go
  // on writing files.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it does not run the test program's exit handlers or flush
  // its copied output buffers a second time.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The old size plus 100 bytes. SIGXFSZ is ignored beforehand, because by default it would end
    // the child before the write could return an error.
    rlimit limit{static_cast<rlim_t>(before.size() + 100),
                 static_cast<rlim_t>(before.size() + 100)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string reason = saveMachines(file, many);
    // The child has its own copy of memory, so the reason must travel back through the pipe.
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], reason.data(), reason.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string reason;
  char buffer[512];
  // The loop ends when read returns 0, which happens only after all write ends are closed; the
  // parent therefore closes its own copy first.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(reason, "cannot write: " + file.string() + ": File too large");
  // The old content must survive byte for byte, although the new save broke off part way.
  EXPECT_EQ(test::readFile(file), before);
  EXPECT_EQ(fs::directory_iterator(dir.path()) == fs::directory_iterator(), false);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);  // no temporary file left

  // Here the parent of the target is a regular file, so the folder cannot be made.
  EXPECT_TRUE(saveMachines(dir / "machines.json/inside.json", {}).starts_with("cannot "));
}

TEST(MachineProfiles, DemoMachines) {
  MachineProfile cnc = demoCncProfile();
  EXPECT_EQ(cnc.name, "Demo CNC");
  EXPECT_EQ(cnc.conn, ckDemo);
  EXPECT_EQ(cnc.firmware, fcGrbl);
  EXPECT_EQ(cnc.travel, (std::array<double, 3>{800, 760, 100}));
  EXPECT_FALSE(cnc.resetOnConnect);
  EXPECT_FALSE(cnc.laser);
  EXPECT_EQ(cnc.macros, newMachineProfile("x").macros);
  MachineProfile laser = demoLaserProfile();
  EXPECT_EQ(laser.name, "Demo Laser");
  EXPECT_TRUE(laser.laser);
  EXPECT_EQ(laser.spindleRpm, 500);
  EXPECT_EQ(laser.spindleMax, 1000);
  EXPECT_EQ(laser.travel, (std::array<double, 3>{400, 400, 50}));
  EXPECT_TRUE(laser.macros.empty());

  // The list has the laser but not the CNC, and hasDemoMachines asks for both.
  std::vector<MachineProfile> list = {newMachineProfile("Mine"), demoLaserProfile()};
  EXPECT_FALSE(hasDemoMachines(list));
  // The result is the number of profiles added: one here, none when called again.
  EXPECT_EQ(ensureDemoMachines(list), 1);
  EXPECT_EQ(list.back().name, "Demo CNC");
  EXPECT_TRUE(hasDemoMachines(list));
  EXPECT_EQ(ensureDemoMachines(list), 0);
  EXPECT_EQ(list.size(), 3u);
  std::vector<MachineProfile> renamed = {newMachineProfile("demo cnc")};
  // Names are compared with their case, so "demo cnc" does not count and both are added.
  EXPECT_EQ(ensureDemoMachines(renamed), 2);
}

TEST(ParseJogSteps, TypedOrderPositiveFiniteUnique) {
  // Semicolons, commas and blanks all separate. The second 1 is dropped as a repeat, -2 and "word"
  // as unusable, and the rest keeps its typed order instead of being sorted.
  EXPECT_EQ(parseJogSteps("10;1, 1,,0.5   -2 word"), (std::vector<double>{10, 1, 0.5}));
  // When no usable step is left the default steps are returned, so the list does not come back
  // empty.
  EXPECT_EQ(parseJogSteps("0 -1"), (std::vector<double>{0.1, 1, 10, 100}));
  EXPECT_EQ(parseJogSteps(""), (std::vector<double>{0.1, 1, 10, 100}));
  // 1e999 is too large for a double and is left out in the same way as inf and nan.
  EXPECT_EQ(parseJogSteps("inf 5 nan 1e999 infinity \t2\n"), (std::vector<double>{5, 2}));
  EXPECT_EQ(parseJogSteps("0.25,.5,1e1"), (std::vector<double>{0.25, 0.5, 10}));
}

}  // namespace
}  // namespace torlen
