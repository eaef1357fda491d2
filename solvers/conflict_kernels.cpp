// conflict_kernels.cpp - the exact kernels over a conflict matrix: matrix
// times vector and the quadratic forms, sparse through the index or dense.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"

// Rows summed side by side in the dense product: each row is still its own
// chain over j in increasing order, but independent chains overlap.
enum { INTERLEAVED_ROWS = 8 };
// Terms formed together in the dense quadratic forms; a block whose terms are
// all zero is not added.
enum { TERM_BLOCK = 8 };
// Below one zero in this many entries of a vector, blocks of zero terms are too
// rare to pay for the test.
enum { FEW_ZEROS_DIVISOR = 8 };

// Independent lanes of the finiteness test.
enum { FINITE_LANES = 8 };

bool allFinite(const double* values, size_t count) {
    // x * 0 is a zero for every finite x and not-a-number otherwise. The lanes
    // are independent sums whose order does not matter (any not-a-number
    // stays), so the loop runs in vector registers.
    double lanes[FINITE_LANES] = {0};
    size_t k = 0;
    for (; k + FINITE_LANES <= count; k += FINITE_LANES)
        for (size_t lane = 0; lane < FINITE_LANES; lane++)
            lanes[lane] += values[k + lane] * 0.0;
    double total = 0;
    for (; k < count; k++)
        total += values[k] * 0.0;
    for (size_t lane = 0; lane < FINITE_LANES; lane++)
        total += lanes[lane];
    return total == 0;
}

// The index may skip the vector's zero factors only when the vector is finite.
static bool canSkip(const ConflictIndex* index, const double* vector, int32_t n) {
    return index && index->sparse && allFinite(vector, candidateCount(n));
}

// Not-a-number terms of different signs can meet in a sum, and which one the
// sum then keeps depends on the order of an add instruction's operands, which
// the compiler chooses freely. The plain loops keep the first one they meet
// (the running sum is the add's first operand), so a dense sum that ends as
// not-a-number is formed again term by term, stopping at its first
// not-a-number. With finite entries only one can arise, and the fast paths
// stand.
static double carefulRowDot(const double* row, int32_t n, const double* point) {
    double sum = 0;
    for (int32_t j = 0; j < n && sum == sum; j++)
        sum += row[j] * point[j];
    return sum;
}

static double carefulQuadraticForm(const double* conflicts, int32_t n, const double* point) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        const double* row = matrixRow(conflicts, n, i);
        for (int32_t j = 0; j < n; j++) {
            if (sum != sum) return sum;
            sum += row[j] * point[i] * point[j];
        }
    }
    return sum;
}

static double carefulSelectionQuadratic(const double* conflicts, int32_t n,
                                        const unsigned char* selection) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        const double* row = matrixRow(conflicts, n, i);
        for (int32_t j = 0; j < n; j++) {
            if (sum != sum) return sum;
            sum += selection[i] * row[j] * selection[j];
        }
    }
    return sum;
}

static double rowDot(const double* row, int32_t n, const double* point) {
    double sum = 0;
    for (int32_t j = 0; j < n; j++)
        sum += row[j] * point[j];
    return sum;
}

static void denseProduct(const double* conflicts, int32_t n, const double* point, double* product) {
    int32_t i = 0;
    for (; i + INTERLEAVED_ROWS <= n; i += INTERLEAVED_ROWS) {
        const double* rows[INTERLEAVED_ROWS];
        for (int32_t k = 0; k < INTERLEAVED_ROWS; k++)
            rows[k] = matrixRow(conflicts, n, i + k);
        double sums[INTERLEAVED_ROWS] = {0};
        for (int32_t j = 0; j < n; j++) {
            double value = point[j];
            for (int32_t k = 0; k < INTERLEAVED_ROWS; k++)
                sums[k] += rows[k][j] * value;
        }
        for (int32_t k = 0; k < INTERLEAVED_ROWS; k++)
            product[i + k] = sums[k];
    }
    for (; i < n; i++)
        product[i] = rowDot(matrixRow(conflicts, n, i), n, point);
    for (i = 0; i < n; i++)
        if (product[i] != product[i])
            product[i] = carefulRowDot(matrixRow(conflicts, n, i), n, point);
}

// Entries left out of the index are 0 and the vector is finite, so every left
// out term A_ij y_j is a zero.
static void sparseProduct(const ConflictIndex* index, int32_t n, const double* point,
                          double* product) {
    for (int32_t i = 0; i < n; i++) {
        double sum = 0;
        for (size_t k = index->rowStart[(size_t)i]; k < index->rowStart[(size_t)i + 1]; k++)
            sum += index->values[k] * point[index->columns[k]];
        product[i] = sum;
    }
}

void conflictProduct(const ConflictIndex* index, const double* conflicts, int32_t n,
                     const double* point, double* product) {
    if (canSkip(index, point, n))
        sparseProduct(index, n, point, product);
    else
        denseProduct(conflicts, n, point, product);
}

// Adds the terms (A_ij y_i) y_j of one row in order; a block of terms that are
// all zero is left out, which needs no finiteness: a term is tested after it is
// formed, and 0 times infinity is a not-a-number that is kept.
static double addRowTerms(double sum, const double* row, int32_t n, double left,
                          const double* point) {
    int32_t j = 0;
    for (; j + TERM_BLOCK <= n; j += TERM_BLOCK) {
        double terms[TERM_BLOCK];
        bool anyNonzero = false;
        for (int32_t k = 0; k < TERM_BLOCK; k++) {
            terms[k] = row[j + k] * left * point[j + k];
            anyNonzero |= terms[k] != 0;
        }
        if (!anyNonzero) continue;
        for (int32_t k = 0; k < TERM_BLOCK; k++)
            sum += terms[k];
    }
    for (; j < n; j++)
        sum += row[j] * left * point[j];
    return sum;
}

// The same for a selection: terms (x_i A_ij) x_j with the bytes as numbers.
static double addRowSelectionTerms(double sum, const double* row, int32_t n, double left,
                                   const unsigned char* selection) {
    int32_t j = 0;
    for (; j + TERM_BLOCK <= n; j += TERM_BLOCK) {
        double terms[TERM_BLOCK];
        bool anyNonzero = false;
        for (int32_t k = 0; k < TERM_BLOCK; k++) {
            terms[k] = left * row[j + k] * selection[j + k];
            anyNonzero |= terms[k] != 0;
        }
        if (!anyNonzero) continue;
        for (int32_t k = 0; k < TERM_BLOCK; k++)
            sum += terms[k];
    }
    for (; j < n; j++)
        sum += left * row[j] * selection[j];
    return sum;
}

// A row whose left factor is 0 has only zero terms when the row and the vector
// are finite; the finiteness test is cheaper than forming the terms.
static bool zeroRow(const double* row, int32_t n, double left, bool finiteVector) {
    return left == 0 && finiteVector && allFinite(row, candidateCount(n));
}

// The plain row loop, for vectors with too few zeros for blocks to be skipped.
static double addAllRowTerms(double sum, const double* row, int32_t n, double left,
                             const double* point) {
    for (int32_t j = 0; j < n; j++)
        sum += row[j] * left * point[j];
    return sum;
}

static bool fewZeros(const double* point, int32_t n) {
    int32_t zeros = 0;
    for (int32_t j = 0; j < n; j++)
        zeros += point[j] == 0;
    return zeros < n / FEW_ZEROS_DIVISOR;
}

static double denseQuadraticForm(const double* conflicts, int32_t n, const double* point) {
    bool finitePoint = allFinite(point, candidateCount(n));
    bool plainRows = fewZeros(point, n);
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        const double* row = matrixRow(conflicts, n, i);
        if (zeroRow(row, n, point[i], finitePoint)) continue;
        sum = plainRows ? addAllRowTerms(sum, row, n, point[i], point)
                        : addRowTerms(sum, row, n, point[i], point);
    }
    return sum;
}

static double denseSelectionQuadratic(const double* conflicts, int32_t n,
                                      const unsigned char* selection) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        const double* row = matrixRow(conflicts, n, i);
        // Bytes are finite numbers.
        if (zeroRow(row, n, selection[i], true)) continue;
        sum = addRowSelectionTerms(sum, row, n, selection[i], selection);
    }
    return sum;
}

// Every entry and the vector are finite: a row with y_i = 0 has only zero
// terms, and so has every entry left out of the index.
static double sparseQuadraticForm(const ConflictIndex* index, int32_t n, const double* point) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        double left = point[i];
        if (left == 0) continue;
        for (size_t k = index->rowStart[(size_t)i]; k < index->rowStart[(size_t)i + 1]; k++)
            sum += index->values[k] * left * point[index->columns[k]];
    }
    return sum;
}

static double sparseSelectionQuadratic(const ConflictIndex* index, int32_t n,
                                       const unsigned char* selection) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        double left = selection[i];
        if (left == 0) continue;
        for (size_t k = index->rowStart[(size_t)i]; k < index->rowStart[(size_t)i + 1]; k++)
            sum += left * index->values[k] * selection[index->columns[k]];
    }
    return sum;
}

double quadraticFormWith(const ConflictIndex* index, const double* conflicts, int32_t n,
                         const double* point) {
    if (canSkip(index, point, n)) return sparseQuadraticForm(index, n, point);
    double sum = denseQuadraticForm(conflicts, n, point);
    return sum == sum ? sum : carefulQuadraticForm(conflicts, n, point);
}

double selectionQuadraticWith(const ConflictIndex* index, const double* conflicts, int32_t n,
                              const unsigned char* selection) {
    // Bytes are always finite numbers.
    if (index && index->sparse) return sparseSelectionQuadratic(index, n, selection);
    double sum = denseSelectionQuadratic(conflicts, n, selection);
    return sum == sum ? sum : carefulSelectionQuadratic(conflicts, n, selection);
}
