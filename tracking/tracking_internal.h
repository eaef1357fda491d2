// tracking_internal.h - what the tracking module's files share and do not export.
#ifndef TRACKING_TRACKING_INTERNAL_H
#define TRACKING_TRACKING_INTERNAL_H

#include "tracking/tracking.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The largest track number of the frames, 0 when none is tracked.
int32_t largestTrack(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks);

// Gives every tracked box the track its own track maps to in owners (one entry per track
// number up to the largest; NO_TRACK: the box loses its track), and numbers those tracks again
// from 1 by first appearance, frame then box row. numbers, as many entries as owners and zeroed
// by the caller, receives each owner's new number. Returns the count of tracks numbered.
int32_t renumberTracks(const TrackFrame* frames, int32_t frameCount, int32_t* const* tracks,
                       const int32_t* owners, int32_t* numbers);

// Sets endsAt[k] (frameCount bytes) where some track has its last box in
// frame k < frameCount - 1, and startsAt[k] where some track has its first
// box in frame k > 0; the other bytes are zeroed.
void markEndsAndStarts(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                       unsigned char* endsAt, unsigned char* startsAt);

// linkTracks for gap pairs read a few at a time: add takes a pair's candidates, so that nothing
// of the pair need be kept after it; adding every pair in linkTracks' order and finishing gives
// linkTracks' tracks and summary. The frames, options and tracks are the caller's and must
// outlive it. The constructor throws std::bad_alloc when memory runs out.
struct LinkingState;
class GapLinking {
  public:
    GapLinking(const TrackFrame* frames, int32_t frameCount, const LinkOptions* options,
               int32_t* const* tracks);
    GapLinking(const GapLinking&) = delete;
    GapLinking& operator=(const GapLinking&) = delete;
    ~GapLinking();

    // Takes the pair's candidates (as linkTracks); 0 when they are more than one linking takes.
    int add(const GapPair& pair);
    // Solves, links and renumbers the tracks; returns as linkTracks.
    int finish(LinkSummary* summary);

  private:
    const TrackFrame* frames_;
    int32_t frameCount_;
    const LinkOptions* options_;
    int32_t* const* tracks_;
    std::unique_ptr<LinkingState> state_;
};

// ---- The tracker's shared pieces --------------------------------------------------------

// A box of the sequence: frame index and box row.
struct BoxRef {
    int32_t frame;
    int32_t row;
};

// A track of the tracker: its boxes in frame order, one a frame at most.
typedef std::vector<BoxRef> TrackPath;

// The descriptors of the frames read last, each frame read through the source when first asked
// for and held in its slot (frame modulo the slot count) until a frame of the same slot is.
struct AppearanceCache {
    const AppearanceSource* source;
    const TrackFrame* frames;
    size_t length;                           // values a box
    std::vector<int32_t> slotFrames;         // the frame each slot holds, NO_TRACK: none
    std::vector<std::vector<double>> values; // per slot, that frame's values
    Status failure;                          // the first read that failed
};

// What every stage of buildTracks reads.
struct TrackerInput {
    const TrackFrame* frames;
    int32_t frameCount;
    AppearanceCache* appearance; // null: no cue
    int32_t parts, bins;
    const TrackerOptions* options;
};

// A cache of slots slots over source (frames as buildTracks's, length values a box).
AppearanceCache appearanceCache(const AppearanceSource* source, const TrackFrame* frames,
                                size_t length, size_t slots);

// A box's centre and size in pixels.
struct BoxShape {
    double cx, cy, width, height;
};

BoxShape shapeOf(const Box& box);
const Box& boxAt(const TrackerInput& input, BoxRef ref);

// The IoU of two boxes given by shape; 0 when they do not meet.
double shapeOverlap(const BoxShape& a, const BoxShape& b);

// A straight line fitted by least squares to a track's centres against frame.
struct CentreLine {
    double frame;  // the frame the values below are at
    double cx, cy; // the fitted centre there
    double vx, vy; // pixels a frame; 0 for a single box
};

// The line through the boxes path[from] to path[to - 1] (from < to), at frame at.
CentreLine fitCentres(const TrackerInput& input, const TrackPath& path, size_t from, size_t to,
                      int32_t at);

// The fitted centre moved on to frame.
void predictCentre(const CentreLine& line, int32_t frame, double* cx, double* cy);

// The box's descriptor, or null when the frame has none or its read failed (input.appearance's
// failure then says why). Valid until the next call.
const double* descriptorOf(const TrackerInput& input, BoxRef ref);

// The mean descriptor of up to count boxes of the path nearest one of its ends (fromEnd: the
// last ones), each part averaged over the boxes that have it; empty without any.
std::vector<double> pathDescriptor(const TrackerInput& input, const TrackPath& path, int32_t count,
                                   bool fromEnd);

// pathDescriptor of every path into means (one per path), reading each frame once.
void pathDescriptors(const TrackerInput& input, const std::vector<const TrackPath*>& paths,
                     int32_t count, bool fromEnd, std::vector<std::vector<double>>* means);

// The distance of two descriptors (null or empty: unknown), appearanceUnknown when unknown.
double appearanceCost(const TrackerInput& input, const double* a, const double* b);

// The tracklet stage and the linking rounds (a round links through selectOneToOne).
Status buildTracklets(const TrackerInput& input, std::vector<TrackPath>* paths);
// Cuts the paths where their colours change (splitDistance, splitFrames); none below 1.
Status splitTracks(const TrackerInput& input, std::vector<TrackPath>* paths);
Status linkRound(const TrackerInput& input, int32_t gap, std::vector<TrackPath>* paths,
                 int32_t* links);
// Every round of linkGaps in turn, each round's links appended to roundLinks.
Status linkRounds(const TrackerInput& input, std::vector<TrackPath>* paths,
                  std::vector<int32_t>* roundLinks);

#endif
