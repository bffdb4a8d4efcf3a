#pragma once
// The run-growth engine: straight and circular runs grown point by point over convex regions.
//
// Every zone of a run (the lines through two toleranced points, the centres of circles through
// three) is convex, and so is their intersection: a run's region is one small convex polygon,
// clipped zone by zone. A zone that is not strictly convex (repeated or collinear vertices, no
// area) takes the exact triangle overlap for that step instead; the region returns to a polygon
// when the overlap is convex, and otherwise stays a triangle list for the rest of the run.
//
// Decisions of this design, kept here so that the code explains them:
// - A region's centre is the area-weighted centroid of its polygon, which is the centre of any
//   triangulation of it up to rounding.
// - A line run with one fixed end takes the middle of the chord that the pencil of lines through
//   that end cuts from the region, not a mean over the pieces of some triangulation of it (which
//   depended on how the triangulation happened to cut the chord).
// - Regions are kept exact up to the rounding of their vertices: clipping drops a vertex that
//   lies within that rounding of its neighbours' chord (see ClipToConvex). A polygon then stays
//   small however long the run, also for needle-shaped regions far from the origin, so there is
//   no size limit and no reduction of the working set.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "GeometryUtils.h"

namespace ZuvUz {

struct GeometryUtils::RunGrowth {
    // Zones have at most six vertices (a circle zone; a line zone has four).
    static constexpr int kMaxZoneVertices = 6;

    // A circular run grown point by point as GetFittingCircle2 grows it. With `giveUpOnStraight`
    // the growth stops, as if it had reached the maximum, once the points have gone on looking
    // straight for long enough past the starting length that no later circle is to be expected
    // (see CircleFitting.cpp; meant for a starting length no shorter than the straight run): the
    // line-or-arc walk would otherwise try every length up to the end of the input from every
    // start of a long straight track.
    static ErrorCode GrowCircle(const std::vector<WPoint>& points,
                                int first,
                                int maxCount,
                                int startCount,
                                bool hasStart,
                                Point* start,
                                bool hasEnd,
                                Point* end,
                                std::vector<Triangle>* region,
                                int* pointCount,
                                Point* center,
                                double* radius,
                                bool* ccw,
                                double* maxDeviation,
                                int* maxDeviationIndex,
                                const ProgressBase& progress,
                                bool giveUpOnStraight);

    // One zone as built, ready for the region: counter-clockwise when strictly convex, else
    // divided into the triangles the exact overlap needs.
    struct Zone {
        Point v[kMaxZoneVertices];
        int n = 0;
        bool convex = false;
        bool clockwise = false;  // winding as built
        std::vector<Triangle> triangles;
        // False when a zone that is not strictly convex cannot be divided into triangles.
        bool Prepare(const Point2D<double>* raw, int count);
    };

    class Region {
    public:
        void Clear();
        // Copies the region itself, not the working storage: reuses this region's capacity, so a
        // run that keeps the region of its last accepted step allocates nothing per step.
        void AssignShape(const Region& other);
        // The region as a plain polygon: false in triangle mode; otherwise appends its vertices
        // to `out` and writes the winding of its zones.
        bool AppendPolygon(std::vector<Point>* out, bool* clockwise) const;
        // The polygon AppendPolygon wrote, back as the region it was.
        void AssignPolygon(const Point* v, int count, bool clockwise);
        bool Empty() const { return triangleMode_ ? triangles_.empty() : polygon_.empty(); }
        // The polygon's vertices, counter-clockwise; null in triangle mode.
        const std::vector<Point>* Polygon() const { return triangleMode_ ? nullptr : &polygon_; }
        void Set(const Zone& zone);
        // Narrows the region to its overlap with the zone; Empty() tells whether anything is left.
        void Intersect(const Zone& zone);
        // AssignShape(other) and Intersect(zone) in one, without copying the polygon first.
        void AssignIntersection(const Region& other, const Zone& zone);
        // From a caller's triangle region: a polygon when the triangles tile a convex polygon.
        void Assign(const std::vector<Triangle>& triangles);
        void AppendTriangles(std::vector<Triangle>* out) const;
        bool Center(Point* center) const;
        // The centre restricted to the lines through the fixed ends of a straight run.
        bool CenterForLine(
            bool hasStart, const Point& start, bool hasEnd, const Point& end, bool transposed, Point* center) const;
        double Area() const;

    private:
        void BackToPolygon();
        bool FromFan();

        std::vector<Point> polygon_;  // counter-clockwise
        std::vector<Point> scratch_;
        std::vector<Triangle> triangles_;  // the region in triangle mode
        std::vector<Triangle> fan_, next_;
        bool triangleMode_ = false;
        bool clockwise_ = false;  // winding of the zones, given to triangles handed out
    };

    // The radius interval [rmin, rmax] of a run of points about a reference centre c0
    // (rmin = max(|p - c0| - w), rmax = min(|p - c0| + w), as GetRadiusRange computes them), with
    // what bounds the interval about any nearby centre c = c0 + v without visiting the points:
    // each distance moves by -v.u (u the unit direction from c0 to the point) up to a term of
    // second order in |v|, and by no more than |v|. The directions of a run's points about a
    // far centre span a narrow angle, so a centre that moves along their middle direction (as the
    // centre of a circular run moves while the run grows) hardly changes the interval's width.
    class RadiusBound {
    public:
        // The interval over points[first] ... points[first + count - 1] about `center`, in one
        // pass; false (and nothing kept) when it is empty, as GetRadiusRange decides.
        bool Rebuild(const std::vector<WPoint>& points, int first, int count, const Point& center);
        // Points up to `count` join the interval about the reference centre.
        void Extend(const std::vector<WPoint>& points, int first, int count);
        // True only when the interval about `center` provably holds the fixed radius (with
        // `hasFixed`) or is not empty; false when that is not proved (not a refusal).
        bool Admits(const Point& center, bool hasFixed, double fixedRadius) const;
        int Count() const { return count_; }
        double Min() const { return min_; }
        double Max() const { return max_; }

    private:
        void Add(const WPoint& p);
        Point center_{0.0, 0.0};
        Point axis_{1.0, 0.0};  // unit vector the point directions are measured from
        int count_ = 0;
        double min_ = 0.0, max_ = 0.0;
        // Ranges of the points' unit directions in the frame (axis, axis turned left), and the
        // smallest distance: what the bound about another centre needs.
        double cosLo_ = 1.0, cosHi_ = -1.0, sinLo_ = 1.0, sinHi_ = -1.0;
        double nearest_ = 0.0;
    };

    // Proofs that a zone edge leaves a convex polygon as it is, without visiting its vertices:
    // the least side value of the polygon's vertices is kept for a few edge directions, and an
    // edge close in direction to a kept one is bounded from it. Successive zones of a long run
    // hardly differ, so their edges keep close to the directions kept.
    class RegionSupport {
    public:
        static constexpr int kSlots = kMaxZoneVertices;  // one per zone edge
        // Forgets what it knew: the polygon has changed.
        void Clear() { known_ = false; }
        // True when every vertex of `polygon` (non-empty, the same one since Clear) is provably
        // on the inner (left) side of a -> b as ClipToConvex evaluates it, so that the clip to
        // that edge leaves it whole; false when not proved. `slot` (0 ... kSlots - 1) names the
        // zone edge, whose direction is kept for the next call with that slot.
        bool Holds(const std::vector<Point>& polygon, const Point& a, const Point& b, int slot);

    private:
        struct Direction {
            bool known = false;
            double dx = 0.0, dy = 0.0;  // the edge vector b - a
            double least = 0.0;         // least of dx (p.y - c.y) - dy (p.x - c.x) over vertices p
        };
        bool known_ = false;
        Point center_{0.0, 0.0};  // c: the middle of the polygon's bounding box
        double reach_ = 0.0;      // the largest coordinate difference of a vertex from c
        Direction slots_[kSlots];
    };

    // A circular run from one first point, fitted attempt by attempt over more points. The working
    // set (first point, interior points, last point) stands for the run in its triples; without a
    // caller's set it holds every point of the run, so one more point is one more entry.
    class CircleRun {
    public:
        // What an attempt accepted: enough to measure it exactly later.
        struct Fit {
            int count = 0;
            Point center{0.0, 0.0};
            bool ccw = false;
            bool hasEnd = false;
            Point end{0.0, 0.0};
        };
        // A fit measured over every point of its run.
        struct Measured {
            Point start{0.0, 0.0}, end{0.0, 0.0}, center{0.0, 0.0};
            double radius = 0.0;
            double maxDeviation = 0.0;
            int maxDeviationIndex = -1;
        };

        CircleRun(const std::vector<WPoint>& points, int first, bool hasStart, const Point& start)
            : points_(points), first_(first), hasStart_(hasStart), start_(start) {}

        std::vector<IndexedPoint>& WorkingSet() { return set_; }
        const Region& CurrentRegion() const { return region_; }
        // A caller's region to narrow from (Assign).
        void AssignRegion(const std::vector<Triangle>& triangles);
        const Fit& LastFit() const { return fit_; }
        // Whether fresh builds take the zones that earlier ones built (see keptZones_); without,
        // every zone is built anew, as the tests compare.
        void KeepZones(bool keep) { keepZones_ = keep; }
        // For a caller that never reads the region of a failed fresh build (the growth without a
        // region to hand out): such a build may leave its region unclipped once it is proved that
        // clipping would not have emptied it (see BuildFresh). The decisions stay the same.
        void DeferClips(bool defer) { deferClips_ = defer; }

        // One fit of `count` points. `fresh`: the region is built anew from the triples of the
        // working set; otherwise the current region is narrowed by the triple spanning the run.
        // The run's last point joins the working set, which is left as it was on failure.
        ErrorCode Attempt(int count, bool fresh, bool hasEnd, const Point& end);
        // Radius, ends and largest relative deviation of an accepted fit, over every point.
        ErrorCode Measure(const Fit& fit, Measured* out) const;
        // The outputs of the circle-fitting members.
        static void WriteFit(const Fit& fit,
                             const Measured& m,
                             Point* start,
                             Point* end,
                             int* pointCount,
                             Point* center,
                             double* radius,
                             bool* ccw,
                             double* maxDeviation,
                             int* maxDeviationIndex);

    private:
        ErrorCode BuildTriple(int a, int b, int c, bool hasEnd, const Point& end);
        ErrorCode BuildFresh(bool hasEnd, const Point& end);
        // BuildTriple of a triple from the run's first point that leaves out its last point,
        // taken from the zones of earlier builds where one has built it from the same points.
        ErrorCode BuildTripleKept(int a, int b, int c);
        // The clips a fresh build has put off (see BuildFresh): the witness, a point provably deep
        // inside the region and every zone put off, and the zones, clipped in order when needed.
        void FindWitness();
        bool WitnessHolds();
        bool ClipPending();
        bool IntervalAdmits(int count, const Point& c, bool hasFixed, double fixedRadius);
        // After each change of the region: whether it was a clip of the polygon.
        void RegionChanged(bool clipped);
        // True when clipping the region to the zone provably leaves it as it is.
        bool ZoneHoldsRegion();
        bool RegionCenter(Point* center);
        ErrorCode Exact(int count, Point* center, bool hasEnd, const Point& end, Measured* out) const;

        const std::vector<WPoint>& points_;
        const int first_;
        const bool hasStart_;
        const Point start_;
        std::vector<IndexedPoint> set_;
        Region region_;
        Zone zone_;
        std::vector<IndexedPoint> everyPoint_;  // a set of every point of the run, kept after a failure
        std::vector<std::uint32_t> used_;       // positions a fresh build has taken, by build number
        std::uint32_t build_ = 0;
        // Zones of triples (first point, b, c) of fresh builds, by c modulo kKeptZones. While the
        // run still looks straight, fresh builds follow at length after length, and each takes
        // again most such triples of the build before (the mirrored ones spread over the run,
        // (0, ceil(c / 2), c)); the points are compared, not only their positions.
        struct KeptZone {
            IndexedPoint p[3];
            bool valid = false;
            ErrorCode code = ErrorCode::Success;
            Zone zone;
        };
        static constexpr int kKeptZones = 256;
        std::vector<KeptZone> keptZones_;
        bool keepZones_ = true;
        bool deferClips_ = false;
        bool witnessKnown_ = false;
        Point witness_{0.0, 0.0};
        double witnessRoom_ = 0.0;    // a lower bound of its distance from every boundary so far
        double witnessScale_ = 0.0;   // the largest coordinate of the region it was found in
        double witnessBudget_ = 0.0;  // the magnitudes whose rounding the room must exceed
        std::vector<Zone> pending_;   // zones put off, in order; the first pendingCount_ are live
        std::size_t pendingCount_ = 0;
        int lastFailedZones_ = 0;  // zones the last fresh build took before a zone failed; 0 else
        Fit fit_;
        // The radius interval about a reference centre over the run's first points, extended
        // as points join; it decides most attempts without visiting every point.
        bool cacheValid_ = false;
        RadiusBound cache_;
        // What is known of the region between attempts. Once the run is long, nearly every new
        // zone holds the whole region, and a clip that leaves it as it is need not visit it:
        // the support proves that, and its centre is that of the attempt before.
        bool regionClipped_ = false;  // last changed by a clip of the polygon (its area checked)
        RegionSupport support_;
        int steps_ = 0;  // since the last fresh build
        bool centerKnown_ = false;
        bool centerFound_ = false;
        Point center_{0.0, 0.0};
    };

    // The zone of the pair (from, to) as a straight run builds it: GetLinePolygon, the plane
    // chosen or kept through the flags, and Zone::Prepare.
    static bool BuildZone(
        const WPoint& from, const WPoint& to, bool* axesFixed, bool* transposed, Zone* zone, ErrorCode* code);

    // The regions a straight run keeps as grown (see StraightRun::StepHistory): the polygons
    // after steps g * kWindow + 1 ... (g + 1) * kWindow, for the generation g of the last step
    // grown (recent) and the one before it (older).
    struct KeptPolygons {
        struct Generation {
            std::int32_t number = -1;
            std::vector<Point> vertices;
            std::vector<std::uint32_t> ends;       // per step, its polygon's end in vertices
            std::vector<unsigned char> clockwise;  // per step; 2: not kept (triangle mode)
            void Start(std::int32_t g);
        };
        Generation recent, older;
    };

    // The working storage of a straight run that the runs of one walk (and the walks of one
    // thread) lend each other, so that a run starts with the capacity its predecessors grew
    // instead of allocating it again step by step. Its contents mean nothing between runs: a run
    // clears or overwrites each part before reading it.
    struct StraightStorage {
        bool lent = false;  // a run works in it
        KeptPolygons kept;
        Region first;         // the region after step 1
        Region region, next;  // the region grown and the one a step narrows it into
        Zone zone;
    };

    // The lines through one fixed point that pass within tolerance of every point added so far,
    // as one interval of directions. It runs empty only where every such line is farther from
    // some added point than its tolerance by more than the rounding of any later measure of that
    // distance can hide: a margin that grows with the point's distance from the fixed point and
    // with `extent`, a bound on the length of the segments measured (see Add). Points too close
    // to the fixed point to bound a direction well, or without a positive tolerance, add nothing.
    class LinePencil {
    public:
        void Start(const Point& through, double extent);
        void Add(const WPoint& p);
        bool Empty() const { return empty_; }

    private:
        Point through_{0.0, 0.0};
        double extent_ = 0.0;
        bool hasReference_ = false;
        double ux_ = 1.0, uy_ = 0.0;  // the direction of angle 0
        double lo_ = 0.0, hi_ = 0.0;  // the directions left, in radians from ux_, uy_
        bool empty_ = false;
    };

    // The line zones of pairs of consecutive points, kept for the straight runs of one walk over
    // the input: a walk starts a run every few points, and each run grows over the pairs that the
    // runs before it grew over. A pair's zone depends on its two points and the parameter plane
    // only, so a kept one is the zone the run would build. Pairs up to kSpan points ahead of the
    // walk's current start are kept; the rest are built where they are needed.
    class PairZones {
    public:
        static constexpr std::int32_t kSpan = 1024;
        explicit PairZones(const std::vector<WPoint>& points) : p_(&points) {}
        PairZones() = default;  // over no points until Reset
        // The zones of another walk, over `points`: everything known is forgotten, the storage
        // is kept.
        void Reset(const std::vector<WPoint>& points);
        // Gives back the storage that grows with the input when it holds more than `points` points.
        void Trim(std::size_t points);
        // Pairs that end before `first` are no longer asked for. Zones are kept only once a run
        // has grown well past the one it kept (KeepFromNowOn): where runs end about where their
        // growth does, as on most real data, no later run meets a kept zone.
        void StartAt(std::int32_t first) { base_ = first; }
        void KeepFromNowOn() { keeping_ = true; }
        // The zone of points (index - 1, index) as GetLinePolygon and Zone::Prepare build it, the
        // plane chosen and switched alike; see StraightRun::ZoneOf.
        bool Build(std::int32_t index, bool* axesFixed, bool* transposed, Zone* zone, ErrorCode* code);
        // Storage that the walk's straight runs lend each other (see StraightStorage).
        StraightStorage& Spare() { return spare_; }
        // Whether the first pair from `index` on whose zone cannot be built in the given plane
        // fails for want of a line zone there (false when every pair to the end has its zone).
        // The answers are kept for the walk's later runs.
        bool NoLineZoneFirst(std::int32_t index, bool transposed);
        // The diagonal of the points' bounding box.
        double Extent();

    private:
        struct Plane {
            bool known = false;
            ErrorCode code = ErrorCode::Success;
            bool convex = false;  // a strictly convex zone, kept prepared; others are built anew
            bool clockwise = false;
            Point v[4];
        };
        struct Entry {
            std::int32_t index = -1;
            bool rectOk = false;
            double rect[8];
            Plane planes[2];  // in the plane of y, of x
        };
        // The zone in one plane into `zone`; its code.
        ErrorCode PlaneZone(Entry* entry, bool transposed, Zone* zone, bool* prepared);

        // Per plane and pair i, once known: 2 j + 1 when the first pair from i on whose zone
        // fails in that plane is j and fails for want of a line zone, 2 j for another failure,
        // 2 n when none does; kUnknown before. Each pair's zone is tried at most once per walk.
        static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

        const std::vector<WPoint>* p_ = nullptr;
        std::int32_t base_ = 0;
        bool keeping_ = false;
        std::vector<std::uint32_t> firstFailure_[2];  // in the plane of y, of x
        Zone scanZone_;
        double extent_ = -1.0;        // not yet measured
        std::vector<Entry> entries_;  // pair `index` in slot index % kSpan
        Entry unkept_;                // a pair beyond the span
        StraightStorage spare_;
    };

    // A straight run from one first point: the longest run of points that one segment passes
    // within tolerance, grown pair zone by pair zone in the line-parameter plane, with the
    // restarts that shorten it or switch the plane. A restart that shortens the run in the same
    // plane does not grow it again: the steps of a growth are a prefix of every longer growth from
    // the same point, so the region after step j is restored from the growth already made (see
    // StepHistory). Progress is reported once per grown step.
    class StraightRun {
    public:
        struct Segment {
            Point start{0.0, 0.0}, end{0.0, 0.0};
        };
        // What the run settled on; written to the caller only when `error` is Success.
        struct Result {
            ErrorCode error = ErrorCode::Success;
            std::int32_t count = 0;
            Segment segment;
            double deviation = 0.0;
            std::int32_t index = -1;
            bool writesSegment = true;
            bool orderStop = false;
        };

        StraightRun(const std::vector<WPoint>& points,
                    std::int32_t first,
                    std::int32_t count,
                    bool hasStart,
                    const Point& start,
                    bool hasEnd,
                    const Point& end,
                    bool shrinkOnExcess,
                    std::vector<std::int32_t>* keepPoints,
                    const ProgressBase& progress,
                    PairZones* pairZones = nullptr)
            : p_(points),
              first_(first),
              hasStart_(hasStart),
              start_(start),
              end_(end),
              callerHasEnd_(hasEnd),
              keepPoints_(keepPoints),
              progress_(progress),
              pairZones_(pairZones),
              shrinkOnExcess_(shrinkOnExcess),
              count_(count),
              hasEnd_(hasEnd),
              storage_(Take(pairZones, &own_)),
              region_(&storage_->region),
              next_(&storage_->next),
              zone_(storage_->zone),
              history_(storage_) {}
        ~StraightRun() { storage_->lent = false; }
        StraightRun(const StraightRun&) = delete;
        StraightRun& operator=(const StraightRun&) = delete;

        const Result& Fit();
        // After a Fit without shrinkOnExcess that handed back keepPoints: the result of the same
        // fit with shrinkOnExcess, which takes every decision alike up to that hand-back.
        const Result& ShrinkInstead();
        // The result of a fresh fit of the first `count` points of the run with shrinkOnExcess.
        const Result& FitShorter(std::int32_t count);
        // The steps that the growths in the current plane have made from the first point.
        std::int32_t Grown() const { return history_.Grown(); }
        // For a run with a fixed start and zones kept by a walk: a growth stops at the first
        // point past which no line through the start holds every point so far. Every longer
        // run is then refused by its measure whatever its region, so the result is the one the
        // growth to where its region runs empty reaches by shortening, unless a pair before that
        // could not be written in the plane (which switches it: then the growth goes on). The
        // difference is where the work ends: Fit itself shortens the run and hands back no
        // points, where a growth to the end hands them back for ShrinkInstead.
        void StopOnceNoLineFits() { stopWithoutLine_ = pairZones_ != nullptr && hasStart_; }

        // The regions of at least this many of the last steps of a growth are kept as grown.
        static constexpr std::int32_t kKeptSteps = 1024;

    private:
        enum class Next { Grow, Restart, Finished };
        // The best segment found in the other parameter plane, kept while the plane is switched.
        struct Attempt {
            std::int32_t count = -1;  // -1: none
            Segment segment;
            double deviation = 0.0;
        };

        // The regions after the steps of the growth in the current plane, for restarts. The
        // polygons of the last kWindow steps or more are kept as they were grown, which serves a
        // shortening restart that walks down from the end of the growth without building a zone
        // again. Further back (and for a region in triangle mode), a region
        // is kept after step 1 and after every kCheckpointSpacing-th step; the steps between two
        // of these are replayed once into a block when a restart needs one of them, and a
        // shortening restart walks down through the block. Memory stays a small fraction of the
        // input's, and each step is replayed at most once per descent.
        class StepHistory {
        public:
            static constexpr std::int32_t kCheckpointSpacing = 64;
            static constexpr std::int32_t kWindow = kKeptSteps;
            // Keeps the regions in `storage` (its kept polygons and first region).
            explicit StepHistory(StraightStorage* storage);
            void Clear(bool plane);
            std::int32_t Grown() const { return grown_; }
            bool Plane() const { return plane_; }
            void Record(std::int32_t step, const Region& region);
            // The region after `step` (1 ... Grown()) into `region`; `run` replays steps.
            void Restore(std::int32_t step, StraightRun* run, Region* region);

        private:
            std::int32_t grown_ = 0;
            bool plane_ = false;
            Region* first_;
            std::vector<Region> checkpoints_;  // after steps S, 2S, ...
            std::vector<Region> block_;        // after steps blockFirst_, blockFirst_ + 1, ...
            std::int32_t blockFirst_ = 0;
            KeptPolygons* kept_;
        };

        // The walk's storage, or without a walk the thread's, unless another run works in it:
        // then `own` (created).
        static StraightStorage* Take(PairZones* pairZones, std::unique_ptr<StraightStorage>* own);
        const WPoint& At(std::int32_t offset) const {
            return p_[static_cast<std::size_t>(first_) + static_cast<std::size_t>(offset)];
        }
        bool OptimalSegment(const WPoint& last, bool fixedEnd, Segment* segment) const;
        double Deviation(std::int32_t covered, const Segment& s, std::int32_t* index) const;
        bool WitnessExceeds(std::int32_t covered, const Segment& s) const;
        void AddWitness(std::int32_t index);
        Next Restart(std::int32_t newCount);
        void SwitchPlane();
        Next TwoPointRun();
        Next Settle(std::int32_t covered, const Segment& s, bool mayShrink, std::int32_t shrinkCount, bool orderStop);
        Next CloseStopped(std::int32_t k);
        Next CloseComplete();
        Next ParameterisationFailure(std::int32_t k);
        Next ZoneFailure(std::int32_t k, const WPoint& cur);
        bool ZoneOf(std::int32_t k, ErrorCode* code);
        Next Grow(std::int32_t k);
        Next GrowAll();
        const Result& Loop();

        const std::vector<WPoint>& p_;
        const std::int32_t first_;
        const bool hasStart_;
        const Point start_;
        const Point end_;  // the caller's end, as given
        const bool callerHasEnd_;
        std::vector<std::int32_t>* const keepPoints_;
        const ProgressBase& progress_;
        PairZones* const pairZones_;  // null: every zone is built where it is needed

        bool shrinkOnExcess_;
        std::int32_t count_;
        bool hasEnd_;  // only the first growth may use the caller's end: every restart moves it
        bool axesFixed_ = false;
        bool transposed_ = false;  // chosen by the first zone of the run, then carried along
        bool freshPlane_ = false;  // the plane a growth from scratch settles on at its first step
        bool freshPlaneKnown_ = false;
        bool switched_ = false;  // the plane was switched in this fit
        bool orderFailed_ = false;
        // Shrink count of the Settle that handed back keepPoints, -1 when it could not shrink.
        std::int32_t pendingShrink_ = -1;
        // Points found outside their tolerance by earlier candidate segments: a shortened run's
        // segment usually misses one of them too, which rejects it without measuring every point.
        static constexpr int kWitnesses = 4;
        std::int32_t witnesses_[kWitnesses] = {-1, -1, -1, -1};
        int nextWitness_ = 0;
        Attempt firstAttempt_;
        bool stopWithoutLine_ = false;
        bool pencilOn_ = false;  // the current growth may stop once pencil_ is empty
        LinePencil pencil_;
        WPoint prev_{};
        std::unique_ptr<StraightStorage> own_;  // when another run works in the shared storage
        StraightStorage* const storage_;
        // The region grown and the one a step narrows it into, exchanged as a step succeeds.
        Region* region_;
        Region* next_;
        Zone& zone_;
        StepHistory history_;
        Result result_;
    };
};

}  // namespace ZuvUz
