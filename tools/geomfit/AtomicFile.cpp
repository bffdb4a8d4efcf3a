// Temporary files come from mkstemp, so two runs writing beside each other never collide. Their
// names are kept in a fixed table that a SIGINT/SIGTERM handler can walk without allocating: the
// handler removes them and lets the signal end the program as it would have.

#include "AtomicFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <iostream>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace geomfit {

namespace {

constexpr int kMaxLinks = 40;                       // as the kernel's limit on links followed in one lookup
constexpr std::size_t kTemporarySuffixLength = 11;  // ".tmp-XXXXXX"

std::string Reason(int err) {
    return std::strerror(err);
}

[[noreturn]] void Fail(const std::string& path, int err) {
    throw WriteError(fmt::format("cannot write {}: {}", path, Reason(err)));
}

// ---- Temporary files removed on SIGINT and SIGTERM ----

struct PendingFile {
    std::atomic<int> used{0};
    std::array<char, PATH_MAX> path{};
};
std::array<PendingFile, 32> pending;  // more at once than geomfit ever writes
std::mutex pendingLock;

extern "C" void RemovePendingAndDie(int sig) {
    for (PendingFile& p : pending) {
        if (p.used.load(std::memory_order_acquire) != 0) unlink(p.path.data());
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered when the handler returns: the program ends by the signal
}

void InstallSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int sig : {SIGINT, SIGTERM}) {
            struct sigaction old {};
            sigaction(sig, nullptr, &old);
            if (old.sa_handler != SIG_DFL) continue;  // ignored (nohup) or handled by someone else
            struct sigaction act {};
            act.sa_handler = RemovePendingAndDie;
            sigemptyset(&act.sa_mask);
            act.sa_flags = SA_RESTART;
            sigaction(sig, &act, nullptr);
        }
    });
}

int Register(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    InstallSignalHandlers();
    const std::lock_guard<std::mutex> hold(pendingLock);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].used.load(std::memory_order_relaxed) != 0) continue;
        std::memcpy(pending[i].path.data(), path.c_str(), path.size() + 1);
        pending[i].used.store(1, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;  // still removed by the destructor, only not by a signal
}

void Unregister(int slot) {
    if (slot >= 0) pending[static_cast<std::size_t>(slot)].used.store(0, std::memory_order_release);
}

// ---- What a name stands for ----

enum class Kind { Missing, Regular, InPlace, Directory, BlockDevice };

struct Resolved {
    Kind kind = Kind::Missing;
    std::string file;  // for Regular and Missing: the file to replace, links followed
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name at the end of a chain of symbolic links, which need not exist yet (a dangling link
// makes its target).
std::string FollowLinks(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n < 0) Fail(path, errno);
        target.resize(static_cast<std::size_t>(n));
        p = target.front() == '/' ? target : DirectoryOf(p) + "/" + target;
    }
    Fail(path, ELOOP);
}

mode_t NewFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

Resolved Resolve(const std::string& path) {
    if (path.empty()) throw WriteError("cannot write a file with an empty name");
    Resolved r;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) Fail(path, errno);
        r.file = FollowLinks(path);
        r.mode = NewFileMode();
        return r;
    }
    if (S_ISDIR(st.st_mode)) {
        r.kind = Kind::Directory;
    } else if (S_ISBLK(st.st_mode)) {
        r.kind = Kind::BlockDevice;
    } else if (S_ISREG(st.st_mode)) {
        r.kind = Kind::Regular;
        r.file = FollowLinks(path);
        r.mode = st.st_mode & 07777;
        r.uid = st.st_uid;
        r.gid = st.st_gid;
    } else {
        r.kind = Kind::InPlace;  // character device, FIFO, socket
        r.file = path;
    }
    return r;
}

void CheckKind(const std::string& path, const Resolved& r) {
    if (r.kind == Kind::Directory) throw WriteError(fmt::format("cannot write {}: is a directory", path));
    if (r.kind == Kind::BlockDevice) {
        // A disk is not where a report or a program belongs: refused rather than overwritten.
        throw WriteError(fmt::format("cannot write {}: is a block device", path));
    }
}

constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;

void WriteAll(int fd, std::string_view content, int* err) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *err = n < 0 ? errno : EIO;
            return;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// A socket is written by connecting to it: open() refuses sockets.
int OpenInPlace(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        for (const int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
            const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
            if (fd < 0) return -1;
            if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
            const int err = errno;
            close(fd);
            errno = err;
            if (err != EPROTOTYPE) return -1;
        }
        return -1;
    }
    return open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

// The descriptor, 1 or 2, that already has `path` open as a regular file (/dev/stdout while
// standard output goes to a file): written through it, so that a shell's `>>` appends and the
// file the shell opened is the one that gets the output, not a file renamed over it.
int OpenAsStandardStream(const std::string& path) {
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return -1;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (fstat(fd, &open) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino) return fd;
    }
    return -1;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& target, const std::string& suffix) : target_(target) {
    const Resolved r = Resolve(target);
    CheckKind(target, r);
    if (r.kind == Kind::InPlace) {
        inPlace_ = true;
        path_ = target;
        return;
    }
    final_ = r.file;
    mode_ = r.mode;
    if (r.kind == Kind::Regular) {
        owner_ = static_cast<long>(r.uid);
        group_ = static_cast<long>(r.gid);
    }
    // Beside the final file, so that the rename stays on one file system and is atomic. A name
    // near the length limit leaves no room for the temporary's suffix: the folder's name then.
    const std::size_t slash = final_.rfind('/');
    const std::size_t baseLength = final_.size() - (slash == std::string::npos ? 0 : slash + 1);
    std::string name =
        (baseLength + suffix.size() + kTemporarySuffixLength > NAME_MAX ? DirectoryOf(final_) + "/" : final_) +
        ".tmp-XXXXXX" + suffix;
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) Fail(target, errno);
    close(fd);  // private (mode 0600) while it is written; Commit() gives it its bits
    path_ = name;
    slot_ = Register(path_);
}

ReplacementFile::~ReplacementFile() {
    if (inPlace_ || committed_) return;
    unlink(path_.c_str());
    Unregister(slot_);
}

void ReplacementFile::Commit() {
    if (inPlace_ || committed_) return;
    // Written by name (by another library, maybe), so the file is opened again to flush it.
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(target_, errno);
    // The old file's bits or the umask's, set only now: a read-only target must not make the
    // temporary file unwritable to the writer. As root, an existing file also keeps its owner.
    // The owner first: changing it clears set-user-ID bits that the mode then restores.
    int err = 0;
    if (owner_ >= 0 && geteuid() == 0 && fchown(fd, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0) {
        err = errno;
    }
    if (err == 0 && fchmod(fd, static_cast<mode_t>(mode_)) != 0) err = errno;
    if (err == 0 && fsync(fd) != 0) err = errno;
    close(fd);
    if (err == 0 && std::rename(path_.c_str(), final_.c_str()) != 0) err = errno;
    if (err != 0) Fail(target_, err);  // the destructor removes the temporary file
    committed_ = true;
    Unregister(slot_);
    // The rename itself reaches the disk with the directory.
    const int dir = open(DirectoryOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
    if (path == "-") {
        // What went through the streams goes first.
        std::cout.flush();
        std::fflush(stdout);
        fd_ = STDOUT_FILENO;
        return;
    }
    const int stream = OpenAsStandardStream(path);
    if (stream >= 0) {
        std::fflush(stream == STDOUT_FILENO ? stdout : stderr);
        fd_ = stream;
        return;
    }
    file_ = std::make_unique<ReplacementFile>(path);
    fd_ = file_->InPlace() ? OpenInPlace(path) : open(file_->Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) geomfit::Fail(path, errno);
    ownsFd_ = true;
}

OutputFile::~OutputFile() {
    if (ownsFd_ && fd_ >= 0) close(fd_);
}

void OutputFile::Fail(int err) const {
    if (path_ == "-") throw WriteError(fmt::format("cannot write to standard output: {}", Reason(err)));
    geomfit::Fail(path_, err);
}

void OutputFile::Flush() {
    int err = 0;
    WriteAll(fd_, buffer_, &err);
    buffer_.clear();
    if (err != 0) Fail(err);
}

void OutputFile::Write(std::string_view data) {
    if (buffer_.size() + data.size() > kWriteBuffer) Flush();
    if (data.size() < kWriteBuffer) {
        // Whole at once rather than doubled up to its size: each step would copy what it holds
        // and fault in fresh pages.
        if (buffer_.capacity() < kWriteBuffer) buffer_.reserve(kWriteBuffer);
        buffer_.append(data);
        return;
    }
    int err = 0;
    WriteAll(fd_, data, &err);
    if (err != 0) Fail(err);
}

void OutputFile::Commit() {
    Flush();
    if (ownsFd_) {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0 && errno != EINTR) Fail(errno);
    }
    if (file_) file_->Commit();
}

void WriteOutput(const std::string& path, const std::string& content) {
    OutputFile out(path);
    out.Write(content);
    out.Commit();
}

void WriteFileAtomically(const std::string& path, const std::string& content) {
    WriteOutput(path, content);
}

void CheckWritable(const std::string& path) {
    if (path == "-") return;
    const Resolved r = Resolve(path);
    CheckKind(path, r);
    if (r.kind == Kind::InPlace) {
        // Opening a FIFO to try it would wait for a reader.
        if (access(path.c_str(), W_OK) != 0) Fail(path, errno);
        return;
    }
    const ReplacementFile probe(path);  // made and removed again
}

bool IsSameFile(const std::string& input, const std::string& output) {
    if (output == "-") return false;  // the shell has opened (and maybe emptied) it already
    struct stat in {
    }, out{};
    const bool haveIn = input == "-" ? fstat(STDIN_FILENO, &in) == 0 : stat(input.c_str(), &in) == 0;
    if (!haveIn || stat(output.c_str(), &out) != 0) return false;
    if (S_ISCHR(out.st_mode)) return false;
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace geomfit
