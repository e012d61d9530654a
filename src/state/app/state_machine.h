#pragma once

// The machine side: probing, jogging, the link and the gamepad.

#include "state/app/state_base.h"

namespace torlen {

// One status report that carried a work position, for drawing the machine between reports.
struct PositionSample {
  double time = 0;                     // seconds of the link's clock: the report's lastStatusAt
  std::array<double, 3> work{};        // mm
  std::array<double, 3> machinePos{};  // mm
};

// Which toolpaths a machine job runs.
enum RunChoice : std::uint8_t { rcVisible = 0, rcSelected = 1, rcAll = 2 };

// The step the probing controls offer next.
enum ProbeStep : std::uint8_t {
  psNone = 0,
  psZOnBed = 1,            // Z still to be probed with the plate on the bed
  psZOnStock = 2,          // Z still to be probed with the plate on the stock
  psBackRight = 3,         // the front left corner is done; the back right one is next
  psBackRightRunning = 4,  // the back right corner is being probed
};

// A touch-plate probing run and what it found. Work coordinates unless said otherwise, mm.
// A touch of a routine run that sets a zero: the axis (0 X, 1 Y, 2 Z) and the work coordinate
// the contact gets, the probe reports of the run that come before and with it, and the
// routine's lines that follow it up to the next such touch.
struct RoutineZero {
  std::int64_t axis = 2;
  double value = 0;
  std::int64_t reports = 0;
  std::string after;
};

struct ProbingState {
  std::int64_t zProbePending = 0;  // 1 while a single Z probe waits for its result
  std::int64_t startProbeCount = 0;
  double probeToolDia = 0;  // 0 or less: taken from the toolpaths
  bool running = false;
  double startTime = 0;                // UI clock
  std::array<double, 3> drawOffset{};  // machine minus work, for drawing plate and tool
  bool drawOffsetValid = false;
  bool routineRun = false;  // the plate hooked over a corner; false: a single Z probe
  bool plateLipUp = false;
  bool onBed = false;
  ProbeStep nextStep = psNone;
  std::array<double, 3> contact{};      // machine coordinates of the last contact per axis
  std::array<double, 3> firstCorner{};  // contact when the back right run started
  bool secondCorner = false;
  std::array<double, 2> stockSize{};  // measured between the corners
  std::array<double, 3> startPos{};
  std::vector<std::int64_t> steps;  // axes in probing order: 0 X, 1 Y, 2 Z
  std::int64_t stepIndex = 0;
  // A failed probe whose alarm has not come in yet, and since when (UI clock).
  bool failureWaiting = false;
  double failureAt = 0;
  // A Z probe that touched, waiting for the first Idle report after the touch to learn how far
  // the axis ran on past the contact: the contact's machine Z, the statusCount of the snapshot
  // that brought the result, and since when it waits (UI clock).
  bool zAwaitingStop = false;
  double zContact = 0;
  std::int64_t zResultStatusCount = 0;
  double zWaitSince = 0;
  // A routine run goes out piece by piece: after a touch that sets a zero, the rest waits until
  // its [PRB:] report and a report of where the axis came to rest are in, and the zero is then
  // written for the contact. The zero next due, and for it the contact's machine coordinate,
  // the statusCount that brought it and since when the rest is awaited (link clock).
  std::vector<RoutineZero> routineZeros;
  std::size_t routineZeroIndex = 0;
  bool zeroAwaitingStop = false;
  double zeroContact = 0;
  std::int64_t zeroStatusCount = 0;
  double zeroWaitSince = 0;
};

// One straight piece of a machine job's path in work coordinates: the job line that made it (-1
// none), its move in the preview simulation's queue (-1 not drawn there), how many earlier
// segments the simulation draws, its rapid flag, its toolpath and the path length to its start.
struct PathSegment {
  std::array<double, 3> from{}, to{};
  std::int64_t line = -1;
  std::int64_t simMove = -1;
  std::int64_t simBefore = 0;
  bool rapid = false;
  std::int64_t group = 0;
  double distance = 0;
};

// A place on the job's path: a segment and the parameter 0..1 along it.
struct PathCursor {
  std::int64_t index = 0;
  double t = 0;
};

// The avoid areas prepared for manual moves, kept while their key stays.
struct JogObstacleCache {
  bool valid = false;
  std::uint64_t key = 0;
  std::shared_ptr<KeepOut> keepOut;
};

// The machine side: the link it posts to, the controller as the run-state monitor last copied
// it, the console, the current job with its companions, the chosen profile and the serial ports.
struct MachineSideState {
  ControllerLink* link = nullptr;  // null: the program's link
  // Pause and Shift+Pause read as they are pressed (watchMachineKeys); nil: by the event pump.
  std::shared_ptr<X11KeyWatch> keyWatch;
  ControllerState controller;  // the monitor's last copy; every machine query reads it
  ConnState lastConn = csDisconnected;
  JobState lastJob = jsIdle;
  bool connected = false;
  std::deque<ConsoleLine> consoleLines;  // at most 6000
  std::int64_t consoleDropped = 0;       // lines removed from the front so far
  std::shared_ptr<LogViewState> consoleView;
  GrblSettings controllerSettings;  // read from the connected controller
  std::map<std::int64_t, SettingInfo> controllerSettingInfo;
  std::int64_t settingsSeen = 0;  // the settingsVersion the tables were copied at
  std::array<PositionSample, 2> positionSamples{};
  std::int64_t positionSampleCount = 0;  // 0 to 2, the newer second
  bool stockPlaced = false;
  bool switchToMachineView = false;
  std::map<std::int64_t, std::string> pendingSettingEdits;  // typed and not yet written
  std::int64_t selectedMachine = 0;                         // index into the machine profiles

  MachineJob machineJob;
  StockSnapshot jobStock;
  std::string savedJobJson;  // empty: the job is not a saved one
  bool jobPreviewReady = false;
  RunChoice runChoice = rcVisible;
  bool jobBuilding = false;
  std::string jobBuildText;
  double jobBuildStart = 0;  // UI clock
  // The job builder's thread and slots, made by the first build; its thread stops with it.
  std::shared_ptr<JobBuilder> jobBuilder;

  std::int64_t tcProbeState = 0;  // the tool-change prompt of a job paused at a tool change
  std::shared_ptr<Tool> tcTool;
  bool tcProbing = false;
  std::shared_ptr<Tool> shownTool;  // shown in place of the job's tool up to a path segment
  std::int64_t shownToolUntil = -1;
  std::int64_t heldJogButton = 0;
  bool jogPending = false;
  double spindleSpeed = 0;
  std::int64_t jogStepIndex = 0;
  bool continuousJog = false;
  std::array<double, 3> moveToValues{};  // the Jog section's Move-to fields, in display units
  // The key of a keyboard jog being held in the Machine view (0 none); the pointer's rule for
  // heldJogButton does not end it.
  std::int64_t heldJogKey = 0;
  std::array<double, 3> jogTarget{};  // machine position where the last relative jog ends
  double jogSentAt = 0;               // link clock
  JogObstacleCache jogObstacleCache;
  // Per X, Y, Z: +1 when machine coordinates run up from 0 after homing, -1 down, 0 unknown.
  // Known only once a homing cycle ended on this connection (`homed`): before it the machine
  // position says nothing of where the travel lies.
  std::array<std::int64_t, 3> axisDirection{};
  bool homed = false;
  std::int64_t homeCountSeen = 0;  // the controller's homeCount the directions were learnt at
  MachineState prevMachineState = msDisconnected;
  ProbingState probing;
  // Where a paused job came to rest: the first Idle report at the pause with nothing in flight
  // and the planner empty, its free blocks the most any report of the connection gave.
  bool restNoted = false;
  std::array<double, 3> restPos{};
  std::int64_t plannerFreeMost = 0;

  // A disconnect waiting for the job to end, and when it goes regardless (link clock).
  bool disconnectAfterJob = false;
  double disconnectBy = 0;

  std::vector<SerialPortEntry> serialPorts;
  double portsListedAt = 0;  // UI clock
  std::int64_t selectedPort = -1;
  std::int64_t portRequestKind = 0;  // 0 the profile's port, 1 the port then connect, 2 scan
  std::string connectedEndpoint;     // the kind, port, baud, host and TCP port last connected to

  // Machine Setup: the profile it edits (its own choice, not the selection), the narrow
  // layout's detail shown, and the Console tab's command being typed.
  std::int64_t setupIndex = 0;
  bool setupDetailOpen = false;
  std::string consoleCommand;

  std::shared_ptr<UiWindow> setupWindow;  // made with the state
  // The connection scan dialog: its page (0 serial ports, 1 network), the row picked (-1
  // none), the profile it serves, the port and address typed, and its copy of the scan.
  std::shared_ptr<UiWindow> scanWindow;  // made when first opened
  std::int64_t scanPage = 0;
  std::int64_t scanPick = -1;
  std::int64_t scanProfile = 0;
  std::string scanPortField;
  std::string scanHost;
  std::int64_t scanTcpPort = 23;
  ScanSnapshot scan;
  std::shared_ptr<UiWindow> localNetWindow;  // the question before the first sweep
  // The probe wizard: its window (made when opened), whether it plays, and where its playback
  // stands (s) with the UI clock it was last advanced at.
  std::shared_ptr<UiWindow> probeWizardWindow;
  bool probeWizardPlaying = true;
  double probeWizardTime = 0;
  // The probe wizard's animation, kept until its options or plate change; made by the wizard.
  std::shared_ptr<ProbeWizardAnimation> probeWizardAnimation;
  double probeWizardClock = -1;
  // Controller Settings: its window (made when opened), the search typed, the values last
  // applied with the settingsVersion they wait past (-1 none), the ones the controller did not
  // take, the numbers of an imported file the controller lacks, and a field's refusal.
  std::shared_ptr<UiWindow> settingsWindow;
  std::string settingsSearch;
  std::map<std::int64_t, std::string> appliedSettings;
  std::int64_t appliedSettingsVersion = -1;
  std::vector<std::string> settingsNotTaken;
  std::int64_t importedMissing = 0;
  std::string settingsFieldError;
  // The numbers the window lists, kept while the tables copied at shownSettingsSeen (of the
  // sizes kept) and the search stay as they were.
  std::vector<std::int64_t> shownSettings;
  std::int64_t shownSettingsSeen = -1;
  std::size_t shownSettingsCount = 0, shownSettingsInfoCount = 0;
  std::string shownSettingsSearch;

  // The job file worker (machinejobs/jobfiles): its thread, slot and progress, made on first
  // use; the request in progress (0 none) with its label, path and posting time (UI clock).
  std::shared_ptr<FileJobWorker> fileWorker;
  std::uint8_t fileJobKind = 0;
  std::string fileJobLabel, fileJobPath;
  double fileJobPostedAt = 0;
  // A save waiting for the worker: the description it writes and where the job stopped.
  std::string pendingSaveJson;
  std::int64_t pendingSaveLine = 0, pendingSaveTotal = 0;
  StockSnapshot pendingSaveStock;
  std::string savedJobPath;  // the saved job file last written or loaded
  StockSnapshot savedStock;
  std::string jobFilePath;  // the file the current job was read from
  std::string lastProgramPath;
  std::string fileJobNotice;  // added to the resume's message once
  std::string stockNote, stockNoteKey;
  bool stockCheckPending = false;
  std::int64_t resumeToolpath = 0;      // 0 none, else the toolpath index + 1
  std::vector<std::string> savedNames;  // the saved job's toolpath names, read for savedNamesKey
  std::string savedNamesKey;
  std::int64_t jobSourceChoice = 0;  // 0 toolpaths, 1 a G-code file
  // The user's library tool for each tool number of an opened program: (number, library index).
  std::vector<std::pair<std::int64_t, std::int64_t>> toolAssignments;

  // The job preview and the live cut (machinejobs/machineview). previewJobId grows by one per
  // started job and is the job identifier the link runs it under. cutHistory holds (link clock,
  // path length) of the latest reports, at most 8; livePreviewError says why the running job has
  // no live cut.
  std::int64_t previewJobId = 0;
  std::shared_ptr<StockSimObject> jobPreviewSim;
  std::string jobPreviewKey;
  std::vector<std::int64_t> lineToolIndex;
  std::vector<PathSegment> jobSegments;
  std::vector<std::int64_t> lineFirstSegment, lineLastSegment;
  std::int64_t simMoveTotal = 0;
  PathCursor cutCursor, drawCursor;
  PathCursor partialCut{-1, 0};  // the partial move last cut into the preview's stock
  std::vector<std::pair<double, double>> cutHistory;
  std::int64_t cutHistoryCount = 0;
  bool cutStarted = false;
  std::array<double, 3> liveCutPos{};
  std::string livePreviewError;
  // The machine view's batches and meshes with the keys they were built for, and how often each
  // batch was built.
  std::shared_ptr<LineBatchObject> envelopeBatch, jobPathBatch;
  std::shared_ptr<MeshBatchObject> bedBatch, plateMeshBatch, toolMeshBatch;
  std::string envelopeKey, bedKey, jobPathKey, plateMeshKey, toolMeshKey;
  std::int64_t envelopeBuilds = 0, bedBuilds = 0, jobPathBuilds = 0;
  std::shared_ptr<Tool> probeTool;
  double spinAngle = 0, spinTime = 0;  // radians; UI clock
};
// Gamepads: the pads open, the jog they drive and the Gamepad Setup window.
struct GamepadState {
  std::shared_ptr<UiWindow> setupWindow;  // made with the state
  std::string folder = "/dev/input";      // where pads are looked for
  std::vector<Gamepad> pads;
  std::vector<std::string> notes;  // the nodes that could not be opened, as the user is told
  double lastScan = -1e9;          // steady clock, seconds; -1e9 looks at once
  std::int64_t chosenPad = 0;      // the pad that jogs and that Gamepad Setup shows
  // The stick's jog: its unit direction and speed (mm/s) when it was last sent.
  bool jogging = false;
  std::array<double, 3> jogDirection{};
  double jogSpeed = 0;
  std::array<std::int32_t, 2> hat{};  // the hat's last X and Y
  std::int64_t capture = -1;          // the action whose button "Set..." waits for, else -1
  // Calibrating: the extremes each axis reached since "Calibrate" was pressed.
  bool calibrating = false;
  std::array<std::int32_t, 8> calibrationMin{}, calibrationMax{};
};

}  // namespace torlen
