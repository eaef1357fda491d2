// track_cues.cpp - what the tracker compares boxes and tracks by: overlap, a straight-line walk
// fitted to a track's centres, and colour descriptors.
#include "tracking/tracking_internal.h"

#include <algorithm>
#include <cmath>

// Gives the tracker its measures of likeness: the overlap of two shapes, a least-squares line
// through a path's centres, and a distance between colour descriptors. Paths hold references,
// resolved to boxes or descriptors through the shared input. A descriptor is parts times bins
// doubles, one part after another; a part whose bins do not sum above zero counts as absent, both
// when descriptors are averaged into a path's mean and when two are compared.
BoxShape shapeOf(const Box& box) {
    return BoxShape{((double)box.x1 + (double)box.x2) / 2, ((double)box.y1 + (double)box.y2) / 2,
                    (double)box.x2 - (double)box.x1, (double)box.y2 - (double)box.y1};
}

// ref.frame is an index into input.frames, not the frame number stored in that entry.
const Box& boxAt(const TrackerInput& input, BoxRef ref) {
    return input.frames[ref.frame].boxes[ref.row];
}

// Intersection over union: two 10 by 10 shapes 5 apart in x share 50, which gives 50 / (100 + 100
// - 50) = 1/3.
double shapeOverlap(const BoxShape& a, const BoxShape& b) {
    double left = std::max(a.cx - a.width / 2, b.cx - b.width / 2);
    double right = std::min(a.cx + a.width / 2, b.cx + b.width / 2);
    double top = std::max(a.cy - a.height / 2, b.cy - b.height / 2);
    double bottom = std::min(a.cy + a.height / 2, b.cy + b.height / 2);
    // Shapes that are apart, only touch or have no area end here, so the union below is above
    // zero.
    if (right <= left || bottom <= top) return 0;
    double shared = (right - left) * (bottom - top);
    return shared / (a.width * a.height + b.width * b.height - shared);
}

// The range stops before to and must not be empty, since the means divide by its size. Centres x
// of 10, 12 and 14 at frames 0, 1 and 2 give spread 2 and covariance 4, so vx is 2; with at = 4,
// cx is 12 + 2 * 3 = 18.
CentreLine fitCentres(const TrackerInput& input, const TrackPath& path, size_t from, size_t to,
                      int32_t at) {
    double count = (double)(to - from);
    double frameSum = 0, xSum = 0, ySum = 0;
    for (size_t k = from; k < to; k++) {
        BoxShape shape = shapeOf(boxAt(input, path[k]));
        frameSum += path[k].frame;
        xSum += shape.cx;
        ySum += shape.cy;
    }
    double meanFrame = frameSum / count, meanX = xSum / count, meanY = ySum / count;
    double spread = 0, xCovariance = 0, yCovariance = 0;
    for (size_t k = from; k < to; k++) {
        BoxShape shape = shapeOf(boxAt(input, path[k]));
        double t = path[k].frame - meanFrame;
        spread += t * t;
        xCovariance += t * (shape.cx - meanX);
        yCovariance += t * (shape.cy - meanY);
    }
    // Boxes of a single frame leave no spread to divide by; the line then stands still at their
    // mean centre.
    double vx = spread > 0 ? xCovariance / spread : 0;
    double vy = spread > 0 ? yCovariance / spread : 0;
    double offset = at - meanFrame;
    return CentreLine{(double)at, meanX + vx * offset, meanY + vy * offset, vx, vy};
}

void predictCentre(const CentreLine& line, int32_t frame, double* cx, double* cy) {
    *cx = line.cx + line.vx * (frame - line.frame);
    *cy = line.cy + line.vy * (frame - line.frame);
}

namespace {

double partSum(const double* part, int32_t bins) {
    double sum = 0;
    for (int32_t b = 0; b < bins; b++)
        sum += part[b];
    return sum;
}

} // namespace

namespace {

// A box whose descriptor a path's mean takes: the path and the box's index in it.
struct LookRequest {
    int32_t frame, path, index;
};

// The boxes each path's mean takes, in the order of their sums (fromEnd: from the last box),
// sorted by frame (fromEnd: backwards), so that every frame is read once and each path still
// sums its boxes in its own order.
std::vector<LookRequest> lookRequests(const std::vector<const TrackPath*>& paths, int32_t count,
                                      bool fromEnd) {
    std::vector<LookRequest> requests;
    for (size_t t = 0; t < paths.size(); t++) {
        const TrackPath& path = *paths[t];
        // A count below 1 still takes one box; a path shorter than count gives all it has.
        size_t taken = std::min(path.size(), (size_t)std::max(count, 1));
        for (size_t k = 0; k < taken; k++) {
            size_t index = fromEnd ? path.size() - 1 - k : k;
            requests.push_back(LookRequest{path[index].frame, (int32_t)t, (int32_t)index});
        }
    }
    // Stable, so requests of one frame stay in path order. From the end, paths with frames 5, 7
    // and 6, 7 are visited as 7, 7, 6, 5.
    std::stable_sort(requests.begin(), requests.end(),
                     [fromEnd](const LookRequest& a, const LookRequest& b) {
                         return fromEnd ? a.frame > b.frame : a.frame < b.frame;
                     });
    return requests;
}

// Divides each part's sum by the boxes that had it; empties a mean without any.
void finishMean(const TrackerInput& input, const int32_t* seen, std::vector<double>* mean) {
    bool any = false;
    for (int32_t p = 0; p < input.parts; p++) {
        // A part that no box had stays at zero, so descriptorDistance passes over it later.
        if (seen[p] == 0) continue;
        any = true;
        for (int32_t b = 0; b < input.bins; b++)
            (*mean)[(size_t)(p * input.bins + b)] /= seen[p];
    }
    if (!any) mean->clear();
}

// Adds the descriptor's parts that have any pixel to mean, counting each in seen.
void addToMean(const TrackerInput& input, const double* descriptor, std::vector<double>* mean,
               int32_t* seen) {
    for (int32_t p = 0; p < input.parts; p++) {
        const double* part = descriptor + p * input.bins;
        // Parts are counted separately, so a box lacking one does not pull its mean down: 0.2,
        // absent and 0.4 average 0.3. The negated test also turns away a NaN sum.
        if (!(partSum(part, input.bins) > 0)) continue;
        seen[p]++;
        for (int32_t b = 0; b < input.bins; b++)
            (*mean)[(size_t)(p * input.bins + b)] += part[b];
    }
}

} // namespace

// Sums all the paths side by side, each with its own mean and its own stretch of seen; a mean is
// complete only after the last request.
void pathDescriptors(const TrackerInput& input, const std::vector<const TrackPath*>& paths,
                     int32_t count, bool fromEnd, std::vector<std::vector<double>>* means) {
    size_t length = (size_t)(input.parts * input.bins), parts = (size_t)input.parts;
    means->assign(paths.size(), std::vector<double>(length, 0));
    std::vector<int32_t> seen(paths.size() * parts, 0);
    for (const LookRequest& request : lookRequests(paths, count, fromEnd)) {
        const double* descriptor =
            descriptorOf(input, (*paths[(size_t)request.path])[(size_t)request.index]);
        if (descriptor)
            addToMean(input, descriptor, &(*means)[(size_t)request.path],
                      &seen[(size_t)request.path * parts]);
    }
    for (size_t t = 0; t < paths.size(); t++)
        finishMean(input, &seen[t * parts], &(*means)[t]);
}

std::vector<double> pathDescriptor(const TrackerInput& input, const TrackPath& path, int32_t count,
                                   bool fromEnd) {
    std::vector<double> mean((size_t)(input.parts * input.bins), 0);
    std::vector<int32_t> seen((size_t)input.parts, 0);
    size_t taken = std::min(path.size(), (size_t)std::max(count, 1));
    for (size_t k = 0; k < taken; k++) {
        const double* descriptor = descriptorOf(input, path[fromEnd ? path.size() - 1 - k : k]);
        if (descriptor) addToMean(input, descriptor, &mean, seen.data());
    }
    finishMean(input, seen.data(), &mean);
    return mean;
}

// A missing descriptor and a pair with no part in common both cost appearanceUnknown, so the NaN
// of descriptorDistance stops here.
double appearanceCost(const TrackerInput& input, const double* a, const double* b) {
    if (!a || !b) return input.options->appearanceUnknown;
    double distance = descriptorDistance(a, b, input.parts, input.bins);
    return std::isnan(distance) ? input.options->appearanceUnknown : distance;
}

// Averages, over the parts both have, the root of 1 minus the Bhattacharyya coefficient. Bins
// {0.5, 0.5} against {1, 0} give a coefficient of 0.707 and a distance of 0.541.
double descriptorDistance(const double* a, const double* b, int32_t parts, int32_t bins) {
    double total = 0;
    int32_t counted = 0;
    for (int32_t p = 0; p < parts; p++) {
        const double* x = a + p * bins;
        const double* y = b + p * bins;
        if (!(partSum(x, bins) > 0) || !(partSum(y, bins) > 0)) continue;
        double coefficient = 0;
        for (int32_t k = 0; k < bins; k++)
            coefficient += std::sqrt(x[k] * y[k]);
        // Rounding can lift the coefficient of equal parts just above 1; without the clamp the
        // root would be NaN.
        total += std::sqrt(std::max(0.0, 1 - coefficient));
        counted++;
    }
    return counted > 0 ? total / counted : NAN;
}
