#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/json_parse.h"
#include "base/utf8.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/stores/stores_steps.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

// The parser quotes the bytes it stopped at, which need not be UTF-8.
std::string storeReasonText(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  for (std::size_t at = 0; at < text.size();) appendUtf8(out, nextCodePoint(text, at));
  return out;
}

}  // namespace

StoreFileRead readStoreFile(const fs::path& path, nlohmann::ordered_json& elements) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {true, std::strerror(errno), {}};
  }
  if (S_ISDIR(info.st_mode)) return {true, "it is a folder", {}};
  if (!S_ISREG(info.st_mode)) return {true, "it is not a file", {}};
  if (info.st_size > kStoreFileLimit) return {true, "the file is larger than 256 MB", {}};
  std::string text;
  try {
    text = readWholeTextFile(path);
  } catch (const IOError&) {
    return {true, "the file could not be read", {}};
  }
  StoreFileRead read{true, {}, std::move(text)};
  try {
    // Tools nest four levels (the list, a tool, its rates or profile, a rate or point).
    elements = parseJson(read.text, JsonLimits{64, std::int64_t{1} << 26, std::int64_t{1} << 14});
  } catch (const ValueError& e) {
    return {true, storeReasonText(e.what()), {}};
  }
  if (!elements.is_array()) return {true, "it does not hold a JSON array", {}};
  return read;
}

void setAsideStoreFile(AppState& app, const fs::path& path, std::string_view title,
                       std::string_view reason, bool& saveOff) {
  std::string message =
      "The " + std::string(title) + " could not be read: " + std::string(reason) + ". ";
  const std::string kept = path.string() + ".bad";
  if (::rename(path.c_str(), kept.c_str()) == 0) {
    message += "The file was kept as " + kept + ".";
  } else {
    // Nothing may overwrite a file that could not be read nor set aside.
    saveOff = true;
    message += "Torlen does not save the " + std::string(title) + " in this run, so " +
               path.string() + " stays as it is.";
  }
  showMessageBox(app, title, message);
}

void StoreFileText::add(std::string_view compact) {
  text_ += text_.empty() ? "[\n  " : ",\n  ";
  // dump(2) differs from dump() only by the line breaks and blanks it puts outside strings.
  int level = 1;
  auto lineBreak = [&] {
    text_ += '\n';
    text_.append(static_cast<std::size_t>(2 * level), ' ');
  };
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (c == '"') {
      // Skip the string: its end is the first quote that no backslash escapes.
      for (++i; i < compact.size() && compact[i] != '"'; ++i)
        if (compact[i] == '\\') ++i;
      continue;
    }
    if (c != '{' && c != '[' && c != '}' && c != ']' && c != ',' && c != ':') continue;
    text_.append(compact, run, i + 1 - run);
    run = i + 1;
    if (c == ':') {
      text_ += ' ';
    } else if (c == ',') {
      lineBreak();
    } else if (c == '{' || c == '[') {
      if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) continue;
      ++level;
      lineBreak();
    } else {
      // A closing bracket: its line break goes before it.
      text_.pop_back();
      if (compact[i - 1] != '{' && compact[i - 1] != '[') {
        --level;
        lineBreak();
      }
      text_ += c;
    }
  }
  text_.append(compact, run);
}

std::string StoreFileText::finish() {
  text_ += text_.empty() ? "[]" : "\n]";
  return std::exchange(text_, {});
}

std::string withStoreKeys(std::string compact, std::string_view uid, double modified) {
  using Json = nlohmann::ordered_json;
  if (compact.empty() || compact.back() != '}') return compact;
  compact.pop_back();
  if (compact.size() > 1) compact += ',';
  compact += "\"uid\":";
  compact += Json(uid).dump(-1, ' ', false, Json::error_handler_t::replace);
  compact += ",\"modified\":";
  compact += Json(modified).dump();
  compact += '}';
  return compact;
}

void writeStoreFile(AppState& app, std::string_view fileName, std::string_view what,
                    std::string text, std::string& written) {
  // Without a settings folder there is nowhere to write; never the working folder.
  if (app.settingsDir.empty()) return;
  const fs::path path = fs::path(app.settingsDir) / fileName;
  std::error_code missing;
  if (text == written && fs::exists(path, missing)) return;
  std::string failure;
  std::error_code error;
  fs::create_directories(app.settingsDir, error);
  if (error) {
    failure = app.settingsDir + ": " + error.message();
  } else {
    try {
      writeFileAtomic(path, text);
    } catch (const IOError& e) {
      failure = e.what();  // the library in memory stays, and the next save tries again
    }
  }
  reportKeptFileWrite(app, fileName, what, failure);
  if (failure.empty()) written = std::move(text);
}

double storeEpochSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace torlen
