#pragma once

// The application's small services: the resource sets, the status line, the theme, the job's
// heights, identity texts, prompts and message boxes, read failures, recent files, page fonts,
// the machines file and the logs folder, file previews and the job a new document starts with.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torlen {

struct AppState;
struct Settings;
struct Tool;
struct MachineProfile;
struct JobSetup;
struct ConsoleLog;
struct GlyphAtlas;

// ---- Resource sets ----
//
// The program's resource sets ("assets", "posts", "clipart", "examples"): found beside the
// executable, else written out from the copy the program carries into the user's cache.

// One file the program carries: the set it belongs to and its path inside the set, with "/"
// between folder levels.
struct EmbeddedAsset {
  std::string_view folder;
  std::string_view name;
  std::span<const std::uint8_t> content;
};

// The 60 files, in their fixed order: the fonts and icons, the built-in posts, the clip art, the
// example projects with their list.
std::span<const EmbeddedAsset> embeddedAssets();

// The folder of a resource set: the first of <executable's folder>/<set>, <its parent>/<set>
// and <its parent>/share/torlen/<set> that is a folder (never the working folder's); else the
// set written out by writeOutAssets; else <executable's folder>/<set>, which does not exist.
std::string findResourceDir(std::string_view set);

// Writes the set's carried files into <appCacheDir>/resources-862323021/<set> unless the
// marker <set>.ok beside it holds this program's hash of them, then writes the marker; returns
// the set's folder there. Empty when writing failed, when there is no home folder, or when the
// cache folder is not the user's own or others may write to it. A set the program carries no
// files of still gets its marker; its folder does not exist.
std::string writeOutAssets(std::string_view set);

// ---- Status line ----

// How long the status bar shows a message, in seconds of the UI clock.
inline constexpr double kStatusMaxAge = 12;

// The message, stamped with the UI clock once the UI context exists (before that only the text
// is kept).
void showStatus(AppState& app, std::string_view message);
// What the status bar shows: the message until it is more than kStatusMaxAge old, then nothing.
std::string_view statusLineText(const AppState& app);

// ---- Theme ----

// Makes the colour theme follow themeMode (0 light, 1 dark, 2 the system's, clamped): the UI's
// theme, the title bars of the main and own windows, and a redraw. Without force nothing
// happens when darkTheme already matches. The settings are not saved.
void applyTheme(AppState& app, bool force);
// Stores the mode clamped to 0..2, applies it with force and saves the settings.
void setThemeMode(AppState& app, std::int64_t mode);

// ---- Job heights, above the work zero ----

double jobSafeZ(const AppState& app);
double jobHomeZ(const AppState& app);

// ---- Identity texts and orders ----

// The text itself (machine profiles).
std::string nameKey(std::string_view text);
// A to Z lowered, every other byte kept (materials).
std::string lowerNameKey(std::string_view text);
// "<name>|<kind name>|<diameter with at most four decimals>" (tools).
std::string toolIdentity(const Tool& tool);
// -1 when a comes first (the larger first), 1 when b does, 0 for equals; a NaN gives 1.
int byValueDescending(double a, double b);
int byNumberDescending(std::int64_t a, std::int64_t b);

// ---- Message box, prompts and read failures ----

// Fills the message box and opens it from the next frame; while one is open, the new message
// waits in turn behind it (one that is shown or waiting already is not added again).
void showMessageBox(AppState& app, std::string_view title, std::string_view text);
// Closes the message box (its OK), opening the next waiting message in it.
void closeMessageBox(AppState& app);
// Fills the yes-or-no prompt, replacing one not yet answered, and opens it from the next frame.
void askConfirm(AppState& app, std::string_view title, std::string_view message,
                std::string_view confirmAction, std::string_view confirmLabel,
                std::string_view cancelLabel, std::string_view cancelAction);
// The prompt's button labels as shown: "Yes" and "No" for empty labels.
std::string_view confirmButtonLabel(const AppState& app);
std::string_view cancelButtonLabel(const AppState& app);
// Closes the prompt and gives the action id of the button pressed.
std::string answerConfirm(AppState& app, bool confirmed);
// "<action>: <file name>: <reason>" in the status line and a message box titled action with
// "Torlen can't read <file name>: <reason>."; the file name is what follows the last "/" or
// "\".
void reportReadFailure(AppState& app, std::string_view action, std::string_view path,
                       std::string_view reason);
// After a write of a file the program keeps (fileName, what the user calls it: "the tool
// library"): an empty failure clears an earlier one. The first failure of a streak is said in
// the status line and a message box: "Can't save <what>: <path>: <reason>. Your changes are
// kept in this session; free space and try again."; later ones only update the reason.
void reportKeptFileWrite(AppState& app, std::string_view fileName, std::string_view what,
                         std::string_view failure);
// The question before quitting while kept files hold changes that could not be written, e.g.
// "Torlen can't save the tool library (<path>: File too large). Quit and lose these changes?";
// empty when every write succeeded.
std::string keptChangesQuestion(const AppState& app);

// ---- Recent files ----

// The first count entries of recentFiles that are files (not folders) now.
std::vector<std::string> existingRecentFiles(const AppState& app, std::int64_t count);
// What the recent rows show for the paths, in order: the file name, and where two rows would
// show the same name, the name followed by its folder in brackets ("job.torlen (Shop)"); the
// folder's own name, or its whole path when that is the same too.
std::vector<std::string> recentFileLabels(std::span<const std::string> paths);

inline constexpr std::size_t kMaxRecentFiles = 8;

// Puts the path first in recentFiles (exact comparison, at most kMaxRecentFiles, no two equal)
// and saves the settings.
void addRecentFile(AppState& app, std::string_view path);

// ---- Page fonts and small state operations ----

enum PageFontStyle : std::uint8_t { pfRegular, pfBold, pfOblique, pfBoldOblique, pfMono };

// The page font of the style, loaded once per run: regular and bold are the UI's own fonts, the
// others come from assetsDir/fonts and fall back to the UI's regular (bold for bold oblique)
// font when their file is missing or cannot be read.
std::shared_ptr<GlyphAtlas> loadPageFonts(AppState& app, PageFontStyle style);
// The toolbar's add-to-selection toggle is on or Shift is held.
bool multiSelectOn(const AppState& app);
// The process's current folder; empty when it cannot be read.
std::string currentDir();

struct TimingStamp {
  std::int64_t timeNs = 0;  // the monotonic clock
};
void stampNow(TimingStamp& stamp);
// The n pairs of the largest values, largest first, equal values in their order (NaN last).
std::vector<std::pair<std::string, double>> topByValue(std::span<const std::string> names,
                                                       std::span<const double> values,
                                                       std::int64_t n);

// ---- Machines file and logs ----

// <settingsDir>/machines.json.
std::string machinesFile(const AppState& app);
// The profile's compact JSON without "uid" and "modified".
std::string machineFingerprint(const MachineProfile& profile);
// Unique uids (the name as identity), then each profile whose fingerprint changed since it was
// remembered or last stamped gets modified = now.
void stampMachineChanges(std::vector<MachineProfile>& profiles);
// Remembers machines.json as it is on disk now (empty when it cannot be read).
void rememberMachinesFile(AppState& app);
// Writes the machine profiles to machines.json unless they are what it last held and it is still
// there; a failure is
// said once ("Can't save the machine profiles: ...", reportKeptFileWrite) and the next write
// tries again.
void writeMachineProfiles(AppState& app);
// <appStateDir>/logs; empty when there is no home folder.
std::string logsFolder(const AppState& app);
// The controller link's console log goes to logsFolder with the consoleLogMB limit.
void startConsoleLog(AppState& app);
void startConsoleLog(AppState& app, ConsoleLog& log);

// ---- File previews and new jobs ----

// Registers the file manager's previews when filePreviews is on, else removes them. A
// registration failure always shows in the status line; success and removal only with
// announce.
void setFilePreviews(AppState& app, bool announce);
// A new job: 300 x 200 x 18 mm, or 12 x 8 x 0.75 inches in inches.
JobSetup defaultJobSetup(const Settings& settings);

}  // namespace torlen
