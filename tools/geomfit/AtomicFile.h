#pragma once
// Writes a whole file or nothing: the content goes to a temporary file beside the target, which is
// renamed over the target only after everything was written and flushed.

#include <string>

namespace geomfit {

/// Throws std::runtime_error naming the path when the file cannot be written.
void WriteFileAtomically(const std::string& path, const std::string& content);

}  // namespace geomfit
