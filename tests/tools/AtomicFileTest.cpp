// The output routine as the GIS writers use it: a temporary file that a writer fills by name and
// that Commit() moves into place. What the program's own outputs do is tested end to end by
// geomfit_output_test.py; here are the paths a writer takes that the program cannot be made to
// take on demand: an exception between creation and Commit(), and a signal in the same place.

#include "AtomicFile.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using geomfit::ReplacementFile;

// Run as a background job of a shell, the tests start with SIGINT ignored, and the handler is
// then rightly left out; a program started by a user has the default, as the tests take it here.
[[maybe_unused]] const bool kDefaultSignals = [] {
    for (const int sig : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) std::signal(sig, SIG_DFL);
    }
    return true;
}();

class ReplacementFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "geomfit-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string Read(const std::string& path) {
        std::ostringstream s;
        s << std::ifstream(path).rdbuf();
        return s.str();
    }
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir_)) {
            if (e.path().filename().string().find(".tmp-") != std::string::npos) left.push_back(e.path());
        }
        return left;
    }

    fs::path dir_;
};

TEST_F(ReplacementFileTest, ExceptionBeforeCommitKeepsTheOldFileAndRemovesTheTemporary) {
    Write(Path("out.gpkg"), "old");
    try {
        ReplacementFile out(Path("out.gpkg"), ".gpkg");
        EXPECT_EQ(fs::path(out.Path()).extension(), ".gpkg");  // writers that choose by extension
        EXPECT_EQ(fs::path(out.Path()).parent_path(), dir_);   // beside it: the rename stays atomic
        Write(out.Path(), "half");
        throw std::runtime_error("the writer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Read(Path("out.gpkg")), "old");
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(ReplacementFileTest, CommitReplacesTheLinksTargetKeepingModeAndLink) {
    fs::create_directory(dir_ / "real");
    Write(Path("real/out.dxf"), "old");
    chmod(Path("real/out.dxf").c_str(), 0604);
    fs::create_symlink("real/out.dxf", dir_ / "link.dxf");
    {
        ReplacementFile out(Path("link.dxf"), ".dxf");
        EXPECT_EQ(fs::path(out.Path()).parent_path(), dir_ / "real");
        Write(out.Path(), "new");
        out.Commit();
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.dxf"));
    EXPECT_EQ(Read(Path("real/out.dxf")), "new");
    struct stat st {};
    ASSERT_EQ(stat(Path("real/out.dxf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(ReplacementFileTest, FifoIsWrittenInPlace) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    ReplacementFile out(Path("pipe"));
    EXPECT_TRUE(out.InPlace());
    EXPECT_EQ(out.Path(), Path("pipe"));
    out.Commit();
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
}

// A child process makes the temporary file and is ended by the signal; the file must be gone and
// the child must have died of the signal, as it would have without the handler.
TEST_F(ReplacementFileTest, SignalRemovesTheTemporaryAndStillEndsTheProgram) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        Write(Path("out.txt"), "old");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ReplacementFile out(Path("out.txt"));
            Write(out.Path(), "half");
            raise(sig);
            _exit(0);  // not reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(Read(Path("out.txt")), "old");
        EXPECT_TRUE(Temporaries().empty());
    }
}

TEST_F(ReplacementFileTest, SameFileThroughLinks) {
    Write(Path("in.txt"), "x");
    fs::create_symlink("in.txt", dir_ / "link.txt");
    fs::create_hard_link(dir_ / "in.txt", dir_ / "hard.txt");
    EXPECT_TRUE(geomfit::IsSameFile(Path("in.txt"), Path("link.txt")));
    EXPECT_TRUE(geomfit::IsSameFile(Path("link.txt"), Path("hard.txt")));
    EXPECT_FALSE(geomfit::IsSameFile(Path("in.txt"), Path("absent.txt")));
    EXPECT_FALSE(geomfit::IsSameFile(Path("in.txt"), "-"));
}

}  // namespace
