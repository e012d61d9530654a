/*
 * Executes a glyph's charstring bytecode on an operand stack and turns its relative drawing
 * operators into contours of absolute points. charstringOutline picks the glyph's font dict and
 * starts runCharstring, whose interpreter loop pushes numbers and dispatches operators,
 * re-entering itself for subroutines. Drawing operators go through startContour, appendLine and
 * appendCurve, which advance the current point in the shared CharstringState; finishContour moves
 * completed contours to the result. Failures unwind as CffError to charstringOutline, which then
 * returns no contours. Scaling to font units comes last, so everything before it works in
 * charstring units.
 */
#include "fonts/cff/charstring.h"

#include <algorithm>
#include <cmath>

#include "base/byte_reader.h"
#include "fonts/cff/cff_steps.h"

namespace torlen {
namespace {

// One-byte operators of Type 2 and CFF2 charstrings.
constexpr int kOpHstem = 1, kOpVstem = 3, kOpVmoveto = 4, kOpRlineto = 5, kOpHlineto = 6,
              kOpVlineto = 7, kOpRrcurveto = 8, kOpCallsubr = 10, kOpReturn = 11, kOpEscape = 12,
              kOpEndchar = 14, kOpVsindex = 15, kOpBlend = 16, kOpHstemhm = 18, kOpHintmask = 19,
              kOpCntrmask = 20, kOpRmoveto = 21, kOpHmoveto = 22, kOpVstemhm = 23,
              kOpRcurveline = 24, kOpRlinecurve = 25, kOpVvcurveto = 26, kOpHhcurveto = 27,
              kOpShortInt = 28, kOpCallgsubr = 29, kOpVhcurveto = 30, kOpHvcurveto = 31,
              kOpFixed = 255;
// Two-byte operators, the byte after the escape.
constexpr int kOpAbs = 9, kOpAdd = 10, kOpSub = 11, kOpDiv = 12, kOpNeg = 14, kOpDrop = 18,
              kOpMul = 24, kOpSqrt = 26, kOpDup = 27, kOpExch = 28, kOpHflex = 34, kOpFlex = 35,
              kOpHflex1 = 36, kOpFlex1 = 37;

// Stack, current point, stem count and token count live in the CharstringState, so they carry
// across subroutine calls; the class itself holds only the stack limit and the return flag.
class Interpreter {
 public:
  Interpreter(const CffReader& reader, CharstringState& state)
      : reader_(reader), s_(state), limit_(reader.isCff2 ? kCff2StackLimit : kCffStackLimit) {}

  void run(std::int64_t start, std::int64_t end, const CffRanges& localSubrs, int depth);

 private:
  // The one place where the stack grows, so the limit check here covers numbers and dup alike.
  // pop, top and at check nothing: callers must call need or test the stack size first.
  void push(double v) {
    if (s_.stackSize >= limit_) cffFail("stack overflow");
    s_.stack[s_.stackSize++] = v;
  }
  void need(int n) const {
    if (s_.stackSize < n) cffFail("stack underflow");
  }
  double& top() { return s_.stack[s_.stackSize - 1]; }
  double pop() { return s_.stack[--s_.stackSize]; }
  double at(int i) const { return s_.stack[i]; }
  void clear() { s_.stackSize = 0; }

  // The first stem, mask, moveto or endchar of a "CFF " glyph may carry the
  // advance width below its operands; it is removed and ignored.
  void widthRule(bool extraValue) {
    // Only the first operator that gets here can remove a width, even if it had none. For example,
    // a first rmoveto with operands 50 10 20 drops 50 and leaves 10 20. Callers must take the
    // stack size again afterwards.
    if (s_.widthChecked) return;
    s_.widthChecked = true;
    if (reader_.isCff2 || !extraValue) return;
    std::copy(s_.stack.begin() + 1, s_.stack.begin() + s_.stackSize, s_.stack.begin());
    --s_.stackSize;
  }
  void curve(int i) {
    appendCurve(s_, at(i), at(i + 1), at(i + 2), at(i + 3), at(i + 4), at(i + 5));
  }
  void callSubroutine(const CffRanges& subrs, const CffRanges& localSubrs, int depth);
  void runOperator(int op, ByteReader& in, const CffRanges& localSubrs, int depth);
  bool runLinesAndCurves(int op);
  void runEscape(int op);

  const CffReader& reader_;
  CharstringState& s_;
  const int limit_;
  // Set by the return operator and reset by the run loop that executed it, so one return leaves
  // exactly one subroutine level.
  bool returned_ = false;
};

// Runs one byte range, either the glyph itself at depth 0 or a subroutine. Each call has its own
// reader, so the caller's position is untouched when a subroutine ends, whether by a return
// operator or by reaching its end.
void Interpreter::run(std::int64_t start, std::int64_t end, const CffRanges& localSubrs,
                      int depth) {
  if (depth > kMaxSubrDepth) cffFail("subroutines nested too deep");
  // Must precede the seek: a start before the table would give a negative difference, which wraps
  // to a huge value when cast to size_t.
  if (start < reader_.tableStart) cffFail("read past the table");
  const auto tableLength = static_cast<std::size_t>(reader_.tableEnd - reader_.tableStart);
  ByteReader in(std::span<const std::uint8_t>(*reader_.data)
                    .subspan(static_cast<std::size_t>(reader_.tableStart), tableLength),
                cffFail, "read past the table");
  in.seek(static_cast<std::size_t>(start - reader_.tableStart));
  // Operands may run past the charstring's end inside the table; the loop
  // then stops.
  const std::int64_t endInTable = end - reader_.tableStart;
  // Testing s_.ended at every level lets an endchar inside a subroutine stop all the enclosing
  // loops too.
  while (static_cast<std::int64_t>(in.position()) < endInTable && !s_.ended) {
    // The counter is in the shared state, so it bounds the work of the whole glyph, including
    // subroutines that call others many times over.
    if (++s_.tokens > kMaxCharstringTokens) cffFail("charstring runs too long");
    const int b0 = in.u8();
    // One byte covers -107 to 107; the two-byte forms continue from there. 247 followed by 0 gives
    // 108, 250 followed by 255 gives 1131, and 251 to 254 mirror this for -108 to -1131.
    if (b0 >= 32 && b0 <= 246) {
      push(b0 - 139);
    } else if (b0 >= 247 && b0 <= 250) {
      push((b0 - 247) * 256 + in.u8() + 108);
    } else if (b0 >= 251 && b0 <= 254) {
      push(-(b0 - 251) * 256 - in.u8() - 108);
    } else if (b0 == kOpShortInt) {
      push(in.i16be());
    } else if (b0 == kOpFixed) {
      // A signed 16.16 fixed-point number: the raw value 98304 becomes 1.5.
      push(in.i32be() / 65536.0);
    } else {
      runOperator(b0, in, localSubrs, depth);
      if (returned_) {
        returned_ = false;
        return;
      }
    }
  }
}

void Interpreter::callSubroutine(const CffRanges& subrs, const CffRanges& localSubrs, int depth) {
  need(1);
  // Operands are stored with the bias subtracted, so that small numbers reach more subroutines.
  // With 200 subroutines the bias is 107, and operand -107 calls number 0.
  const std::int64_t number =
      operandToInt(pop()) + subrBias(static_cast<std::int64_t>(subrs.size()));
  if (number < 0 || number >= static_cast<std::int64_t>(subrs.size())) {
    cffFail("subroutine out of range");
  }
  const CffRange& subr = subrs[static_cast<std::size_t>(number)];
  // localSubrs is passed on even for a global subroutine, which may itself call the glyph's local
  // ones.
  run(subr.start, subr.end, localSubrs, depth + 1);
}

// The operators that only draw: lines and curves from the operands, which they clear. False
// for any other operator.
bool Interpreter::runLinesAndCurves(int op) {
  const int n = s_.stackSize;
  switch (op) {
    case kOpRlineto:
      for (int i = 0; i + 1 < n; i += 2) appendLine(s_, at(i), at(i + 1));
      break;
    case kOpHlineto:
    case kOpVlineto:
      for (int i = 0; i < n; ++i) {
        // Directions alternate, starting with the operator's own: vlineto with 5 7 9 draws up 5,
        // right 7, up 9.
        const bool horizontal = (i % 2 == 0) == (op == kOpHlineto);
        appendLine(s_, horizontal ? at(i) : 0, horizontal ? 0 : at(i));
      }
      break;
    case kOpRrcurveto:
      for (int i = 0; i + 5 < n; i += 6) curve(i);
      break;
    case kOpRcurveline: {
      need(8);
      int i = 0;
      // Stopping below 8 keeps two operands for the line. With 14 operands, curves start at 0 and
      // 6 and the line uses 12 and 13.
      for (; n - i >= 8; i += 6) curve(i);
      appendLine(s_, at(i), at(i + 1));
      break;
    }
    case kOpRlinecurve: {
      need(8);
      int i = 0;
      // Here six operands are kept for the final curve. With 10, lines start at 0 and 2 and the
      // curve uses 4 to 9.
      for (; n - i >= 8; i += 2) appendLine(s_, at(i), at(i + 1));
      curve(i);
      break;
    }
    case kOpVvcurveto:
    case kOpHhcurveto: {
      // An odd count means one extra operand in front, the cross-direction start of the first
      // curve only; the loop resets it to 0 for later curves.
      int i = n % 2;
      double first = i ? at(0) : 0;  // dx1 of vvcurveto, dy1 of hhcurveto
      for (; n - i >= 4; i += 4, first = 0) {
        if (op == kOpVvcurveto) {
          appendCurve(s_, first, at(i), at(i + 1), at(i + 2), 0, at(i + 3));
        } else {
          appendCurve(s_, at(i), first, at(i + 1), at(i + 2), at(i + 3), 0);
        }
      }
      break;
    }
    case kOpVhcurveto:
    case kOpHvcurveto: {
      bool vertical = op == kOpVhcurveto;
      for (int i = 0; n - i >= 4; i += 4, vertical = !vertical) {
        // Curves alternate between vertical and horizontal starts and end at right angles to them.
        // A fifth operand left at the last curve bends that ending: with 9 operands, the curve at
        // 4 takes at(8) as its extra delta.
        const double f = n - i == 5 ? at(i + 4) : 0;
        if (vertical) {
          appendCurve(s_, 0, at(i), at(i + 1), at(i + 2), at(i + 3), f);
        } else {
          appendCurve(s_, at(i), 0, at(i + 1), at(i + 2), f, at(i + 3));
        }
      }
      break;
    }
    default:
      return false;
  }
  clear();
  return true;
}

// Cases that break reach the clear at the end, while those that return leave the stack for later
// operators, as subroutine calls, arithmetic and blend need.
void Interpreter::runOperator(int op, ByteReader& in, const CffRanges& localSubrs, int depth) {
  if (runLinesAndCurves(op)) return;
  const int n = s_.stackSize;
  switch (op) {
    case kOpHstem:
    case kOpVstem:
    case kOpHstemhm:
    case kOpVstemhm:
      widthRule(n % 2 == 1);
      s_.stems += s_.stackSize / 2;
      break;
    case kOpHintmask:
    case kOpCntrmask:
      widthRule(n % 2 == 1);
      // Stems must be counted before the skip because they set the mask's length: 10 stems take
      // (10 + 7) / 8 = 2 bytes. A wrong count would make mask bytes run as operators.
      s_.stems += s_.stackSize / 2;  // the implicit vstems
      // The mask bytes are stepped over, not read: a mask past the end of the
      // table ends the charstring.
      in.skip(std::min(static_cast<std::size_t>((s_.stems + 7) / 8), in.remaining()));
      break;
    case kOpRmoveto:
      need(2);
      widthRule(n > 2);
      startContour(s_, at(s_.stackSize - 2), at(s_.stackSize - 1));
      break;
    case kOpHmoveto:
      need(1);
      widthRule(n > 1);
      startContour(s_, top(), 0);
      break;
    case kOpVmoveto:
      need(1);
      widthRule(n > 1);
      startContour(s_, 0, top());
      break;
    case kOpCallsubr:
      callSubroutine(localSubrs, localSubrs, depth);
      return;
    case kOpCallgsubr:
      callSubroutine(*reader_.globalSubrs, localSubrs, depth);
      return;
    case kOpReturn:
      returned_ = true;
      return;
    case kOpEndchar:
      if (reader_.isCff2) break;
      widthRule(n == 1 || n == 5);
      finishContour(s_);
      s_.ended = true;
      break;
    case kOpVsindex:
      need(1);
      s_.vsindex = operandToInt(top());
      break;
    case kOpBlend: {
      need(1);
      const std::int64_t count = operandToInt(pop());
      const std::int64_t regions = regionCountFor(reader_, s_.vsindex);
      // Dividing rather than multiplying keeps a huge count from overflowing. The stack holds
      // count default values, then count * regions deltas; dropping the deltas leaves the default
      // instance. With count 2 and 3 regions, 8 operands become 2.
      if (count < 0 || count > s_.stackSize / (regions + 1)) cffFail("bad blend");
      s_.stackSize -= static_cast<int>(count * regions);
      return;
    }
    case kOpEscape:
      runEscape(in.u8());
      return;
    default:  // reserved
      break;
  }
  clear();
}

void Interpreter::runEscape(int op) {
  const int n = s_.stackSize;
  switch (op) {
    case kOpAbs:
      need(1);
      top() = std::abs(top());
      return;
    case kOpAdd:
    case kOpSub:
    case kOpDiv:
    case kOpMul: {
      need(2);
      const double b = pop();
      double& a = top();
      if (op == kOpAdd) a += b;
      if (op == kOpSub) a -= b;
      if (op == kOpMul) a *= b;
      // Division by zero gives 0, as does the square root of a negative number below, so neither
      // puts an infinity or NaN on the stack.
      if (op == kOpDiv) a = b == 0 ? 0 : a / b;
      return;
    }
    case kOpNeg:
      need(1);
      top() = -top();
      return;
    case kOpDrop:
      need(1);
      pop();
      return;
    case kOpSqrt:
      need(1);
      top() = top() > 0 ? std::sqrt(top()) : 0;
      return;
    case kOpDup:
      need(1);
      push(top());
      return;
    case kOpExch:
      need(2);
      std::swap(s_.stack[n - 1], s_.stack[n - 2]);
      return;
    case kOpHflex: {
      need(7);
      const double y0 = s_.y;
      appendCurve(s_, at(0), 0, at(1), at(2), at(3), 0);
      // s_.y has already moved with the first curve, so y0 - s_.y brings the second curve back to
      // the starting height.
      appendCurve(s_, at(4), 0, at(5), y0 - s_.y, at(6), 0);
      break;
    }
    case kOpFlex:
      need(13);
      curve(0);
      curve(6);
      break;
    case kOpHflex1: {
      need(9);
      const double y0 = s_.y;
      appendCurve(s_, at(0), at(1), at(2), at(3), at(4), 0);
      appendCurve(s_, at(5), 0, at(6), at(7), at(8), y0 - (s_.y + at(7)));
      break;
    }
    case kOpFlex1: {
      need(11);
      const double x0 = s_.x, y0 = s_.y;
      const double dx = at(0) + at(2) + at(4) + at(6) + at(8);
      const double dy = at(1) + at(3) + at(5) + at(7) + at(9);
      curve(0);
      // The last operand extends the dominant direction, and the other coordinate returns to its
      // start. If the first five deltas sum to dx 50 and dy 3, at(10) is a dx and y ends at y0.
      if (std::abs(dx) > std::abs(dy)) {
        appendCurve(s_, at(6), at(7), at(8), at(9), at(10), y0 - (s_.y + at(7) + at(9)));
      } else {
        appendCurve(s_, at(6), at(7), at(8), at(9), x0 - (s_.x + at(6) + at(8)), at(10));
      }
      break;
    }
    default:  // dotsection, the logic and storage operators, unassigned codes
      break;
  }
  clear();
}

// Lets a line or curve without a preceding moveto begin a contour at the current point.
void openIfNeeded(CharstringState& s) {
  if (s.contourOpen) return;
  finishContour(s);
  s.contour.push_back({s.x, s.y, false});
  s.contourOpen = true;
}

bool allFinite(const std::vector<CffContour>& contours) {
  for (const CffContour& contour : contours) {
    for (const CffPoint& p : contour) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
  }
  return true;
}

}  // namespace

std::int64_t subrBias(std::int64_t count) {
  if (count < 1240) return 107;
  if (count < 33900) return 1131;
  return 32768;
}

void runCharstring(const CffReader& reader, CharstringState& state, std::int64_t start,
                   std::int64_t end, const CffRanges& localSubrs, int depth) {
  Interpreter(reader, state).run(start, end, localSubrs, depth);
}

void startContour(CharstringState& s, double dx, double dy) {
  finishContour(s);
  s.x += dx;
  s.y += dy;
  s.contour.push_back({s.x, s.y, false});
  s.contourOpen = true;
}

void appendLine(CharstringState& s, double dx, double dy) {
  openIfNeeded(s);
  s.x += dx;
  s.y += dy;
  s.contour.push_back({s.x, s.y, false});
}

void appendCurve(CharstringState& s, double dxa, double dya, double dxb, double dyb, double dxc,
                 double dyc) {
  openIfNeeded(s);
  const double x1 = s.x + dxa, y1 = s.y + dya;
  const double x2 = x1 + dxb, y2 = y1 + dyb;
  s.x = x2 + dxc;
  s.y = y2 + dyc;
  s.contour.push_back({x1, y1, true});
  s.contour.push_back({x2, y2, true});
  s.contour.push_back({s.x, s.y, false});
}

// Contours close implicitly, so an end point that repeats the start is dropped: 0,0 10,0 10,10 0,0
// keeps three points. A contour left with fewer than two points, such as a lone moveto, is
// discarded. Calling this with nothing open does no harm.
void finishContour(CharstringState& s) {
  CffContour& c = s.contour;
  if (c.size() >= 2 && !c.back().control && std::abs(c.back().x - c.front().x) <= 1e-9 &&
      std::abs(c.back().y - c.front().y) <= 1e-9) {
    c.pop_back();
  }
  if (c.size() >= 2) s.contours.push_back(std::move(c));
  c.clear();
  s.contourOpen = false;
}

std::vector<CffContour> charstringOutline(const CffReader& reader, std::int64_t glyphId) {
  if (glyphId < 0 || glyphId >= charstringCount(reader)) return {};
  const auto g = static_cast<std::size_t>(glyphId);
  const std::size_t fd = g < reader.fdSelect.size() ? reader.fdSelect[g] : 0;
  static const CffRanges kNoSubrs;
  const CffRanges& localSubrs =
      fd < reader.fdLocalSubrs.size() ? *reader.fdLocalSubrs[fd] : kNoSubrs;
  CharstringState state;
  state.vsindex = fd < reader.fdVsindex.size() ? reader.fdVsindex[fd] : 0;
  const CffRange& charstring = (*reader.charStrings)[g];
  try {
    runCharstring(reader, state, charstring.start, charstring.end, localSubrs, 0);
  } catch (const CffError&) {
    return {};
  }
  // A charstring may stop without endchar, leaving its last contour pending; after an endchar this
  // call finds nothing to add.
  finishContour(state);
  if (reader.scale != 1) {
    for (CffContour& contour : state.contours) {
      for (CffPoint& p : contour) {
        p.x *= reader.scale;
        p.y *= reader.scale;
      }
    }
  }
  // Arithmetic on huge operands can make points that are not numbers; the
  // charstring then counts as failed.
  if (!allFinite(state.contours)) return {};
  return std::move(state.contours);
}

}  // namespace torlen
