/*
 * Registers the running program as the thumbnailer for its own file types by keeping two generated
 * files in the user's data folder and having the MIME database rebuilt when needed. Both texts
 * come from one type table, and each is compared with the file on disk first, so a repeated call
 * normally writes nothing. The package must be in place before the database is updated, since the
 * update reads it. Removal deletes both files and rebuilds only if the package was there.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "base/app_data.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "platform/child_process.h"
#include "platform/thumbnailer/thumbnailer.h"
#include "platform/thumbnailer/thumbnailer_steps.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

struct ContainerType {
  const char* mime;
  const char* comment;
  const char* glob;
};

// Feeds both the MIME package and the thumbnailer entry. The strings go into the XML unescaped and
// the types are joined with semicolons, so a new row must avoid ampersands, angle brackets, double
// quotes and semicolons.
constexpr ContainerType kContainerTypes[] = {
    {"application/x-torlen", "Torlen project", "*.torlen"},
    {"application/x-torlen-clip", "Torlen clip", "*.torlenclip"},
    {"application/x-torlen-clip-pack", "Torlen clip pack", "*.torlenclips"},
    {"application/x-torlen-tools", "Torlen tool file", "*.torlentools"},
};

constexpr const char* kRegistrationFailed = "the thumbnail handler could not be registered";

// The XDG data folder; raises IOError without a home folder.
fs::path dataHome() { return fs::path(appDataHomeDir()).parent_path(); }

fs::path mimeFolder() { return dataHome() / "mime"; }
fs::path mimePackagePath() { return mimeFolder() / "packages" / "torlen.xml"; }
fs::path thumbnailerPath() { return dataHome() / "thumbnailers" / "torlen.thumbnailer"; }

// The running program's file; a replaced one is named by the path it was started from.
std::string programPath() {
  // With the error code, a failed read gives an empty path rather than an exception.
  std::error_code ec;
  std::string path = fs::read_symlink("/proc/self/exe", ec).string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

// Writes text unless the file already holds exactly it; true when it wrote.
bool writeWhenDifferent(const fs::path& path, const std::string& text) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    try {
      if (readWholeTextFile(path) == text) return false;
    } catch (const IOError&) {
      // An unreadable file is replaced.
    }
  }
  fs::create_directories(path.parent_path(), ec);
  if (ec) throw IOError("cannot create the folder " + path.parent_path().string());
  writeFileAtomic(path, text);
  return true;
}

// The database is built from the packages; it is stale when missing or older than ours.
bool mimeDatabaseStale() {
  std::error_code ec, packageError;
  fs::file_time_type cache = fs::last_write_time(mimeFolder() / "mime.cache", ec);
  fs::file_time_type package = fs::last_write_time(mimePackagePath(), packageError);
  // Equal times count as fresh; a missing cache or package counts as stale.
  return ec || packageError || cache < package;
}

bool updateMimeDatabase() {
  ProgramResult r = runProgram({"update-mime-database", mimeFolder().string()});
  return r.started && r.exitCode == 0;
}

std::string escapedDesktopString(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string thumbnailMimePackage() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const ContainerType& t : kContainerTypes) {
    xml += std::string("  <mime-type type=\"") + t.mime + "\">\n";
    xml += std::string("    <comment>") + t.comment + "</comment>\n";
    xml += "    <magic priority=\"50\">\n";
    // All four types share these leading bytes, so only the glob can tell their files apart.
    xml += "      <match type=\"string\" offset=\"0\" value=\"TORLEN1 \"/>\n";
    xml += "    </magic>\n";
    xml += std::string("    <glob pattern=\"") + t.glob + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  return xml + "</mime-info>\n";
}

// Two layers of escaping apply in order: /a$b is first quoted as "/a\$b", then its backslash is
// doubled to give "/a\\$b". A backslash in the path itself therefore ends up as four.
std::string desktopExecArgument(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return escapedDesktopString(quoted + "\"");
}

std::string thumbnailerEntry(std::string_view program) {
  std::string types;
  for (const ContainerType& t : kContainerTypes) types += std::string(t.mime) + ";";
  // TryExec takes the bare path with string escaping only, whereas Exec is a command line and
  // needs the quoted form.
  return "[Thumbnailer Entry]\n"
         "TryExec=" +
         escapedDesktopString(program) + "\nExec=" + desktopExecArgument(program) +
         " --thumbnail %s %i %o\nMimeType=" + types + "\n";
}

std::string registerThumbnailHandler(const std::string&) {
  try {
    bool packageWritten = writeWhenDifferent(mimePackagePath(), thumbnailMimePackage());
    writeWhenDifferent(thumbnailerPath(), thumbnailerEntry(programPath()));
    // The stale check also repeats an update that failed earlier: the package text then matches,
    // but the cache is still missing or older.
    if ((packageWritten || mimeDatabaseStale()) && !updateMimeDatabase())
      return kRegistrationFailed;
    return "";
  } catch (const IOError& e) {
    return e.what();
  }
}

void unregisterThumbnailHandler(const std::string&) {
  try {
    std::error_code ec;
    fs::remove(thumbnailerPath(), ec);
    // remove gives true only if the file existed and was deleted, so a repeated call starts no
    // program.
    if (fs::remove(mimePackagePath(), ec)) updateMimeDatabase();
  } catch (const IOError&) {
    // Without a home folder there is nothing to remove.
  }
}

void refreshFilePreview(const std::string&, std::span<const std::uint8_t>) {}

}  // namespace torlen
