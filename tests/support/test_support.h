#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace torlen::test {

// A fresh empty folder under the system's temporary folder, removed when the
// object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable (nullopt unsets it) until the object goes away, then puts back
// what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output only
};

// Runs a shell command line (oracle tools make fixtures and check results).
CommandResult runCommand(const std::string& commandLine);

// Runs a command and fails the current test when it exits non-zero.
std::string runOrFail(const std::string& commandLine);

// Quotes a path or word for the shell.
std::string shellQuote(const std::string& word);

// The interpreter that has Debian's python3-* packages.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& data);

// Runs work in a child process whose files may not grow past limit bytes (`ulimit -f`), with
// SIGXFSZ ignored as the program ignores it, and gives the text work returned; "the child
// ended with status <n>" when it did not return.
std::string underFileSizeLimit(std::uint64_t limit, const std::function<std::string()>& work);
// The names in a folder that end in ".tmp": what a failed atomic write must not leave.
std::vector<std::string> temporaryFiles(const std::filesystem::path& folder);

}  // namespace torlen::test
