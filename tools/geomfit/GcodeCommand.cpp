// The `geomfit gcode` command: options, reading (zlib reads plain and gzip input alike), fitting
// the runs on a pool of standard threads, writing, and the summary on standard error. Each run's
// result goes to its own slot and the output is assembled in file order afterwards, so the
// output does not depend on the number of threads.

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
#include <fmt/format.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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
constexpr std::size_t kHeapPerInputByte = 8;
// Z-changing extruding moves worth a hint at --helical: a vase's single turn has about this many.
constexpr std::int64_t kManyZMoves = 100;

// The whole input, decompressed when it is gzip data.
std::string ReadInput(const std::string& path) {
    const std::string name = path == "-" ? "<stdin>" : path;
    errno = 0;
    gzFile f = path == "-" ? gzdopen(dup(STDIN_FILENO), "rb") : gzopen(path.c_str(), "rb");
    if (f == nullptr) {
        const int err = errno;
        throw InputError(err != 0 ? fmt::format("{}: cannot open the file: {}", name, std::strerror(err))
                                  : fmt::format("{}: cannot open the file", name));
    }
    gzbuffer(f, 1 << 17);
    std::string text;
    // One allocation of the file's size (a compressed file grows from there): growing a
    // string by doubling touches twice the memory, and fresh pages are not free.
    struct stat info {};
    if (path != "-" && stat(path.c_str(), &info) == 0 && info.st_size > 0)
        text.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<char> buffer(1 << 17);
    while (true) {
        const int n = gzread(f, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            int code = 0;
            const std::string message = gzerror(f, &code);
            gzclose(f);
            throw InputError(fmt::format("{}: cannot read: {}", name, message));
        }
        if (n == 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    gzclose(f);
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The output in gzip format, as a `.gz` name promises (and as the reading side takes).
std::string Gzip(const std::string& text, const std::string& path) {
    constexpr int kGzipWindow = 15 + 16;  // the largest window, with a gzip header and trailer
    constexpr int kMemLevel = 8;
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw WriteError(fmt::format("cannot write {}: cannot start compressing", path));
    }
    // zlib counts in 32 bits: larger outputs go through in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::string out;
    std::vector<char> buffer(1 << 17);
    std::size_t offset = 0;
    int rc = Z_OK;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH && rc != Z_STREAM_ERROR) {
        const std::size_t piece = std::min(kPiece, text.size() - offset);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + offset));
        z.avail_in = static_cast<uInt>(piece);
        offset += piece;
        flush = offset == text.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            rc = deflate(&z, flush);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0 && rc != Z_STREAM_ERROR);
    }
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw WriteError(fmt::format("cannot write {}: compression failed", path));
    return out;
}

class RunProgress {
public:
    explicit RunProgress(bool shown) : shown_(shown) {}
    void Show(std::size_t done, std::size_t total) {
        if (!shown_ || total == 0) return;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == last_) return;
        last_ = percent;
        const int filled = percent * 40 / 100;
        std::fprintf(stderr,
                     "\r[%s%s] %3d%% of %zu runs",
                     std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(40 - filled), ' ').c_str(),
                     percent,
                     total);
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
    cmd->add_option("--output,-o", o->output, "Output file, or - for standard output")->capture_default_str();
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

// A run on its way through the pipeline: scanned, fitted, written to its own text.
struct Job {
    gcode::Run run;
    ZuvUz::RunFitResult fit;
    std::string text;
    gcode::WriteStats stats;
};

int RunGcodeCommand(const GcodeOptions& o) {
    const auto started = std::chrono::steady_clock::now();
    if (IsSameFile(o.input, o.output)) {
        throw InputError(fmt::format("{}: is the input file; name another output", o.output));
    }
    CheckWritable(o.output);
    struct stat info {};
    if (o.input != "-" && stat(o.input.c_str(), &info) == 0 && info.st_size > 0) {
        // Runs, fits and output take about this much per byte of input, all told.
        PrepareHeap(static_cast<std::size_t>(info.st_size) * kHeapPerInputByte);
    }
    const std::string source = ReadInput(o.input);
    std::size_t threads = o.threads > 0 ? static_cast<std::size_t>(o.threads) : std::thread::hardware_concurrency();
    threads = std::max<std::size_t>(1, threads);

    // Runs are fitted and written on a pool of threads while the file is still being scanned:
    // the scanner hands each run over as soon as it is complete. Each run's text has its own
    // slot and the output is assembled in file order afterwards, so it does not depend on the
    // number of threads.
    gcode::WriteOptions writeOptions;
    ZuvUz::RunFitOptions fitMm, fitInches;
    std::deque<Job> jobs;  // grows at the back only: references to earlier jobs stay valid
    std::mutex lock;
    std::condition_variable ready;
    bool scanned = false;
    std::size_t next = 0;
    std::atomic<std::size_t> done{0};
    std::exception_ptr failure;

    gcode::ScanOptions scanOptions;
    scanOptions.toleranceMm = o.tolerance;
    scanOptions.rateLimit = o.rateLimit / 100.0;
    scanOptions.travel = o.travel;
    scanOptions.helical = o.helical;
    double firmwareSegment = 0.0;
    std::int32_t firmwareMinSegments = 0;
    if (!o.firmwareArcs.empty()) ParseFirmwareArcs(o.firmwareArcs, &firmwareSegment, &firmwareMinSegments);
    scanOptions.threads = static_cast<std::int32_t>(threads);
    scanOptions.onDecimals = [&](std::int32_t xyDecimals, std::int32_t eDecimals, bool inches) {
        // Runs are fitted on the output's grid, so the decimals must be known before the first.
        const double smallestTolerance = inches ? o.tolerance / kMmPerInch : o.tolerance;
        writeOptions.xyDecimals = std::min(kMaxXyDecimals, std::max(xyDecimals, DecimalsFor(smallestTolerance)));
        writeOptions.eDecimals = eDecimals;
        writeOptions.arcRadius = o.arcFormat == "r";
        writeOptions.firmwareSegmentMm = firmwareSegment;
        writeOptions.firmwareMinSegments = firmwareMinSegments;
        fitMm.strategy = ZuvUz::GeometryUtils::FittingStrategy::LineOrArc;
        fitMm.pinEnds = true;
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
    scanOptions.onRun = [&](gcode::Run&& run) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            jobs.emplace_back().run = std::move(run);
        }
        ready.notify_one();
    };

    const bool showProgress = o.progress || (!o.noProgress && isatty(STDERR_FILENO) != 0 &&
                                             static_cast<std::int64_t>(source.size()) > kProgressBytes);
    RunProgress bar(showProgress);
    auto work = [&](bool drawsProgress) {
        while (true) {
            Job* job = nullptr;
            bool all = false;
            {
                std::unique_lock<std::mutex> hold(lock);
                ready.wait(hold, [&] { return next < jobs.size() || scanned; });
                if (next >= jobs.size() || failure) return;
                job = &jobs[next++];
                all = scanned;
            }
            try {
                ZuvUz::RunFitting::Fit(job->run.points, job->run.inches ? fitInches : fitMm, &job->fit, nullptr);
                gcode::WriteRun(source, job->run, job->fit, writeOptions, &job->text, &job->stats);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock);
                if (!failure) failure = std::current_exception();
                next = jobs.size();
                return;
            }
            const std::size_t finished = ++done;
            if (drawsProgress && all) bar.Show(finished, jobs.size());
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, false);
    gcode::ScanResult scan;
    try {
        scan = gcode::Scan(source, scanOptions);
    } catch (...) {
        const std::lock_guard<std::mutex> hold(lock);
        failure = std::current_exception();
    }
    {
        const std::lock_guard<std::mutex> hold(lock);
        scanned = true;
    }
    ready.notify_all();
    const auto scannedAt = std::chrono::steady_clock::now();
    work(true);
    for (std::thread& t : pool) t.join();
    if (!failure) bar.Show(done, jobs.size());  // the other threads may have fitted the last runs
    bar.Finish();
    if (failure) std::rethrow_exception(failure);
    const auto fitted = std::chrono::steady_clock::now();
    if (scan.moves == 0) {
        // Binary data or a table of numbers: copying it through would only hide the mistake.
        throw InputError(
            fmt::format("{}: no G-code moves found; is this G-code?", o.input == "-" ? "<stdin>" : o.input));
    }

    // Assemble: everything between runs is copied as it stands.
    std::string out;
    out.reserve(source.size());
    gcode::WriteStats stats;
    std::size_t cursor = 0;
    std::int64_t closePoints = 0, closeSplits = 0, splits = 0, failedPieces = 0;
    for (const Job& job : jobs) {
        out.append(source, cursor, job.run.lines.front().begin - cursor);
        out += job.text;
        cursor = job.run.lines.back().begin + job.run.lines.back().size;
        stats.movesIn += job.stats.movesIn;
        stats.movesOut += job.stats.movesOut;
        stats.arcsOut += job.stats.arcsOut;
        closePoints += job.fit.closePoints;
        closeSplits += job.fit.closeSplits;
        splits += job.fit.splits;
        failedPieces += job.fit.failedPieces;
    }
    out.append(source, cursor, std::string::npos);
    WriteOutput(o.output, o.output != "-" && EndsWith(o.output, ".gz") ? Gzip(out, o.output) : out);
    const std::size_t total = jobs.size();

    if (!o.quiet) {
        using Seconds = std::chrono::duration<double>;
        const auto finished = std::chrono::steady_clock::now();
        const double seconds = Seconds(finished - started).count();
        const std::int64_t movesOut = scan.moves - stats.movesIn + stats.movesOut;
        std::string summary = fmt::format(
            "geomfit gcode: {} -> {}\n"
            "  moves:   {} -> {} ({} runs welded: {} moves -> {}, {} of them arcs)\n"
            "  bytes:   {} -> {} ({:.1f} %)\n"
            "  checked: every original vertex within {} mm of the new path, the new path within {} mm of "
            "the original moves\n"
            "  fitting: points too close for the fit: {} within tolerance of it, {} split the curve; {} other splits; "
            "{} pieces left as they were\n"
            "  time:    {:.3f} s (reading {:.3f} while fitting, fitting {:.3f} more on {} threads, writing {:.3f})\n",
            o.input == "-" ? "<stdin>" : o.input,
            o.output == "-" ? "<stdout>" : o.output,
            scan.moves,
            movesOut,
            total,
            stats.movesIn,
            stats.movesOut,
            stats.arcsOut,
            source.size(),
            out.size(),
            source.empty() ? 100.0 : 100.0 * static_cast<double>(out.size()) / static_cast<double>(source.size()),
            o.tolerance,
            o.pathTolerance,
            closePoints,
            closeSplits,
            splits,
            failedPieces,
            seconds,
            Seconds(scannedAt - started).count(),
            Seconds(fitted - scannedAt).count(),
            threads,
            Seconds(finished - fitted).count());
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
