/*
 * Replaces personal details in a crash report with markers: the home folder, e-mail addresses,
 * paths, file names, and the user's and computer's names. The names to hide sit in gIdentity,
 * which setScrubIdentity fills and scrubText reads, so it has to be set before a report is
 * scrubbed. scrubReport sends its texts through scrubText, which runs its passes in a fixed order:
 * home folder, addresses, paths, then names. Stack text is first shortened by trimSourcePaths so
 * that places in the source stay readable.
 */
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/utf8.h"
#include "service/crash/crash_steps.h"

namespace torlen {

namespace {

// Written once at set-up, before any report is built, and only read afterwards.
ScrubIdentity gIdentity;

// Entries are lower case and without the dot, because keptExtension lowers its input before
// comparing. The array size has to match the list: a spare slot would be an empty view, and a word
// ending in a bare dot would then match it.
constexpr std::array<std::string_view, 35> kKeptExtensions = {
    "torlen", "torlenclip", "torlenclips", "torlentools", "torlenjob", "torlencrash", "svg",
    "dxf",    "lbrn2",      "stl",         "obj",         "3mf",       "png",         "jpg",
    "jpeg",   "gif",        "tif",         "tiff",        "webp",      "bmp",         "gcode",
    "nc",     "ngc",        "tap",         "cnc",         "txt",       "pdf",         "json",
    "csv",    "zip",        "ttf",         "otf",         "ttc",       "woff",        "woff2"};

// These characters end a path or a word. The colon is not among them, so C:\a\b stays one run.
bool isDelimiter(char c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '"':
    case '\'':
    case '(':
    case ')':
    case ',':
    case ';':
    case '<':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '-'; }
bool isLocalChar(char c) {
  return isAsciiLetter(c) || isDigit(c) || c == '%' || c == '+' || c == '-' || c == '.' || c == '_';
}
bool isDomainChar(char c) { return isAsciiLetter(c) || isDigit(c) || c == '-' || c == '.'; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first place at or after from where needle occurs, letters compared without case.
std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from) {
  // An empty needle finds nothing instead of matching at every position.
  if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && lowerAscii(text[i + k]) == lowerAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string replaceHome(std::string text, std::string_view home) {
  std::size_t at = findNoCase(text, home, 0);
  while (at != std::string::npos) {
    text.replace(at, home.size(), "~");
    // The search goes on behind the inserted ~, so each round moves forward and the loop ends.
    at = findNoCase(text, home, at + 1);
  }
  return text;
}

// An unset variable and an empty one look the same to callers, which then try their next source.
std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::size_t delimiterFrom(std::string_view text, std::size_t at) {
  while (at < text.size() && !isDelimiter(text[at])) ++at;
  return at;
}

}  // namespace

void setScrubIdentity(const ScrubIdentity& identity) { gIdentity = identity; }
ScrubIdentity scrubIdentity() { return gIdentity; }

std::string computerName() {
  std::string name = envText("COMPUTERNAME");
  if (name.empty()) name = envText("HOSTNAME");
  if (name.empty()) {
    std::ifstream in("/etc/hostname", std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    name = std::string(trimAsciiSpace(text.str()));
  }
  if (name.empty()) {
    char host[256] = {};
    // The buffer is zeroed and its last byte is kept from the call, so even a name cut short ends
    // in a zero.
    if (::gethostname(host, sizeof host - 1) == 0) name = host;
  }
  return name;
}

ScrubIdentity systemScrubIdentity() {
  ScrubIdentity identity;
  std::string home = envText("USERPROFILE");
  if (home.empty()) home = envText("HOME");
  std::string user;
  for (const char* name : {"USERNAME", "USER", "LOGNAME"})
    if (user.empty()) user = envText(name);
  // The password entry is read only for what the environment left empty, and fills only that.
  if (home.empty() || user.empty()) {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    // A result of 0 with found still null means there is no entry for this user. The entry's
    // strings point into buffer, so they are copied into home and user before it goes out of
    // scope.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
      if (home.empty() && found->pw_dir) home = found->pw_dir;
      if (user.empty() && found->pw_name) user = found->pw_name;
    }
  }
  while (!home.empty() && (home.back() == '/' || home.back() == '\\')) home.pop_back();
  // Separators at the end are gone by now, so replacing /home/me in /home/me/a.png leaves ~/a.png,
  // which pathRootLength still knows as a path. A home of just / has become empty and is not
  // replaced.
  identity.home = home;
  identity.user = user;
  identity.computer = computerName();
  return identity;
}

// Gives the dot and the lowered extension if it is on the list, else an empty string:
// C:\a\Part.SVG gives .svg. An extension that is not listed is dropped, as it may be part of a
// name.
std::string keptExtension(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::size_t dot = path.rfind('.');
  // A dot in first place marks a hidden file, so .json alone has no extension.
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string extension;
  for (char c : path.substr(dot + 1)) extension.push_back(lowerAscii(c));
  for (std::string_view kept : kKeptExtensions)
    if (extension == kept) return "." + extension;
  return "";
}

// Gives the length of the path root that starts at this position, or 0 if no path starts here. The
// character before is checked first, so a slash in the middle of a word such as and/or is not
// taken for a root.
std::size_t pathRootLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (at > 0) {
    const char before = text[at - 1];
    if (!isDelimiter(before) && before != ':' && before != '=') return 0;
  }
  const std::string_view rest = text.substr(at);
  if (rest.size() >= 3 && isAsciiLetter(rest[0]) && rest[1] == ':' &&
      (rest[2] == '\\' || rest[2] == '/'))
    return 3;
  if (rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\') return 2;
  // This is also the form that replaceHome leaves behind.
  if (rest.size() >= 2 && rest[0] == '~' && (rest[1] == '/' || rest[1] == '\\')) return 2;
  if (rest.size() >= 2 && rest[0] == '/' && isNameChar(rest[1])) {
    // A single leading slash needs a second one in the same run: /home/me counts as a path, while
    // /min stays as ordinary text.
    const std::size_t end = delimiterFrom(rest, 1);
    if (rest.substr(1, end - 1).find('/') != std::string_view::npos) return 1;
  }
  return 0;
}

std::string scrubEmails(std::string_view text) {
  std::string out;
  std::size_t scan = 0;
  while (true) {
    const std::size_t at = text.find('@', scan);
    if (at == std::string_view::npos) {
      out.append(text.substr(scan));
      return out;
    }
    // The walk to the left stops at scan, so text already written to out is never taken up again.
    std::size_t localStart = at;
    while (localStart > scan && isLocalChar(text[localStart - 1])) --localStart;
    std::size_t domainEnd = at + 1;
    while (domainEnd < text.size() && isDomainChar(text[domainEnd])) ++domainEnd;
    const std::string_view domain = text.substr(at + 1, domainEnd - at - 1);
    if (localStart < at && !domain.empty() && domain.find('.') != std::string_view::npos) {
      out.append(text.substr(scan, localStart - scan)).append("<email>");
    } else {
      out.append(text.substr(scan, domainEnd - scan));
    }
    scan = domainEnd;
  }
}

std::string scrubPaths(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    // Paths are tried before words, since C:\a starts with a letter and would otherwise be taken
    // as a word.
    if (pathRootLength(text, at) > 0) {
      const std::size_t end = delimiterFrom(text, at);
      const std::string_view path = text.substr(at, end - at);
      out.append(path[0] == '~' ? "~/<path>" : "<path>").append(keptExtension(path));
      at = end;
    } else if (isNameChar(text[at]) && (at == 0 || isDelimiter(text[at - 1]))) {
      const std::size_t end = delimiterFrom(text, at);
      const std::string_view word = text.substr(at, end - at);
      const std::string extension = keptExtension(word);
      if (extension.empty())
        out.append(word);
      else
        out.append("<file>").append(extension);
      at = end;
    } else {
      out.push_back(text[at]);
      ++at;
    }
  }
  return out;
}

std::string replaceNameWord(std::string_view text, std::string_view name, std::string_view marker) {
  // Names of one or two bytes are left alone, because they would match too much ordinary text.
  if (name.size() < 3) return std::string(text);
  std::string out;
  std::size_t from = 0;
  std::size_t at = findNoCase(text, name, 0);
  while (at != std::string_view::npos) {
    const std::size_t after = at + name.size();
    // Only whole words count: for the name sam, "sam/x" is changed and "sample" is not. A hyphen
    // or underscore beside the name also makes it part of a longer word.
    const bool counts = (at == 0 || !isNameChar(text[at - 1])) &&
                        (after >= text.size() || !isNameChar(text[after]));
    out.append(text.substr(from, at - from));
    if (counts)
      out.append(marker);
    else
      out.append(text.substr(at, name.size()));
    from = after;
    at = findNoCase(text, name, from);
  }
  out.append(text.substr(from));
  return out;
}

// Cuts the leading folders off source paths, line by line: "at f /home/me/app/src/ui/a.cpp:3"
// becomes "at f src/ui/a.cpp:3". Line ends of any kind come out as \n.
std::string trimSourcePaths(std::string_view stack) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  bool endsWithBreak = false;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (stack[i] != '\r' && stack[i] != '\n') continue;
    lines.push_back(stack.substr(start, i - start));
    if (stack[i] == '\r' && i + 1 < stack.size() && stack[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // True when the text ended in a line break. No empty last line is stored then; the break is put
  // back after the loop.
  endsWithBreak = start == stack.size() && !stack.empty() && !lines.empty();
  if (start < stack.size() || lines.empty()) lines.push_back(stack.substr(start));
  std::string out;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string line(lines[n]);
    for (std::string_view pattern : {"/src/", "\\src\\", "/lib/", "\\lib\\"}) {
      const std::size_t at = line.find(pattern);
      if (at == std::string::npos) continue;
      // The cut starts behind the last blank before the match, or at the line's start if there is
      // none. A match at position 0 has nothing before it, and at - 1 would wrap.
      const std::size_t blank = line.find_last_of(" \t", at == 0 ? 0 : at - 1);
      const std::size_t from = blank == std::string::npos || at == 0 ? 0 : blank + 1;
      line.erase(from, at + 1 - from);
      break;
    }
    if (n > 0) out.push_back('\n');
    out.append(line);
  }
  if (endsWithBreak) out.push_back('\n');
  return out;
}

std::string scrubText(std::string_view text) {
  std::string out(text);
  const std::string& home = gIdentity.home;
  if (home.size() > 2) {
    // The home folder is looked for as given and with its slashes turned either way, since a text
    // may hold any of these forms.
    std::string forward = home, backward = home;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    std::replace(backward.begin(), backward.end(), '/', '\\');
    for (const std::string& form : {home, forward, backward})
      out = replaceHome(std::move(out), form);
  }
  out = scrubEmails(out);
  out = scrubPaths(out);
  out = replaceNameWord(out, gIdentity.user, "<user>");
  out = replaceNameWord(out, gIdentity.computer, "<computer>");
  return out;
}

CrashReport scrubReport(const CrashReport& report) {
  CrashReport out = report;
  out.message = scrubText(report.message);
  // Trimming has to come first: a full source path would become <path>, while the src/... left by
  // trimming has no path root and keeps its place in the code.
  out.stack = scrubText(trimSourcePaths(report.stack));
  out.gpu = scrubText(report.gpu);
  for (std::string& entry : out.trail) entry = scrubText(entry);
  // Only the values are scrubbed; the keys stay as they are.
  for (auto& pair : out.context) pair.second = scrubText(pair.second);
  return out;
}

}  // namespace torlen
