/*
 * Shows a file dialog by running the zenity program and reading the chosen path from its output.
 * runZenity first settles whether the installed zenity counts as old, keeps that answer in
 * gOldZenity, and hands it to zenityArguments, which builds the command line from the request. A
 * cancel or a failure comes back as an empty string.
 */
#include <cstdio>
#include <optional>

#include "platform/child_process.h"
#include "platform/dialogs/dialogs_steps.h"

namespace torlen {

namespace {

// "name (pattern) | *.a *.b": zenity's filter form.
std::string zenityFilter(const FileFilter& filter) {
  std::string globs;
  for (const std::string& glob : filterPatterns(filter.second))
    globs += (globs.empty() ? "" : " ") + glob;
  return filterLabel(filter) + " | " + globs;
}

std::optional<bool> gOldZenity;

}  // namespace

void forgetZenityVersion() { gOldZenity.reset(); }

bool isOldZenity(std::string_view version) {
  int major = 0, minor = 0;
  if (std::sscanf(std::string(version).c_str(), "%d.%d", &major, &minor) < 1) return false;
  // 3.44 counts as old, 3.91 and 4.0 do not. A bare "3" leaves minor at 0 and is old; text without
  // a leading number counts as new.
  return major < 3 || (major == 3 && minor < 91);
}

std::vector<std::string> zenityArguments(const DialogRequest& request, bool oldZenity) {
  std::vector<std::string> args = {"zenity", "--file-selection"};
  if (request.save) args.push_back("--save");
  args.push_back("--title=" + request.title);
  std::string start = request.initialFolder;
  // Without the slash "/home/a" and "b.txt" would run together as "/home/ab.txt".
  if (!start.empty() && start.back() != '/') start += '/';
  start += request.fileName;
  if (!start.empty()) args.push_back("--filename=" + start);
  for (const FileFilter& filter : request.filters)
    args.push_back("--file-filter=" + zenityFilter(filter));
  if (oldZenity) {
    if (request.parentWindow) args.push_back("--attach=" + std::to_string(request.parentWindow));
    if (request.save) args.push_back("--confirm-overwrite");
  }
  return args;
}

std::string runZenity(const DialogRequest& request, const std::function<void()>& whileWaiting) {
  if (!gOldZenity) gOldZenity = isOldZenity(runProgram({"zenity", "--version"}).output);
  ProgramResult result = runProgram(zenityArguments(request, *gOldZenity), whileWaiting);
  // Exit status 1 is a cancel; any other failure looks like one to the caller.
  if (!result.started || result.exitCode != 0) return "";
  std::string path = result.output;
  // Just one newline goes, so a file name that itself ends in one survives.
  if (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

}  // namespace torlen
