#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/bytes.h"

namespace torlen {

// The data of the first regular file of a tar archive (ustar or the older
// form) whose full name, ustar prefix + "/" + name, equals `name` byte for
// byte. Raises ValueError "the archive has no " + name when there is none,
// "damaged tar header" for a header whose checksum is wrong, "bad octal
// number in tar header" for a size that is not octal, and "truncated tar
// member " + name when the member's data runs past the end.
Bytes tarFile(std::span<const std::uint8_t> data, std::string_view name);
// The same for the first regular file whose full name ends with `ending`; the message of a
// missing one is "the archive has no " + ending.
Bytes tarFileEndingWith(std::span<const std::uint8_t> data, std::string_view ending);

}  // namespace torlen
