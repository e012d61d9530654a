// The manual's diagrams of the design chapters: what the program's geometry operations, job
// settings and machine moves make of small shapes.

#pragma once

#include <string>

namespace torlen::manual {

// Writes every design diagram into folder; returns 0, or 1 when one could not be made.
int writeGeometryDiagrams(const std::string& folder);

}  // namespace torlen::manual
