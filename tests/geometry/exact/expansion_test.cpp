// Oracle: GMP's exact rationals (mpq_class) for every sum and product.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/exact/expansion_steps.h"

namespace torlen {
namespace {

mpq_class valueOf(const Expansion& e) {
  mpq_class sum = 0;
  for (double c : e) sum += mpq_class(c);
  return sum;
}

// Exponent of the lowest set bit of a finite non-zero double.
int lowestBit(double v) {
  int exp = 0;
  double m = std::frexp(std::abs(v), &exp);  // v = m * 2^exp, m in [0.5, 1)
  int low = exp - 53;
  double scaled = std::ldexp(m, 53);  // an integer below 2^53
  auto bits = static_cast<long long>(scaled);
  while ((bits & 1) == 0) {
    bits >>= 1;
    ++low;
  }
  return low;
}

// Non-empty, zero-free unless it is {0.0}, increasing and non-overlapping:
// the highest bit of each component lies below the lowest bit of the next.
void expectWellFormed(const Expansion& e) {
  ASSERT_FALSE(e.empty());
  if (e.size() == 1 && e[0] == 0) return;
  for (std::size_t i = 0; i < e.size(); ++i) {
    ASSERT_NE(e[i], 0.0) << "component " << i;
    ASSERT_TRUE(std::isfinite(e[i]));
    if (i > 0) {
      EXPECT_LT(std::ilogb(e[i - 1]), lowestBit(e[i])) << "components " << i - 1 << ", " << i;
    }
  }
}

// A random expansion: the exact sum of a few doubles of spread magnitudes.
Expansion randomExpansion(std::mt19937_64& rng, int terms) {
  std::uniform_real_distribution<double> mant(-1, 1);
  std::uniform_int_distribution<int> expo(-60, 60);
  Expansion e{0.0};
  for (int i = 0; i < terms; ++i) e = expansionSum(e, Expansion{std::ldexp(mant(rng), expo(rng))});
  return e;
}

TEST(Expansion, TwoDiffIsExactAndZeroFree) {
  const double cases[][2] = {{1, 1e-30}, {0.1, 0.3}, {1e16, -1}, {5, 5}, {0, 0}, {-0.0, 0.0}};
  for (const auto& c : cases) {
    Expansion d = twoDiff(c[0], c[1]);
    expectWellFormed(d);
    EXPECT_EQ(valueOf(d), mpq_class(c[0]) - mpq_class(c[1]));
  }
  EXPECT_EQ(twoDiff(5, 5), Expansion{0.0});
  EXPECT_EQ(twoDiff(3, 1), Expansion{2.0});
  EXPECT_EQ(twoDiff(1, 1e-30), (Expansion{-1e-30, 1.0}));
}

TEST(Expansion, SumsDifferencesAndProductsAreExact) {
  std::mt19937_64 rng(11);
  for (int trial = 0; trial < 400; ++trial) {
    Expansion e = randomExpansion(rng, 1 + trial % 7);
    Expansion f = randomExpansion(rng, 1 + trial % 5);
    std::uniform_real_distribution<double> mant(-1, 1);
    double b = std::ldexp(mant(rng), trial % 80 - 40);
    const Expansion results[] = {expansionSum(e, f),     expansionDiff(e, f),
                                 negateExpansion(e),     scaleExpansion(e, b),
                                 expansionProduct(e, f), compressExpansion(expansionDiff(e, f))};
    const mpq_class expected[] = {
        valueOf(e) + valueOf(f),   valueOf(e) - valueOf(f), -valueOf(e),
        valueOf(e) * mpq_class(b), valueOf(e) * valueOf(f), valueOf(e) - valueOf(f)};
    for (int k = 0; k < 6; ++k) {
      expectWellFormed(results[k]);
      EXPECT_EQ(valueOf(results[k]), expected[k]) << "operation " << k << " trial " << trial;
    }
    // After compression the largest component is the value to within an ulp.
    const Expansion& c = results[5];
    double top = std::abs(c.back());
    EXPECT_LE(abs(valueOf(c) - mpq_class(c.back())),
              mpq_class(std::nextafter(top, INFINITY)) - mpq_class(top));
    // x - x cancels to the single zero.
    EXPECT_EQ(expansionDiff(e, e), Expansion{0.0});
  }
}

TEST(Expansion, EmptyAndZeroOperands) {
  const Expansion zero{0.0};
  const Expansion empty;
  const Expansion some{1e-20, 3.0};
  EXPECT_EQ(scaleExpansion(empty, 2), zero);
  EXPECT_EQ(scaleExpansion(some, 0), zero);
  EXPECT_EQ(expansionSum(zero, zero), zero);
  EXPECT_EQ(expansionSum(empty, some), some);
  EXPECT_EQ(expansionSum(some, empty), some);
  EXPECT_EQ(expansionProduct(some, zero), zero);
  EXPECT_EQ(expansionProduct(some, empty), zero);
  EXPECT_EQ(expansionSum(some, zero), some);
  EXPECT_EQ(compressExpansion(empty), zero);
  EXPECT_EQ(compressExpansion(zero), zero);
}

}  // namespace
}  // namespace torlen
