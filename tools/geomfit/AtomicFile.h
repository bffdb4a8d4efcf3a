#pragma once
// Writes a whole file or nothing: the content goes to a temporary file beside the target, which is
// renamed over the target only after everything was written and flushed. Output paths can be
// checked before any work is done, so that a long fit is not lost to an unwritable path.

#include <stdexcept>
#include <string>

namespace geomfit {

/// A file that cannot be written; not the user's input at fault.
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Throws WriteError naming the path when the file cannot be written.
void WriteFileAtomically(const std::string& path, const std::string& content);

/// Throws WriteError when `path` could not be written later: its directory is missing or not
/// writable, or it names a directory. Creates and removes a temporary file beside it.
void CheckWritable(const std::string& path);

}  // namespace geomfit
