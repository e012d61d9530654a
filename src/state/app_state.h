#pragma once

// The one application state: everything the running program keeps outside the project
// document's own data, passed as the first argument to every panel, dialog, command, view and
// frame phase. UI thread only; workers get copies of the records they need.
//
// Records held here and handed to workers follow one rule: strings and lists are values (a copy
// has its own storage, assigning a list to itself keeps it), shared objects are counted
// references (std::shared_ptr: a copy adds a reference, a release drops one, the last frees the
// object once), a moved-from record is empty, `= {}` resets one, and a record is released field
// by field in reverse order. C++ gives all of that to plain structs, so no record here has hand
// written copy, move or release functions.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu_objects.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "state/app/app.h"
#include "state/app/modeling_forms_state.h"
#include "state/app/own_window.h"
#include "state/app/side_pages.h"
#include "state/app/state_groups.h"
#include "state/app/state_workers.h"
#include "state/app/tool_forms_state.h"
#include "state/app/tool_records.h"
#include "state/app/vector_forms_state.h"
#include "state/record_text.h"
#include "state/settings/settings.h"
#include "state/stores/stores.h"

namespace torlen {

struct OsWindow;
struct UiContext;
struct Renderer2D;
struct Renderer3DObject;
struct Document;
struct Relief;
struct Tool;
struct Material;
struct Post;
struct Image;
struct GlyphAtlas;
struct PageImageObject;
struct PartPicturesState;
struct ClipartState;
struct FormDesigner;

// The GPU texture made to show a page image on screen, with the image it was made for: an
// address alone could be a later picture's once the first is freed.
struct PreviewTexture {
  std::weak_ptr<PageImageObject> image;
  GpuTexture texture;
};
// By the image's identity; an entry whose picture is gone is dropped and its texture freed.
using PreviewTextures = std::map<const PageImageObject*, PreviewTexture>;

// Members in their fixed order; C++ destroys them in reverse, so the print dialog goes first and
// the main window last.
struct AppState {
  std::shared_ptr<OsWindow> window;  // the main window
  std::shared_ptr<UiContext> ui;
  std::shared_ptr<Renderer2D> renderer;
  std::shared_ptr<Renderer3DObject> renderer3d;
  std::shared_ptr<Document> doc;
  std::shared_ptr<Relief> relief;                      // the job side being worked on
  std::array<std::shared_ptr<Relief>, 2> sideReliefs;  // 0 top, 1 bottom
  std::vector<std::shared_ptr<Tool>> tools;            // the Tool Database
  std::vector<std::shared_ptr<Material>> materials;
  StoreFilesState storeFiles;
  std::vector<std::shared_ptr<const Post>> posts;
  std::int64_t postIndex = 0;  // readers clamp it into the list
  Settings settings;
  SettingsFileState settingsFile;
  std::string settingsDir;
  std::string cacheDir;  // the per-user cache folder; empty keeps no caches
  std::string assetsDir;
  std::string postsDir;
  ViewPointerState view;
  PendingList pendingList;
  HoverState hover;
  DockSides dockSides;
  std::vector<OwnWindowRef> ownWindows;
  OwnWindowRef drawingOwnWindow;  // the one whose frame is being drawn; none between frames
  DockSectionState dock;
  DrawingFormState drawingForms;
  ToolpathParams toolpathForm;
  std::shared_ptr<MouldingFormKept> mouldingForm;  // made by the moulding form
  FormCache formCache;
  TraceImageState traceImage;
  CurveFitState curveFit;
  InteractiveToolState interactiveTools;
  ComponentDialogState componentDialogs;
  ComponentSelectionState componentSelection;
  ComponentPanelEdits componentEdits;
  ComponentOutlineCaches componentOutlines;
  CommandState command;
  FileChooserValues fileChooserValues;
  ReliefUndoState reliefUndo;
  ActiveJobState job;
  NestState nest;
  ToolDbWindowState toolDbWindow;
  MaterialDbWindowState materialDbWindow;
  FileChooserState fileChooser;
  MessageBoxState messageBox;
  ConfirmPromptState confirmPrompt;
  KeptFileWritesState keptFileWrites;
  AboutWindowState aboutWindow;
  ExampleDownloadState exampleDownload;
  ExampleThumbnails exampleThumbnails;  // the welcome page's pictures
  FurtherWindowState furtherWindow;
  CrashReportState crashReport;
  UpdateState update;
  std::shared_ptr<UiWindow> updateWindow;  // made with the state
  AgreementPageState agreement;
  bool showWelcome = false;  // the start page stands in for the views
  UnsavedPromptState unsavedPrompt;
  SplashState splash;
  DialogWindowsState dialogWindows;
  JobSetupValues jobSetup;
  ModelToolsState modelTools;
  SimulationState simulation;
  View3DState view3D;
  FileCommandsState files;
  std::string calcMessage;
  std::string statusMessage;
  double statusTime = 0;  // seconds of wallClock
  // Seconds of the steady clock, set by the main loop at each pass: durations that mean wall
  // time to the user (the status line's, the view cube's turn, the autosave interval) are
  // measured on it, not on the UI clock whose step is capped per frame.
  double wallClock = 0;
  bool quitRequested = false;
  GcodePreviewState gcodePreview;
  ViewFrameValues frameValues;
  std::array<std::string, 4> graphicsInfo;  // vendor, device, API and shading-language versions
  PhaseTimingState phaseTiming;
  bool redrawRequest = false;  // draw another frame although no input came
  bool reliefRedraw = false;   // the 3D view builds the relief's surface anew
  CalcQueueState calcQueue;
  std::shared_ptr<Image> appIcon;
  TextEditingState textEditing;
  PointerState pointer;  // the drag in progress and the picks the views share
  View3DInputState view3dInput;
  ComponentDrag componentDrag;
  ReliefHighlightState reliefHighlight;
  ReliefCloseUpState reliefCloseUp;
  StockCloseUpState stockCloseUp;
  FitModelState fitModel;
  SculptState sculpt;
  ModelTabHeightDrag tabHeightDrag;
  ConstraintGuide constraintGuide;
  TextToolFlags textTool;
  DrawingToolState drawTools;
  TextPlacingState textPlacing;
  FadeDirectionLine fadeLine;
  MarkerDragState markerDrags;
  GuideState guides;
  PanelWindowsState panelWindows;
  MachiningTimeCache machiningTimeCache;
  std::vector<MachineProfile> machines;
  std::string machinesWritten;  // machines.json as last read or written
  MachineSideState machine;
  GamepadState gamepad;
  InlayWizardState inlayWizard;
  SetupSheetsState setupSheets;
  SheetOptions sheetOptions;
  SheetLogoCache sheetLogo;
  SheetComponentPictures sheetPictures;
  QuoteWindowState quotes;
  PreviewTextures previewTextures;
  // The pictures of the machined part for quotes and invoices (simulation/pictures), made on
  // first use; released with the state, before the GPU back end's globals.
  std::shared_ptr<PartPicturesState> partPictures;
  // The clip-art library with its scan and preview threads (clipart/clipart.h), made on first
  // use; its threads are joined when it goes.
  std::shared_ptr<ClipartState> clipart;
  NotesWindowState notesWindow;
  std::shared_ptr<FormDesigner> formToolDesigner;  // dialogs/formtool, made on first use
  std::shared_ptr<PostEditorState> postEditor;
  ProjectNotesState projectNotes;
  ToolpathListState toolpathList;
  SidePagesState sidePages;
  TransformSettings transform;
  OffsetSettings offsetForm;
  NestFormValues nestForm;
  LabelledWidgets labelledWidgets;
  PanelBookkeeping panelBookkeeping;
  std::array<std::shared_ptr<GlyphAtlas>, 5> pageFonts;  // regular, bold, oblique, both, mono
  HelpViewerState helpViewer;
  PrintedManualState printedManual;
  PrintState print;
  MainWindowState mainWindow;
  ToolFormDefaults toolForms;
  SweepPicks sweepPicks;
  TextFormState textForm;
  ModelingFormsState modelingForms;
  GpuCaches gpuCaches;
  // Last, so that the worker threads are joined before any other member goes.
  WorkerModules workers;
};

using AppStateRef = std::shared_ptr<AppState>;

// The state of a new run with its main window: every member empty but for the start-up's
// initial values (2 pixels per mm, no hovered item, simulation speed 40, the welcome page, the
// drawing forms' sizes). The shell then fills the folders, renderers, document, settings and
// libraries, and on any failed step releases the state as dropAppState says.
AppStateRef newAppState(std::shared_ptr<OsWindow> window);

// Another handle to the same state.
AppStateRef copyAppState(const AppStateRef& state);
// Drops one handle; the last destroys the state, its members in reverse order. The state holds
// GPU objects (renderers, batches, stock simulations), so at exit and after a failed start-up
// the device-loss hook's handle must go first, then the global one, and only then the GPU back
// end's globals: a state released with them would free its GPU objects after the back end.
void dropAppState(AppStateRef& state);
// Moves the handle into the holder, dropping the one the holder had.
void holdAppState(AppStateRef& holder, AppStateRef state);

}  // namespace torlen
