#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include "base/errors.h"
#include "base/json_parse.h"
#include "clipart/packs/packs.h"
#include "clipart/packs/packs_steps.h"
#include "document/torlenfile.h"

namespace torlen {

namespace {

[[noreturn]] void packFail(const std::string& text) { throw FileFormatError(text); }

std::string mebibytesUp(std::int64_t bytes) {
  return std::to_string((bytes + (std::int64_t{1} << 20) - 1) >> 20);
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// The whole pack through one open: a regular file only, never blocking on a FIFO, its size
// refused before anything is allocated, and never more than the bound read whatever it grows to.
Bytes readPackFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw IOError("cannot open: " + path + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) packFail("it is not a regular file");
  if (info.st_size > kMaxClipPackBytes)
    packFail("the clip pack is too large (" + mebibytesUp(info.st_size) +
             " MiB; Torlen reads packs of up to 2,048 MiB)");
  Bytes data(static_cast<std::size_t>(info.st_size));
  std::size_t have = 0;
  while (have < data.size()) {
    const ssize_t got = ::read(fd, data.data() + have, data.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw IOError("cannot read: " + path + ": " + std::strerror(errno));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  data.resize(have);  // a file that shrank meanwhile reads as cut short below
  return data;
}

}  // namespace

ClipPack readClipPackBytes(Bytes data, const std::string& fileStem) {
  // The JSON part is unpacked on its own so that the clips are views of this one buffer rather
  // than copies: a pack costs its size in memory once.
  TorlenHeader header;
  if (!parseTorlenHeader(data, header)) unpackTorlen(data, "clips");  // raises its message
  const auto size = static_cast<std::uint64_t>(data.size());
  const std::span<const std::uint8_t> all(data);
  // Each length is compared with the size first, so the sum cannot overflow.
  const auto thumbnailLength = static_cast<std::uint64_t>(header.thumbnailLength);
  const auto jsonLength = static_cast<std::uint64_t>(header.jsonLength);
  if (thumbnailLength > size || jsonLength > size) unpackTorlen(all, "clips");  // cut short
  const std::uint64_t jsonEnd =
      static_cast<std::uint64_t>(header.dataStart) + thumbnailLength + jsonLength;
  const TorlenParts parts =
      unpackTorlen(jsonEnd <= size ? all.first(static_cast<std::size_t>(jsonEnd)) : all, "clips");
  const nlohmann::ordered_json root = parseJson(parts.json);
  if (!root.is_object()) packFail("it is not a Torlen clip pack");
  const auto format = root.find("format");
  if (format == root.end() || !format->is_string() || format->get<std::string>() != "torlenclips")
    packFail("it is not a Torlen clip pack");
  const auto version = root.find("version");
  if (version != root.end() && version->is_number_integer()) {
    const bool over = version->is_number_unsigned() ? version->get<std::uint64_t>() > 1
                                                    : version->get<std::int64_t>() > 1;
    if (over)
      packFail("it was saved by a newer version of Torlen (clip pack format " + version->dump() +
               "; this version reads up to 1)");
  }
  ClipPack pack;
  pack.clips = readClipsPart(all.subspan(static_cast<std::size_t>(std::min(jsonEnd, size))));
  if (pack.clips.empty()) packFail("the file is cut short (it may not have finished copying)");
  const auto name = root.find("name");
  pack.name = name != root.end() && name->is_string() ? name->get<std::string>() : "";
  if (isBlank(pack.name)) pack.name = fileStem;
  const auto description = root.find("description");
  if (description != root.end() && description->is_string())
    pack.description = description->get<std::string>();
  const auto tags = root.find("tags");
  if (tags != root.end() && tags->is_array())
    for (const auto& tag : *tags)
      pack.tags.push_back(tag.is_string() ? tag.get<std::string>() : "");
  // The views stay valid: moving a vector keeps its buffer.
  pack.data = std::move(data);
  return pack;
}

ClipPack readClipPack(const std::string& path) {
  return readClipPackBytes(readPackFile(path), std::filesystem::path(path).stem().string());
}

}  // namespace torlen
