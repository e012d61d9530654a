// The update service's answer from outside: any bytes through the answer, the manifest check
// with a fixed key, the manifest, the file choice and the download check. An input that begins
// with "K" and holds 96 more bytes is read as a key and a signature over a fixed message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "service/update/ed25519.h"
#include "service/update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torlen;
  const std::span<const std::uint8_t> bytes(data, size);
  if (size == 97 && data[0] == 'K') {
    static constexpr std::uint8_t kMessage[] = {'t', 'o', 'r', 'l', 'e', 'n'};
    ed25519Verify(kMessage, bytes.subspan(33, 64), bytes.subspan(1, 32));
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const UpdateAnswer answer = parseUpdateAnswer(text);
  Ed25519PublicKey key{};
  key[0] = 1;  // the neutral point: the equation alone decides
  verifyManifest(answer.release.manifest, answer.release.signature, {key});
  const UpdateManifest manifest = parseManifest(text);
  const int chosen = findUpdateFile(manifest.files, updateOs(), updateArch(), "tar");
  if (chosen >= 0) {
    fileUrl(answer.release, manifest.files[static_cast<std::size_t>(chosen)]);
    checkDownload(bytes, manifest.files[static_cast<std::size_t>(chosen)]);
  }
  return 0;
}
