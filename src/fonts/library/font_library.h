#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/ttf/ttf.h"

namespace torlen {

// One face of one font file.
struct FontEntry {
  std::string family;    // empty in an entry of `unreadable`
  std::string style;     // for example Bold Italic
  std::string pathSpec;  // face spec; the file path in an entry of `unreadable`
  bool bold = false;
  bool italic = false;
  std::int64_t fileSize = 0;
  std::int64_t modified = 0;  // last write time, whole seconds since 1970 UTC
};

struct FamilyStyles {
  bool hasBold = false;        // a face bold and not italic
  bool hasItalic = false;      // italic and not bold
  bool hasBoldItalic = false;  // both
};

// The font faces the computer has installed or the program brings. One lock
// covers every operation, and callers that use a loaded Font hold it for the
// whole of that use (Font caches are written by lookups), so the UI thread and
// the calculation worker never use the library or its fonts at once.
struct FontLibrary {
  std::vector<FontEntry> entries;                   // usable faces, sorted by family, then style
  std::vector<FontEntry> unreadable;                // one per font file without a usable face
  std::vector<std::string> families;                // each family of entries once, in their order
  std::unordered_map<std::string, FontPtr> loaded;  // by the face spec asked for
  bool scanned = false;
  std::string cachePath;  // empty: no cache file is read or written
  bool cacheRead = false;
  std::int64_t parsedCount = 0;      // files the last scan opened
  std::string lastWarning;           // of the last font fallback, for the status line
  std::string extraFolder;           // one more folder to scan; empty for none
  std::vector<std::string> folders;  // scanned in place of fontFolders() when not empty
  std::recursive_mutex lock;
};

// The process-wide library: made empty by initFontLibrary, released by destroyFontLibrary.
FontLibrary& fontLibrary();
void initFontLibrary();
void destroyFontLibrary();

// Scans when not yet scanned.
void ensureFontList(FontLibrary& library);
// Scans again; unchanged files are taken from the library's own entries.
void rescanFonts(FontLibrary& library);
// Fills entries, unreadable and families from the font folders; writes the
// cache file when something changed (its IOError passes through after the
// results are kept).
void scanFonts(FontLibrary& library);
// The system's font folders (/usr/share/fonts, /usr/local/share/fonts, the
// user's data folder's fonts, ~/.fonts), then assets/fonts beside the program
// and in the current folder.
std::vector<std::string> fontFolders();

// Face spec of the face of that family that best matches the style; empty
// when the family is not listed.
std::string findFontPath(FontLibrary& library, const std::string& family, bool bold, bool italic);
std::string defaultFontPath(FontLibrary& library);
std::string defaultFontFamily(FontLibrary& library);
// Never scans: false before the first scan.
bool hasFontFamily(FontLibrary& library, const std::string& name);
FamilyStyles familyStyles(FontLibrary& library, const std::string& family);
// The font of a face spec, loaded once per run. A font that cannot be read is
// replaced by the default font, with lastWarning set; when there is none, or
// the default font itself fails, the error passes through.
FontPtr loadFont(FontLibrary& library, const std::string& faceSpec);
// The message of the last font fallback for the status line, taken out of the library under its
// lock (the calculation worker loads fonts too); empty when there is none.
std::string takePendingFontNotice(FontLibrary& library);

// ASCII case-insensitive ordering and equality of names.
bool namesLess(const std::string& a, const std::string& b);
bool namesEqual(const std::string& a, const std::string& b);

}  // namespace torlen
