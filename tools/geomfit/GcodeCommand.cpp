// The `geomfit gcode` command: options, reading (zlib reads plain and gzip input alike), fitting
// the runs on a pool of standard threads, writing, and the summary on standard error. The input
// streams through a window of runs: the scanner hands each run over as it is complete, threads
// fit them, and the output is written in file order as soon as the first runs of the window are
// done, so neither the output nor memory depends on the number of threads or the file's size.

#include "GcodeCommand.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

#include "AtomicFile.h"
#include "GcodeModel.h"
#include "GcodeWriter.h"
#include "Heap.h"
#include "PointReader.h"
#include "RunFit.h"

namespace geomfit {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr std::int64_t kProgressBytes = 1000000;  // input before a progress bar is worth showing
constexpr std::int32_t kMaxXyDecimals = 9;
constexpr std::size_t kGzipBuffer = std::size_t{1} << 17;
// The window of runs read ahead of the output: enough to keep every thread busy while the first
// run of the window is still being fitted, little enough to keep memory small.
constexpr std::size_t kRunsPerThread = 64;
constexpr std::size_t kWindowBytes = std::size_t{4} << 20;
// What a move of a run takes besides its text, with its fit and its new text (measured: a run of
// 300 000 moves took 69 MiB).
constexpr std::size_t kBytesPerMove = 200;
// Text between runs is handed on in pieces of at most this size (a file with few runs, say).
constexpr std::size_t kTextPiece = std::size_t{1} << 20;
// The heap prepared in advance: about what the window takes at its largest.
constexpr std::size_t kPreparedHeap = std::size_t{8} << 20;
constexpr std::size_t kHeapPerInputByte = 8;
// Standard input kept in memory for its second reading up to this size, in a temporary file beyond.
constexpr std::size_t kKeptInMemory = std::size_t{4} << 20;
// Z-changing extruding moves worth a hint at --helical: a vase's single turn has about this many.
constexpr std::int64_t kManyZMoves = 100;

// The input, read twice: once for what the whole file says about its numbers, once to weld. A
// regular file is read again from where it started; anything else (a pipe, a terminal) is kept
// in an unnamed temporary file while it is read the first time.
class Input {
public:
    explicit Input(const std::string& path) : name_(path == "-" ? "<stdin>" : path) {
        fd_ = path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            const int err = errno;
            throw InputError(fmt::format("{}: cannot open the file: {}", name_, std::strerror(err)));
        }
        struct stat info {};
        if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
            start_ = lseek(fd_, 0, SEEK_CUR);
            size_ = info.st_size;
        }
    }
    ~Input() {
        Close();
        if (spool_ != nullptr) std::fclose(spool_);
        close(fd_);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    /// Bytes of a regular file (compressed when it is), -1 for anything else.
    std::int64_t Size() const { return size_; }

    gcode::ReadFunction First() {
        Open();
        return [this](char* buffer, std::size_t size) {
            const std::size_t n = Read(buffer, size);
            if (start_ < 0) Keep(std::string_view(buffer, n));
            return n;
        };
    }

    gcode::ReadFunction Second() {
        Close();
        if (spool_ != nullptr) {
            if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0) SpoolFailed();
            return [this](char* buffer, std::size_t size) {
                const std::size_t n = std::fread(buffer, 1, size, spool_);
                if (n == 0 && std::ferror(spool_) != 0) {
                    throw InputError(fmt::format("{}: cannot read: {}", name_, std::strerror(errno)));
                }
                return n;
            };
        }
        if (start_ < 0) return gcode::ReadString(kept_);
        if (lseek(fd_, start_, SEEK_SET) < 0) {
            throw InputError(fmt::format("{}: cannot read: {}", name_, std::strerror(errno)));
        }
        Open();
        return [this](char* buffer, std::size_t size) { return Read(buffer, size); };
    }

private:
    // Input that cannot be read again: small input stays in memory, more goes to a file.
    void Keep(std::string_view text) {
        if (spool_ == nullptr && kept_.size() + text.size() <= kKeptInMemory) {
            kept_ += text;
            return;
        }
        if (spool_ == nullptr) {
            spool_ = std::tmpfile();
            if (spool_ == nullptr) SpoolFailed();
            Spool(kept_);
            std::string().swap(kept_);
        }
        Spool(text);
    }
    void Spool(std::string_view text) {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), spool_) != text.size()) SpoolFailed();
    }
    [[noreturn]] void SpoolFailed() const {
        throw WriteError(fmt::format("cannot keep {} in a temporary file: {}", name_, std::strerror(errno)));
    }
    void Open() {
        const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        gz_ = fd < 0 ? nullptr : gzdopen(fd, "rb");
        if (gz_ == nullptr) {
            if (fd >= 0) close(fd);
            throw InputError(fmt::format("{}: cannot open the file", name_));
        }
        gzbuffer(gz_, 1 << 17);
    }
    void Close() {
        if (gz_ != nullptr) gzclose(gz_);
        gz_ = nullptr;
    }
    std::size_t Read(char* buffer, std::size_t size) {
        const int n = gzread(gz_, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1 << 30)));
        if (n < 0) {
            int code = 0;
            throw InputError(fmt::format("{}: cannot read: {}", name_, gzerror(gz_, &code)));
        }
        return static_cast<std::size_t>(n);
    }

    std::string name_;
    int fd_ = -1;
    off_t start_ = -1;  // where a regular file starts; -1: read it once only
    std::int64_t size_ = -1;
    std::string kept_;
    std::FILE* spool_ = nullptr;
    gzFile gz_ = nullptr;
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where the output goes: the file as it is, or compressed in gzip format, as a `.gz` name promises
// (and as the reading side takes).
class Output {
public:
    Output(const std::string& path, bool gzip) : file_(path), path_(path), gzip_(gzip) {
        if (!gzip_) return;
        constexpr int kGzipWindow = 15 + 16;  // the largest window, with a gzip header and trailer
        constexpr int kMemLevel = 8;
        if (deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw WriteError(fmt::format("cannot write {}: cannot start compressing", path_));
        }
        buffer_.resize(kGzipBuffer);
    }
    ~Output() {
        if (gzip_) deflateEnd(&z_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Write(std::string_view text) {
        written_ += static_cast<std::int64_t>(text.size());
        if (!gzip_) return file_.Write(text);
        // zlib counts in 32 bits: larger pieces go through in parts.
        constexpr std::size_t kPart = std::size_t{1} << 30;
        while (!text.empty()) {
            const std::size_t part = std::min(kPart, text.size());
            Deflate(text.substr(0, part), Z_NO_FLUSH);
            text.remove_prefix(part);
        }
    }
    void Commit() {
        if (gzip_) Deflate({}, Z_FINISH);
        file_.Commit();
    }
    std::int64_t Written() const { return written_; }

private:
    void Deflate(std::string_view text, int flush) {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z_.avail_in = static_cast<uInt>(text.size());
        int rc = Z_OK;
        do {
            z_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
            z_.avail_out = static_cast<uInt>(buffer_.size());
            rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) throw WriteError(fmt::format("cannot write {}: compression failed", path_));
            file_.Write(std::string_view(buffer_.data(), buffer_.size() - z_.avail_out));
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }

    OutputFile file_;
    std::string path_;
    bool gzip_;
    z_stream z_{};
    std::string buffer_;
    std::int64_t written_ = 0;
};

class RunProgress {
public:
    explicit RunProgress(bool shown) : shown_(shown) {}
    void Show(std::int64_t done, std::int64_t total) {
        if (!shown_ || total <= 0) return;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == last_) return;
        last_ = percent;
        const int filled = percent * 40 / 100;
        std::fprintf(stderr,
                     "\r[%s%s] %3d%% of %.1f MB",
                     std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(40 - filled), ' ').c_str(),
                     percent,
                     static_cast<double>(total) / 1e6);
        std::fflush(stderr);
    }
    void Finish() {
        if (shown_ && last_ >= 0) std::fprintf(stderr, "\n");
    }

private:
    bool shown_;
    int last_ = -1;
};

// "MM_PER_SEGMENT[,MIN_SEGMENTS]" of --firmware-arcs; the error message, empty when it is valid.
std::string ParseFirmwareArcs(const std::string& text, double* length, std::int32_t* minSegments) {
    const std::size_t comma = text.find(',');
    const std::string first = text.substr(0, comma);
    double mm = 0.0;
    long count = 0;
    std::size_t used = 0;
    try {
        mm = std::stod(first, &used);
        if (used != first.size() || !(mm > 0.0) || !std::isfinite(mm)) throw std::invalid_argument(first);
        if (comma != std::string::npos) {
            const std::string second = text.substr(comma + 1);
            count = std::stol(second, &used);
            if (used != second.size() || count < 0 || count > 100000) throw std::invalid_argument(second);
        }
    } catch (const std::exception&) {
        return "expected MM_PER_SEGMENT[,MIN_SEGMENTS]: a positive length in mm and a count from 0 to 100000, as "
               "in 1 or 1,24";
    }
    if (length != nullptr) *length = mm;
    if (minSegments != nullptr) *minSegments = static_cast<std::int32_t>(count);
    return std::string();
}

// Decimal places that keep rounding well inside the tolerance: a tenth of it at most.
std::int32_t DecimalsFor(double tolerance) {
    return static_cast<std::int32_t>(std::ceil(std::log10(10.0 / tolerance) - 1e-9));
}

}  // namespace

CLI::App* AddGcodeCommand(CLI::App& app, GcodeOptions* o) {
    CLI::App* cmd =
        app.add_subcommand("gcode", "Weld runs of short G1 moves in sliced G-code into G2/G3 arcs within a tolerance");
    cmd->add_option("FILE", o->input, "G-code file (.gz read directly), or - for standard input")
        ->capture_default_str();
    CLI::Option* output =
        cmd->add_option("--output,-o", o->output, "Output file, or - for standard output")->capture_default_str();
    cmd->add_flag("--in-place,-i",
                  o->inPlace,
                  "Replace FILE with the result (as slicers' post-processing expects), keeping its permissions; "
                  "FILE stays as it was when anything fails")
        ->excludes(output);
    cmd->add_option("--tolerance,-w", o->tolerance, "Largest distance of an original vertex from the new path, mm")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    cmd->add_option("--path-tolerance",
                    o->pathTolerance,
                    "Largest distance of the new path from the original moves between their vertices, mm")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    cmd->add_option("--extrusion-rate-limit",
                    o->rateLimit,
                    "Extrusion per mm may vary by this many per cent within one welded run")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_flag("--travel", o->travel, "Also weld runs of G1 moves that do not extrude");
    cmd->add_flag("--helical",
                  o->helical,
                  "Also weld extruding moves that change Z steadily (spiral vase) into arcs with Z; only for "
                  "firmware that draws them");
    cmd->add_option("--firmware-arcs",
                    o->firmwareArcs,
                    "MM_PER_SEGMENT[,MIN_SEGMENTS]: write an arc only where the firmware's chords of it (its arc "
                    "segment length, at least MIN_SEGMENTS of them) hold every original vertex")
        ->check([](const std::string& text) { return ParseFirmwareArcs(text, nullptr, nullptr); });
    cmd->add_option("--arc-format", o->arcFormat, "Arcs with a centre (I J) or a signed radius (R)")
        ->check(CLI::IsMember({"ij", "r"}))
        ->capture_default_str();
    cmd->add_option("--max-arc-radius", o->maxArcRadius, "Larger arcs are written as segments, mm")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    cmd->add_option("--min-arc-length", o->minArcLength, "Shorter arcs are written as segments, mm")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_option("--threads,-j", o->threads, "Threads fitting runs (0: one per core)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_flag("--progress", o->progress, "Always show a progress bar on standard error");
    cmd->add_flag("--no-progress", o->noProgress, "Never show a progress bar");
    cmd->add_flag("--quiet,-q", o->quiet, "No summary on standard error");
    cmd->footer("Example:\n  geomfit gcode examples/part_layers.gcode -o welded.gcode --tolerance 0.025");
    return cmd;
}

// A run on its way through the pipeline, with the text before it: scanned, fitted, written to
// its own text. A piece of text with no run after it has no moves.
struct Job {
    std::string before;
    gcode::Run run;
    ZuvUz::RunFitResult fit;
    std::string text;
    gcode::WriteStats stats;
    bool done = false;

    /// About the memory the job takes at its largest, fitted and written.
    std::size_t Weight() const { return before.size() + run.text.size() + run.lines.size() * kBytesPerMove; }
};

int RunGcodeCommand(const GcodeOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    GcodeOptions o = options;
    if (o.inPlace) {
        if (o.input == "-") throw InputError("--in-place needs a FILE to replace");
        o.output = o.input;
    } else if (IsSameFile(o.input, o.output)) {
        throw InputError(fmt::format("{}: is the input file; name another output (or --in-place)", o.output));
    }
    CheckWritable(o.output);
    std::size_t threads = o.threads > 0 ? static_cast<std::size_t>(o.threads) : std::thread::hardware_concurrency();
    threads = std::max<std::size_t>(1, threads);
    const std::string inputName = o.input == "-" ? "<stdin>" : o.input;

    gcode::ScanOptions scanOptions;
    scanOptions.toleranceMm = o.tolerance;
    scanOptions.rateLimit = o.rateLimit / 100.0;
    scanOptions.travel = o.travel;
    scanOptions.helical = o.helical;
    double firmwareSegment = 0.0;
    std::int32_t firmwareMinSegments = 0;
    if (!o.firmwareArcs.empty()) ParseFirmwareArcs(o.firmwareArcs, &firmwareSegment, &firmwareMinSegments);
    scanOptions.threads = static_cast<std::int32_t>(threads);

    // First reading: the decimals of the whole file fix the output's grid, which every run is
    // fitted on, and a file without moves is refused before anything is written.
    Input input(o.input);
    // Runs, fits and output text come and go in the window: a heap prepared for them once costs
    // less than faulting their pages in again and again (measured, see bench/README.md).
    PrepareHeap(input.Size() >= 0 ? std::min(kPreparedHeap, static_cast<std::size_t>(input.Size()) * kHeapPerInputByte)
                                  : kPreparedHeap);
    // Both readings read into the same memory: freed in between, a buffer this large would go
    // back to the system and fault in page by page again.
    gcode::LineBuffer lineBuffer;
    scanOptions.lineBuffer = &lineBuffer;
    const gcode::FileFacts facts = gcode::ReadFacts(input.First(), scanOptions);
    if (!facts.hasMoves) {
        // Binary data or a table of numbers: copying it through would only hide the mistake.
        throw InputError(fmt::format("{}: no G-code moves found; is this G-code?", inputName));
    }
    const auto factsAt = std::chrono::steady_clock::now();

    gcode::WriteOptions writeOptions;
    ZuvUz::RunFitOptions fitMm, fitInches;
    scanOptions.onDecimals = [&](std::int32_t xyDecimals, std::int32_t eDecimals, bool inches) {
        const double smallestTolerance = inches ? o.tolerance / kMmPerInch : o.tolerance;
        writeOptions.xyDecimals = std::min(kMaxXyDecimals, std::max(xyDecimals, DecimalsFor(smallestTolerance)));
        writeOptions.eDecimals = eDecimals;
        writeOptions.arcRadius = o.arcFormat == "r";
        writeOptions.firmwareSegmentMm = firmwareSegment;
        writeOptions.firmwareMinSegments = firmwareMinSegments;
        fitMm.strategy = ZuvUz::GeometryUtils::FittingStrategy::LineOrArc;
        fitMm.pinEnds = true;
        fitMm.mergeElements = true;
        fitMm.polylineTolerance = o.pathTolerance;
        fitMm.grid = std::pow(10.0, -writeOptions.xyDecimals);
        fitMm.maxArcRadius = o.maxArcRadius;
        fitMm.minArcLength = o.minArcLength;
        fitMm.firmwareSegmentLength = firmwareSegment;
        fitMm.firmwareMinSegments = firmwareMinSegments;
        fitInches = fitMm;
        fitInches.firmwareSegmentLength = firmwareSegment / kMmPerInch;
        fitInches.maxArcRadius = o.maxArcRadius / kMmPerInch;
        fitInches.minArcLength = o.minArcLength / kMmPerInch;
        fitInches.polylineTolerance = o.pathTolerance / kMmPerInch;
    };

    Output out(o.output, o.output != "-" && EndsWith(o.output, ".gz"));
    const bool showProgress =
        o.progress || (!o.noProgress && isatty(STDERR_FILENO) != 0 && facts.bytes > kProgressBytes);
    RunProgress bar(showProgress);

    // The window: jobs from sequence number `first` on, fitted by whichever thread claims them
    // first (`next`), written by the scanning thread in order as soon as they are done.
    std::deque<std::unique_ptr<Job>> window;
    std::size_t first = 0, next = 0, windowBytes = 0;
    bool finished = false;
    std::mutex lock;
    std::condition_variable ready, completed;
    std::exception_ptr failure;
    gcode::WriteStats stats;
    std::int64_t runs = 0, read = 0;
    std::int64_t closePoints = 0, closeSplits = 0, splits = 0, failedPieces = 0;
    std::unique_ptr<Job> pending = std::make_unique<Job>();

    auto fit = [&](Job* job) {
        if (job->run.lines.empty()) return;  // text only
        try {
            ZuvUz::RunFitting::Fit(job->run.points, job->run.inches ? fitInches : fitMm, &job->fit, nullptr);
            job->text.reserve(job->run.text.size());  // welded text is rarely longer than the moves it replaces
            gcode::WriteRun(job->run, job->fit, writeOptions, &job->text, &job->stats);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(lock);
            if (!failure) failure = std::current_exception();
        }
    };
    auto work = [&] {
        std::unique_lock<std::mutex> hold(lock);
        while (true) {
            ready.wait(hold, [&] { return next < first + window.size() || finished; });
            if (next >= first + window.size()) return;
            Job* job = window[next++ - first].get();
            hold.unlock();
            fit(job);
            hold.lock();
            job->done = true;
            completed.notify_all();
        }
    };
    auto emit = [&](const Job& job) {
        out.Write(job.before);
        read += static_cast<std::int64_t>(job.before.size() + job.run.text.size());
        if (!job.run.lines.empty()) {
            out.Write(job.text);
            ++runs;
            stats.movesIn += job.stats.movesIn;
            stats.movesOut += job.stats.movesOut;
            stats.arcsOut += job.stats.arcsOut;
            closePoints += job.fit.closePoints;
            closeSplits += job.fit.closeSplits;
            splits += job.fit.splits;
            failedPieces += job.fit.failedPieces;
        }
        bar.Show(read, facts.bytes);
    };
    // Writes the finished jobs at the front of the window; while the window holds more than it
    // may (with `all`, anything), fits a job itself or waits for one.
    auto settle = [&](bool all) {
        std::unique_lock<std::mutex> hold(lock);
        while (true) {
            while (!window.empty() && window.front()->done) {
                const std::unique_ptr<Job> job = std::move(window.front());
                window.pop_front();
                ++first;
                windowBytes -= job->Weight();
                if (failure) continue;
                hold.unlock();
                emit(*job);
                hold.lock();
            }
            if (failure) std::rethrow_exception(failure);
            const bool full =
                all ? !window.empty() : window.size() > kRunsPerThread * threads || windowBytes > kWindowBytes;
            if (!full) return;
            if (next < first + window.size()) {
                Job* job = window[next++ - first].get();
                hold.unlock();
                fit(job);
                hold.lock();
                job->done = true;
            } else {
                completed.wait(hold);
            }
        }
    };
    auto submit = [&](std::unique_ptr<Job> job) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            windowBytes += job->Weight();
            window.push_back(std::move(job));
        }
        ready.notify_one();
        settle(false);
    };
    scanOptions.onText = [&](std::string_view text) {
        pending->before += text;
        if (pending->before.size() >= kTextPiece) submit(std::exchange(pending, std::make_unique<Job>()));
    };
    scanOptions.onRun = [&](gcode::Run&& run) {
        pending->run = std::move(run);
        submit(std::exchange(pending, std::make_unique<Job>()));
    };

    std::vector<std::thread> pool;
    // The pool stops (its jobs finished, later ones left) however the scan ends.
    auto stopPool = [&] {
        {
            const std::lock_guard<std::mutex> hold(lock);
            finished = true;
        }
        ready.notify_all();
        for (std::thread& t : pool) t.join();
        pool.clear();
    };
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    gcode::ScanResult scan;
    try {
        scan = gcode::Scan(input.Second(), facts, scanOptions);
        submit(std::move(pending));
        settle(true);
    } catch (...) {
        stopPool();
        throw;
    }
    stopPool();
    out.Commit();
    bar.Show(facts.bytes, facts.bytes);
    bar.Finish();
    const auto written = std::chrono::steady_clock::now();

    if (!o.quiet) {
        using Seconds = std::chrono::duration<double>;
        const double seconds = Seconds(written - started).count();
        const std::int64_t movesOut = scan.moves - stats.movesIn + stats.movesOut;
        std::string summary = fmt::format(
            "geomfit gcode: {} -> {}\n"
            "  moves:   {} -> {} ({} runs welded: {} moves -> {}, {} of them arcs)\n"
            "  bytes:   {} -> {} ({:.1f} %)\n"
            "  checked: every original vertex within {} mm of the new path, the new path within {} mm of "
            "the original moves\n"
            "  fitting: points too close for the fit: {} within tolerance of it, {} split the curve; {} other splits; "
            "{} pieces left as they were\n"
            "  time:    {:.3f} s (reading for the decimals {:.3f}, welding {:.3f} on {} threads)\n",
            o.input == "-" ? "<stdin>" : o.input,
            o.output == "-" ? "<stdout>" : o.output,
            scan.moves,
            movesOut,
            runs,
            stats.movesIn,
            stats.movesOut,
            stats.arcsOut,
            facts.bytes,
            out.Written(),
            facts.bytes == 0 ? 100.0 : 100.0 * static_cast<double>(out.Written()) / static_cast<double>(facts.bytes),
            o.tolerance,
            o.pathTolerance,
            closePoints,
            closeSplits,
            splits,
            failedPieces,
            seconds,
            Seconds(factsAt - started).count(),
            Seconds(written - factsAt).count(),
            threads);
        const double peak = PeakMemoryMiB();
        if (peak > 0.0) summary += fmt::format("  memory:  {:.1f} MiB at most\n", peak);
        if (scan.malformed > 0) {
            summary += fmt::format("  warning: {} malformed line(s) passed through unchanged (first: line {})\n",
                                   scan.malformed,
                                   scan.firstMalformedLine);
        }
        if (scan.ambiguousE > 0) {
            summary += fmt::format(
                "  warning: {} extruding move(s) not welded: G90/G91 after M82/M83 sets the extruder's mode on "
                "some firmware and not on others\n",
                scan.ambiguousE);
        }
        if (!o.helical && scan.zMoves >= kManyZMoves) {
            summary += fmt::format(
                "  note:    {} extruding moves change Z (a spiral vase?) and were not welded; --helical welds them "
                "into arcs with Z where the firmware draws those\n",
                scan.zMoves);
        }
        std::fputs(summary.c_str(), stderr);
    }
    return 0;
}

}  // namespace geomfit
