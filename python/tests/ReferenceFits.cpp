// Reference for the Python package's tests and benchmark, straight from the C++ library.
//   geometryutils_reference cases          fits the generated cases of the C++ fitting tests and
//                                          prints points and curves as JSON (doubles round-trip)
//   geometryutils_reference time REPEATS   reads "x y w" lines from stdin, fits them REPEATS
//                                          times with line-or-arc, by the library fit alone and
//                                          by the run fit as geometryutils.fit runs it, and
//                                          prints the median seconds of each

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FittingScenarios.h"
#include "GeometryUtils.h"
#include "RunFit.h"

namespace {

using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using ZuvUz::testsupport::PathBuilder;
using ZuvUz::testsupport::RoadAlignment;

// One named input for the reference output; the name is copied into each JSON record so that
// results can be matched with the test cases.
struct Case {
    std::string name;
    std::vector<WPoint> points;
};

// Ten fixed paths first, then four seeded roads; the order is fixed, so each run prints the
// records in the same order.
std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"Collinear", PathBuilder(0, 0, 0.4, 1.0, 0.1).Straight(20).Points()},
        {"OneCircle", PathBuilder(0, 0, 0.4, 1.0, 0.1).Arc(20, 20).Points()},
        {"ClockwiseCircle", PathBuilder(5, -3, 2.0, 1.0, 0.1).Arc(-12, 20).Points()},
        {"LineArcLine", PathBuilder(0, 0, 0.4, 1.0, 0.1).Straight(10).Arc(8, 10).Straight(10).Points()},
        {"NoisyLineArcLine",
         PathBuilder(0, 0, -1.0, 1.0, 0.1).Straight(10).Arc(-8, 10).Straight(10).Noise(0.03, 5).Points()},
        {"BridgedCorner", PathBuilder(0, 0, 0, 1, 0.1).Straight(12).Arc(3, 4).Straight(12).Points()},
        {"TightStart", PathBuilder(0, 0, 0, 1, 0.1).Arc(2.5, 4).Straight(12).Points()},
        {"NoisyArc", PathBuilder(0, 0, 0.3, 1, 0.1).Arc(15, 20).Noise(0.05, 4).Points()},
        {"LongArc", PathBuilder(0, 0, 0, 1, 0.05).Arc(10, 62).Points()},
        {"FarFromOrigin", PathBuilder(1e7, -1e7, 1.0, 1.0, 1e-6).Straight(5).Arc(3, 6).Points()},
    };
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        // Seeds 1 to 4 give Road1 to Road4, with a first argument of 70, 80, 90 and 100.
        cases.push_back({"Road" + std::to_string(seed), RoadAlignment(60 + 10 * static_cast<int>(seed), 0.1, seed)});
    }
    return cases;
}

// Runs CreateFittingCurve with a null fourth pointer argument and 100 as the last argument.
// Strategy and return code are written as their integer values so that the reader of the JSON can
// compare them as numbers.
nlohmann::json Fit(const Case& c, GU::FittingStrategy strategy) {
    std::vector<GU::Elem> curve;
    double dev = 0.0;
    std::int32_t index = -1;
    const ZuvUz::ErrorCode rc = GU::CreateFittingCurve(c.points, strategy, &curve, &dev, &index, nullptr, 100);
    nlohmann::json out = {
        {"name", c.name}, {"strategy", static_cast<std::int32_t>(strategy)}, {"rc", static_cast<std::int32_t>(rc)}};
    nlohmann::json pts = nlohmann::json::array();
    // The input is always written, as [x, y, w] triples, so a failed fit still shows what it was
    // given.
    for (const WPoint& p : c.points) pts.push_back({p.x, p.y, p.w});
    out["points"] = pts;
    // A failed fit stops here: its record has no curve, maxDeviation or maxDeviationIndex keys.
    if (rc != ZuvUz::ErrorCode::Success) return out;
    nlohmann::json elems = nlohmann::json::array();
    for (const GU::Elem& e : curve) {
        // Type 1 is the arc element. It is written as nine values: type, end x and y, centre x and
        // y, radius, dir, start angle and end angle.
        if (e.type == 1) {
            elems.push_back({e.type,
                             e.arc.end.x,
                             e.arc.end.y,
                             e.arc.center.x,
                             e.arc.center.y,
                             e.arc.radius,
                             e.arc.dir,
                             e.arc.startAngle,
                             e.arc.endAngle});
        } else {
            // A segment carries meaning only in its end point, so only the type and the end are
            // written.
            elems.push_back({e.type, e.arc.end.x, e.arc.end.y});
        }
    }
    out["curve"] = elems;
    out["maxDeviation"] = dev;
    out["maxDeviationIndex"] = index;
    return out;
}

// Each case is fitted with each of the three strategies in the order listed. The 14 cases
// therefore give 42 records in one array.
int PrintCases() {
    nlohmann::json all = nlohmann::json::array();
    for (const Case& c : Cases()) {
        for (auto s :
             {GU::FittingStrategy::LineOrArc, GU::FittingStrategy::LinesJoinedByArcs, GU::FittingStrategy::SingleArc}) {
            all.push_back(Fit(c, s));
        }
    }
    // dump() without an indent prints the whole array on a single line.
    std::cout << all.dump() << "\n";
    return 0;
}

// Extraction stops at end of input or at the first value that is not a number, so a line with
// fewer than three numbers ends the input.
int Time(int repeats) {
    std::vector<WPoint> points;
    WPoint p{};
    while (std::cin >> p.x >> p.y >> p.w) points.push_back(p);
    // The options of geometryutils.fit's default (robust) method.
    ZuvUz::RunFitOptions options;
    options.halveDownTo = 6;
    options.acceptFullCircle = true;
    std::vector<double> seconds;
    std::vector<double> runSeconds;
    // Taking turns, so that both see the same machine load.
    for (int i = 0; i < repeats; ++i) {
        std::vector<GU::Elem> curve;
        double dev = 0.0;
        std::int32_t index = -1;
        // steady_clock is monotonic, so a change of the wall clock cannot distort a sample.
        const auto t0 = std::chrono::steady_clock::now();
        // The return code is ignored: only the time is measured, and a failing fit is timed as
        // well.
        GU::CreateFittingCurve(points, GU::FittingStrategy::LineOrArc, &curve, &dev, &index, nullptr, 100);
        const auto t1 = std::chrono::steady_clock::now();
        ZuvUz::RunFitResult result;
        ZuvUz::RunFitting::Fit(points, options, &result, nullptr);
        const auto t2 = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        runSeconds.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    // Sorts in place and takes the element at size/2. For an even count this is the upper middle
    // value: with four samples it is index 2, the third smallest. An empty vector gives 0.
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    nlohmann::json out = {{"points", points.size()},
                          {"repeats", repeats},
                          {"median", median(seconds)},
                          {"runMedian", median(runSeconds)}};
    std::cout << out.dump() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With no argument the command is empty and falls through to the usage message.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "cases") return PrintCases();
    // atoi gives 0 for text that is not a number; max then raises it to one repeat, so "time abc"
    // runs once.
    if (command == "time" && argc > 2) return Time(std::max(1, std::atoi(argv[2])));
    std::cerr << "usage: geometryutils_reference cases | time REPEATS < points\n";
    // Exit code 2 marks a usage error, apart from the 0 that both commands return.
    return 2;
}
