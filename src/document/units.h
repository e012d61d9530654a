#pragma once

#include <string>
#include <string_view>

#include "document/document.h"

namespace torlen {

// Lengths in the job's units; the model itself is in millimetres.

// mm / 25.4 in an inch job, else mm.
double toUserUnits(const JobSetup& job, double mm);
// value * 25.4 in an inch job, else value.
double fromUserUnits(const JobSetup& job, double value);
// "in" or "mm".
std::string_view unitSuffix(const JobSetup& job);

// The length in the job's units with `decimals` digits after the point (-1:
// six), the exact binary value rounded to nearest as printf does, trailing
// zeros and a bare point removed, "-0" written as "0", then a space and the
// unit ("12.5 mm", "1 in"). Not-a-number is "nan". ValueError "decimals
// must be from -1 to 32" outside that range.
std::string formatLength(const JobSetup& job, double mm, int decimals);

}  // namespace torlen
