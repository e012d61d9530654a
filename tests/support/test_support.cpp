/*
 * Gives tests scratch folders, temporary environment changes, shell commands and whole-file reads
 * and writes. The two scoped classes do their work in the constructor and undo it in the
 * destructor, so nested ScopedEnv objects for one variable must end in reverse order. Commands and
 * limited work run in child processes, whose output is read to its end before the child is waited
 * for.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

namespace torlen::test {

TempDir::TempDir() {
  std::mt19937_64 rng{std::random_device{}()};
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("torlen-test-" + std::to_string(rng()));
    // False means the name already exists, so another is drawn; other errors throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // Copied before the change below, which may invalidate the pointer getenv returned.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

CommandResult runCommand(const std::string& commandLine) {
  CommandResult result;
  FILE* pipe = ::popen(commandLine.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  // A child ended by a signal has no exit code and gives -1, as does a failed popen.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string runOrFail(const std::string& commandLine) {
  CommandResult r = runCommand(commandLine);
  EXPECT_EQ(r.exitCode, 0) << "command failed: " << commandLine;
  return r.output;
}

std::string shellQuote(const std::string& word) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
  // escaped quote and reopens it.
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

Bytes readFile(const std::filesystem::path& path) {
  // In blocks: a character at a time through stream iterators took seconds for the tests'
  // larger files.
  std::ifstream in(path, std::ios::binary);
  Bytes out;
  char block[1 << 16];
  // The last, short block fails the read but still has a count; the next read counts 0 and ends
  // the loop. A file that cannot be opened gives empty bytes.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    out.insert(out.end(), block, block + in.gcount());
  }
  return out;
}

void writeFile(const std::filesystem::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::string underFileSizeLimit(std::uint64_t limit, const std::function<std::string()>& work) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    // Ignored, the signal no longer kills the child, and a write past the limit fails with an
    // error that work can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string text = work();
    const bool sent = ::write(ends[1], text.data(), text.size()) == ssize_t(text.size());
    ::_exit(sent ? 0 : 2);
  }
  ::close(ends[1]);
  // Reading comes before waitpid, since a child with more text than the pipe holds would block for
  // ever. The parent's write end has to be closed first, or the read would never see the end.
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child ended with status " + std::to_string(status);
  return text;
}

std::vector<std::string> temporaryFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

}  // namespace torlen::test
