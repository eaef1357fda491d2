// appearance_cache.cpp - the tracker's window onto the boxes' descriptors: frames read on demand
// through an appearance source and held in a fixed number of slots.
#include "tracking/tracking_internal.h"

#include <string>

AppearanceCache appearanceCache(const AppearanceSource* source, const TrackFrame* frames,
                                size_t length, size_t slots) {
    return AppearanceCache{source,
                           frames,
                           length,
                           std::vector<int32_t>(slots, NO_TRACK),
                           std::vector<std::vector<double>>(slots),
                           Status::success()};
}

namespace {

// Reads frame k into its slot; a failure is kept, the slot then holds no frame.
void loadFrame(AppearanceCache* cache, int32_t k, size_t slot) {
    std::vector<double>& values = cache->values[slot];
    cache->slotFrames[slot] = NO_TRACK;
    Status status = cache->source->read(k, &values, cache->source->context);
    size_t expected = (size_t)cache->frames[k].count * cache->length;
    if (status.ok() && !values.empty() && values.size() != expected)
        status = Status(StatusCode::invalidArgument,
                        "frame " + std::to_string(cache->frames[k].frame) + ": " +
                            std::to_string(values.size()) + " appearance values for " +
                            std::to_string(cache->frames[k].count) + " boxes");
    if (!status.ok()) {
        if (cache->failure.ok()) cache->failure = status;
        values.clear();
        return;
    }
    cache->slotFrames[slot] = k;
}

} // namespace

const double* descriptorOf(const TrackerInput& input, BoxRef ref) {
    AppearanceCache* cache = input.appearance;
    if (!cache) return nullptr;
    size_t slot = (size_t)ref.frame % cache->slotFrames.size();
    if (cache->slotFrames[slot] != ref.frame) loadFrame(cache, ref.frame, slot);
    const std::vector<double>& values = cache->values[slot];
    if (values.empty()) return nullptr;
    return values.data() + (size_t)ref.row * cache->length;
}
