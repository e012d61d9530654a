// Goal: a full composeRelief of a 2000 x 2000 relief with 400 masked components of 200 x 200
// cells in all five modes, plus two groups of 20 children, takes at most 100 ms on one thread;
// refreshRelief on a clean relief costs nothing measurable.

#include <benchmark/benchmark.h>

#include <random>

#include "relief/compose.h"

namespace torlen {
namespace {

ComponentRef maskedComponent(std::mt19937& rng, std::int64_t id) {
  ComponentRef c = newComponent();
  c->id = id;
  c->mode = static_cast<CombineMode>(id % 5);
  c->cellX = static_cast<std::int64_t>(rng() % 1800);
  c->cellY = static_cast<std::int64_t>(rng() % 1800);
  c->field = newHeightGrid(200, 200, {0, 0}, 0.1);
  std::uniform_real_distribution<float> height(0.5f, 2);
  for (float& v : c->field->data) v = height(rng);
  c->mask.resize(c->field->data.size());
  for (std::size_t i = 0; i < c->mask.size(); ++i) c->mask[i] = (i % 7) ? 255 : 0;
  return c;
}

Relief benchRelief() {
  Relief r;
  r.width = r.height = 2000;
  r.cell = 0.1;
  std::mt19937 rng(5);
  std::int64_t id = 1;
  for (int i = 0; i < 400; ++i) r.components.push_back(maskedComponent(rng, id++));
  for (int g = 0; g < 2; ++g) {
    ComponentRef group = newComponent();
    group->id = id++;
    for (int i = 0; i < 20; ++i) group->children.push_back(maskedComponent(rng, id++));
    r.components.push_back(group);
  }
  return r;
}

void BM_ComposeRelief(benchmark::State& state) {
  Relief r = benchRelief();
  for (auto _ : state) {
    composeRelief(r);
    benchmark::DoNotOptimize(r.composed->data.data());
  }
}
BENCHMARK(BM_ComposeRelief)->Unit(benchmark::kMillisecond);

void BM_RefreshCleanRelief(benchmark::State& state) {
  Relief r = benchRelief();
  composeRelief(r);
  for (auto _ : state) {
    refreshRelief(r);
    benchmark::DoNotOptimize(r.generation);
  }
}
BENCHMARK(BM_RefreshCleanRelief);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
