/*
 * Turns the references that notes use for pictures and links into bytes, pixels, cache keys or
 * something the desktop can open. A reference is "help:" plus a picture name, "embedded:" plus the
 * name of a file stored in the project, or a local path or URL, and the prefix decides how it is
 * resolved. The bytes of local files come through one bounded reader; embedding copies them into
 * doc.noteFiles, after which the note refers to the stored name and no longer to the path.
 * Failures come back as empty results, or reach the status line where the user started the action.
 */
#include <farmhash.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/file_io.h"
#include "document/document.h"
#include "fonts/atlas/glyph_atlas.h"
#include "help/book/book.h"
#include "imaging/image_sniff.h"
#include "pages/richpage/richpage.h"
#include "platform/platform.h"
#include "paperwork/notes/notes.h"
#include "state/app/app.h"
#include "vectorio/svgrender/svgrender.h"

namespace torlen {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// Makes a plain file name out of a stored one: only the part after the last slash is kept, and "."
// and ".." are replaced, as they name folders. "a/b c.png" gives "b-c.png", and "a/" gives "file".
std::string safeComponent(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string out;
  for (char c : name) out += isNameChar(c) ? c : '-';
  if (out.empty() || out == "." || out == "..") out = "file";
  return out;
}

const NoteFile* findNoteFile(const Document& doc, std::string_view name) {
  for (const NoteFile& f : doc.noteFiles)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace

std::pair<bool, Bytes> resolveHelpRef(const AppState& app, std::string_view ref) {
  const HelpBook* book = app.helpViewer.helpBook.get();
  if (!book || !startsWith(ref, "help:")) return {false, {}};
  const auto it = book->pictures.find(std::string(ref.substr(5)));
  if (it == book->pictures.end()) return {false, {}};
  return {true, it->second};
}

std::pair<bool, Bytes> resolveEmbeddedRef(const AppState& app, std::string_view ref) {
  if (!app.doc || !startsWith(ref, "embedded:")) return {false, {}};
  const NoteFile* f = findNoteFile(*app.doc, ref.substr(9));
  if (!f) return {false, {}};
  return {true, f->bytes};
}

std::string resolveFileLink(const AppState& app, std::string_view ref) {
  if (startsWith(ref, "file://")) ref.remove_prefix(7);
  if (ref.empty() || ref.find("://") != std::string_view::npos || startsWith(ref, "embedded:"))
    return {};
  std::filesystem::path p{std::string(ref)};
  if (p.is_relative()) {
    std::filesystem::path base;
    if (app.doc && !app.doc->filePath.empty())
      base = std::filesystem::path(app.doc->filePath).parent_path();
    else
      base = currentDir();
    p = base / p;
  }
  std::error_code ec;
  if (!std::filesystem::exists(p, ec) || ec) return {};
  // The path is normalised as text, so "a/../b.png" and "b.png" give one and the same string;
  // imageKey and the list of refused files use it as a key.
  return std::filesystem::absolute(p, ec).lexically_normal().string();
}

std::string imageKey(const AppState& app, std::string_view ref) {
  if (startsWith(ref, "help:")) {
    // Asked for every picture of every frame: a look-up, not a copy of the picture's bytes.
    const HelpBook* book = app.helpViewer.helpBook.get();
    return book && book->pictures.count(std::string(ref.substr(5))) ? std::string(ref) : "";
  }
  if (startsWith(ref, "embedded:")) {
    const auto [found, bytes] = resolveEmbeddedRef(app, ref);
    if (!found) return {};
    // The hash of the bytes is part of the key, so other bytes stored under the same name do not
    // get the old picture.
    const std::uint64_t h =
        util::Fingerprint64(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return std::string(ref) + "#" + std::to_string(h);
  }
  return resolveFileLink(app, ref);
}

std::pair<bool, Bytes> readNoteFile(AppState& app, const std::string& path) {
  // Opened without blocking so that a FIFO cannot hold the frame; only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {false, {}};
  struct stat st {};
  // The open descriptor is examined, not the path, so the file tested is the file read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxNoteFileBytes) {
    ::close(fd);
    return {false, {}};
  }
  ++app.projectNotes.fileReads;
  Bytes bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file that shrank after fstat delivers fewer bytes than its size said, and the unused tail is
  // dropped. One that grew is read only up to the old size.
  bytes.resize(got);
  return {true, std::move(bytes)};
}

bool isPictureBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12) return false;
  const ImageFormat f = sniffImageFormat(bytes);
  if (f == ifDib) return false;
  // WebP shares its RIFF container with sound and video files; the tag at bytes 8 to 11 tells them
  // apart, which is why twelve bytes are required above.
  if (f == ifWebp)
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + 8, 4) == "WEBP";
  return true;
}

// Expands 1 to 4 channels to RGBA: one or two are grey, the second being alpha, and without alpha
// the pixel is opaque. Grey 80 with alpha 128 becomes 80, 80, 80, 128. An image with another
// channel count or too few bytes gives the empty one.
RgbaImage toRgba(const Image& image) {
  RgbaImage out;
  if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4) return out;
  const std::size_t n = static_cast<std::size_t>(image.width * image.height);
  const std::size_t ch = static_cast<std::size_t>(image.channels);
  if (image.pixels.size() < n * ch) return out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = image.pixels.data() + i * ch;
    std::uint8_t* q = out.pixels.data() + i * 4;
    if (ch >= 3) {
      q[0] = p[0], q[1] = p[1], q[2] = p[2];
    } else {
      q[0] = q[1] = q[2] = p[0];
    }
    q[3] = ch == 4 ? p[3] : ch == 2 ? p[1] : 255;
  }
  return out;
}

RgbaImage loadRefImage(AppState& app, std::string_view ref) {
  // Rendering and decoding may throw; the handler turns that into the empty image, so callers see
  // one kind of failure.
  try {
    Bytes bytes;
    if (auto help = resolveHelpRef(app, ref); help.first) {
      bytes = std::move(help.second);
    } else if (auto embedded = resolveEmbeddedRef(app, ref); embedded.first) {
      bytes = std::move(embedded.second);
    } else {
      const std::string path = resolveFileLink(app, ref);
      if (path.empty()) return {};
      auto [ok, data] = readNoteFile(app, path);
      if (!ok || !isPictureBytes(data)) return {};
      bytes = std::move(data);
    }
    // The manual's diagrams are SVG text, drawn at twice their size as the screen shows them.
    if (isHelpSvgRef(ref)) {
      SvgFonts fonts;
      // The order has to match the values of PageFontStyle, since the index is cast to it. A face
      // whose atlas does not load stays unset.
      std::shared_ptr<Font>* faces[4] = {&fonts.regular, &fonts.bold, &fonts.italic,
                                         &fonts.boldItalic};
      for (std::size_t i = 0; i < 4; ++i)
        if (const GlyphAtlasPtr atlas = loadPageFonts(app, static_cast<PageFontStyle>(i)))
          *faces[i] = atlas->font;
      const ImagePtr image = renderSvgImage(std::string(bytes.begin(), bytes.end()), fonts,
                                            helpImageScale(ref));
      return image && image->width > 0 ? toRgba(*image) : RgbaImage{};
    }
    const ImagePtr image = decodeImage(bytes);
    return image ? toRgba(*image) : RgbaImage{};
  } catch (const std::exception&) {
    return {};
  }
}

// "photos/My Cat.PNG" gives "My-Cat.png". A dot at the very start begins no extension, so ".png"
// is all stem.
std::string embeddedBaseName(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  if (slash != std::string_view::npos) fileName = fileName.substr(slash + 1);
  std::string_view stem = fileName, ext;
  const std::size_t dot = fileName.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) {
    stem = fileName.substr(0, dot);
    ext = fileName.substr(dot);
  }
  std::string base;
  for (char c : stem) base += isNameChar(c) ? c : '-';
  if (base.empty()) base = "image";
  std::string lower;
  for (char c : ext) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (char c : lower)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.')) lower.clear();
  return base + lower;
}

std::string embedFile(AppState& app, const std::string& path) {
  if (!app.doc) return {};
  auto [ok, bytes] = readNoteFile(app, path);
  if (!ok || !isPictureBytes(bytes)) return {};
  Document& doc = *app.doc;
  for (const NoteFile& f : doc.noteFiles)
    if (f.bytes == bytes) return f.name;
  const std::string whole = embeddedBaseName(path);
  const std::size_t dot = whole.find_last_of('.');
  const std::string base = dot == std::string::npos ? whole : whole.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : whole.substr(dot);
  std::string name = whole;
  // A taken name is counted up from 2: with "a.png" and "a-2.png" stored, a different picture
  // named a.png becomes "a-3.png".
  for (int n = 2; findNoteFile(doc, name); ++n) name = base + "-" + std::to_string(n) + ext;
  doc.noteFiles.push_back(NoteFile{name, std::move(bytes)});
  doc.changed = true;
  return name;
}

void embedLocalImages(AppState& app, RichDoc& doc) {
  for (RichLink& link : doc.links) {
    if (link.kind != 1 || startsWith(link.url, "embedded:")) continue;
    const std::string path = resolveFileLink(app, link.url);
    if (path.empty()) continue;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;
    const std::pair<std::int64_t, std::int64_t> stamp{st.st_size, st.st_mtime};
    auto& refused = app.projectNotes.refusedFiles;
    // A file that was refused is not read again until its size or modification time changes;
    // otherwise each call would read it in full.
    if (const auto it = refused.find(path); it != refused.end() && it->second == stamp) continue;
    const std::string name = embedFile(app, path);
    if (name.empty()) {
      refused[path] = stamp;
      continue;
    }
    link.url = "embedded:" + name;
  }
}

void insertNotesImageFile(AppState& app, const std::string& path) {
  ensureNotesDoc(app);
  setMarkdownView(app, false);
  ProjectNotesState& notes = app.projectNotes;
  if (!notes.editor) return;
  const std::string name = embedFile(app, path);
  if (name.empty()) {
    showStatus(app, "Could not read " + path);
    return;
  }
  std::string alt = std::filesystem::path(path).stem().string();
  insertRichImage(*notes.editor, "embedded:" + name, alt);
  commitNotes(app);
  notes.focusRequest = true;
}

std::string notesTempFolder() {
  static std::string made;
  // The folder may have been removed or replaced since the last call, so it is checked each time.
  // lstat does not follow a link, so a link in its place is not taken for the folder.
  if (!made.empty()) {
    struct stat st {};
    if (::lstat(made.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
      return made;
    made.clear();
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // Mode bits 077 are those of the group and others: 0700 is accepted, 0750 is not, and then a new
  // folder is made further down.
  if (runtime && *runtime && ::lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == ::getuid() && (st.st_mode & 077) == 0) {
    const std::string torlen = std::string(runtime) + "/torlen";
    ::mkdir(torlen.c_str(), 0700);
    const std::string notes = torlen + "/notes";
    ::mkdir(notes.c_str(), 0700);
    // The mkdir results are not looked at, as an existing folder is fine; this check decides
    // whether it can be used.
    struct stat nt {};
    if (::lstat(notes.c_str(), &nt) == 0 && S_ISDIR(nt.st_mode) && nt.st_uid == ::getuid() &&
        (nt.st_mode & 077) == 0)
      return made = notes;
  }
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp writes the name it chose over the X's, so the string must be writable and holds the
  // folder's path afterwards; the folder is made with mode 0700.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/torlen-notes-XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  return made = pattern;
}

void openNotesLink(AppState& app, std::string_view target) {
  if (target.empty()) return;
  const std::string shown(target);
  try {
    if (startsWith(target, "embedded:")) {
      if (const auto [found, bytes] = resolveEmbeddedRef(app, target); found) {
        const std::string folder = notesTempFolder();
        if (folder.empty()) throw std::runtime_error("no private folder for the file");
        const std::string file = folder + "/" + safeComponent(target.substr(9));
        writeFileAtomic(file, bytes, false);
        ::chmod(file.c_str(), 0600);
        openUrl(file);
        return;
      }
    }
    // "mailto:" has no "://" and needs its own test, or it would be looked up as a file.
    if (target.find("://") != std::string_view::npos || startsWith(target, "mailto:")) {
      openUrl(target);
      return;
    }
    const std::string path = resolveFileLink(app, target);
    openUrl(path.empty() ? target : std::string_view(path));
  } catch (const std::exception& e) {
    showStatus(app, "Could not open " + shown + ": " + e.what());
  }
}

}  // namespace torlen
