#pragma once

// The groups of the application state that other parts of the program own. Each stands in its
// fixed place in AppState and is filled in place by its owner; until then a group holds only
// what the start-up gives an initial value, or nothing.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/edit/edit.h"
#include "geometry/nest/nest.h"
#include "help/search/search.h"
#include "imaging/trace/trace.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/discovery/discovery.h"
#include "machine/machinejob/machinejob.h"
#include "machine/serial/serial.h"
#include "platform/gamepad/gamepad.h"
#include "platform/print/print.h"
#include "post/post_check.h"
#include "relief/mesh/mesh.h"
#include "relief/relief.h"
#include "richtext/layout/layout.h"
#include "service/crash/crash_record.h"
#include "service/examples/example_record.h"
#include "service/update/update_record.h"
#include "state/app/edit_tools.h"
#include "state/app/pointer.h"
#include "state/dock/dock.h"
#include "state/names.h"
#include "state/record_text.h"
#include "state/toolpathform/toolpathform.h"
#include "toolpaths/cutorder/cut_order_options.h"
#include "toolpaths/inlay/inlay.h"
#include "tools/toolsearch/toolsearch.h"

namespace torlen {

struct AppState;
struct StockSimObject;
struct StaticMeshObject;
struct KeepOut;
struct Toolpath;
struct ReachCheck;
struct FileJobWorker;
struct JobBuilder;
struct ToolpathPreviews;
struct ProbeWizardAnimation;
struct MouldingFormKept;
struct X11KeyWatch;
// GPU batches of the 3D scene and the documents of rich text, help and printed pages; held by
// counted reference, none until their owners exist.
struct LineBatchObject;
struct MeshBatchObject;
struct ArrowBatchObject;
struct SweptToolMesh;
struct HeightFieldSurfaceObject;
struct RichDoc;
struct RichEditor;
struct RichLayout;
struct GpuTextureObject;
struct HelpBook;
struct PageDoc;
struct PageImageObject;
struct UiWindow;
struct LogViewState;
struct Image;
struct TextEditor;

// The 2D view's centre, scale and rectangle, and the mode flags of the views.
struct ViewPointerState {
  View2D view2D;                 // centre (0, 0) and 2 pixels per mm at start
  std::int64_t activeView = 0;   // 0 the 2D view, 1 the 3D view, 2 the Machine view
  DrawTool drawTool = dtSelect;  // the interactive tool of both views
  bool show3dDebug = false;      // View > 3D Debug Info
  // The component last picked in the 2D view, and what the frame remembers of the picks: the
  // object selected last, the component picked last, and which of the two came last.
  std::int64_t pickedComponent = 0;
  // Set by every change of the design's vectors: the 2D and 3D views rebuild what they draw of
  // them.
  bool vectorsChanged2D = false, vectorsChanged3D = false;
  std::int64_t rememberedSelection = 0, rememberedComponent = 0;
  bool componentPickedLast = false;
  // Where the pointer is over the 3D view, with whether it is over something and whether its
  // height is known.
  Vec3 pointer3d;
  bool pointer3dOver = false, pointer3dHasZ = false;
  double drawTime2D = 0;  // running average of the 2D view's frame, ms
};

// What the 3D view's navigation keeps between frames: the pointer's hover pick, the smooth
// wheel zoom, the rotate gesture's pivot, and the orbit drag's pivot and cube click.
struct View3DInputState {
  bool wheelZoomActive = false;
  Vec3 wheelZoomPivot;
  double wheelZoomPending = 0;  // natural logarithm of the zoom factor still to apply
  Vec2 wheelZoomPointer;        // window px where the pivot was taken
  Vec3 gesturePivot;
  bool gesturePivotValid = false;
};

// The pending picks of the active tool.
struct PendingList {};

// The hovered node or object.
struct HoverState {
  std::int64_t hoveredIndex = 0;  // -1: none
  // The drawing in progress: its points, and its preview path when previewShown.
  std::vector<Vec2> drawPoints;
  Path drawPreview;
  bool previewShown = false;
};

// A point of a rectangle; bottom is the smaller y.
enum BoxAnchor : std::uint8_t {
  baCentre = 0,
  baBottomLeft = 1,
  baBottomCentre = 2,
  baBottomRight = 3,
  baMiddleLeft = 4,
  baMiddleRight = 5,
  baTopLeft = 6,
  baTopCentre = 7,
  baTopRight = 8,
};

// The drawing-tool, array-copy and text forms.
struct DrawingFormState {
  double shapeWidth = 0, shapeHeight = 0;  // rectangle and ellipse
  double circleRadius = 0;
  double cornerRadius = 0;
  std::int64_t polygonSides = 0;
  std::int64_t starPoints = 0;
  double starInnerPercent = 0;  // of the outer radius
  std::int64_t arrayColumns = 0, arrayRows = 0;
  double arrayGapX = 0, arrayGapY = 0;
  std::string textFont;
  std::string text;
  double textHeight = 0;
  bool textBold = false, textItalic = false;
  double textCharSpacing = 0, textLineSpacing = 0;  // percent
  bool textWeld = false;
  std::int64_t scaleTo =
      0;  // the Scale tool's "Scale to": 0 "Size or percent", 1 "Last selected object"
  // Where a shape typed into its form goes: the centre, or for rectangles and ellipses the
  // anchor point of its box (mm).
  double shapeX = 0, shapeY = 0;
  BoxAnchor shapeAnchor = baCentre;
};

// The Trace Image form: its settings and choices, the traced preview with the keys of the
// request shown and the one in work (not empty while a trace is in flight), the last generation
// handed out and the bitmap whose pixels the worker last got.
struct TraceImageState {
  TraceOptions settings;
  bool deleteImage = false;  // "Delete the image afterwards"
  bool groupResult = false;  // "Group the traced vectors"
  bool dimImage = false;     // "Dim the image to see the traced lines"
  std::vector<Path> previewPaths;
  std::int64_t previewCount = 0;
  std::string shownKey;
  std::string pendingKey;
  std::int64_t generation = 0;
  std::int64_t sentBitmapId = -1;
  bool applyWhenDone = false;
  bool workerStarted = false;
};

// The smooth-vectors command and its preview.
struct CurveFitState {
  CurveFitOptions options;
  bool replace = true;       // "Replace the selected vectors"
  bool initialised = false;  // the defaults were set this run
  std::string message;       // the form's last message
  // The preview: one smoothed path per target, the vertex totals before and after, the largest
  // distance of a smoothed path from its target (mm), the texts left out, the keys of the request
  // shown and of the one handed to the worker (empty when none), and the request generation.
  std::vector<Path> previewPaths;
  std::int64_t nodesBefore = 0, nodesAfter = 0;
  double largestChange = 0;
  std::int64_t textsSkipped = 0;
  std::string shownKey, pendingKey;
  std::int64_t generation = 0;
};

// The Text form: the family an edited text asked for that is not installed and the one put in
// its place, the family under the pointer in the open list, the search text of that list, the
// text box's widget id, and the UI frame the form was last drawn in (-10 before the first).
struct TextFormState {
  std::string missingFamily, fallbackFamily;
  std::string hoveredFamily, fontSearch;
  std::uint64_t textBoxId = 0;
  std::int64_t lastFrame = -10;
};

struct InteractiveToolState {
  std::uint8_t addToSelectionToggle = 0;  // the toolbar's add-to-selection toggle, as a bool
  std::uint64_t hoverValue = 0;           // what the pointer is over, for the interactive tools
  // Smart Cut: the panel's "Join the pieces that meet when done", the pieces cut since the tool
  // was opened, the counts the panel shows, and the tool's pointer value and last-cut flag.
  bool smartCutJoin = true;
  std::vector<std::int64_t> smartCutPieces;
  std::int64_t smartCutVectorsCut = 0, smartCutSectionsRemoved = 0;
  std::uint64_t smartCutPointer = 0;
  bool smartCutLastCut = false;
  bool textOnVectorPick = false;  // waiting for the click on the vector a text should follow
  FreehandStroke freehand;
  NodeEditState nodeEdit;
  FilletToolState fillet;
  SmartCutToolState smartCut;
};

// What a live preview took from a component: its grid, mask, cell offsets and base height.
struct SavedComponentState {
  HeightGridRef field;
  std::vector<std::uint8_t> mask;
  std::int64_t cellX = 0, cellY = 0;
  double baseHeight = 0;
};

// One tool's live preview: the components it shows, what each held before, the grid each was
// given (a component still holding that very grid still shows the preview) and the key of the
// values previewed.
struct ComponentPreview {
  std::vector<std::int64_t> ids;
  std::vector<SavedComponentState> saved;
  std::vector<HeightGridRef> grids;
  std::string key;
};

struct TopGapRecord {
  std::int64_t id = 0;
  double topGap = 0, top = 0;
};
struct ComponentTopRecord {
  std::int64_t id = 0;
  double height = 0;
};

// The live previews of the Smooth, Reduce height and Fade/Tilt tools, with what reverting them
// needs.
struct ComponentDialogState {
  ComponentPreview smooth;
  ComponentPreview reduceHeight;
  std::vector<HeightGridRef> reduceBaseGrids;
  std::vector<TopGapRecord> reduceGaps;
  std::string reduceDetailKey;
  ComponentPreview fadeTilt;
  std::vector<ComponentTopRecord> fadeTiltTops;  // components first, then ancestors, deepest first
};
// The size fields' proportions: keepProportions links them, proportionsSkipZ leaves Z out.
struct ComponentSelectionState {
  std::vector<std::int64_t> ids;       // the selected components, in picking order
  std::int64_t primary = 0;            // the selected component; 0 for none
  std::int64_t selectedModelTab = -1;  // index into the document's model tabs; -1 none
  std::int64_t tabHandle = -1;         // the grabbed handle of a model tab drag; 10 and up turn it
  bool keepProportions = false;
  bool proportionsSkipZ = false;
};
// What the component panel's size section and the component forms keep between frames. The
// keep-proportions flags are ComponentSelectionState's.
struct ComponentPanelEdits {
  // The Component Properties size section: the key its buffers were loaded for, size and
  // position (mm), and the row edited last for the proportions.
  std::string key;
  double sizeX = 0, sizeY = 0, height = 0;
  double posX = 0, posY = 0;
  int lastEdited = -1;
  // Component Size: the three fields (mm, or percent in percent mode), the selection they were
  // loaded for with its size at that key, and the field key (selection key and mode digit).
  double width = 0, depth = 0, depthZ = 0;
  int formLastEdited = -1;
  std::string selectionKey;
  double selWidth = 0, selDepth = 0, selHeight = 0;
  std::string fieldKey;
  bool percent = false;
  // Move Components, Rotate Components and Cut Component by Vectors.
  double moveX = 0, moveY = 0;
  bool moveRelative = false;
  BoxAnchor moveAnchor = baCentre;
  double rotateAngle = 0;    // degrees; 0 shows as 90
  std::int64_t cutMode = 0;  // 0 move to a new component, 1 copy, 2 delete
  // The assembly view's size of the selection (mm), the key it was measured for, and this
  // frame's key, kept for its storage.
  std::string assemblyKey, keyBuffer;
  double assemblyWidth = 0, assemblyDepth = 0, assemblyHeight = 0;
};
// A measured depth below the material bottom and what it was measured on.
struct SpoilboardDepth {
  std::uint64_t movesRevision = 0;
  std::size_t moveCount = 0;
  double bottomZ = 0;
  double depth = 0;
};
// What the toolpath commands keep between frames.
// The program's own clipboard: what the last Copy that copied anything took.
struct ClipboardContents {
  std::vector<DocObjectPtr> objects;     // the selected top-level objects, same ids, in order
  std::vector<ComponentRef> components;  // the outermost selected components, groups composed
  std::vector<ComponentRef> twins;       // their other-side twins and those of their descendants
  std::vector<ModelTab> modelTabs;       // the tabs of their parts
  double originX = 0, originY = 0;       // the live relief's origin when components were copied
  double cell = 0;
  JobSetup job;
  std::int64_t side = 0;
};
struct CommandState {
  // Owned by the UI thread; Copy replaces it as a whole.
  ClipboardContents clipboard;
  bool clipboardImportable = false;  // the system clipboard holds something Paste can import
  // Toolpaths this calculation run took out by replacing a group; a later result for one of
  // them is dropped. Emptied when a calculation starts.
  std::vector<std::int64_t> replacedToolpathIds;
  std::int64_t selectedToolpathId = 0;   // 0 none
  std::int64_t saveToolpathsChoice = 0;  // Save Toolpaths: 0 visible, 1 selected, 2 all
  // Set when the toolpath list changes: its 2D drawings and 3D geometry are built again and the
  // loaded cutting simulation is out of date.
  bool toolpathDrawingsStale = true;
  // The GPU lines of each toolpath of the document, in document order.
  std::vector<std::shared_ptr<LineBatchObject>> toolpathLines;
  bool toolpathGeometryStale = false;
  // The swept preview mesh of each toolpath, parallel to toolpathLines (none where it has none).
  std::vector<std::shared_ptr<SweptToolMesh>> toolpathMeshes;
  // Toolpaths whose meshes outlive a refresh that drops them, and the meshes so kept until
  // releaseDeferredMeshes.
  std::vector<std::shared_ptr<Toolpath>> keepToolpathMeshes;
  std::vector<std::shared_ptr<SweptToolMesh>> deferredToolpathMeshes;
  // The direction arrows near the pointer, refilled when what they show changes
  // (toolpathArrowsKey).
  std::shared_ptr<ArrowBatchObject> toolpathArrows;
  // What the views draw of each toolpath, renewed by the views' cache refresh; made by the
  // first refresh.
  std::shared_ptr<ToolpathPreviews> toolpathPreviews;
  struct ArrowsKey {
    const void* moves = nullptr;  // the toolpath's move index
    std::int64_t segment = -1;
    double t = 0, perMm = 0, size = 0;
    std::uint32_t colour = 0;
    bool operator==(const ArrowsKey&) const = default;
  } toolpathArrowsKey;
  bool simulationStale = false;
  // Stored toolpaths that may cut into the spoilboard and are still to be asked about, in the
  // order they were stored, without repeats.
  std::vector<std::int64_t> spoilboardCheckIds;
  // How far each toolpath cuts below its material, by id; an entry answers while the moves
  // revision, move count and material bottom are those it was measured with.
  std::unordered_map<std::int64_t, SpoilboardDepth> spoilboardDepths;
  double lastCalcSeconds = 0;  // the duration of the last calculation
  double lastCalcMs = 0;
  // The tool-reach check under way, at most one; it holds the GPU simulation of the stock the
  // toolpaths before its toolpath leave until it is handed to the reach worker.
  std::shared_ptr<ReachCheck> reachCheck;
  // The toolpath form's tab and lead position editing, with the position picked (-1 none).
  bool editingTabs = false, editingLeads = false;
  std::int64_t selectedTab = -1, selectedLead = -1;
};
struct FileChooserValues {};
// The drags of the form markers in the views: the tab position, lead and model tab being dragged
// (-1 none), the grab offsets in world mm, and the grabbed part of the fade or tilt direction.
struct MarkerDragState {
  std::int64_t hoverTab = -1;
  Vec2 tabGrab;
  std::int64_t hoverLead = -1;
  std::uint8_t draggedLeadEnd = 0;  // 0 in, 1 out
  Vec2 leadGrab;
  std::int64_t slidingTab = -1;
  std::int64_t fadeDragPart = -1;  // 0 start, 1 end, 2 the line
  Vec2 fadeGrab;
  std::uint8_t cursor = 0;   // the CursorShape a marker mode asks for this frame; 0 the arrow
  ModelTab tabAtDragStart;   // the model tab as its handle drag found it
  std::string tabUndoLabel;  // the handle drag's step, recorded at its first change
};
// A change that moved the start point of a vector by a fraction of its length, under the undo
// serial of the step that recorded it.
struct VectorShift {
  std::int64_t serial = 0;
  std::int64_t vectorId = 0;
  double shift = 0;
};
// The 3D model's undo and redo steps, the start-point shifts that undo and redo replay;
// lastModelUndoTime is the wall clock (seconds since 1970) of
// the last push, merged or not.
struct ReliefUndoState {
  std::vector<ReliefSnapshot> modelUndo;  // oldest first
  std::vector<ReliefSnapshot> modelRedo;
  std::vector<VectorShift> vectorShifts;
  double lastModelUndoTime = 0;
};
// The job being set up and built (named apart from the controller link's JobState).
struct ActiveJobState {};
struct NestSession;
// The kept nesting settings and the nest that runs or ran last (commands/edit/nest).
struct NestState {
  NestSettings settings;
  std::shared_ptr<NestSession> session;  // none before the first nest
};
struct Tool;
struct GpuTextureObject;

// The Tool Database's floating window, its one-line message and the tools an import read.
struct ToolDbWindowState {
  std::shared_ptr<UiWindow> window;  // made with the state
  // The focused field's text as the delayed save last saw it, and whether the save asked the
  // field for its live edit and saves in the frame after.
  std::string liveEditSeen;
  bool liveEditAsked = false;
  std::string message;       // the result line of the last export or import
  std::string exportFolder;  // the folder the next export writes; "" the whole library
  std::vector<std::shared_ptr<Tool>> pendingImport;
  std::string pendingImportFile;  // file name of the import, without its folder
  std::string importFolder;       // the proposed "Import into folder"
  bool keepImportFolders = false;
  std::vector<std::string> leftOutTools;  // names the other program's importer left out
  bool renameFocus = false;               // the inline rename field takes the focus once
  // Opening and the selection.
  std::int64_t pickMode = 0;  // 0 edit, 1 pick the form's tool, 2 its clearance tool
  std::int64_t selected = 0;  // library index
  std::shared_ptr<Tool> editTool;
  std::string selectedFolder;
  bool showPane = false;
  bool revealSelection = false;
  // The search field's words, the Advanced Search and its From / To texts.
  std::string searchText;
  ToolFilter search;
  std::array<std::array<std::string, 2>, kFilterFieldCount> rangeTexts{};
  bool valuesInInches = false;
  bool advancedOpen = false;
  std::vector<std::string> searchClosed;  // folders folded while a search is active
  ToolSearchTextCache searchTexts;        // the list's search texts between frames
  // The inline rename and the context menu's target.
  bool renaming = false;
  std::string renameFolder;
  std::shared_ptr<Tool> renameTool;
  std::string renameText;      // the rename field's text
  bool renameFocused = false;  // the rename field has had the focus
  std::string menuFolder;
  std::shared_ptr<Tool> menuTool;
  // The list: a click selected this frame, the tool being dragged.
  bool listClicked = false;
  bool listDoubleClick = false;  // a double-click's second press awaits its release
  std::shared_ptr<Tool> dragTool;
  Vec2 dragStart;
  bool dragMoving = false;
  // The report of the last merge.
  std::vector<std::string> importReportLines;
  std::vector<std::shared_ptr<Tool>> importDuplicates;
  std::vector<std::shared_ptr<Tool>> shankGuessedTools;
  std::string importMoveFolder;
  bool importReportOpen = false;
  // The editor: the "For material" choice (0 the tool defaults), and the UI time of the last
  // change not yet written to tools.json (negative: none).
  std::int64_t material = 0;
  double unsavedChangeAt = -1;
};
// The Material Database's window, its narrow layout's pane flag and its selected material.
struct MaterialDbWindowState {
  std::shared_ptr<UiWindow> window;  // made with the state
  bool showPane = false;
  std::int64_t selected = 0;
  bool wasOpen = false;  // open in the frame before: its closing writes the stores
};
// One row of the own file chooser's list.
struct ChooserEntry {
  std::string name;  // without its folder
  bool isDir = false;
};

// The file choice under way: the operation it is for, the folder and name, the accepted types,
// the own chooser's window, listing and question, and its thumbnail cache.
struct FileChooserState {
  bool systemDialogPending = false;
  std::string chosenPath;  // confirmed, waits for the file operation that asked for it
  std::int64_t kind = 0;   // a FileOpKind
  std::string folder;      // absolute; kept until the program closes
  std::string fileName;
  std::vector<std::string> types;  // ".torlen"; empty: all files
  std::string title;               // the caller's own; "" the kind's
  std::int64_t selected = -1;      // row of entries, -1 none
  std::vector<ChooserEntry> entries;
  std::string listedFolder;  // what entries were read from; "" not read
  std::shared_ptr<UiWindow> window;
  bool focusName = false;   // the File field takes the keyboard when the window is next drawn
  std::string replacePath;  // a Save path naming an existing file, waiting for "Replace"
  std::string footerNote;   // why the last confirmation was refused, or the replace question
  // Thumbnails of the selected file: one texture and caption each.
  std::string previewPath;
  std::vector<std::shared_ptr<GpuTextureObject>> previewTextures;
  std::vector<std::string> previewCaptions;
  std::int64_t previewIndex = 0;
};
// The open and sized flags of a floating window's state (open: shown from the next frame;
// sized cleared: sized and placed anew), for prompts that do not hold a floating window's own
// record yet.
struct PromptWindow {
  bool open = false;
  bool sized = false;
};

// The message shown by showMessageBox.
struct MessageBoxState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::string title;
  std::string text;
  // Messages shown after this one, in order: title, text.
  std::deque<std::pair<std::string, std::string>> waiting;
};

// The yes-or-no prompt filled by askConfirm.
struct ConfirmPromptState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::string title;
  std::string message;
  std::string confirmLabel;  // empty: "Yes"
  std::string cancelLabel;   // empty: "No"
  std::string cancelAction;  // handed on by the other button; may be empty
  std::string confirmAction;
};
struct AboutWindowState {
  std::shared_ptr<UiWindow> window;
  std::shared_ptr<GpuTextureObject> iconTexture;  // made from appIcon on first use
  bool iconTried = false;
};
struct FurtherWindowState {};
// The crash and error reports waiting for the user, the first being the one the report window
// shows, with the window's fields; and the times of the errors caught in the last 20 s.
struct CrashReportState {
  std::shared_ptr<UiWindow> reportWindow;  // made with the state
  std::vector<PendingReport> pendingReports;
  ReportSendState reportSendState = rsIdle;
  std::string reportDescription;  // emptied when the window moves on to another report
  std::string reportEmail;        // kept for the rest of the run
  bool showReportText = false;
  std::string reportStatus;
  std::vector<double> caughtErrorTimes;  // seconds since 1970, oldest first
};
// The end-user agreement: the page over the start, shown while eulaAccepted is not the running
// version, and the same text opened from the About box to be read, with only "Close".
struct AgreementPageState {
  std::shared_ptr<UiWindow> window;  // made with the state
  bool reading = false;              // opened from the About box
  bool waived = false;               // a scripted run has nobody to ask
  RichDocRef doc;                    // made from the built-in text on first use
  RichLayout layout;
  double layoutWidth = -1;           // the width the layout was made for
};
// Closing or replacing a job: the action pending ("quit", "open:" and a path, "new"), the state
// of quitting with a machine job running (0 nothing pending, 1 holding the job to save it, 2 the
// job file's dialog open, 3 the job file being written, 4 written, 5 waiting for the job to
// end), the two questions and a Save answered in an earlier frame.
struct UnsavedPromptState {
  // The request waiting for the questions: "quit", "close", "new" or "open:" and a path.
  std::string closeAction;
  // The shell's progress in carrying out the job question's answer, 0 when nothing is under way.
  std::int64_t quitWithJob = 0;
  double stopSeenAt = -1;  // shell clock: when the stopped job was first seen ended; -1 not yet
  std::shared_ptr<UiWindow> question;     // "Unsaved changes"; made with the state
  std::shared_ptr<UiWindow> jobQuestion;  // asked while a machine job runs; made with the state
  bool saveAndContinue = false;
  // A project the close request leaves for the shell to open; empty when none waits.
  std::string openPath;
};

struct SplashState {
  double startTime = 0;  // seconds of the shell's clock when it appeared; 0: no splash
};
// The floating windows of the dialogs that the program keeps open across frames.
struct DialogWindowsState {
  std::shared_ptr<UiWindow> preferences, formToolDesigner;  // made with the state
  std::shared_ptr<UiWindow> settingsTransfer;  // Import and Export Settings; made with the state
  std::uint8_t preferencesPage = 0;            // 0 "General" .. 8
  bool preferencesWasOpen = false;  // open in the frame before: its closing saves the settings
  // Preferences asked for the Import and Export Settings window; the window takes and clears it.
  bool settingsTransferAsked = false;
};
// The Job Setup window: the working copy it edits and what it was opened for.
struct JobSetupValues {
  std::shared_ptr<UiWindow> window;  // made with the state
  JobSetup edit;
  bool isNew = false;  // a new job, not the open one
};

// What the 3D view keeps beside each toolpath: its GPU batch, then the lists the view fills.
struct ToolpathViewObj {
  std::shared_ptr<LineBatchObject> batch;  // the scene's LineBatch
};

// The previews of the 3D view's model tools.
struct ModelToolsState {
  std::vector<ToolpathViewObj> toolpathViews;
};

// The cutting simulation shown in the 3D view.
// The GPU preview mesh of a simulated toolpath.
struct SimToolpathMesh {
  std::shared_ptr<Toolpath> toolpath;
  std::shared_ptr<StaticMeshObject> mesh;
};

// The cutting simulation of the open job and its playback.
struct SimulationState {
  std::shared_ptr<StockSimObject> stock;
  std::string notice;        // shown by the Preview Toolpaths panel when not empty
  double speed = 0;          // moves drawn per step; 0 or less: not set yet
  bool speedScaled = false;  // the speed was rescaled for a new resolution
  std::vector<std::shared_ptr<Toolpath>> toolpaths;  // being simulated, in queue order
  std::vector<std::int64_t> ids;                     // theirs
  std::int64_t cursor = -1;                          // where playback stands; -1 none
  double cursorTime = 0;
  Vec3 toolPos;  // the tool as shown
  bool playing = false;
  bool stepping = false;  // playing one move at a time
  bool shown = false;
  bool loaded = false;    // the queue matches the toolpaths
  std::uint8_t mode = 0;  // 0 the visible toolpaths, 1 the selected one, 2 all
  std::vector<SimToolpathMesh> meshes;
  bool pendingStep = false;  // a display step waits for the next frame
  // The last "Previous toolpath" press: UI clock seconds and the toolpath it went to.
  double lastPreviousTime = -1e300;
  std::int64_t lastPreviousIndex = -1;
  // Seconds at the end of each queued segment, for the queue generation it was built for.
  std::vector<double> timeTable;
  std::int64_t timeTableGeneration = -1;
};

// What a height-field surface reports after it was drawn, in the order the 3D debug overlay
// prints them; all zero when it was not drawn.
struct View3DSurfaceFigures {
  std::int64_t blocks = 0;
  std::int64_t tilesOnScreen = 0, tiles = 0;
  std::int64_t finestLevel = 0, finestSpacing = 0, coarsestSpacing = 0;  // level-of-detail steps
  std::int64_t vertices = 0, triangles = 0;
  std::int64_t blocksSimplified = 0, blocksWaiting = 0;
};

// The 3D view's figures of its last frame, read by the 3D debug overlay.
struct View3DStats {
  std::int64_t samples = 0;  // of the multisampled target; 0 when single-sampled
  double cpuMs = 0;          // the 3D pass on the CPU, smoothed
  double gpuMs = 0;          // the frame timer's last result
  std::int64_t toolpathSegments = 0;
  View3DSurfaceFigures stockSurface;
  bool undersideHidden = false;
  View3DSurfaceFigures reliefSurface;
  std::int64_t simMovesDrawn = 0, simMovesQueued = 0;
  std::int64_t simWidth = 0, simHeight = 0;  // cells
};

// What the 3D view keeps from one frame to the next. Pointer positions are window pixels,
// lengths millimetres. The drag byte is PointerState's, shared with the 2D view.
struct View3DState {
  UiRect view3DRect;  // stored at the start of every frame
  bool pointerOver3D = false;
  Vec2 hoverPickPointer{-1, -1};  // where hoverPoint was picked; (-1, -1) forces a new pick
  Vec3 hoverPoint;
  bool hoverOnModel = false;  // hoverPoint came from drawn geometry, not the stock-top plane
  Vec2 dragStart, dragLast;   // pointer pixels of a 3D drag
  Vec3 orbitPivot;
  bool cubeClickPending = false, cubeDoubleClick = false;
  bool showMaterialBlock = true;  // the translucent block over the model
  // The live relief's surface (its base Z is where the relief's zero is drawn) and the other
  // side's, with the rectangle the current side is clipped to while the other side is shown.
  std::shared_ptr<HeightFieldSurfaceObject> reliefSurface;
  bool reliefSurfaceDirty = true;
  // RGBA8, one texel per live relief cell: the colours the relief surface is drawn in.
  std::shared_ptr<GpuTextureObject> reliefHighlight;
  std::shared_ptr<HeightFieldSurfaceObject> otherSideSurface;
  bool otherSideShown = false;
  std::array<double, 4> otherSideClip{};  // min x, min y, max x, max y
  std::shared_ptr<StockSimObject> otherSideSim;
  bool otherSideSimShown = false;
  std::array<double, 4> otherSideSimClip{};
  // One line batch per toolpath of the document, in document order.
  std::vector<std::shared_ptr<LineBatchObject>> toolpathBatches;
  bool toolpathBatchesDirty = true;
  // The vectors on the material, and the variant drawn while the simulation is shown.
  std::shared_ptr<LineBatchObject> vectorBatch, simVectorBatch;
  std::string vectorKey, simVectorKey;
  bool vectorForceRebuild = false;
  std::int64_t vectorRebuilds = 0;  // times either vector batch was rebuilt
  bool simToolPosValid = false;     // SimulationState's toolPos is the tool to draw
  // Playback: the segment cut part of the way (-1 none) and its fraction, the dwell being waited
  // out after a cut segment, the seek and run-to-end requests, the segment budget of a GPU step
  // (0 or less counts as 1), a request to replace the simulation timer, and the wall-clock
  // milliseconds of the last measured step with their running average.
  std::int64_t simPartialIndex = -1;
  double simPartialFraction = 0;
  std::int64_t simDwellIndex = -1;
  double simDwellLeft = 0;
  bool simRunToEnd = false;
  bool simSeekRequest = false;
  std::int64_t simSeekIndex = 0;
  double simSeekFraction = 0;
  std::int64_t simBudget = 0;
  bool simTimerReset = false;
  double simStepMs = 0, simStepMsAverage = 0;
  // The machine job's simulated stock, whether it is shown, and whether a job is loaded into
  // the machine view.
  std::shared_ptr<StockSimObject> jobSim;
  bool jobSimShown = false;
  bool jobShown = false;
  View3DStats stats;
};

// The model-import settings the import panel keeps, where the user last placed a model, and the
// preview components of each side.
struct ModelImportSettings {
  std::string path;
  double fitWidth = 0;  // mm
  ViewSide upAxis = ViewSide::vsTop;
  std::int64_t quarterTurns = 0;
  double slice = 0;  // percent
  bool keepAtTop = false;
  std::string lastPlacedPath;
  Vec2 lastPlacedPosition;
  bool placed = false;
  std::array<ComponentRef, 2> preview;  // top, bottom; empty when none
  // The live preview: the side it was built for, the settings key of the result it shows and
  // of the last job the panel queued, the centres of the model and of the current side's
  // component on the material, the part offsets last applied to the planes, and whether the
  // plane was free so the preview may move it.
  std::int64_t builtSide = 0;
  std::string appliedKey, requestedKey;
  Vec2 modelCentre, componentCentre;
  double lastTopOffset = 0, lastBottomOffset = 0, builtFitWidth = 0;
  bool planeOwned = false;
  // The placement of the panel's last result.
  std::string placementKey;
  double scaledWidth = 0, scaledLength = 0, modelHeight = 0, lowerHeight = 0;
  std::int64_t triangles = 0;
  // Of the same result: the size at 100 % in the chosen orientation, the highest and lowest
  // point of each column of the side view from the model's bottom (NaN where empty), and why
  // the file could not be read (empty when it was).
  double naturalWidth = 0, naturalLength = 0, naturalHeight = 0;
  std::vector<float> columnTops, columnBottoms;
  std::string placementError;
  // "Place the plane myself" of the first model, with the plane's depth below the surface.
  bool placePlane = false;
  double planeDepth = 0;
  // The planes of both sides as they were before the preview took the plane.
  bool planesSaved = false;
  std::array<std::vector<double>, 2> savedPlanes, savedLinkedPlanes;
  // The reliefs' next component ids and the document's next part before the preview took any.
  bool idsSaved = false;
  std::array<std::int64_t, 2> savedNextIds{};
  std::int64_t savedNextPart = 0;
};

// One queued import of a file: placed centred on point when atPoint.
struct ImportRequest {
  std::string path;
  Vec2 point;
  bool atPoint = false;
};

// The notice shown after opening a project made with another version, or an example project.
// What an opened project leaves to tell: its window's open flag says whether it shows.
struct ProjectNoticeState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::string title;
  std::vector<std::string> lines;
};

// The project-file and import commands: the owner of a recovery offered at start-up, the
// import queue, and what placing the results of the image and model imports on the command
// worker needs (their pending flags are the calculation queue's).
struct FileCommandsState {
  std::string recoveryOwnerPath;           // "autosaveOf" of the offered autosave file
  std::vector<ImportRequest> importQueue;  // first in, first out
  // A dropped or handed ".torlensettings" file for the settings transfer window, which takes
  // and clears it; empty when none.
  std::string pendingSettingsFile;
  double reliefTopGap = 0;
  std::string imageImportName;
  Vec2 imageImportPoint;
  bool imageImportAtPoint = false;
  std::string modelImportName;
  ModelImportSettings modelImport;
  ProjectNoticeState projectNotice;
  std::string modelImportPath;  // the file of the model import handed to the worker
};

// A text cut into lines without their line ends, kept as offsets into the one text: a program
// of a million lines costs two arrays, not a million strings.
struct TextLines {
  std::string text;
  std::vector<std::int64_t> begins, ends;  // line i is text[begins[i], ends[i])
  std::size_t size() const { return begins.size(); }
  std::string_view line(std::size_t i) const {
    return std::string_view(text).substr(static_cast<std::size_t>(begins[i]),
                                         static_cast<std::size_t>(ends[i] - begins[i]));
  }
};

// The G-code Preview window: the program as it was handed over, cut into its lines.
struct GcodePreviewState {
  TextLines lines;
  std::shared_ptr<UiWindow> window;  // made with the state
};

// The values the shell's frame loop and frame keep between frames, and their statistics. Times
// are seconds of the UI clock unless said; averages are milliseconds.
struct ViewFrameValues {
  bool idleRedraw = false;  // the last frame came only from the 66 ms rule
  double lastInputTime = 0;
  std::int64_t idlePasses = 0, framesDrawn = 0;
  double frameRate = 0;
  double passMs = 0, presentMs = 0, uiRenderMs = 0, uiBuildMs = 0;
  std::int64_t uiVertices = 0, uiDrawCalls = 0;
  // The last 2D toolpath pass: its line segments and its GPU time in ms.
  std::int64_t toolpathSegments2D = 0;
  double toolpathGpuMs2D = 0;
  double autosaveMs = 0;         // the last autosave's duration
  bool lockHeldByOther = false;  // another running copy owns running.lock
  bool focused = true;           // the main window's focus as the frame last saw it
  double pixelScale = 0;         // the main window's, as last applied to the dock widths
  double uiScale = 0;            // the UI scale last applied to the dock widths
  double autosaveClock = 0;      // seconds counted towards the next autosave
  double autosaveWallClock = 0;  // AppState::wallClock at the last count
  bool autosaveFailed = false;   // the last autosave failed, and the status line said so
  std::int64_t lastActiveTool = 0;
  bool projectKept = false;  // kept for recovery: a lost device or an error ending the run
  // The document's change counters as the last frame saw them.
  std::int64_t objectsCounter = 0, selectionCounter = 0;
};

// Named timing sections of one pass: each label closes the section that has just ended, its
// milliseconds smoothed while the same label comes back at the same position.
struct PhaseTimer {
  std::int64_t position = 0;
  std::vector<std::string> names;
  std::vector<double> ms;
  double lastMark = 0;  // seconds of the shell's clock
};

// The main loop's sections and the frame's, which the 3D Debug Info overlay shows.
struct PhaseTimingState {
  PhaseTimer loop;
  PhaseTimer frame;
};
// The calculation under way, as the status bar and the commands see it.
struct CalcStartState;
struct CalcQueueState {
  bool calcRunning = false;   // from the start until the workers phase takes the results
  std::string calcLabel;      // "2 toolpath(s)" ...: what is being calculated
  std::string calcReason;     // why jobs were stopped: "", "changed while calculating", "cancelled"
  std::string calcPurpose;    // "load" while an opened project's stale toolpaths are calculated
  bool calcFromForm = false;  // started by a toolpath form's Calculate
  std::int64_t calcFormPanel = 0;     // that form's panel
  std::int64_t calcFormToolpath = 0;  // the toolpath that form edited
  double lastCalcPoll = 0;            // UI clock of the last stale check, seconds
  // Jobs handed to the command worker whose results the workers phase still waits for.
  bool imageImportPending = false;
  bool modelImportPending = false;
  bool openPending = false;
  // During a recovery, the project the autosave file belongs to; empty otherwise.
  std::string recoverySource;
  bool recovering = false;
  std::string openFileName;  // the file name of the project being opened
  // The toolpath move preferences as last seen by the watch.
  CutOrderOptions seenMovePreferences;
  bool movePreferencesSeen = false;
  // Toolpaths waiting for the next chained calculation.
  std::vector<std::int64_t> pendingCalcIds;
  // The most progress the busy indicator has shown in the running calculation, 0..1.
  double calcProgressShown = 0;
  // The jobs being started and run, kept between frames; made by the first start.
  std::shared_ptr<CalcStartState> start;
};
// The text object edited on the canvas (0 none) and the undo serial taken when its edit began
// (0 none), the Text tool's placing and Escape flags, the text last exchanged with the tool's
// field, and that field's widget id.
struct TextEditingState {
  std::int64_t textEditId = 0;
  std::int64_t textEditSerial = 0;
  bool newTextPending = false;
  bool escapeGuard = false;
  bool caretPlaced = false;
  std::string textSynced;
  std::uint64_t keyboardOwnerField = 0;
  std::shared_ptr<TextEditor> editor;  // the on-canvas editor, made on first use
};
// A guide line being dragged: its index in the document's guides (-1 while one pulled out of a
// ruler is not added yet), its direction, whether it came out of a ruler, and whether the
// pointer is over its ruler, where a release deletes it.
struct GuideState {
  std::int64_t draggedGuide = -1;
  bool guideDragVertical = false;
  bool guideDragNew = false;
  bool guideOverRuler = false;
};
// The Edit Passes window's selection, drag and menu, with what Cancel puts back. Indexes are
// into the depth list of the frame they were set in; every use checks them against the current
// list.
struct PassEditorState {
  std::int64_t selected = -1;
  std::int64_t dragged = -1;
  FeatureKey kind = fkNone;  // the form the window was opened for
  PassPlan snapshot;
  FinishPass finishSnapshot;
  bool hasFinishSnapshot = false;
  std::int64_t menuPass = -1;
  double menuDepth = 0;
};
// The floating windows of the side panels.
struct PanelWindowsState {
  PassEditorState passEditor;
  std::shared_ptr<UiWindow> passEditorWindow;
  std::shared_ptr<UiWindow> machiningTimeWindow;
};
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
  std::array<std::int64_t, 3> axisDirection{};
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
// The Inlay Wizard: its copies, the fit shown and the keys of its inputs, the cross-section and
// the auto-settings search; the worker that checks fits is made by its first job.
struct InlayWorker;
struct InlayWizardState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::vector<std::int64_t> femaleIds, maleIds;
  std::string selectionMessage;  // why the selection cannot make an inlay; empty when it can
  InlayShapeMatch shapeMatch;
  InlayFitResult fitResult;
  std::string fitResultKey;  // "requested:" + the key while its check runs
  std::string fitError;      // the one-line error of the check of fitResultKey that failed
  std::string fitKey;
  double fitKeyTime = 0;  // UI clock when fitKey last changed
  double sectionPos = 0.5;
  bool playing = false;
  bool trueScale = false;
  std::string toolpathName;
  double columnsHeight = 0;
  bool openRequested = false;
  bool autoRequested = false;
  bool searching = false;
  std::vector<std::int64_t> autoCandidates;
  std::string autoMessage;
  std::shared_ptr<InlayWorker> worker;
};

// How the Setup and Tool Sheets window shows the pages.
struct SheetsView {
  double zoom = 0;         // pixels per mm, times the UI scale; 0 or less fits the width
  bool showPages = false;  // narrow layout: the pages instead of the choices
};

struct SetupSheetsState {
  std::shared_ptr<PageDoc> sheetsDoc;  // the last built sheets; absent until the first build
  SheetsView sheetsView;
  std::shared_ptr<UiWindow> sheetsWindow;  // made with the state
  // Why the window's last build failed; it builds again only when asked to, not every frame.
  std::string buildError;
  bool buildFailed = false;
  // The pictures of notes references, by their cache key; none for one that cannot be read.
  std::map<std::string, std::shared_ptr<PageImageObject>> notesPictures;
};

// What the setup and tool sheets hold; kept until the program ends, never saved.
struct SheetOptions {
  bool setupSheet = true;
  bool toolSheet = true;
  bool layoutDrawing = true;  // the job layout drawing on the setup sheet
  std::string operatorNotes;  // printed in the setup sheet's Notes section
  bool projectNotes = true;
  bool allSheets = true;  // every material sheet; false: only the one being worked on
};

// The sheet header's picture and the file it was read from.
struct SheetLogoCache {
  std::string path;
  std::shared_ptr<PageImageObject> image;
};

// A 3D model's picture on the sheets, by component id, with the content key it was made for.
struct SheetComponentPicture {
  std::string key;
  std::shared_ptr<PageImageObject> image;
};
using SheetComponentPictures = std::map<std::int64_t, SheetComponentPicture>;

// The Quote window's state, shared by the window and the routines that lay out, print and save
// its pages; never saved.
struct QuoteWindowState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::int64_t selectedQuote = 0;    // clamped to the document's quotes in every frame
  std::shared_ptr<PageDoc> quotePages;
  // The project the pages were laid out for. Held weakly: a project opened after this one was
  // closed may take its memory, and must not pass for it.
  std::weak_ptr<Document> pagesDocument;
  double pageZoom = 0;                      // pixels per mm with the UI scale; 0 fits the width
  bool showPages = false;                   // narrow layout: the pages stand in for the form
  std::vector<std::string> closedSections;  // titles of folded form sections
  bool deleteArmed = false;
  bool showInvoice = false;  // the invoice, not the quote, is shown, printed and saved
  bool deleteInvoiceArmed = false;
  bool pagesDirty = false;           // the pages must be laid out again
  std::uint64_t lastPagesStamp = 0;  // quotePagesStamp after the last layout
  std::int64_t pagesLaidOut = 0;     // layouts so far
  // The last layout that raised, and what it was tried for: it is not tried again until the
  // pages are marked dirty, the stamp changes or another quote (or side) is shown.
  std::string layoutFailure;  // "Could not lay out the quote: <reason>"; empty after a success
  std::uint64_t failedStamp = 0;
  std::int64_t failedQuote = -1;
  bool failedInvoice = false;
  // The pages as the window's preview draws them: one texture a page, made for these pages at
  // this many pixels per mm.
  std::vector<std::shared_ptr<GpuTextureObject>> previewTextures;
  std::weak_ptr<PageDoc> previewPages;
  double previewZoom = 0;
};

// The Project Notes window.
struct NotesWindowState {
  std::shared_ptr<UiWindow> window;  // made with the state
};

// One row of the Post Processor Editor's list. An empty entry stands for no selection.
struct PostListEntry {
  std::string name;  // POST_NAME as built; the file's stem for a file that does not load
  std::string path;
  bool builtIn = false;
  bool replacesBuiltIn = false;  // a user post named like a built-in one
  bool loadError = false;        // a user file that does not build
  bool operator==(const PostListEntry&) const = default;
};

// Which prompt the editor's footer shows.
enum PostEditorMode : std::uint8_t {
  peIdle = 0,           // the message and "Close"
  peAskSaveClose = 1,   // the save question before the window closes
  peAskSaveSwitch = 2,  // the save question before pendingPath or pendingMode is taken up
  peNewName = 3,
  peCopyName = 4,
  peConfirmDelete = 5,  // delete, or restore the built-in post
  peImport = 6,         // passes into the import chooser at once
};

// The Post Processor Editor, held by counted reference. Revisions are the source editor's
// version count.
struct PostEditorState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::vector<PostListEntry> entries;
  std::int64_t selected = 0;
  std::shared_ptr<TextEditor> source;  // null until the first selection
  std::string savedText;               // as last loaded, saved or accepted; differing means changed
  PostCheck check;
  std::int64_t issuesRevision = 0;
  TextLines previewLines;
  std::int64_t previewRevision = -1;  // -1 asks for a new preview at once
  std::uint8_t previewSource = 0;     // 0 the sample moves, 1 the toolpaths Save Toolpaths writes
  bool showPreview = true;
  PostEditorMode mode = peIdle;
  std::string pendingPath;
  std::string nameText, findText;
  std::string message;
  bool messageIsError = false;
  std::int64_t tokenChoice = 0;
  bool wasOpen = false;
  bool listFolded = false;
  double footerHeight = 0;
  std::int64_t seenRevision = 0;
  double seenTime = 0;
  std::uint64_t editorId = 0;  // the source editor's widget id
  PostEditorMode pendingMode = peIdle;
  // The selected file could not be read: saving would replace a file the user never saw.
  bool readFailed = false;
  PostEditorMode footerModeBefore = peIdle;  // the footer's mode in the previous frame
};

// A picture of the notes or the help on screen; an entry without a texture is one that could
// not be had, kept so that it is not tried again.
struct RichScreenPicture {
  std::shared_ptr<GpuTextureObject> texture;  // none: no picture
  double width = 0, height = 0;               // logical pixels
};

// The notes editor: the formatted editor of one target of one project, the Markdown view while
// it is shown, and the frame's layout.
struct ProjectNotesState {
  std::shared_ptr<RichEditor> editor;
  std::weak_ptr<Document> loadedFor;
  bool loaded = false;
  std::string loadedText;   // the target's text as last loaded or committed
  std::int64_t target = 0;  // 0 the project's notes, i the notes of sheet i - 1
  std::shared_ptr<RichEditor> markdownView;
  std::shared_ptr<RichLayout> layout;
  RichLayoutCache layoutCache;  // what the frame's layout reuses of the last one
  // What the layout was made from: a frame whose editor, version, width and metrics are the
  // same keeps it.
  std::weak_ptr<RichEditor> laidOutEditor;
  std::int64_t laidOutVersion = -1;
  double laidOutWidth = -1, laidOutFontSize = 0;
  std::uint64_t laidOutMetrics = 0;
  RichMarkdownCache markdownCache;  // what the commit's Markdown writer reuses of the last one
  std::unordered_map<std::string, RichScreenPicture> textures;  // by image key
  double pictureClock = -1, pictureTime = 0;
  bool focusRequest = false;
  bool linkRowOpen = false;
  std::string linkText;
  bool dragging = false;
  std::uint64_t editorId = 0;
  double scroll = 0;
  double toolbarHeight = 0;
  bool scrollDragging = false;
  double scrollDragMouse = 0, scrollDragStart = 0;
  // Local pictures refused for embedding, by path, with the size and time they had then.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> refusedFiles;
  std::int64_t fileReads = 0;  // local picture files read, for the tests
};

// The toolpath list's row drag and where each row was drawn in the last frame.
struct ToolpathListState {
  std::int64_t pressedId = 0;  // the toolpath pressed; 0 none
  bool dragging = false;
  Vec2 pressAt;                                   // pointer position of the press
  std::unordered_map<std::int64_t, UiRect> rows;  // by toolpath id; rebuilt each frame
};
struct LabelledWidgets {};
struct PanelBookkeeping {
  std::int64_t activeSide = 0;  // the dock side last opened or brought forward
};

// The help viewer: the loaded book, where it is, its history, the search field's query and
// the worker's answers, and the page view's scroll and kept layout. The UI thread's only.
struct HelpViewerState {
  std::shared_ptr<const HelpBook> helpBook;
  bool helpLoading = false;  // a load was queued and its result not taken yet
  std::int64_t helpTopic = 0;
  std::int64_t helpScrollTo = -1;  // the topic whose heading the page scrolls to next; -1 none
  std::int64_t helpPendingTopic = -1;
  std::string helpPendingId;
  std::vector<std::int64_t> helpBack, helpForward;  // newest last
  std::int64_t helpNavCount = 0;
  std::string helpQuery, helpPostedQuery;
  std::shared_ptr<const HelpBook> helpPostedBook;  // whose entries the search worker has
  std::vector<HelpSearchHit> helpResults;
  std::string helpResultsQuery;
  std::vector<std::vector<std::string>> helpSnippetLines;
  std::string helpSnippetQuery;  // with helpSnippetWidth, what the snippet lines were made for
  double helpSnippetWidth = -1;
  std::vector<std::string> helpTerms;
  bool helpFocusSearch = false;
  bool helpShowContents = false;
  // The page view.
  double helpScroll = 0;
  RichLayout helpLayout;
  RichLayoutCache helpLayoutCache;
  std::int64_t helpLayoutChapter = -1;
  double helpLayoutWidth = -1;
  // The help card: its topic in this pass (-1 none), the topic and text width its kept layout
  // was made for (topic -1: none kept), and the topic F1 found in another window (-1 none).
  std::int64_t helpCardTopic = -1;
  std::int64_t helpCardKeyTopic = -1;
  double helpCardKeyWidth = 0;
  RichLayout helpCardLayout;
  std::int64_t helpF1Topic = -1;
  // Opens the help at a topic index; unset until the help viewer exists, and the forms' help
  // buttons are drawn only while it is set.
  std::function<void(AppState& app, int topic)> showHelpTopic;
  // The shell's Help window: opened or raised (false when none could be made), found, closed.
  std::function<bool(AppState& app)> openWindow;
  std::function<bool(AppState& app)> windowShown;
  std::function<void(AppState& app)> closeWindow;
  std::function<void(AppState& app)> redrawWindow;
};

// A page of the Print Manual dialog's preview as a texture, for the document and scale it was
// made at.
struct ManualPreviewPage {
  std::shared_ptr<GpuTextureObject> texture;
  const PageDoc* doc = nullptr;
  double scale = 0;
};

struct PrintedManualState {
  std::shared_ptr<UiWindow> window;    // the Print Manual window; made with the state
  std::shared_ptr<PageDoc> manualDoc;  // the laid-out pages; none while a layout is made
  bool manualPreparing = false;
  std::int64_t manualSaves = 0;  // saves posted whose results have not come back
  double manualZoom = 0;  // preview pixels per mm times the UI scale; 0 or less fits the width
  std::int64_t manualRequestCount = 0;      // layout requests made; a result's generation
  std::vector<ManualPreviewPage> previews;  // by page
};

// A toolbar button or separator as drawn in this frame; a separator's rectangle is widened by
// half the gap on each side.
struct ToolbarItem {
  std::string id;
  UiRect rect;
};

// One stack of a side as the dock drew it in this frame: its tab bar, its content and each
// tab's rectangle in tab order.
struct DockRegion {
  std::int64_t side = 0, group = 0;
  UiRect tabBar, content;
  std::vector<UiRect> tabs;
};

// What the main window's chrome keeps between frames: the toolbar's drawn items and drag, the
// dock's regions and menus, the view rectangle and the 3D picture asked for.
struct MainWindowState {
  std::vector<std::string> toolbarList;       // the list shown this frame
  std::vector<std::uint8_t> toolbarFitKinds;  // per list entry: dropped, drawn or overflow
  std::vector<ToolbarItem> toolbarItems;
  std::vector<std::string> toolbarOverflow;  // ids that did not fit this frame
  std::int64_t toolbarDragIndex = -1;        // into toolbarItems; -1 none
  bool toolbarDragging = false;
  Vec2 toolbarPressPoint;
  std::int64_t toolbarMenuIndex = -1;  // the item right-clicked; -1 none
  std::int64_t toolbarInsertIndex = 0;
  UiRect moreButtonRect, sheetChooserRect;
  std::string sheetSearch;
  std::vector<DockRegion> dockRegions;  // the first dockRegionsUsed drawn this frame
  std::size_t dockRegionsUsed = 0;
  std::vector<std::string> drawnSections;  // the section headers drawn this frame
  std::vector<std::string> tabTitles;      // of the stack being drawn
  std::vector<Icon> tabIcons;
  std::vector<double> stackWeights, stackHeights;  // of the dock side being drawn
  std::int64_t panelMenuPanel = -1;
  bool resetScroll = false;
  std::int64_t resetScrollPanel = -1;
  double dockContentHeight = 0;
  // Per dock area the content it showed last ("<panel>:<form kind>"), and the scroll offset
  // each content had there.
  std::map<std::string, std::string, std::less<>> dockAreaContent;
  std::map<std::string, double, std::less<>> dockScrollOffsets;
  std::string statusPosition, statusMode, statusMessage;  // the status bar's texts
  UiRect viewRect;
  bool savePreviewRequested = false;
  std::shared_ptr<Image> previewImage;
  // Named rectangles of the parts drawn ("status:busy" ...), filled while collectParts is set.
  bool collectParts = false;
  std::vector<std::pair<std::string, UiRect>> partRects;
};

// What is printed: the setup and tool sheets, the manual, or a quote or invoice.
enum PrintKind : std::uint8_t { pkSheets = 0, pkManual = 1, pkQuote = 2 };

// A CUPS destination as the Print dialog lists it. An instance ("office/duplex") is a set of
// options the client keeps for a queue: jobs go to the queue with those options first.
struct CupsPrinter {
  std::string name;  // the queue, then "/" and the instance when it has one
  std::string info, location;
  bool isDefault = false;
  std::string queue;                                         // the queue alone
  std::vector<std::pair<std::string, std::string>> options;  // the instance's own options
};

// The print job and the program's own Print dialog. A job runs (busy) from the Print button
// until its last page was sent or its PDF was handed to CUPS.
struct PrintState {
  std::shared_ptr<UiWindow> printDialog;  // made with the state
  PrintKind kind = pkSheets;
  int pageCount = 0;
  std::shared_ptr<PageDoc> doc;       // the document the dialog offers
  std::vector<CupsPrinter> printers;  // default first
  std::int64_t printerIndex = 0;
  std::string printerName;
  std::int64_t copies = 1;
  std::int64_t pagesMode = 0;  // 0 all pages, 1 the ranges typed
  std::string pageRanges;
  bool bothSides = false;
  // The manual's PDF for CUPS, laid out by the manual worker into manualPdfPath.
  std::string manualPdfPath;
  bool manualPending = false, manualReady = false;
  std::string manualError;
  std::string jobPrinter;
  std::vector<std::pair<std::string, std::string>> jobOptions;
  bool busy = false;
  PrintJob job;                     // the desktop's print dialog's job while pages are sent
  std::shared_ptr<PageDoc> jobDoc;  // the document whose pages are sent
  int nextPage = 0;                 // into job.pages
};

}  // namespace torlen
