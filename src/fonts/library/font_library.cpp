/*
 * Keeps the list of font faces found in the font folders and the fonts loaded from them. scanFonts
 * walks the folders, takes over what is known of unchanged files, reads the others, then sorts the
 * entries and derives the families. The path and style lookups start the first scan themselves
 * through ensureFontList, and loadFont uses them to find a substitute for a font that fails. These
 * operations call one another while holding the library's lock, so it has to be recursive.
 */
#include "fonts/library/font_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include "base/errors.h"
#include "fonts/library/face_summary.h"
#include "fonts/library/font_cache.h"

namespace torlen {

namespace fs = std::filesystem;
using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// Independent of the locale. Bytes outside A to Z stay as they are, so accented capitals in UTF-8
// do not match their small letters.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string text) {
  for (char& c : text) c = lowerAscii(c);
  return text;
}

bool contains(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos;
}

bool isFontFile(const fs::path& path) {
  const std::string ext = lowered(path.extension().string());
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf" || ext == ".otc" || ext == ".woff";
}

// Regular files of a folder in the order the system lists them, then its
// subfolders, the last found first. A link to a file is listed; a link to a
// folder is not followed, so there are no loops.
template <class OnFile>
void walkFontFolder(const fs::path& root, OnFile&& onFile) {
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    std::error_code error;
    std::vector<fs::path> subfolders;
    // An error ends this folder early, but files already reported stay reported and the other
    // pending folders are still walked.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code typeError;
      // symlink_status describes the link itself, which is what keeps linked folders out; status
      // below follows the link, so a dangling one is ignored.
      const fs::file_status own = it->symlink_status(typeError);
      if (typeError) continue;
      if (fs::is_symlink(own)) {
        if (fs::is_regular_file(it->status(typeError))) onFile(it->path());
      } else if (fs::is_regular_file(own)) {
        onFile(it->path());
      } else if (fs::is_directory(own)) {
        subfolders.push_back(it->path());
      }
    }
    for (fs::path& sub : subfolders) pending.push_back(std::move(sub));
  }
}

struct FileStamp {
  std::int64_t size = 0, modified = 0;
};
// A file that cannot be queried gets size 0 and time 0.
FileStamp fileStamp(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtime)};
}

// The faces of a file that is not taken from the reuse table.
void readFontFile(FontLibrary& library, const std::string& path, FileStamp stamp) {
  std::vector<FaceInfo> faces;
  try {
    faces = readFontFaces(path, {});
  } catch (const IOError&) {
    // A file that fails to read is listed as unreadable, like one without faces.
  } catch (const ValueError&) {
  } catch (const FontRangeError&) {}
  bool usable = false;
  // The empty request above returned the faces from 0 up, so i is the face number. Faces that are
  // not ok are skipped without renumbering the rest.
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const FaceInfo& f = faces[i];
    if (!f.ok) continue;
    const std::string style = lowered(f.style);
    FontEntry e;
    e.family = f.family;
    e.style = f.style;
    e.pathSpec = faceSpec(path, static_cast<std::int64_t>(i));
    // The style name can add what the flags leave out: a face called Black Oblique counts as bold
    // and italic even with both flags clear.
    e.bold =
        f.bold || contains(style, "bold") || contains(style, "black") || contains(style, "heavy");
    e.italic = f.italic || contains(style, "italic") || contains(style, "oblique");
    e.fileSize = stamp.size;
    e.modified = stamp.modified;
    library.entries.push_back(std::move(e));
    usable = true;
  }
  // The stamp is kept for a useless file too, so that the next scan recognises it unchanged and
  // does not open it again.
  if (!usable) {
    FontEntry e;
    e.pathSpec = path;
    e.fileSize = stamp.size;
    e.modified = stamp.modified;
    library.unreadable.push_back(std::move(e));
  }
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// A function-local static is built at its first use, so the library does not depend on the order
// in which static objects are initialised.
std::unique_ptr<FontLibrary>& libraryHolder() {
  static std::unique_ptr<FontLibrary> library = std::make_unique<FontLibrary>();
  return library;
}

}  // namespace

bool namesLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
  });
}

bool namesEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

FontLibrary& fontLibrary() {
  std::unique_ptr<FontLibrary>& library = libraryHolder();
  if (!library) library = std::make_unique<FontLibrary>();  // used again after release
  return *library;
}
// The previous library is destroyed here, so references obtained earlier from fontLibrary must no
// longer be used.
void initFontLibrary() { libraryHolder() = std::make_unique<FontLibrary>(); }
void destroyFontLibrary() { libraryHolder().reset(); }

std::vector<std::string> fontFolders() {
  std::vector<std::string> folders{"/usr/share/fonts", "/usr/local/share/fonts"};
  const char* home = std::getenv("HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  // A variable that is set but empty counts as unset.
  if (data && *data) {
    folders.push_back((fs::path(data) / "fonts").string());
  } else if (home && *home) {
    folders.push_back((fs::path(home) / ".local" / "share" / "fonts").string());
  }
  if (home && *home) folders.push_back((fs::path(home) / ".fonts").string());
  std::error_code error;
  // The link names the running program: for /opt/app/bin/x the folder is
  // /opt/app/bin/assets/fonts.
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) folders.push_back((exe.parent_path() / "assets" / "fonts").string());
  const fs::path here = fs::current_path(error);
  if (!error) folders.push_back((here / "assets" / "fonts").string());
  return folders;
}

void scanFonts(FontLibrary& library) {
  Guard guard(library.lock);
  FontCacheTable reuse;
  if (!library.cacheRead) reuse = readFontCache(library);
  // After an earlier scan the library's own entries are the newer knowledge and replace the cache
  // table. They are copied before the lists are cleared below.
  if (!library.entries.empty() || !library.unreadable.empty()) {
    reuse.clear();
    for (const auto* list : {&library.entries, &library.unreadable}) {
      for (const FontEntry& e : *list) reuse[splitFaceSpec(e.pathSpec).first].push_back(e);
    }
  }
  // The count before the scan, compared with the count after it to notice files that have gone: 5
  // noted and 3 found again means that the cache must be rewritten, even if no file was read.
  std::size_t noted = 0;
  for (const auto& [path, list] : reuse) noted += list.size();

  library.entries.clear();
  library.unreadable.clear();
  library.parsedCount = 0;
  bool changed = false;
  std::unordered_set<std::string> seen;

  std::vector<std::string> folders = library.folders.empty() ? fontFolders() : library.folders;
  if (!library.extraFolder.empty() &&
      std::find(folders.begin(), folders.end(), library.extraFolder) == folders.end())
    folders.push_back(library.extraFolder);
  for (const std::string& folder : folders) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    walkFontFolder(folder, [&](const fs::path& file) {
      if (!isFontFile(file)) return;
      std::error_code resolveError;
      const fs::path resolved = fs::canonical(file, resolveError);
      // The resolved path makes a file reached through a link or through two folders count once,
      // the first find winning. Where it cannot be resolved, the path as found is used.
      if (!seen.insert(resolveError ? file.string() : resolved.string()).second) return;
      const std::string path = file.string();
      const FileStamp stamp = fileStamp(file);
      // The lookup uses the path as found, since entries store that one and not the resolved path.
      // The faces of a file share one stamp, so the first entry speaks for them all.
      if (auto it = reuse.find(path); it != reuse.end() && !it->second.empty() &&
                                      it->second.front().fileSize == stamp.size &&
                                      it->second.front().modified == stamp.modified) {
        // An empty family marks an unreadable file, and this test sorts the entries back into
        // their two lists.
        for (const FontEntry& e : it->second)
          (e.family.empty() ? library.unreadable : library.entries).push_back(e);
        return;
      }
      ++library.parsedCount;
      changed = true;
      readFontFile(library, path, stamp);
    });
  }
  if (library.entries.size() + library.unreadable.size() != noted) changed = true;

  // Stable, so faces equal in family and style keep the order of the scan, and findFontPath then
  // prefers the earlier folder.
  std::stable_sort(library.entries.begin(), library.entries.end(),
                   [](const FontEntry& a, const FontEntry& b) {
                     if (namesLess(a.family, b.family)) return true;
                     if (namesLess(b.family, a.family)) return false;
                     return namesLess(a.style, b.style);
                   });
  library.families.clear();
  for (const FontEntry& e : library.entries) {
    // Sorting has put equal names side by side, so a look at the last family is enough. Of Arial
    // and ARIAL, the spelling that comes first in entries is kept.
    if (library.families.empty() || !namesEqual(library.families.back(), e.family))
      library.families.push_back(e.family);
  }
  // Set before the cache is written: if that raises, the list is complete and ensureFontList does
  // not scan again.
  library.scanned = true;
  if (changed && !library.cachePath.empty()) writeFontCache(library);
}

void ensureFontList(FontLibrary& library) {
  Guard guard(library.lock);
  if (!library.scanned) scanFonts(library);
}

void rescanFonts(FontLibrary& library) { scanFonts(library); }

std::string findFontPath(FontLibrary& library, const std::string& family, bool bold, bool italic) {
  Guard guard(library.lock);
  ensureFontList(library);
  const FontEntry* best = nullptr;
  int bestScore = 0;
  for (const FontEntry& e : library.entries) {
    if (!namesEqual(e.family, family)) continue;
    // Scores are 5 for a full match, 3 for one flag right and 1 for the family alone. A tie goes
    // to the earlier entry: with Bold Italic and Regular present, a request for bold gives both 3
    // and returns Bold Italic, which sorts first.
    const int score = 1 + 2 * (e.bold == bold) + 2 * (e.italic == italic);
    if (score > bestScore) {
      best = &e;
      bestScore = score;
    }
  }
  return best ? best->pathSpec : std::string();
}

std::string defaultFontPath(FontLibrary& library) {
  Guard guard(library.lock);
  // A listed family is accepted even without a regular face, because findFontPath returns its
  // nearest style. If none of them is present, the first face in sorted order serves.
  for (const char* family : {"Arial", "DejaVu Sans", "Liberation Sans", "Segoe UI", "Helvetica"}) {
    std::string path = findFontPath(library, family, false, false);
    if (!path.empty()) return path;
  }
  ensureFontList(library);
  return library.entries.empty() ? std::string() : library.entries.front().pathSpec;
}

std::string defaultFontFamily(FontLibrary& library) {
  Guard guard(library.lock);
  ensureFontList(library);
  const std::string path = defaultFontPath(library);
  // Goes back from the path to its entry, so the family is returned as the font spells it and not
  // as in the list of preferred names.
  for (const FontEntry& e : library.entries) {
    if (e.pathSpec == path) return e.family;
  }
  return library.families.empty() ? std::string() : library.families.front();
}

bool hasFontFamily(FontLibrary& library, const std::string& name) {
  Guard guard(library.lock);
  return std::any_of(library.families.begin(), library.families.end(),
                     [&](const std::string& f) { return namesEqual(f, name); });
}

FamilyStyles familyStyles(FontLibrary& library, const std::string& family) {
  Guard guard(library.lock);
  ensureFontList(library);
  FamilyStyles styles;
  for (const FontEntry& e : library.entries) {
    if (!namesEqual(e.family, family)) continue;
    styles.hasBold |= e.bold && !e.italic;
    styles.hasItalic |= e.italic && !e.bold;
    styles.hasBoldItalic |= e.bold && e.italic;
  }
  return styles;
}

FontPtr loadFont(FontLibrary& library, const std::string& spec) {
  Guard guard(library.lock);
  if (auto it = library.loaded.find(spec); it != library.loaded.end()) return it->second;
  FontPtr font;
  std::string failure;
  // The exception is kept past its handler, because whether it is raised again depends on the
  // search for a substitute below.
  std::exception_ptr error;
  try {
    font = loadFontFile(spec);
  } catch (const ValueError& e) {
    failure = e.what();
    error = std::current_exception();
  } catch (const FontRangeError& e) {
    failure = e.what();
    error = std::current_exception();
  } catch (const IOError& e) {
    failure = e.what();
    error = std::current_exception();
  }
  if (!font) {
    const std::string fallback = defaultFontPath(library);
    // Ends the recursion: if the default font fails as well, the inner call finds itself as the
    // fallback and raises its own error instead of calling again.
    if (fallback.empty() || fallback == spec) std::rethrow_exception(error);
    library.lastWarning = "Could not read the font " + fileNameOf(spec) + " (" + failure +
                          "): using " + fs::path(splitFaceSpec(fallback).first).stem().string() +
                          " instead";
    font = loadFont(library, fallback);
  }
  // Stored under the spec asked for, even when the font is a substitute. Later requests for a
  // broken font then get the substitute at once, without another attempt or warning.
  library.loaded[spec] = font;
  return font;
}

std::string takePendingFontNotice(FontLibrary& library) {
  Guard guard(library.lock);
  std::string notice;
  // The swap leaves lastWarning empty, so a notice is handed out once; a newer fallback before
  // that overwrites the older text.
  notice.swap(library.lastWarning);
  return notice;
}

}  // namespace torlen
