/*
 * Checks the three steps that prepare Huffman codes for a deflate block: choosing limited code
 * lengths from frequencies, packing those lengths into repeat symbols, and turning lengths into
 * bit patterns. Each step is tested on its own input, so a failure in one does not disturb the
 * others. Small cases are compared with tables worked out by hand. Random ones are checked by
 * properties instead: the Kraft sum for completeness, a plain Huffman cost for optimality, and an
 * expander that undoes the packing.
 */
#include "imaging/compress/huffman_lengths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <random>

#include "support/error_text.h"

namespace torlen {
namespace {

using Lengths = std::vector<std::int64_t>;

// Sum of 2^(maxLen - length) over the used symbols: 2^maxLen for a complete
// prefix code, less for an incomplete one, more for no prefix code at all.
std::int64_t kraftSum(const Lengths& lengths, int maxLen) {
  std::int64_t sum = 0;
  for (std::int64_t len : lengths) {
    // Length 0 means unused and adds nothing. Lengths 3, 3, 2, 1 with maxLen 3 give 1 + 1 + 2 + 4
    // = 8, a complete code. No length may exceed maxLen, or the shift count turns negative.
    if (len > 0) sum += std::int64_t{1} << (maxLen - len);
  }
  return sum;
}

// Total bits of an unlimited optimal Huffman code, from a plain priority queue.
std::int64_t optimalCost(const Lengths& freq) {
  std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> queue;
  for (std::int64_t f : freq) {
    if (f > 0) queue.push(f);
  }
  std::int64_t cost = 0;
  while (queue.size() > 1) {
    const std::int64_t a = queue.top();
    queue.pop();
    const std::int64_t b = queue.top();
    queue.pop();
    // Each merge puts every leaf below it one bit deeper, which costs their summed frequency. For
    // 1, 1, 2, 4 that is 2 + 4 + 8 = 14, the same as 1*3 + 1*3 + 2*2 + 4*1. A single used symbol
    // costs 0 here.
    cost += a + b;
    queue.push(a + b);
  }
  return cost;
}

std::int64_t cost(const Lengths& freq, const Lengths& lengths) {
  std::int64_t c = 0;
  for (std::size_t i = 0; i < freq.size(); ++i) c += freq[i] * lengths[i];
  return c;
}

// Fibonacci frequencies give the deepest Huffman tree: without a limit, n symbols need codes of up
// to n - 1 bits. The final resize serves counts below 2.
Lengths fibonacci(int count) {
  Lengths f = {1, 1};
  while (static_cast<int>(f.size()) < count) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
  f.resize(static_cast<std::size_t>(count));
  return f;
}

TEST(BuildCodeLengths, SmallAlphabets) {
  struct Case {
    Lengths freq;
    int maxLen;
    Lengths expected;
  };
  // With fewer than two used symbols, the first unused ones get length 1 to complete the code; {9}
  // has none to give. In the tie case, 1 + 1 makes a node of weight 2; taking the two leaves of
  // weight 2 first yields 2, 2, 2, 2 instead of 3, 3, 2, 1 at the same cost of 12. In the last two
  // cases the limit of 3 bits pushes the heavy symbol above its natural 1 bit.
  const Case cases[] = {
      {{}, 15, {}},
      {{0, 0, 0}, 15, {1, 1, 0}},
      {{0, 0, 7, 0}, 15, {1, 0, 1, 0}},
      {{9}, 15, {1}},
      {{3, 5}, 15, {1, 1}},
      // A leaf wins a tie with an internal node.
      {{2, 2, 1, 1}, 15, {2, 2, 2, 2}},
      {{1, 1, 2, 4}, 15, {3, 3, 2, 1}},
      {{10, 1, 1, 1, 1, 1, 1, 1}, 3, {3, 3, 3, 3, 3, 3, 3, 3}},
      {{100, 1, 1, 1, 1, 1}, 3, {2, 3, 3, 3, 3, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildCodeLengths(c.freq, c.maxLen), c.expected) << ::testing::PrintToString(c.freq);
  }
}

TEST(BuildCodeLengths, FibonacciFrequenciesAreCutToTheLimit) {
  const Lengths lengths = buildCodeLengths(fibonacci(25), 15);
  Lengths expected(12, 15);
  // The sum still comes out full: twelve 15s and two 14s give 12 + 4 = 16, and lengths 11 down to
  // 1 add 16 + 32 + ... + 16384 = 32752, together 32768.
  for (std::int64_t len : {14, 14, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}) expected.push_back(len);
  EXPECT_EQ(lengths, expected);
  EXPECT_EQ(kraftSum(lengths, 15), 1 << 15);

  const Lengths short20 = buildCodeLengths(fibonacci(20), 7);
  EXPECT_LE(*std::max_element(short20.begin(), short20.end()), 7);
  EXPECT_EQ(kraftSum(short20, 7), 1 << 7);
}

// Skewed and random tables of the sizes deflate uses: the limit always holds,
// the code is complete, and where the limit does not bind the code is as short
// as an unlimited Huffman code.
TEST(BuildCodeLengths, LimitHoldsAndCodeIsCompleteAndOptimal) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    const int maxLen = trial % 3 == 0 ? 7 : 15;
    // 19 symbols with 7 bits is the code-length alphabet; 286 and 30 are the literal/length and
    // distance alphabets with 15 bits.
    const std::size_t size = maxLen == 7 ? 19 : (trial % 2 ? 286 : 30);
    Lengths freq(size, 0);
    const int shape = trial % 4;
    for (std::size_t i = 0; i < size; ++i) {
      if (rng() % 3 == 0) continue;  // unused
      switch (shape) {
        case 0:
          freq[i] = static_cast<std::int64_t>(rng() % 1000) + 1;
          break;
        case 1:
          // At most 2^39 each, so even the sum over 286 symbols times 15 bits stays far below the
          // range of int64.
          freq[i] = std::int64_t{1} << (rng() % 40);
          break;  // very skewed
        case 2:
          freq[i] = fibonacci(60)[rng() % 60];
          break;
        default:
          freq[i] = static_cast<std::int64_t>(rng() % 3) + 1;
          break;
      }
    }
    const Lengths lengths = buildCodeLengths(freq, maxLen);
    ASSERT_EQ(lengths.size(), size);
    std::int64_t used = 0;
    for (std::size_t i = 0; i < size; ++i) {
      ASSERT_LE(lengths[i], maxLen);
      // A symbol without frequency may only have a length when it fills up a code of fewer than
      // two used symbols, and then the length is 1.
      ASSERT_EQ(lengths[i] > 0, freq[i] > 0 || lengths[i] == 1) << "unused symbol with a long code";
      used += freq[i] > 0;
    }
    ASSERT_EQ(kraftSum(lengths, maxLen), std::int64_t{1} << maxLen) << "trial " << trial;
    // Below two used symbols the priority queue counts 0 bits while the real code spends 1, so the
    // costs cannot be compared.
    if (used >= 2) {
      const std::int64_t best = optimalCost(freq);
      const std::int64_t ours = cost(freq, lengths);
      EXPECT_GE(ours, best);
      // When some length reaches maxLen the limit may have cost bits, so only the lower bound
      // applies.
      if (*std::max_element(lengths.begin(), lengths.end()) < maxLen) {
        EXPECT_EQ(ours, best);
      }
    }
  }
}

TEST(BuildCodeLengths, RefusesAnAlphabetTooLargeForTheLimit) {
  // Seven bits give at most 128 codes, one fewer than needed.
  const Lengths freq(129, 1);
  EXPECT_EQ(test::valueErrorOf([&] { buildCodeLengths(freq, 7); }),
            "alphabet too large for the code length limit");
}

TEST(EncodeCodeLengths, RunsBecomeRepeatSymbols) {
  struct Case {
    Lengths lengths;
    std::vector<CodeLengthSymbol> expected;
  };
  // The extra value counts from the shortest run: 3 for symbols 16 and 17, 11 for symbol 18. Ten
  // 8s become one 8, a repeat of 6 and a repeat of 3. Of 140 zeros, 138 fit in one symbol 18 and
  // the last two stand alone. Three 5s stay literal, since after the first only two are left to
  // repeat.
  const Case cases[] = {
      {Lengths(10, 8), {{8, 0}, {16, 3}, {16, 0}}},
      {Lengths(140, 0), {{18, 127}, {0, 0}, {0, 0}}},
      {Lengths(3, 0), {{17, 0}}},
      {Lengths(2, 0), {{0, 0}, {0, 0}}},
      {Lengths(11, 0), {{18, 0}}},
      {Lengths(10, 0), {{17, 7}}},
      {{5, 5, 5}, {{5, 0}, {5, 0}, {5, 0}}},
      {{0, 0, 0, 4, 4, 4, 4}, {{17, 0}, {4, 0}, {16, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeCodeLengths(c.lengths), c.expected) << ::testing::PrintToString(c.lengths);
  }
}

TEST(EncodeCodeLengths, ExpandsBackToTheLengths) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 200; ++trial) {
    Lengths lengths;
    // At least 316 lengths, as many as 286 literal and 30 distance codes together. Neighbouring
    // runs may draw the same value and join into longer ones.
    while (lengths.size() < 316) {
      const std::int64_t v = rng() % 3 == 0 ? 0 : static_cast<std::int64_t>(rng() % 16);
      lengths.insert(lengths.end(), rng() % 40 + 1, v);
    }
    Lengths expanded;
    for (const CodeLengthSymbol& s : encodeCodeLengths(lengths)) {
      ASSERT_GE(s.symbol, 0);
      ASSERT_LE(s.symbol, 18);
      if (s.symbol < 16) {
        ASSERT_EQ(s.extra, 0);
        expanded.push_back(s.symbol);
      } else if (s.symbol == 16) {
        // Symbol 16 copies the last length, so it cannot open the list.
        ASSERT_FALSE(expanded.empty());
        ASSERT_LE(s.extra, 3);
        expanded.insert(expanded.end(), static_cast<std::size_t>(s.extra + 3), expanded.back());
      } else if (s.symbol == 17) {
        ASSERT_LE(s.extra, 7);
        expanded.insert(expanded.end(), static_cast<std::size_t>(s.extra + 3), 0);
      } else {
        ASSERT_LE(s.extra, 127);
        expanded.insert(expanded.end(), static_cast<std::size_t>(s.extra + 11), 0);
      }
    }
    ASSERT_EQ(expanded, lengths);
  }
}

TEST(CanonicalCodes, BitReversedWithinTheirLength) {
  struct Case {
    Lengths lengths;
    std::vector<std::uint16_t> expected;
  };
  // Reversed codes can be written low bit first like any other deflate field. Lengths 2, 1, 3, 3
  // give 10, 0, 110, 111, which reverse to 01, 0, 011, 111.
  const Case cases[] = {
      // Codes 10, 0, 110, 111.
      {{2, 1, 3, 3}, {0b01, 0b0, 0b011, 0b111}},
      {{0, 1, 0, 1}, {0, 0, 0, 1}},
      // RFC 1951 fixed code: 0 is 00110000, 144 is 110010000, 256 is 0000000,
      // 280 is 11000000.
      {[] {
         Lengths l(288, 8);
         std::fill(l.begin() + 144, l.begin() + 256, 9);
         std::fill(l.begin() + 256, l.begin() + 280, 7);
         return l;
       }(),
       {}},
  };
  for (const Case& c : cases) {
    const auto codes = canonicalCodes(c.lengths);
    // An empty expectation marks the 288-symbol case, which is checked by one sample from each of
    // its four code ranges instead.
    if (!c.expected.empty()) {
      EXPECT_EQ(codes, c.expected);
      continue;
    }
    EXPECT_EQ(codes[0], 0b00001100);
    EXPECT_EQ(codes[144], 0b000010011);
    EXPECT_EQ(codes[256], 0);
    EXPECT_EQ(codes[280], 0b00000011);
  }
}

}  // namespace
}  // namespace torlen
