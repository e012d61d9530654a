/*
 * Turns G-code text into a list of moves with absolute end points in millimetres, along with
 * messages for lines it could not use. Each line loses its comments, is split into letter and
 * number words, and is then applied to a modal state that carries position, units and modes to the
 * next line. Lines must therefore be fed in program order. Whole texts, lists of lines and the
 * line-by-line reader share this one path, so they interpret a line alike. A refused line leaves
 * the modal state as it was.
 */
#include "post/readback/gcode_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.h"

namespace torlen {
namespace {

// A NaN fails the comparison and so counts as out of reach.
bool withinReach(double v) { return std::abs(v) <= kMaxGcodeReach; }

bool isGcodeBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }

bool near(double v, double target) { return std::abs(v - target) <= 1e-9; }

// Plain decimals as posts write them: an optional "-", at most 15 digits and at most one point.
// The digits and 10^k (k <= 22) are exact doubles, so their one correctly rounded quotient is
// the value from_chars gives. False when the run is not of that form.
bool readPlainDecimal(const char* first, const char* last, double& value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  bool negative = first < last && *first == '-';
  if (negative) ++first;
  // after stays -1 until the point and then counts the decimals: "-12.50" gives mantissa 1250 and
  // after 2, so 1250 / 100 with the sign put back is -12.5.
  std::int64_t digits = 0, mantissa = 0, after = -1;
  for (const char* p = first; p < last; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9') {
      // Fifteen digits stay below 2^53, which keeps the mantissa exact as a double. Leading zeros
      // count too; a longer run is left to from_chars.
      if (++digits > 15) return false;
      mantissa = mantissa * 10 + (c - '0');
      if (after >= 0) ++after;
    } else if (c == '.' && after < 0) {
      after = 0;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  double v = static_cast<double>(mantissa);
  if (after > 0) v /= kPowers[after];
  value = negative ? -v : v;
  return true;
}

// The run of number characters at p read in the same pass that finds its end, when it is a plain
// decimal of readPlainDecimal's form with at most one "+" or "-" in front: p then points past
// it. The same value readNumber gives that run; false, with p anywhere, for every other run.
bool readShortDecimal(const char*& p, const char* end, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  std::int64_t digits = 0, mantissa = 0, after = -1;
  for (; q < end; ++q) {
    char c = *q;
    if (c >= '0' && c <= '9') {
      if (++digits > 15) return false;
      mantissa = mantissa * 10 + (c - '0');
      if (after >= 0) ++after;
    } else if (c == '.' && after < 0) {
      after = 0;
    } else {
      break;
    }
  }
  // A sign or a second point inside the run: the full reading decides.
  if (digits == 0 || (q < end && isNumberChar(*q))) return false;
  double v = static_cast<double>(mantissa);
  if (after > 0) v /= kPowers[after];
  value = negative ? -v : v;
  p = q;
  return true;
}

// The whole run as one decimal number; a leading "+" is allowed once.
bool readNumber(const char* first, const char* last, double& value) {
  // std::from_chars does not accept a leading "+", so it is removed here, and a second sign behind
  // it is refused rather than read as the number's own.
  if (first < last && *first == '+') {
    ++first;
    if (first < last && (*first == '+' || *first == '-')) return false;
  }
  if (first == last) return false;
  if (readPlainDecimal(first, last, value)) return true;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // A run such as "1-2" stops from_chars early and is refused as a whole.
  return ec == std::errc() && ptr == last;
}

}  // namespace

namespace gcode_reading {

// What one line leaves in force for the next. Motion starts as 1, so coordinates before any G word
// make a feed move. Position and feed are already converted with the unit in force when their word
// was read; a later G20 or G21 does not rescale them.
struct Modal {
  int motion = 1;
  bool absolute = true;
  double unit = 1;
  bool inches = false;
  bool centresAbsolute = false;
  double feed = 0;
  bool spindleOn = false;
  double spindle = 0;
  Vec3 position;
};

struct Word {
  char letter;
  double value;
};

class Reader {
 public:
  // The line count only reserves room for the moves and does not limit them.
  Reader(Vec3 start, std::size_t lines) {
    state_.position = start;
    result_.moves.reserve(lines);
  }

  void readLine(std::string_view line, std::int64_t number) {
    // Most lines have no comment: their words are read where they stand.
    const char* first = line.data();
    const char* last = first + line.size();
    if (std::memchr(first, '(', line.size()) || std::memchr(first, ';', line.size())) {
      // The buffer is a member so that its memory is reused from line to line. A ";" ends the line
      // at any bracket depth, and an unclosed "(" drops the rest.
      kept_.clear();
      int depth = 0;
      for (char c : line) {
        if (c == ';') break;
        if (c == '(') {
          ++depth;
        } else if (c == ')') {
          if (depth > 0) --depth;
        } else if (depth == 0) {
          kept_.push_back(c);
        }
      }
      first = kept_.data();
      last = first + kept_.size();
    }
    while (first < last && isGcodeBlank(*first)) ++first;
    while (last > first && isGcodeBlank(last[-1])) --last;
    // Lines that are blank, hold only comments or start with "%" are passed over without counting
    // as unreadable.
    if (first == last || *first == '%') return;
    if (!splitWords(first, last) || !apply(number)) {
      // The count goes on after the list of messages is full, so it can exceed the number of
      // messages.
      ++result_.unreadableLines;
      if (room())
        result_.errors.push_back("line " + std::to_string(number) + ": cannot parse '" +
                                 quotedGcodeLine(line) + "'");
    }
  }

  // Moves the result out, so this is the last call on a reader. The units reported are those in
  // force at the program's end.
  ParsedGcode finish() {
    result_.inches = state_.inches;
    return std::move(result_);
  }

 private:
  bool room() const { return result_.errors.size() < kMaxGcodeMessages; }

  void message(std::int64_t number, const char* text) {
    if (room()) result_.errors.push_back("line " + std::to_string(number) + ": " + text);
  }

  // Words need no blanks between them, so "G1X10" gives G 1 and X 10. The number must follow its
  // letter directly: "X 10" or a lone "X" makes the line unreadable.
  bool splitWords(const char* p, const char* end) {
    words_.clear();
    while (p < end) {
      char c = *p;
      if (c == ' ' || c == '\t') {
        ++p;
        continue;
      }
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c < 'A' || c > 'Z') return false;
      const char* first = ++p;
      double value = 0;
      if (!readShortDecimal(p, end, value)) {
        // A failed short reading may have moved p, so the run is measured again from its first
        // character.
        p = first;
        while (p < end && isNumberChar(*p)) ++p;
        if (!readNumber(first, p, value)) return false;
      }
      words_.push_back({c, value});
    }
    return true;
  }

  // The words in order on a copy of the state, kept only when every value is finite.
  bool apply(std::int64_t number) {
    // Words take effect from left to right: "G20 X1" gives X 25.4, while in "X1 G20" the X still
    // has the earlier unit. The same holds for G90 and G91.
    Modal st = state_;
    bool move = false, hasCentre = false, hasRadius = false;
    double i = 0, j = 0, r = 0;
    for (const Word& w : words_) {
      double scaled = w.value * st.unit;
      switch (w.letter) {
        case 'F':
          st.feed = scaled;
          break;
        case 'G':
          // Compared with a tolerance, which still keeps 90 apart from 90.1. G numbers not listed
          // here change nothing and do not make the line unreadable.
          if (near(w.value, 0) || near(w.value, 1) || near(w.value, 2) || near(w.value, 3)) {
            st.motion = static_cast<int>(std::lround(w.value));
          } else if (near(w.value, 20)) {
            st.unit = 25.4, st.inches = true;
          } else if (near(w.value, 21)) {
            st.unit = 1, st.inches = false;
          } else if (near(w.value, 90)) {
            st.absolute = true;
          } else if (near(w.value, 91)) {
            st.absolute = false;
          } else if (near(w.value, 90.1)) {
            st.centresAbsolute = true;
          } else if (near(w.value, 91.1)) {
            st.centresAbsolute = false;
          }
          break;
        case 'I':
          i = scaled, hasCentre = true;
          break;
        case 'J':
          j = scaled, hasCentre = true;
          break;
        case 'R':
          r = scaled, hasRadius = true;
          break;
        case 'M':
          if (near(w.value, 3) || near(w.value, 4)) {
            st.spindleOn = true;
          } else if (near(w.value, 5) || near(w.value, 2) || near(w.value, 30)) {
            st.spindleOn = false;
          }
          break;
        case 'S':
          // A spindle speed is not a length, so it is stored without the unit factor.
          st.spindle = w.value;
          break;
        case 'X':
        case 'Y':
        case 'Z': {
          double& axis = w.letter == 'X'   ? st.position.x
                         : w.letter == 'Y' ? st.position.y
                                           : st.position.z;
          // In relative mode the value is added to where the earlier words put the axis: from X
          // 10, "G91 X5" ends at 15.
          axis = st.absolute ? scaled : axis + scaled;
          move = true;
          break;
        }
        default:
          break;
      }
      const bool length = w.letter == 'I' || w.letter == 'J' || w.letter == 'R' ||
                          w.letter == 'X' || w.letter == 'Y' || w.letter == 'Z';
      // Checked after each word, since relative steps can each be in reach while their sum is not.
      // Returning here discards the copy, including any modes the line had already changed.
      if ((length && !withinReach(scaled)) || (w.letter == 'F' && !std::isfinite(scaled)) ||
          !std::isfinite(st.feed) || !withinReach(st.position.x) || !withinReach(st.position.y) ||
          !withinReach(st.position.z))
        return false;
    }
    // An arc naming only its centre is a full circle back to where it starts, as posts write it.
    if (hasCentre && (st.motion == 2 || st.motion == 3)) move = true;
    const char* arcMessage = nullptr;
    GcodeMove m;
    if (move) {
      // state_ still holds the position before this line, which is the arc's start; st holds its
      // end.
      const Vec3 from = state_.position;
      // G0 and G1 keep their numbers, while G2 becomes 3 and G3 becomes 4; kind 2 is not produced
      // here.
      m.kind = static_cast<std::uint8_t>(st.motion == 2 ? 3 : st.motion == 3 ? 4 : st.motion);
      m.x = st.position.x, m.y = st.position.y, m.z = st.position.z;
      m.feed = st.feed;
      m.line = number;
      m.spindle = st.spindleOn ? st.spindle : 0;
      if (st.motion == 2 || st.motion == 3) {
        double dx = m.x - from.x, dy = m.y - from.y;
        double midX = (from.x + m.x) / 2, midY = (from.y + m.y) / 2;
        // The chord's midpoint stays as the centre when neither I/J nor a usable R gives one, so
        // such an arc is still recorded, together with a message.
        m.centreX = midX, m.centreY = midY;
        if (hasCentre) {
          m.centreX = st.centresAbsolute ? i : from.x + i;
          m.centreY = st.centresAbsolute ? j : from.y + j;
        } else if (hasRadius) {
          double d = std::hypot(dx, dy);
          if (!std::isfinite(r * r) || !std::isfinite(d * d)) return false;
          // Without a chord the radius fixes no direction, and a chord longer than the diameter
          // fits no circle. The 1e-9 allows for rounding in half circles such as chord 10 with R5.
          if (d < 1e-12 || d / 2 - 1e-9 > std::abs(r)) {
            arcMessage = "impossible arc radius";
          } else {
            double h = std::sqrt(std::max(0.0, r * r - d * d / 4));
            if (std::isnan(h)) h = 0;
            // Two centres fit a chord and radius. (ux, uy) points to the left of the direction of
            // travel, the side for a G3 of at most half a circle: from (0, 0) to (10, 0) with R10,
            // h is 8.66 and the centre (5, 8.66). G2 takes the other side, and a negative R swaps
            // them to select the longer arc.
            double s = st.motion == 3 ? 1 : -1;
            if (r < 0) s = -s;
            double ux = d > 1e-9 ? -dy / d : 0, uy = d > 1e-9 ? dx / d : 0;
            m.centreX = midX + s * h * ux;
            m.centreY = midY + s * h * uy;
          }
        } else {
          arcMessage = "arc without I/J or R";
        }
        if (!std::isfinite(m.centreX) || !std::isfinite(m.centreY)) return false;
      }
    }
    // Nothing below can refuse the line, so the new state is kept only from here on. An arc with a
    // message also moves the position, and later relative moves start from its end.
    state_ = st;
    if (arcMessage) message(number, arcMessage);
    if (move) result_.moves.push_back(m);
    return true;
  }

  Modal state_;
  ParsedGcode result_;
  std::string kept_;
  std::vector<Word> words_;

  // GcodeLineReader empties and reads result_.moves directly.
  friend class torlen::GcodeLineReader;
};

}  // namespace gcode_reading

using gcode_reading::Reader;


std::string quotedGcodeLine(std::string_view line) {
  // The limit is in bytes, not characters; the dots are added only when something was cut off.
  bool cut = line.size() > kMaxQuotedBytes;
  std::string_view head = line.substr(0, kMaxQuotedBytes);
  std::string out;
  out.reserve(head.size() + 3);
  std::size_t pos = 0;
  while (pos < head.size()) {
    auto byte = static_cast<unsigned char>(head[pos]);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    char32_t cp = nextCodePoint(head, pos);
    // Control characters become blanks, so a tab or stray carriage return cannot break up the
    // message.
    if (cp < 0x20 || cp == 0x7F) {
      out.push_back(' ');
    } else {
      appendUtf8(out, cp);
    }
  }
  if (cut) out += "...";
  return out;
}

ParsedGcode parseGcode(std::string_view text, Vec3 start) {
  // Most lines of a program are moves: room for one per line saves the copies of growing. A move
  // line takes more than 16 bytes as posts write them, which bounds the room for odd texts.
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  Reader reader(start, std::min(lines, text.size() / 16 + 1));
  std::int64_t number = 0;
  std::size_t at = 0;
  // A text that ends in a line feed gives no extra empty line. Blank lines are numbered too,
  // counting from 1, so messages match the line numbers of the text.
  while (at < text.size()) {
    const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
    std::size_t end = found ? static_cast<const char*>(found) - text.data() : text.size();
    std::string_view line = text.substr(at, end - at);
    if (found && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    reader.readLine(line, ++number);
    at = end + 1;
  }
  return reader.finish();
}

ParsedGcode parseGcodeLines(std::span<const std::string> lines, Vec3 start) {
  std::size_t size = 0;
  // The added 1 stands for the line feed each string lacks, so the estimate of room matches that
  // of parseGcode.
  for (const std::string& line : lines) size += line.size() + 1;
  Reader reader(start, std::min(lines.size() + 1, size / 16 + 1));
  std::int64_t number = 0;
  for (const std::string& text : lines) {
    std::string_view line = text;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    reader.readLine(line, ++number);
  }
  return reader.finish();
}

GcodeLineReader::GcodeLineReader(Vec3 start) : reader_(std::make_unique<Reader>(start, 0)) {}

GcodeLineReader::~GcodeLineReader() = default;

// Gives the move made by this line, or null when it made none or was refused. The pointer leads
// into the reader's own list, which the next call clears, so copy the move to keep it. Modes and
// position carry over between calls.
const GcodeMove* GcodeLineReader::readLine(std::string_view line, std::int64_t number) {
  std::vector<GcodeMove>& moves = reader_->result_.moves;
  moves.clear();
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  reader_->readLine(line, number);
  return moves.empty() ? nullptr : &moves.back();
}

}  // namespace torlen
