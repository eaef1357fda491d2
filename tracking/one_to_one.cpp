// one_to_one.cpp - the tracker's association steps: candidates that join ends to starts, split into
// groups that share nothing, each group solved exactly as a selection problem.
#include "tracking/tracking.h"

#include <algorithm>
#include <map>
#include <new>
#include <numeric>

namespace {

enum { ANCHOR_COUNT = 2 };

// Union-find over the candidates, with the smaller index as every root.
struct Groups {
    std::vector<int32_t> parent;

    explicit Groups(size_t count) : parent(count) {
        std::iota(parent.begin(), parent.end(), 0);
    }
    int32_t root(int32_t i) {
        while (parent[(size_t)i] != i) {
            parent[(size_t)i] = parent[(size_t)parent[(size_t)i]];
            i = parent[(size_t)i];
        }
        return i;
    }
    void join(int32_t a, int32_t b) {
        int32_t ra = root(a), rb = root(b);
        if (ra != rb) parent[(size_t)std::max(ra, rb)] = std::min(ra, rb);
    }
};

bool usable(const OneToOneCandidate& candidate) {
    return candidate.gain > 0; // not-a-number fails too
}

// Candidates sharing an end or a start fall into one group.
void joinShared(const std::vector<OneToOneCandidate>& candidates, Groups* groups) {
    std::map<int32_t, int32_t> firstWithEnd, firstWithStart;
    for (int32_t i = 0; i < (int32_t)candidates.size(); i++) {
        const OneToOneCandidate& candidate = candidates[(size_t)i];
        if (!usable(candidate)) continue;
        auto end = firstWithEnd.emplace(candidate.end, i);
        if (!end.second) groups->join(end.first->second, i);
        auto start = firstWithStart.emplace(candidate.start, i);
        if (!start.second) groups->join(start.first->second, i);
    }
}

bool shareEndOrStart(const OneToOneCandidate& a, const OneToOneCandidate& b) {
    return a.end == b.end || a.start == b.start;
}

// Solves one group (candidate indices in order) and marks its selection; false when the solver
// ran out of memory.
bool solveGroup(const std::vector<OneToOneCandidate>& candidates,
                const std::vector<int32_t>& members, std::vector<unsigned char>* selected) {
    int32_t m = (int32_t)members.size();
    int32_t n = m + ANCHOR_COUNT;
    std::vector<double> weights((size_t)n, 0);
    std::vector<double> conflicts((size_t)n * (size_t)n, 0);
    double largest = 0;
    for (int32_t i = 0; i < m; i++) {
        const OneToOneCandidate& a = candidates[(size_t)members[(size_t)i]];
        weights[(size_t)i] = a.gain;
        largest = std::max(largest, a.gain);
        for (int32_t j = 0; j < m; j++)
            if (i != j && shareEndOrStart(a, candidates[(size_t)members[(size_t)j]]))
                conflicts[(size_t)i * (size_t)n + (size_t)j] = ONE_TO_ONE_CONFLICT;
    }
    weights[(size_t)n - 1] = largest; // the other anchor keeps gain 0
    std::vector<unsigned char> chosen((size_t)n, 0);
    ExactOutcome outcome{};
    // The solver's line says nothing the caller asked for; this thread's solvers speak again after.
    silenceSolverOutput(1);
    solveExactReport(weights.data(), conflicts.data(), n, chosen.data(), &outcome);
    silenceSolverOutput(0);
    if (outcome.components == 0) return false;
    for (int32_t i = 0; i < m; i++)
        (*selected)[(size_t)members[(size_t)i]] = chosen[(size_t)i] ? 1 : 0;
    return true;
}

} // namespace

Status selectOneToOne(const std::vector<OneToOneCandidate>& candidates,
                      std::vector<unsigned char>* selected) {
    const Status noMemory(StatusCode::outOfMemory, "no memory to choose the associations");
    try {
        selected->assign(candidates.size(), 0);
        Groups groups(candidates.size());
        joinShared(candidates, &groups);
        std::map<int32_t, std::vector<int32_t>> members; // by root, the group's smallest index
        for (int32_t i = 0; i < (int32_t)candidates.size(); i++)
            if (usable(candidates[(size_t)i])) members[groups.root(i)].push_back(i);
        for (const auto& group : members)
            if (!solveGroup(candidates, group.second, selected)) {
                selected->clear();
                return noMemory;
            }
        return Status::success();
    } catch (const std::bad_alloc&) {
        selected->clear();
        return noMemory;
    }
}
