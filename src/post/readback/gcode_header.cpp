/*
 * Finds a stock size and a Z zero in the comments of a program's first lines, then builds a stock
 * around the program's cuts. Each header line is split into comments, and each comment is searched
 * for a Z zero and for numbers until one has supplied a value; the first usable statement wins.
 * Sizes are converted to millimetres before they are stored, so the fitting step works in one
 * unit. What the header leaves open is derived from the bounds of the moves.
 */
#include "post/readback/gcode_header.h"
#include "base/constants.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace torlen {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string stripped(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](std::string_view p) { return contains(text, p); });
}

// From `at`, the character there and the digits and points after it; the end of the run.
std::size_t numberRunEnd(std::string_view s, std::size_t at) {
  std::size_t end = at + 1;
  while (end < s.size() && (isDigit(s[end]) || s[end] == '.')) ++end;
  return end;
}

// The number must fill the whole run, so "1.2.3", which numberRunEnd takes as one run, gives no
// value instead of 1.2.
bool readRun(std::string_view run, double& value) {
  auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
  return ec == std::errc() && ptr == run.data() + run.size();
}

bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

// Nested brackets stay in the text: "(a (b) c)" gives "a (b) c". A ";" inside brackets is plain
// text, a ")" without its "(" is ignored, and a bracket still open at the line's end yields no
// comment.
std::vector<std::string> commentsOfLine(std::string_view line) {
  std::vector<std::string> comments;
  std::string current;
  int depth = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '(') {
      if (depth > 0) current.push_back(c);
      ++depth;
    } else if (c == ')') {
      if (depth == 1) {
        comments.push_back(stripped(current));
        current.clear();
      } else if (depth > 1) {
        current.push_back(c);
      }
      if (depth > 0) --depth;
    } else if (c == ';' && depth == 0) {
      comments.push_back(stripped(line.substr(i + 1)));
      return comments;
    } else if (depth > 0) {
      current.push_back(c);
    }
  }
  return comments;
}

int zZeroVerdict(std::string_view comment) {
  std::string text = lowered(comment);
  if (!containsAny(text, {"z zero", "z origin", "zero at", "z0 ", "z datum", "z-zero"})) return -1;
  // Only the text from the last of these words on decides, so "top clamp, Z zero at bed" gives 1.
  // Without any of them, as in "Z0 = stock top", the whole comment is searched.
  std::size_t from = 0;
  for (std::string_view word : {"zero", "origin", "datum"}) {
    std::size_t at = text.rfind(word);
    if (at != std::string::npos) from = std::max(from, at);
  }
  std::string_view tail = std::string_view(text).substr(from);
  if (containsAny(tail, {"surface", "top"})) return 0;
  if (containsAny(tail, {"bottom", "bed", "table", "spoilboard", "base"})) return 1;
  return -1;
}

// Digits attached to a word, as in "M6", belong to its name and are skipped; a single X, Y or Z
// that does not follow a digit may label a value.
std::vector<CommentNumber> commentNumbers(std::string_view s) {
  std::vector<CommentNumber> numbers;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (isLetter(c)) {
      std::size_t j = i;
      while (j < s.size() && isLetter(s[j])) ++j;
      char upper = static_cast<char>(c & ~0x20);
      bool afterDigit = i > 0 && isDigit(s[i - 1]);
      if (j == i + 1 && !afterDigit && (upper == 'X' || upper == 'Y' || upper == 'Z')) {
        std::size_t k = j;
        bool marked = false;
        // An axis letter needs its number directly behind it or a ":" or "=" between. Blanks alone
        // do not count, so the x in "100 x 50" stays a times sign and both numbers come out
        // unlettered.
        while (k < s.size() && (s[k] == ' ' || s[k] == ':' || s[k] == '=')) {
          marked = marked || s[k] != ' ';
          ++k;
        }
        if ((marked || k == j) && k < s.size() && (isDigit(s[k]) || s[k] == '-' || s[k] == '.')) {
          std::size_t end = numberRunEnd(s, k);
          double value = 0;
          if (readRun(s.substr(k, end - k), value)) numbers.push_back({upper, value});
          i = end;
          continue;
        }
        i = j;
        continue;
      }
      while (j < s.size() && (isDigit(s[j]) || s[j] == '.')) ++j;
      i = j;
      continue;
    }
    if (isDigit(c) || ((c == '-' || c == '.') && i + 1 < s.size() && isDigit(s[i + 1]))) {
      std::size_t end = numberRunEnd(s, i);
      double value = 0;
      if (readRun(s.substr(i, end - i), value)) numbers.push_back({' ', value});
      i = end;
      continue;
    }
    ++i;
  }
  return numbers;
}

double commentUnitFactor(std::string_view comment, bool inches) {
  // The added blanks let " in " match at either end of the comment. Millimetres are tested first
  // and win when both units are named.
  std::string text = " " + lowered(comment) + " ";
  for (char& c : text)
    if (c == '(' || c == ')' || c == ',' || c == '.') c = ' ';
  if (contains(text, " mm")) return 1;
  if (contains(text, " inch") || contains(text, " in ")) return 25.4;
  return contains(comment, "\"") || inches ? 25.4 : 1;
}

GcodeHeaderInfo readGcodeHeader(std::string_view text, bool inches, std::int64_t lineCount) {
  GcodeHeaderInfo info;
  bool lookAhead = false;
  std::size_t at = 0;
  for (std::int64_t n = 0; n < lineCount && at < text.size(); ++n) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    for (const std::string& comment : commentsOfLine(line)) {
      // The search for the Z zero goes on after the stock is found, since the two may stand in
      // different comments.
      if (info.zZero == -1) info.zZero = zZeroVerdict(comment);
      if (!info.stock.empty()) continue;
      std::string lower = lowered(comment);
      bool stockComment = containsAny(lower, {"material", "stock", "blank", "workpiece"});
      if (!stockComment && !lookAhead) continue;
      std::vector<CommentNumber> numbers = commentNumbers(comment);
      if (numbers.empty()) {
        // A heading such as "(Stock)" lets the next comment supply the size without a stock word
        // of its own. A comment with neither number nor stock word ends that.
        lookAhead = stockComment;
        continue;
      }
      lookAhead = false;
      // One number cannot give both width and height.
      if (numbers.size() == 1) continue;
      double factor = commentUnitFactor(comment, inches);
      bool lettered = std::any_of(numbers.begin(), numbers.end(),
                                  [](const CommentNumber& c) { return c.letter != ' '; });
      double width = kNaN, height = kNaN, thickness = kNaN;
      // One lettered value makes the unlettered ones irrelevant: "stock 1: X100 Y50 Z18" gives
      // 100, 50 and 18, leaving the 1 out.
      if (lettered) {
        for (const CommentNumber& c : numbers) {
          if (c.letter == 'X') width = c.value;
          if (c.letter == 'Y') height = c.value;
          if (c.letter == 'Z') thickness = c.value;
        }
      } else {
        width = numbers[0].value, height = numbers[1].value;
        if (numbers.size() > 2) thickness = numbers[2].value;
      }
      // Sides not named are still NaN and fail here, leaving the stock empty so that a later
      // comment can fill it.
      if (finitePositive(width) && finitePositive(height)) {
        info.stock = {factor * width, factor * height};
        if (finitePositive(thickness)) info.stock.push_back(factor * thickness);
      }
    }
  }
  return info;
}

FittedStock fitStockToGcode(const GcodeHeaderInfo& header, const Box3& bounds, double cutTop,
                            bool inches, double defaultThickness) {
  FittedStock fit;
  fit.inches = inches;
  // Written as a negation so that NaN bounds are refused along with empty ones; ok stays false.
  if (!(bounds.minX <= bounds.maxX)) return fit;
  if (header.stock.size() >= 2) {
    double w = header.stock[0], h = header.stock[1];
    fit.width = w, fit.height = h;
    fit.sizeFromHeader = true;
    struct Place {
      std::uint8_t origin;
      double lowX, highX, lowY, highY;
    };
    const Place places[] = {{0, 0, w, 0, h},
                            {4, -w / 2, w / 2, -h / 2, h / 2},
                            {3, 0, w, -h, 0},
                            {1, -w, 0, 0, h},
                            {2, -w, 0, -h, 0}};
    double best = 0;
    for (std::size_t k = 0; k < std::size(places); ++k) {
      const Place& p = places[k];
      // The largest distance by which the cuts pass a side; negative when they lie inside all
      // four.
      double over = std::max({p.lowX - bounds.minX, bounds.maxX - p.highX, p.lowY - bounds.minY,
                              bounds.maxY - p.highY});
      // A later origin must be better by more than 0.01 mm, so near ties keep the earlier entry
      // and the table's order matters. For a 100 by 50 stock with cuts X -40..40, Y -20..20, the
      // corner at 0 gives 40 and the centre -5, so the centre is chosen.
      if (k == 0 || over < best - 0.01) {
        best = over;
        fit.origin = p.origin;
      }
    }
    fit.overhang = best > 0 ? best : 0;
  } else {
    enum Side { low, high, centred };
    auto axis = [](double lo, double hi, double& size) {
      // Cuts may pass zero by a tenth of their extent and still count as starting at an edge:
      // -3..100 has a margin of 10.3 and reads as low with size 100, while -50..50 reads as
      // centred.
      double m = std::clamp(0.1 * (hi - lo), 0.01, 13.0);
      if (std::isnan(m)) m = 13;
      if (lo >= -m) {
        size = hi;
        return low;
      }
      if (hi <= m) {
        size = -lo;
        return high;
      }
      size = 2 * std::max(-lo, hi);
      return centred;
    };
    double w = 0, h = 0;
    Side sx = axis(bounds.minX, bounds.maxX, w), sy = axis(bounds.minY, bounds.maxY, h);
    // There is no origin code for centred on one axis only, so both become centred and are sized
    // evenly about zero: X -50..50 with Y 0..80 gives 100 by 160.
    if ((sx == centred) != (sy == centred)) {
      fit.origin = 4;
      w = 2 * std::max(std::abs(bounds.minX), std::abs(bounds.maxX));
      h = 2 * std::max(std::abs(bounds.minY), std::abs(bounds.maxY));
    } else if (sx == centred) {
      fit.origin = 4;
    } else {
      fit.origin = sx == low ? (sy == low ? 0 : 3) : (sy == low ? 1 : 2);
    }
    // Also true for NaN. The result then has ok false and no size.
    if (!(w >= 1) || !(h >= 1)) return fit;
    fit.width = w, fit.height = h;
  }
  if (header.zZero == 0 || header.zZero == 1) {
    fit.zZero = static_cast<std::uint8_t>(header.zZero);
    fit.zZeroFromHeader = true;
  } else {
    // Cuts below zero, or none above it, point to a zero on the material's top; otherwise the zero
    // is taken to be the bed.
    fit.zZero = bounds.minZ < -0.01 || cutTop <= 0.01 ? 0 : 1;
  }
  if (header.stock.size() >= 3) {
    fit.thickness = header.stock[2];
    fit.thicknessFromHeader = true;
  } else if (fit.zZero == 0) {
    // The default is a minimum here: with 18 as default, cuts 12 deep give 18 and cuts 25 deep
    // give 25.
    fit.thickness = std::isnan(bounds.minZ) || !(-bounds.minZ > defaultThickness) ? defaultThickness
                                                                                  : -bounds.minZ;
  } else {
    // Rounds up to a tenth of a millimetre, so 18.03 becomes 18.1; the small subtraction keeps
    // rounding noise on 18 from adding a tenth.
    fit.thickness = cutTop > 0.01 ? std::ceil(10 * cutTop - 1e-6) / 10 : defaultThickness;
  }
  fit.ok = true;
  return fit;
}

}  // namespace torlen
