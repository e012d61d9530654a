// Machine Setup on real frames: the list's New, Duplicate, rename and Delete and the fields of a
// profile, each committed edit written to machines.json once. Oracle: Python's json module reads
// the file back.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "machine/machineprofiles/machineprofiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "panels/machinewindows/machinewindows.h"
#include "panels/panels_fixture.h"
#include "state/app/app.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::UiScript;

class MachineSetup : public test::PanelTest {
 protected:
  void SetUp() override {
    test::PanelTest::SetUp();
    useWindow(900, 760);
    app->settingsDir = dir.path().string();
    app->machines = {newMachineProfile("My machine")};
    commitMachines(*app);
    openMachineSetup(*app);
  }
  void draw(const UiScript& script = UiScript()) {
    frames(script, [&] { machineSetupWindow(*app); });
  }
  void press(const std::string& text) {
    draw();
    const UiRect r = rectOf(text);
    ASSERT_GT(r.w, 0) << text;
    draw(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  // The field right of a row's label.
  Vec2 fieldOf(const std::string& rowLabel) {
    draw();
    const UiRect r = rectOf(rowLabel);
    EXPECT_GT(r.w, 0) << rowLabel;
    return {r.x + 190 + 60, r.y + r.h / 2};
  }
  void typeInto(const std::string& rowLabel, const std::string& text) {
    const Vec2 at = fieldOf(rowLabel);
    draw(UiScript()
             .click(at.x, at.y)
             .next()
             .keyPress(keyA, keyModCtrl)
             .type(text)
             .next()
             .keyPress(keyEnter)
             .next());
  }
  // The file's identity: an atomic write replaces it with a new file.
  std::string fileStamp() {
    struct stat st {};
    if (::stat(machinesFile(*app).c_str(), &st) != 0) return "none";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_nsec);
  }
  // machines.json read by Python: the names, one a line, then "keys ok" when every profile has
  // the 40 keys in their order.
  std::string pythonReads() {
    const std::string script =
        "import json,sys\n"
        "keys=['name','conn','port','baud','host','tcpPort','firmware','rxBuffer','pollMs',"
        "'travel','jogSteps','jogFeedXY','jogFeedZ','spindleRpm','spindleMax','safeZ',"
        "'probeThickness','probeFeed','probeDistance','probeRetract','probeLipX','probeLipY',"
        "'probePlateSize','probeLipDrop','laser','keyboardJog','stripComments','resetOnConnect',"
        "'pauseOnToolChange','showEnvelope','showBed','softLimits','keepOutAvoid','startup','wcs',"
        "'macros','motion','motionSaved','uid','modified']\n"
        "data=json.load(open(sys.argv[1]))\n"
        "for p in data: print(p['name'], p['travel'][0])\n"
        "print('keys ok' if all(list(p.keys())==keys for p in data) and len(keys)==40 else "
        "'keys wrong')\n";
    return test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(script) +
                           " " + test::shellQuote(machinesFile(*app)));
  }

  test::TempDir dir;
};

TEST_F(MachineSetup, TheListAddsDuplicatesRenamesAndDeletes) {
  draw();
  EXPECT_TRUE(app->machine.setupWindow->open);
  EXPECT_TRUE(shown("None read yet: connect once"));
  for (const char* heading :
       {"Connection", "Travel and jogging", "Spindle or laser", "Touch plate", "Streaming",
        "Machine view", "After connecting", "Macros", "Motion settings"})
    EXPECT_TRUE(shown(heading)) << heading;
  press("New");
  press("New");
  EXPECT_EQ(pythonReads(), "My machine 0.0\nMy machine 2 0.0\nMy machine 3 0.0\nkeys ok\n");
  EXPECT_EQ(app->machine.setupIndex, 2);

  press("Duplicate");
  EXPECT_EQ(app->machines[3].name, "My machine 3 copy");
  EXPECT_EQ(app->machine.setupIndex, 3);
  typeInto("Name", "  Shop router ");
  EXPECT_EQ(app->machines[3].name, "Shop router");
  typeInto("Name", "My machine");
  EXPECT_EQ(app->statusMessage, "A machine of that name exists");
  typeInto("Name", "   ");
  EXPECT_EQ(app->statusMessage, "A machine needs a name");
  EXPECT_EQ(app->machines[3].name, "Shop router");
  EXPECT_EQ(pythonReads(),
            "My machine 0.0\nMy machine 2 0.0\nMy machine 3 0.0\nShop router 0.0\nkeys ok\n");

  // Delete asks first; the answer deletes by name, and the selection stays on its profile.
  app->machine.selectedMachine = 3;
  app->machine.setupIndex = 1;
  press("Delete");
  EXPECT_EQ(app->confirmPrompt.message, "Delete the machine My machine 2?");
  EXPECT_EQ(app->confirmPrompt.confirmAction, std::string(kDeleteMachineAction) + "My machine 2");
  EXPECT_EQ(app->machines.size(), 4u);
  deleteMachineProfile(*app, "My machine 2");
  EXPECT_EQ(pythonReads(), "My machine 0.0\nMy machine 3 0.0\nShop router 0.0\nkeys ok\n");
  EXPECT_EQ(app->machines[static_cast<std::size_t>(app->machine.selectedMachine)].name,
            "Shop router");
  press("Use this machine");
  EXPECT_EQ(app->settings.lastMachine, "My machine 3");

  // The last one gone leaves the list empty; the next use makes "My machine".
  for (const std::string name : {"My machine", "My machine 3", "Shop router"})
    deleteMachineProfile(*app, name);
  EXPECT_TRUE(app->machines.empty());
  EXPECT_EQ(pythonReads(), "keys ok\n");
  EXPECT_EQ(currentMachineProfile(*app).name, "My machine");
}

// Typing writes nothing; the edit's end writes the file once.
TEST_F(MachineSetup, AFieldIsWrittenOnceWhenItsEditEnds) {
  const Vec2 at = fieldOf("Travel X");
  std::vector<std::string> stamps = {fileStamp()};
  draw(UiScript().click(at.x, at.y).next().keyPress(keyA, keyModCtrl).next());
  for (char digit : std::string("640")) {
    draw(UiScript().type(std::string(1, digit)).next());
    stamps.push_back(fileStamp());
  }
  for (const std::string& stamp : stamps) EXPECT_EQ(stamp, stamps.front());
  draw(UiScript().keyPress(keyEnter).next(2));
  const std::string written = fileStamp();
  EXPECT_NE(written, stamps.front());
  draw(UiScript().next(3));
  EXPECT_EQ(fileStamp(), written);
  EXPECT_EQ(pythonReads(), "My machine 640.0\nkeys ok\n");
  EXPECT_DOUBLE_EQ(app->machines[0].travel[0], 640);
}

// While connected the selection and the connected profile stay; others may still be edited.
TEST_F(MachineSetup, TheConnectedProfileCannotBeSwappedOrDeleted) {
  app->machines = {demoCncProfile(), demoLaserProfile()};
  app->machine.selectedMachine = 0;
  app->machine.setupIndex = 0;
  app->machine.controller.conn = csConnected;
  draw();
  press("Delete");
  EXPECT_EQ(app->statusMessage, "Disconnect before choosing another machine");
  EXPECT_TRUE(app->confirmPrompt.message.empty());
  // The answer to a question asked before connecting is refused as well.
  deleteMachineProfile(*app, "Demo CNC");
  EXPECT_EQ(app->machines.size(), 2u);

  press("Demo Laser");
  EXPECT_EQ(app->machine.setupIndex, 1);
  typeInto("Travel X", "123");
  EXPECT_DOUBLE_EQ(app->machines[1].travel[0], 123);
  press("Use this machine");
  EXPECT_EQ(app->statusMessage, "Disconnect before choosing another machine");
  EXPECT_EQ(app->machine.selectedMachine, 0);
}

}  // namespace
}  // namespace torlen
