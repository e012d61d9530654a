// SHA-256 and SHA-512 of a 256 MiB buffer against coreutils' sha256sum and sha512sum of the same
// bytes in a file, and Ed25519 verification of a 1 KiB message against libsodium's
// crypto_sign_verify_detached. Goals: each digest at most 1.5 times the tool's time (the tool's
// time includes reading the file from the page cache and starting the process); a verify at
// most 10 ms (about 100 times libsodium is acceptable for the one check per update). Before
// timing, the tools' digests and libsodium's verdict must agree with ours.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/sha512.h"
#include "service/update/ed25519.h"
#include "side_by_side.h"
#include "support/byte_fixtures.h"

namespace {

using torlen::Bytes;

const Bytes& bigInput() {
  static const Bytes data = torlen::test::randomBytes(std::size_t{256} << 20, 11);
  return data;
}

const std::string& bigFile() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "torlen_digests_bench.bin").string();
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bigInput().data()),
               static_cast<std::streamsize>(bigInput().size()));
    return p;
  }();
  return path;
}

std::string toolDigest(const char* tool) {
  std::string out;
  FILE* pipe = ::popen((std::string(tool) + " '" + bigFile() + "'").c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ::pclose(pipe);
  return out.substr(0, out.find(' '));
}

void BM_Digest(benchmark::State& state) {
  const bool wide = state.range(0) == 512;
  const char* tool = wide ? "sha512sum" : "sha256sum";
  const std::span<const std::uint8_t> data(bigInput());
  std::string ours;
  auto runOurs = [&] { ours = wide ? torlen::sha512Hex(data) : torlen::sha256Hex(data); };
  std::string theirs;
  auto runTool = [&] { theirs = toolDigest(tool); };
  runOurs();
  runTool();
  if (ours != theirs) {
    state.SkipWithError("the digest differs from the tool's");
    return;
  }
  torlen::bench::timeInTurns(state, tool, runOurs, runTool);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.SetLabel(tool);
}
BENCHMARK(BM_Digest)->Arg(256)->Arg(512)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Ed25519Verify(benchmark::State& state) {
  if (sodium_init() < 0) {
    state.SkipWithError("libsodium does not start");
    return;
  }
  const Bytes message = torlen::test::randomBytes(1024, 3);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  unsigned char seed[crypto_sign_SEEDBYTES] = {7};
  crypto_sign_seed_keypair(pk, sk, seed);
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, message.data(), message.size(), sk);
  torlen::initEd25519();
  bool ours = false;
  int theirs = -1;
  auto runOurs = [&] { ours = torlen::ed25519Verify(message, sig, pk); };
  auto runSodium = [&] {
    theirs = crypto_sign_verify_detached(sig, message.data(), message.size(), pk);
  };
  runOurs();
  runSodium();
  if (!ours || theirs != 0) {
    state.SkipWithError("the signature does not verify on both sides");
    return;
  }
  torlen::bench::timeInTurns(state, "libsodium", runOurs, runSodium);
}
BENCHMARK(BM_Ed25519Verify)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
