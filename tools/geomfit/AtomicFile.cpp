// Temporary files come from mkstemp, so two runs writing beside each other never collide.

#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace geomfit {

namespace {

// mkstemp creates the temporary file exclusively, in the target's directory so that the final
// rename stays on one file system and is atomic.
int CreateTemporaryBeside(const std::string& path, std::vector<char>* tmpName) {
    tmpName->assign(path.begin(), path.end());
    const std::string suffix = ".tmp-XXXXXX";
    tmpName->insert(tmpName->end(), suffix.begin(), suffix.end());
    tmpName->push_back('\0');
    const int fd = mkstemp(tmpName->data());
    if (fd < 0) throw WriteError(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    return fd;
}

}  // namespace

void CheckWritable(const std::string& path) {
    struct stat st {};
    if (path.empty()) throw WriteError("cannot write a file with an empty name");
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw WriteError(fmt::format("cannot write {}: is a directory", path));
    }
    std::vector<char> tmpName;
    const int fd = CreateTemporaryBeside(path, &tmpName);
    close(fd);
    std::remove(tmpName.data());
}

void WriteFileAtomically(const std::string& path, const std::string& content) {
    std::vector<char> tmpName;
    const int fd = CreateTemporaryBeside(path, &tmpName);
    fchmod(fd, 0644);  // mkstemp makes the file private; the result is an ordinary output file

    const char* data = content.data();
    std::size_t left = content.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    const int savedErrno = errno;
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok && std::rename(tmpName.data(), path.c_str()) == 0) return;
    const int err = ok ? errno : savedErrno;
    std::remove(tmpName.data());
    throw WriteError(fmt::format("cannot write {}: {}", path, std::strerror(err)));
}

}  // namespace geomfit
