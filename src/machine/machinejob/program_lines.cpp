/*
 * Finds and reads letter-and-number words, pauses and comments in single program lines by scanning
 * their characters. Word searches share one scanner, which takes a test on the number, so finding,
 * removing and reading a word agree on where it begins and ends. Numbers are compared by value,
 * which makes leading zeros irrelevant. Failure is reported through the result, as false, -1 or
 * empty text, and the functions keep no state.
 */
#include "machine/machinejob/program_lines.h"

#include <limits>

#include "machine/number_text.h"

namespace torlen {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char upperProgramChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of a run of digits; -1 when it does not fit.
std::int64_t digitRunValue(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) {
    const int d = c - '0';
    // Tests before multiplying, so the signed value cannot overflow. After 922337203685477580 a 7
    // still fits and gives the int64 maximum, while an 8 returns -1.
    if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) return -1;
    value = value * 10 + d;
  }
  return value;
}

struct WordSpot {
  std::size_t at = std::string_view::npos;  // the letter
  std::size_t end = 0;                      // one past the last digit
};

// The first place where the letter stands, not after another letter, followed by a digit run
// that passes the test and is not followed by ".".
template <typename Accept>
WordSpot findLetterWord(std::string_view line, char letter, Accept accept) {
  // A rejected candidate does not end the search. In "M60 M6" a search for M6 turns down the value
  // 60 and goes on to the second word.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (upperProgramChar(line[i]) != letter) continue;
    if (i > 0 && isAsciiLetter(line[i - 1])) continue;
    std::size_t end = i + 1;
    while (end < line.size() && isAsciiDigit(line[end])) ++end;
    if (end == i + 1) continue;
    if (end < line.size() && line[end] == '.') continue;
    if (accept(digitRunValue(line.substr(i + 1, end - i - 1)))) return {i, end};
  }
  return {};
}

WordSpot findWord(std::string_view line, std::string_view word) {
  if (word.size() < 2) return {};
  const std::int64_t number = digitRunValue(word.substr(1));
  // An over-long number must stop here: as -1 it would equal the -1 of any over-long digit run in
  // the line.
  if (number < 0) return {};
  return findLetterWord(line, upperProgramChar(word[0]),
                        [number](std::int64_t value) { return value == number; });
}

}  // namespace

bool hasWord(std::string_view line, std::string_view word) {
  return findWord(line, word).at != std::string_view::npos;
}

std::string removeWord(std::string_view line, std::string_view word) {
  const WordSpot spot = findWord(line, word);
  if (spot.at == std::string_view::npos) return std::string(line);
  // Only the word itself is cut, so "G0 M6 S1000" keeps both inner blanks, while "T2M6" becomes
  // "T2".
  std::string rest = std::string(line.substr(0, spot.at)) + std::string(line.substr(spot.end));
  return std::string(stripSpace(rest));
}

bool isProgramPause(std::string_view code) {
  std::string packed;
  for (char c : stripSpace(code))
    if (c != ' ') packed += upperProgramChar(c);
  // Compares text rather than value, so "m 0 0" packs to "M00" and matches but "M000" does not.
  return packed == "M0" || packed == "M1" || packed == "M00" || packed == "M01";
}

std::string commentText(std::string_view line) {
  const std::string_view text = stripSpace(line);
  const std::size_t open = text.find('(');
  // Parentheses win wherever they stand: "; a (b)" gives "b". An unclosed one falls through to the
  // semicolon, so "(a ; b" gives "b".
  if (open != std::string_view::npos) {
    const std::size_t close = text.find(')', open + 1);
    if (close != std::string_view::npos)
      return std::string(stripSpace(text.substr(open + 1, close - open - 1)));
  }
  const std::size_t semicolon = text.find(';');
  if (semicolon != std::string_view::npos)
    return std::string(stripSpace(text.substr(semicolon + 1)));
  return {};
}

std::int64_t toolWordNumber(std::string_view code) {
  const WordSpot spot = findLetterWord(code, 'T', [](std::int64_t) { return true; });
  // A T word with a fraction is passed over, so "T1.5 T2" gives 2. One too long to read is
  // accepted and ends the search with -1.
  if (spot.at == std::string_view::npos) return -1;
  return digitRunValue(code.substr(spot.at + 1, spot.end - spot.at - 1));
}

std::string toolChangeMessage(std::int64_t toolNumber, std::string_view toolName,
                              std::string_view toolpathName) {
  return "Tool change: load T" + std::to_string(toolNumber) + " " + std::string(toolName) + " (" +
         std::string(toolpathName) + ")";
}

}  // namespace torlen
