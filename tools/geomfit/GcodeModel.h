#pragma once
// Reading sliced G-code for arc welding: a line parser and a scanner that follows the machine's
// state (position, units, absolute or relative axes and extrusion, feed rate) line by line and
// collects the runs of moves worth welding. Nothing here changes the text. The scanner reads the
// input in pieces of whole lines and hands over, in file order, the text between runs and each
// run with its own lines as written, so every line that is not rewritten is copied unchanged and
// memory does not grow with the file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GeometryTypes.h"

namespace geomfit::gcode {

/// A number as written in the file: its value and, when it has no more than 18 digits, the
/// digits as an integer with the count of decimals, for exact decimal arithmetic.
struct Number {
    double value = 0.0;
    std::int64_t digits = 0;  ///< the number times 10^decimals, sign included
    std::int32_t decimals = 0;
    bool exact = false;
};

struct Word {
    char letter = 0;
    Number number;
    bool hasNumber = true;  ///< false for a bare axis letter, as in "G28 X Y"
};

enum class LineKind : std::int32_t {
    Blank,      ///< nothing but white space
    Comment,    ///< only a comment
    Command,    ///< a G, M or T command (M and T parameters are not read)
    Unknown,    ///< a command this reader does not know (a firmware macro, say): passed through
    Malformed,  ///< a G command whose parameters cannot be read: passed through, never guessed
};

struct ParsedLine {
    LineKind kind = LineKind::Blank;
    char letter = 0;          ///< G, M or T
    std::int32_t code = -1;   ///< the command number; -1 when it has decimals (G29.1)
    std::vector<Word> words;  ///< parameters of a G command, in order
    bool hasComment = false;
    /// Where a comment that starts with ';' after the words begins (npos when there is none); a
    /// comment in parentheses leaves it unset but still sets hasComment.
    std::size_t trailingComment = std::string_view::npos;
    bool parenComment = false;   ///< a comment in parentheses
    bool hasLineNumber = false;  ///< N word
    bool hasChecksum = false;    ///< *nn
};

/// Parses one line (without its line ending).
void ParseLine(std::string_view line, ParsedLine* parsed);

/// Reads a number at the start of `text` (sign, digits, point, digits); returns the number of
/// characters used, 0 when there is no number.
std::size_t ReadNumber(std::string_view text, Number* number);

/// The byte range of one line in its run's text, line ending included.
struct LineSpan {
    std::size_t begin = 0;
    std::size_t size = 0;
};

/// A run of consecutive G1 moves to weld, all at one Z (or, for helical runs, with Z changing
/// steadily along the path) and one feed rate, all with the same trailing comment or none, and
/// all extruding (or, when travel is welded, all without extrusion).
struct Run {
    std::vector<ZuvUz::WPoint> points;  ///< the start position, then the end of every move
    std::string text;                   ///< the run's lines as written, one after the other
    std::vector<LineSpan> lines;        ///< the line of every move, in `text`
    bool extruding = true;
    bool absoluteE = false;
    bool inches = false;  ///< coordinates in inches (G20)
    /// Per move: extrusion in units of 10^-eDecimals (relative amount), and in absolute mode the
    /// E value after the move (what the file says).
    std::vector<std::int64_t> eAmount;
    std::vector<std::int64_t> eAfter;
    std::string feedWord;  ///< "F..." as written on the first move, empty when it has none
    std::string newline;   ///< the line ending of the first move
    /// The trailing comment every move carries, with the blanks before it (" ; perimeter"),
    /// as written on the first move; empty when the moves have none.
    std::string comment;
    /// Z of every point when the run changes Z (helical), empty otherwise; Z is written with
    /// zDecimals decimals, as many as any Z the run's points were given with.
    std::vector<double> z;
    std::int32_t zDecimals = 0;
};

/// Input read in pieces: puts up to `size` bytes into `buffer` and returns how many, 0 at the end.
using ReadFunction = std::function<std::size_t(char* buffer, std::size_t size)>;

/// Default longest run, in moves: about 2 MiB with its fit; slicers' runs are far shorter.
constexpr std::size_t kMaxRunMoves = 10000;

/// Default bytes read at once.
constexpr std::size_t kReadBuffer = std::size_t{1} << 20;

/// Default longest line held whole (with its ending); longer ones are read in pieces.
constexpr std::size_t kMaxLine = std::size_t{4} << 20;

/// Memory a LineReader reads into, left uninitialised (only what is read is ever written) and
/// handed from one reading of a file to the next, so that the second finds its pages already
/// mapped instead of faulting in fresh ones.
class LineBuffer {
public:
    char* Data() { return data_.get(); }
    std::size_t Capacity() const { return capacity_; }
    /// Makes room for at least `size` bytes; the first `keep` bytes stay as they are.
    void Reserve(std::size_t size, std::size_t keep);

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

/// Cuts input read in pieces into stretches of whole lines. A line longer than the buffer grows
/// it up to `maxLine`; a line longer than that is handed out in pieces (Overlong()), so that no
/// input (a binary file without line ends, say) takes more memory than that.
class LineReader {
public:
    /// Reads into `storage` when given (which must outlive the reader), into its own memory
    /// otherwise.
    LineReader(ReadFunction read,
               std::size_t bufferSize = kReadBuffer,
               std::size_t maxLine = kMaxLine,
               LineBuffer* storage = nullptr);
    /// The next lines, each with its ending (the input's last line may have none); empty at the
    /// end of the input. Valid until the next call.
    std::string_view Next();
    /// True when what Next() gave is a piece of one line longer than `maxLine` (the last piece
    /// ends with the line's ending).
    bool Overlong() const { return overlong_; }
    /// Bytes handed out so far.
    std::int64_t Consumed() const { return consumed_; }

private:
    ReadFunction read_;
    LineBuffer own_;
    LineBuffer* storage_;
    std::size_t limit_;     // bytes read into the storage at most (it may hold more)
    std::size_t size_ = 0;  // bytes of the storage in use
    std::size_t kept_ = 0;  // of these, the start of an unfinished line, kept for the next call
    std::int64_t consumed_ = 0;
    std::size_t maxLine_;
    bool end_ = false;
    bool longLine_ = false;  // in a line longer than maxLine_
    bool overlong_ = false;
};

/// What the first reading of a file finds: the decimal places of its numbers, which fix the
/// output's, before any run can be fitted.
struct FileFacts {
    std::int32_t xyDecimals = 0;  ///< most decimals of an X, Y, I, J or R word
    std::int32_t eDecimals = 0;   ///< most decimals of an E word (at most kMaxEDecimals)
    bool inches = false;          ///< G20 somewhere
    bool hasMoves = false;        ///< a G0 to G3 line somewhere, as the scanner counts them
    std::int64_t bytes = 0;
};

struct ScanOptions {
    double toleranceMm = 0.025;
    double rateLimit = 0.05;  ///< extrusion per mm may differ from the run's by this fraction
    bool travel = false;      ///< also weld runs of G1 moves without extrusion
    /// Also weld extruding moves that change Z (a spiral vase), into runs whose Z changes
    /// steadily with the distance along the path.
    bool helical = false;
    /// Threads parsing the lines for their decimals (each takes a stretch of whole lines); the
    /// machine state is followed on the calling thread.
    std::int32_t threads = 1;
    /// A run ends after this many moves and the next one starts where it ends: a run is held
    /// whole while it is fitted, so this bounds memory on any input (a spiral of a million moves).
    std::size_t maxRunMoves = kMaxRunMoves;
    /// Bytes read at once (tests make it tiny to cut lines at every place).
    std::size_t bufferSize = kReadBuffer;
    /// Longer lines (with their endings) are passed through as unknown commands, in pieces.
    std::size_t maxLine = kMaxLine;
    /// When set, both readings read into it (it keeps its memory for the next reading).
    LineBuffer* lineBuffer = nullptr;
    /// When set, called with the file's X/Y and E decimals and whether it ever switches to inches
    /// (G20), once they are known, before any run.
    std::function<void(std::int32_t xyDecimals, std::int32_t eDecimals, bool inches)> onDecimals;
    /// When set, each run goes to it as soon as it is complete (in file order) instead of into
    /// ScanResult::runs, so runs can be fitted while the rest of the file is scanned.
    std::function<void(Run&&)> onRun;
    /// When set, gets all text outside runs, in file order with the runs: the input is the
    /// concatenation of what onText and onRun (each run's text) get.
    std::function<void(std::string_view)> onText;
};

struct ScanResult {
    std::vector<Run> runs;
    std::int32_t xyDecimals = 0;  ///< most decimals of an X, Y, I, J or R word
    std::int32_t eDecimals = 0;   ///< most decimals of an E word (at most kMaxEDecimals)
    std::int64_t lines = 0;
    std::int64_t moves = 0;  ///< G0 to G3 lines
    std::int64_t arcs = 0;   ///< G2 and G3 lines
    std::int64_t malformed = 0;
    std::int64_t firstMalformedLine = 0;  ///< 1-based, 0 when none
    std::int64_t unknown = 0;
    /// Extruding moves not welded because firmware differ on whether G90/G91 set the extruder's mode.
    std::int64_t ambiguousE = 0;
    /// Extruding moves that change Z along with X or Y (welded only with ScanOptions::helical).
    std::int64_t zMoves = 0;
    bool inches = false;  ///< G20 seen
};

/// Most decimals kept for extrusion; E words with more are left as they are.
constexpr std::int32_t kMaxEDecimals = 9;

/// First reading: the facts of the whole input that the scan needs before its first run.
FileFacts ReadFacts(const ReadFunction& read, const ScanOptions& options);

/// Second reading: follows the machine through the input and collects the runs (calls
/// options.onDecimals with the facts first). Point tolerances are the tolerance in the file's
/// units at that place (G20 inches, G21 millimetres).
ScanResult Scan(const ReadFunction& read, const FileFacts& facts, const ScanOptions& options);

/// Both readings of a text held in memory.
ScanResult Scan(const std::string& text, const ScanOptions& options);

/// Reads a text held in memory, `piece` bytes at most at a time (all when 0).
ReadFunction ReadString(std::string_view text, std::size_t piece = 0);

}  // namespace geomfit::gcode
