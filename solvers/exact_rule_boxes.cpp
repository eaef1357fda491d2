// exact_rule_boxes.cpp - names the boxes of a view whose conflicts are the
// share-a-box rule straight from its box groups, giving every candidate the
// names isMatchingComponent would find from the pair costs, so that both
// paths build the same matching graph and break ties alike.
//
// Write C(b) for the candidates of box b and F, S for the boxes of candidate
// i. Its closed neighbourhood is C(F) | C(S), so the recognition's twins
// (equal closed neighbourhoods) are the candidates of the same two boxes and,
// besides them, candidates whose other box hangs on their shared box: when
// every candidate of S also has the box F, C(S) lies in C(F) and i's
// neighbourhood is C(F) alone, as it is for every candidate of F whose second
// box hangs on F. The smallest twin represents its class. The recognition
// names a box by its two smallest representatives, and a box holding one
// representative r alone by -1 - 2r on r's first side and -2 - 2r on its
// second, where the first side is the box of r's smallest representative
// neighbour.
#include "solvers/exact_internal.h"
#include "solvers/sparse_internal.h"

#include <new>
#include <vector>

namespace {

enum { NONE = -1 };

size_t groupCount(const BoxGroups& groups) {
    return groups.start.size() - 1;
}

// For each group, whether its members all lie in one group of other.
std::vector<unsigned char> hangOnOneBox(const BoxGroups& groups, const BoxGroups& other) {
    std::vector<unsigned char> hangs(groupCount(groups), 1);
    for (size_t g = 0; g < hangs.size(); g++) {
        size_t box = other.groupOf[(size_t)groups.members[groups.start[g]]];
        for (size_t k = groups.start[g]; k < groups.start[g + 1]; k++)
            if (other.groupOf[(size_t)groups.members[k]] != box) hangs[g] = 0;
    }
    return hangs;
}

// For each group, its smallest member whose box in other hangs on its box in
// groups; NONE when there is none.
std::vector<int32_t> smallestHanging(const BoxGroups& groups, const BoxGroups& other,
                                     const std::vector<unsigned char>& otherHangs) {
    std::vector<int32_t> smallest(groupCount(groups), NONE);
    for (size_t g = 0; g < smallest.size(); g++)
        for (size_t k = groups.start[g]; k < groups.start[g + 1]; k++) {
            int32_t i = groups.members[k];
            if (!otherHangs[other.groupOf[(size_t)i]]) continue;
            smallest[g] = i;
            break;
        }
    return smallest;
}

// Each candidate's smallest twin.
std::vector<int32_t> findRuleTwins(const BoxGroups& first, const BoxGroups& second) {
    size_t n = first.members.size();
    std::vector<unsigned char> secondHangs = hangOnOneBox(second, first);
    std::vector<unsigned char> firstHangs = hangOnOneBox(first, second);
    std::vector<int32_t> hangingOnFirst = smallestHanging(first, second, secondHangs);
    std::vector<int32_t> hangingOnSecond = smallestHanging(second, first, firstHangs);
    std::vector<int32_t> twinOf(n);
    // The first candidate met of each (first, second) pair of boxes, a first
    // group at a time in index order.
    std::vector<size_t> seenIn(groupCount(second), groupCount(first));
    std::vector<int32_t> firstOfPair(groupCount(second), NONE);
    for (size_t f = 0; f < groupCount(first); f++)
        for (size_t k = first.start[f]; k < first.start[f + 1]; k++) {
            int32_t i = first.members[k];
            size_t s = second.groupOf[(size_t)i];
            if (seenIn[s] != f) {
                seenIn[s] = f;
                firstOfPair[s] = i;
            }
            if (secondHangs[s])
                twinOf[(size_t)i] = hangingOnFirst[f];
            else if (firstHangs[f])
                twinOf[(size_t)i] = hangingOnSecond[s];
            else
                twinOf[(size_t)i] = firstOfPair[s];
        }
    return twinOf;
}

// For each group, its two smallest representatives (NONE where there are fewer).
std::vector<int32_t> twoSmallestRepresentatives(const BoxGroups& groups,
                                                const std::vector<int32_t>& twinOf) {
    std::vector<int32_t> smallest(2 * groupCount(groups), NONE);
    for (size_t g = 0; g < groupCount(groups); g++) {
        size_t found = 0;
        for (size_t k = groups.start[g]; k < groups.start[g + 1] && found < 2; k++) {
            int32_t i = groups.members[k];
            if (twinOf[(size_t)i] == i) smallest[2 * g + found++] = i;
        }
    }
    return smallest;
}

// The box's smallest representative other than i, or NONE.
int32_t otherRepresentative(const int32_t* pair, int32_t i) {
    return pair[0] != i ? pair[0] : pair[1];
}

// The recognition's name of a box that holds representative i, on i's first
// (side 0) or second (side 1) side.
int64_t boxName(const int32_t* pair, int32_t i, int32_t side, int64_t n) {
    if (pair[1] == NONE) return -1 - (2 * (int64_t)i + side);
    return (int64_t)pair[0] * n + pair[1];
}

void nameBoxes(const ConflictRows* rows, int64_t* boxes) {
    const BoxGroups& first = rows->firstGroups;
    const BoxGroups& second = rows->secondGroups;
    std::vector<int32_t> twinOf = findRuleTwins(first, second);
    std::vector<int32_t> firstPairs = twoSmallestRepresentatives(first, twinOf);
    std::vector<int32_t> secondPairs = twoSmallestRepresentatives(second, twinOf);
    int64_t n = rows->n;
    for (int32_t i = 0; i < rows->n; i++) {
        if (twinOf[(size_t)i] != i) continue;
        const int32_t* inFirst = firstPairs.data() + 2 * first.groupOf[(size_t)i];
        const int32_t* inSecond = secondPairs.data() + 2 * second.groupOf[(size_t)i];
        int32_t a = otherRepresentative(inFirst, i), b = otherRepresentative(inSecond, i);
        // Indices are never negative, so NONE as unsigned is above them all.
        bool firstBoxFirst = (uint32_t)a < (uint32_t)b;
        const int32_t* front = firstBoxFirst ? inFirst : inSecond;
        const int32_t* back = firstBoxFirst ? inSecond : inFirst;
        boxes[2 * (size_t)i] = boxName(front, i, 0, n);
        boxes[2 * (size_t)i + 1] = boxName(back, i, 1, n);
    }
    for (int32_t i = 0; i < rows->n; i++) {
        size_t twin = (size_t)twinOf[(size_t)i];
        boxes[2 * (size_t)i] = boxes[2 * twin];
        boxes[2 * (size_t)i + 1] = boxes[2 * twin + 1];
    }
}

} // namespace

bool conflictsFollowRule(const ConflictRows* rows, const PairGraph* graph) {
    return rows->withinRule && graph->rowStart[graph->n] == rows->ruleEntries;
}

bool nameRuleBoxes(const ConflictRows* rows, int64_t* boxes) {
    try {
        nameBoxes(rows, boxes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
