/*
 * Answers questions about a finished job from its stored lines: its running time, a usable file
 * name, how far the controller has got and which modes are then in force. The progress and mode
 * questions rest on the same numbering, in which pause points do not count because they are not in
 * programLines. Modes are found by replaying G words from the job's start, so no state is kept
 * between calls and any count may be asked for in any order.
 */
#include "machine/machinejob/machinejob.h"

#include <algorithm>

#include "machine/grblprotocol/grblprotocol.h"
#include "machine/number_text.h"

namespace torlen {

double jobSeconds(const MachineJob& job) {
  return job.lineSeconds.empty() ? job.seconds : job.lineSeconds.back();
}

std::string safeJobName(std::string_view name) {
  std::string safe;
  for (char c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == ' ' || c == '-' || c == '.' || c == '_';
    if (kept) safe += c;
  }
  // Stripping comes after the filter because dropping characters can expose blanks: "/ part"
  // becomes " part" and then "part".
  safe = std::string(stripSpace(safe));
  return safe.empty() ? "job" : safe;
}

std::int64_t programLineOfEntry(const MachineJob& job, std::int64_t acked) {
  if (acked <= 0) return 0;
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < job.program.size(); ++i) {
    if (isPausePoint(job.program[i])) continue;
    // With program {G0 X1, pause, G1 X2} and acked 2, the pause is skipped and the second counted
    // entry is at index 2, so the result is 3. A count beyond the last such entry gives the
    // program's full size.
    if (++seen == acked) return static_cast<std::int64_t>(i) + 1;
  }
  return static_cast<std::int64_t>(job.program.size());
}

namespace {

// Each G word of a line's code as its value times ten (G38.2 gives 382), in order.
std::vector<int> gWordTenths(std::string_view code) {
  std::vector<int> words;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] != 'G' && code[i] != 'g') continue;
    const char before = i > 0 ? code[i - 1] : ' ';
    // A G directly after another letter is not taken as the start of a word.
    if ((before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z')) continue;
    std::size_t j = i + 1;
    int whole = 0, tenth = 0, digits = 0;
    while (j < code.size() && code[j] >= '0' && code[j] <= '9' && digits < 4) {
      whole = whole * 10 + (code[j++] - '0');
      ++digits;
    }
    if (digits == 0) continue;
    if (j + 1 < code.size() && code[j] == '.' && code[j + 1] >= '0' && code[j + 1] <= '9')
      tenth = code[j + 1] - '0';
    words.push_back(whole * 10 + tenth);
  }
  return words;
}

}  // namespace

std::string modalWordsAfter(const MachineJob& job, std::int64_t sent) {
  const char* distance = "G90";
  const char* units = job.inches ? "G20" : "G21";
  const char* motion = "G0";
  // Negative counts become 0 and counts past the end become the whole program, so the loop stays
  // within programLines.
  const std::int64_t count = std::min<std::int64_t>(
      std::max<std::int64_t>(sent, 0), static_cast<std::int64_t>(job.programLines.size()));
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t at = job.programLines[static_cast<std::size_t>(k)];
    if (at < 0 || at >= static_cast<std::int64_t>(job.lines.size())) continue;
    for (int word : gWordTenths(lineCode(job.lines[static_cast<std::size_t>(at)].text))) {
      // Matching in tenths keeps fractional codes apart: G90.1 gives 901 and leaves the distance
      // mode alone.
      switch (word) {
        case 0:
          motion = "G0";
          break;
        case 10:
          motion = "G1";
          break;
        case 20:
        case 30:
          motion = "G1";
          break;
        case 200:
          units = "G20";
          break;
        case 210:
          units = "G21";
          break;
        case 900:
          distance = "G90";
          break;
        case 910:
          distance = "G91";
          break;
        default:
          break;
      }
    }
  }
  return std::string(distance) + " " + units + " " + motion;
}

}  // namespace torlen
