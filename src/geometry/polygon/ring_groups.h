#pragma once

#include <cstddef>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// Splits a set of rings into groups such that rings of different groups have
// bounding boxes at least margin apart: Boolean operations on the groups one
// by one then give the rings of one operation on the whole set. Groups list
// ring indices in increasing order and come in order of their first ring;
// rings without points form no group.
std::vector<std::vector<std::size_t>> groupApartRings(const PolygonSet& set, double margin);

}  // namespace torlen
