#pragma once
// The one way geomfit writes a file. What happens depends on what the name stands for:
//   "-"                      standard output;
//   a regular file or none   a temporary file beside it, written, flushed to disk and renamed over
//                            it: the old file stays whole until the new one is complete, and keeps
//                            its permission bits (a new file gets those the umask allows);
//   a character device, FIFO or socket (/dev/null, /dev/stdout, a named pipe)
//                            opened and written in place, never renamed over;
//   a symbolic link          followed: its final target is replaced as above and the link stays.
//   a file already open as standard output or error (/dev/stdout while it goes to a file)
//                            written through that descriptor.
// A failed write leaves the old file as it was and no temporary file behind, whether it fails by
// an error, an exception or SIGINT/SIGTERM. Output paths can be checked before any work is done,
// so that a long fit is not lost to an unwritable path.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace geomfit {

/// A file that cannot be written; not the user's input at fault.
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Writes `content` to `path` as described above ("-": standard output). Throws WriteError naming
/// the output and the system's reason.
void WriteOutput(const std::string& path, const std::string& content);

/// The same as WriteOutput for output written in pieces, as it is made: nothing of a regular file
/// changes before Commit(), and an object destroyed without it leaves no trace there.
class OutputFile {
public:
    /// Opens `path` ("-": standard output). Throws WriteError naming it.
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Appends `data` (buffered). Throws WriteError.
    void Write(std::string_view data);
    /// Writes what is buffered, closes the file and puts it in place. Throws WriteError.
    void Commit();

private:
    void Flush();
    [[noreturn]] void Fail(int err) const;

    std::string path_;
    int fd_ = -1;
    bool ownsFd_ = false;  // closed here (not a standard stream)
    std::unique_ptr<class ReplacementFile> file_;
    std::string buffer_;
};

/// The same as WriteOutput for a named file.
void WriteFileAtomically(const std::string& path, const std::string& content);

/// Throws WriteError when `path` could not be written later: its directory is missing or not
/// writable, or it names a directory. Creates and removes a temporary file beside a regular file;
/// a device, FIFO or socket is only checked for write permission ("-" always passes).
void CheckWritable(const std::string& path);

/// True when the two names stand for the same file (device and inode, links followed). Character
/// devices are never the same file here: a terminal is both standard input and output. "-" stands
/// for standard input or output, as `isOutput` says.
bool IsSameFile(const std::string& input, const std::string& output);

/// For writers that need a file name to write to (GDAL, dxflib): a temporary file beside the
/// target that Commit() moves into place with the rules above. Until then the temporary file is
/// removed by the destructor and by SIGINT/SIGTERM. A target that is a device, FIFO or socket is
/// written directly: Path() is then the target itself and Commit() does nothing.
class ReplacementFile {
public:
    /// `suffix` ends the temporary name (some writers choose their format by the extension).
    explicit ReplacementFile(const std::string& target, const std::string& suffix = "");
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    /// Where the writer writes.
    const std::string& Path() const { return path_; }
    /// True when the target is written directly (a device, FIFO or socket).
    bool InPlace() const { return inPlace_; }
    /// Flushes the written file to disk, gives it the target's permission bits and renames it over
    /// the target. Throws WriteError naming the target.
    void Commit();

private:
    std::string target_;  // the name the user gave
    std::string final_;   // the file that is replaced: the link's target for a link
    std::string path_;
    unsigned mode_ = 0;             // permission bits the file gets at Commit()
    long owner_ = -1, group_ = -1;  // kept by Commit() when run as root; -1: a new file
    bool inPlace_ = false;
    bool committed_ = false;
    int slot_ = -1;  // in the list that the signal handler removes
};

}  // namespace geomfit
