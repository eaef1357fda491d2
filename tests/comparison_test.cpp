// comparison_test.cpp - the solver comparison on a tiny directory with ground truth: its figures
// against hand-computed ones, and the compare-solvers program's table, CSV, chart and errors.
#include "comparison/comparison.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Marks a figure that has no value, such as a precision without ground truth. It equals nothing,
// itself included, so compare it through expectSame and not with EXPECT_EQ.
const double NOT_A_NUMBER = std::nan("");
// Larger than any weight in the fixture, so taking two candidates that share a box can never pay,
// and the best selection is one to one.
const double SHARE = 10; // the cost of two candidates that share a box
// Relative for expected values above 1 and absolute below, as expectSame applies it.
const double TIGHT = 1e-12;

// Only the top left corner is kept; writeFixture adds 10 and 20 for the other one.
struct FixtureBox {
    int32_t x1, y1;
    int32_t id; // NO_IDENTITY: no identity; frame 4 has no identity file at all
};

// The rows count from 0 here and from 1 in the node files; writeFixture adds the 1.
struct FixtureCandidate {
    int32_t first, second; // 0-based rows
    double weight;
};

// Frames 1 to 4, boxes 10 x 20 pixels. Pair 1-2: two people, the crossed
// candidates weaker; pair 2-3: the second person leaves and a box without an
// identity comes; pair 3-4: equal weights, which the exact solver takes as all
// 1, and frame 4 has no ground truth.
const std::vector<std::vector<FixtureBox>> FRAMES = {
    {{0, 0, 0}, {100, 0, 1}},
    {{2, 0, 0}, {102, 0, 1}},
    {{4, 0, 0}, {200, 0, NO_IDENTITY}},
    {{6, 0, NO_IDENTITY}, {202, 0, NO_IDENTITY}},
};
// Entry k joins frames k + 1 and k + 2. A candidate is right when both its boxes have the same
// identity: 0-0 and 1-1 in the first pair, only 0-0 in the second, where box 1 of frame 3 has
// none.
const std::vector<std::vector<FixtureCandidate>> PAIRS = {
    {{0, 0, 1.0}, {0, 1, 0.8}, {1, 1, 0.9}, {1, 0, 0.0}},
    {{0, 0, 0.9}, {1, 1, 0.6}, {1, 0, 0.3}},
    {{0, 0, 0.5}, {1, 1, 0.5}},
};

// Takes the first frame of the pair: "Nodes" and 2 give NodesPed2_3.bin.
std::string pairName(const char* kind, int32_t frame) {
    return std::string(kind) + "Ped" + std::to_string(frame) + "_" + std::to_string(frame + 1) +
           ".bin";
}

// Turns the tables above into the files the program reads. Matrices are stored column by column,
// so one box is spread over five places in its file. Changing a table changes the expected figures
// further down, which are worked out by hand.
void writeFixture(const TempDir& directory) {
    for (size_t k = 0; k < FRAMES.size(); k++) {
        const auto& boxes = FRAMES[k];
        std::vector<double> columns(boxes.size() * 5), ids;
        size_t count = boxes.size();
        // Frame 1 becomes 0, 100 for x1, then 0, 0 for y1, 10, 110 for x2, 20, 20 for y2 and 1, 1
        // for the score.
        for (size_t row = 0; row < count; row++) {
            columns[row] = boxes[row].x1;
            columns[count + row] = boxes[row].y1;
            columns[2 * count + row] = boxes[row].x1 + 10;
            columns[3 * count + row] = boxes[row].y1 + 20;
            columns[4 * count + row] = 1;
            ids.push_back(boxes[row].id);
        }
        std::string frame = std::to_string(k + 1);
        writeDoubleFile(directory.file("BboxPed" + frame + ".bin"), columns);
        // The last frame gets no truth file, which leaves the pair 3-4 without ground truth.
        if (k + 1 < FRAMES.size())
            writeDoubleFile(directory.file("TruthPed" + frame + ".bin"), ids);
    }
    for (size_t k = 0; k < PAIRS.size(); k++) {
        const auto& candidates = PAIRS[k];
        size_t n = candidates.size();
        std::vector<double> nodes(2 * n), weights, conflicts(n * n, 0);
        for (size_t i = 0; i < n; i++) {
            nodes[i] = candidates[i].first + 1;
            nodes[n + i] = candidates[i].second + 1;
            weights.push_back(candidates[i].weight);
            // Both orders of two candidates are filled, so a conflict counts twice in the
            // objective. In pair 1 four couples share a box (0 with 1, 0 with 3, 1 with 2, 2 with
            // 3), which makes 8 entries of 10.
            for (size_t j = 0; j < n; j++)
                if (i != j && (candidates[i].first == candidates[j].first ||
                               candidates[i].second == candidates[j].second))
                    conflicts[i * n + j] = SHARE;
        }
        int32_t frame = (int32_t)k + 1;
        writeDoubleFile(directory.file(pairName("Nodes", frame)), nodes);
        writeDoubleFile(directory.file(pairName("Weights", frame)), weights);
        writeDoubleFile(directory.file(pairName("Association", frame)), conflicts);
    }
}

// A solver that keeps the contract's rescaling and selects every candidate.
unsigned char* selectEverything(double* weights, const double*, int32_t n, unsigned char* output) {
    double low = INFINITY, high = -INFINITY;
    for (int32_t i = 0; i < n; i++) {
        low = std::min(low, weights[i]);
        high = std::max(high, weights[i]);
    }
    for (int32_t i = 0; i < n; i++)
        weights[i] = (weights[i] - low) / (high - low);
    // A null output means that the selection is allocated here and belongs to the caller. At least
    // one byte is requested, because malloc(0) may return null and would look like a failure.
    unsigned char* selection = output ? output : (unsigned char*)malloc((size_t)(n > 0 ? n : 1));
    memset(selection, 1, (size_t)n);
    return selection;
}

// The figures of one solver on one pair, worked out by hand from the fixture.
struct ExpectedPair {
    // The sum of the rescaled weights selected, less the conflict entries among them.
    double objective;
    // The distance from the optimum in percent of the optimum. For everything selected in pair 1
    // that is 100 x (1.9 + 77.3) / 1.9.
    double gapPercent; // not-a-number: the optimum is not proven
    // The first two are flags, 1 or 0; the other two count candidates.
    int32_t atOptimum, oneToOne, selected, rightSelected;
    // Precision is rightSelected over selected, recall rightSelected over the right candidates of
    // the pair. Both are not-a-number where the pair has no ground truth.
    double precision, recall;
};

// Pair 1: optimum {A-A', B-B'} = 1 + 0.9 = 1.9; everything = 2.7 - 8 x 10.
// Pair 2: rescaled 1, 0.5, 0; optimum 1.5; everything = 1.5 - 4 x 10.
// Pair 3: equal weights taken as 1 and 1, no conflict: optimum both, 2.
const ExpectedPair EXACT[] = {{1.9, 0, 1, 1, 2, 2, 1.0, 1.0},
                              {1.5, 0, 1, 1, 2, 1, 0.5, 1.0},
                              {2, 0, 1, 1, 2, 0, NOT_A_NUMBER, NOT_A_NUMBER}};
// Pair 2 has two couples that share a box, hence 4 entries: 1.5 - 40 = -38.5, which lies 40 below
// the optimum of 1.5. One of its three candidates is right, and it is the only right one, so
// precision is 1/3 and recall 1. In pair 3 nothing conflicts, so selecting everything is the
// optimum.
const ExpectedPair EVERYTHING[] = {{-77.3, 100 * 79.2 / 1.9, 0, 0, 4, 2, 0.5, 1.0},
                                   {-38.5, 100 * 40 / 1.5, 0, 0, 3, 1, 1.0 / 3, 1.0},
                                   {2, 0, 1, 1, 2, 0, NOT_A_NUMBER, NOT_A_NUMBER}};

// Not-a-number needs its own branch, as EXPECT_NEAR would fail on it even when it is expected. The
// tolerance grows with the expected value: -77.3 may be off by 7.73e-11, while 0.5 may be off by
// 1e-12.
void expectSame(double actual, double expected, const std::string& what) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    else
        EXPECT_NEAR(actual, expected, TIGHT * std::max(1.0, std::fabs(expected))) << what;
}

class ComparisonTest : public testing::Test {
  protected:
    // Each test gets its own copy of the files, so tests may spoil or remove them freely.
    void SetUp() override {
        writeFixture(directory);
    }
    TempDir directory;
};

// Drives the comparison through its three steps, which build on each other: open reads the frames,
// run fills the figures per pair and solver, summarise adds them up. The whole is done with one
// job and with three, because the figures must not depend on how the pairs are shared out.
TEST_F(ComparisonTest, FiguresOfTwoSolversMatchTheHandComputedOnes) {
    const ComparedSolver solvers[] = {{"exact", solveExact}, {"everything", selectEverything}};
    for (int32_t jobs : {1, 3}) {
        ComparisonOptions options = {directory.path().c_str(), "Ped", 1, 4, solvers, 2, jobs};
        Comparison comparison;
        Status opened = openComparison(&options, &comparison);
        ASSERT_TRUE(opened.ok()) << opened.message();
        EXPECT_EQ(comparison.truthFrames, 3);
        EXPECT_EQ(runComparison(&options, &comparison, nullptr, nullptr), 0);
        Status summarised = summariseComparison(&comparison);
        ASSERT_TRUE(summarised.ok()) << summarised.message();
        // Counted over the candidates offered, whatever a solver selects; this is the divisor of
        // the recall.
        const int32_t rightCandidates[] = {2, 1, 0};
        // The last pair has none because frame 4 has no identities: both frames of a pair need
        // them.
        const int32_t hasTruth[] = {1, 1, 0};
        for (int32_t k = 0; k < 3; k++) {
            const ComparisonPair& pair = comparison.pairs[(size_t)k];
            EXPECT_EQ(pair.rightCandidates, rightCandidates[k]);
            EXPECT_EQ(pair.hasTruth, hasTruth[k]);
            // The proof belongs to the pair and not to a solver: the optimum is known, so the gaps
            // of both solvers can be stated.
            EXPECT_EQ(pair.proven, 1);
            for (int32_t s = 0; s < 2; s++) {
                const ExpectedPair& e = s == 0 ? EXACT[k] : EVERYTHING[k];
                const PairFigures& f = pair.figures[(size_t)s];
                std::string what = std::string(solvers[s].name) + " pair " + std::to_string(k);
                expectSame(f.objective, e.objective, what + " objective");
                expectSame(f.gapPercent, e.gapPercent, what + " gap");
                EXPECT_EQ(f.atOptimum, e.atOptimum) << what;
                EXPECT_EQ(f.oneToOne, e.oneToOne) << what;
                EXPECT_EQ(f.selected, e.selected) << what;
                EXPECT_EQ(f.rightSelected, e.rightSelected) << what;
                expectSame(f.precision, e.precision, what + " precision");
                expectSame(f.recall, e.recall, what + " recall");
            }
        }
        const SolverSummary& exact = comparison.summaries[0];
        const SolverSummary& everything = comparison.summaries[1];
        EXPECT_EQ(exact.pairs, 3);
        EXPECT_EQ(exact.unproven, 0);
        EXPECT_EQ(exact.atOptimum, 3);
        EXPECT_EQ(exact.oneToOne, 3);
        expectSame(exact.meanGapPercent, 0, "exact mean gap");
        // Pooled over the pairs with ground truth, not averaged: 2 + 1 right of 2 + 2 selected.
        // The mean of 1 and 0.5 would also be 0.75, so it is the other solver's 3/7, from 3 right
        // of 4 + 3, that tells the two apart.
        expectSame(exact.precision, 3.0 / 4, "exact precision");
        expectSame(exact.recall, 1.0, "exact recall");
        EXPECT_EQ(everything.atOptimum, 1);
        EXPECT_EQ(everything.oneToOne, 1);
        // The gap, unlike precision, takes in all three pairs, since it needs a proven optimum but
        // no ground truth. Pair 3 contributes the 0.
        expectSame(everything.meanGapPercent, (100 * 79.2 / 1.9 + 100 * 40 / 1.5 + 0) / 3,
                   "mean gap");
        expectSame(everything.worstGapPercent, 100 * 79.2 / 1.9, "worst gap");
        expectSame(everything.precision, 3.0 / 7, "everything precision");
        expectSame(everything.recall, 1.0, "everything recall");
        // Both chain to the same tracks; the box without identity in frame 3
        // carries the second track: 5 true boxes matched, 1 false positive.
        for (const SolverSummary* summary : {&exact, &everything}) {
            // One false positive, no miss and no identity switch over 5 true boxes give 1 - 1/5.
            expectSame(summary->mota, 1 - 1.0 / 5, "MOTA");
            // Twice the 5 matched boxes over 5 true and 6 tracked ones: 10 / 11.
            expectSame(summary->idf1, 10.0 / 11, "IDF1");
        }
    }
}

// Frame 2 has two boxes and the file now holds one identity. Opening must already fail, before any
// solver has run, and the message must say which file is at fault.
TEST_F(ComparisonTest, AnIdentityFileOfTheWrongSizeIsNamed) {
    writeDoubleFile(directory.file("TruthPed2.bin"), {0});
    const ComparedSolver solvers[] = {{"exact", solveExact}};
    ComparisonOptions options = {directory.path().c_str(), "Ped", 1, 4, solvers, 1, 1};
    Comparison comparison;
    Status opened = openComparison(&options, &comparison);
    EXPECT_FALSE(opened.ok());
    EXPECT_NE(opened.message().find("TruthPed2.bin"), std::string::npos) << opened.message();
}

// Frame 4 has no truth file; an identity file there counts only when it
// gives some box an identity. A truth file without one gives way to the
// identity file behind it.
TEST_F(ComparisonTest, AFileWithoutAnyIdentityIsNoGroundTruth) {
    const struct {
        const char* name;
        const char* file;
        std::vector<double> ids;
        int32_t truthFrames;
    } cases[] = {
        {"identity file without identities", "IdsPed4.bin", {-1, -1}, 3},
        {"identity file with one", "IdsPed4.bin", {-1, 0}, 4},
        {"truth file without identities", "TruthPed4.bin", {-1, -1}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, as an identity file left by one would still count in
        // the next.
        TempDir fresh;
        writeFixture(fresh);
        writeDoubleFile(fresh.file(c.file), c.ids);
        const ComparedSolver solvers[] = {{"exact", solveExact}};
        ComparisonOptions options = {fresh.path().c_str(), "Ped", 1, 4, solvers, 1, 1};
        Comparison comparison;
        Status opened = openComparison(&options, &comparison);
        ASSERT_TRUE(opened.ok()) << opened.message();
        EXPECT_EQ(comparison.truthFrames, c.truthFrames);
        // Index 3 is frame 4, counted from the first frame of the range.
        EXPECT_EQ(comparison.frameHasTruth[3], c.truthFrames == 4);
    }
}

// ---- The program -------------------------------------------------------------------

const std::string PROGRAM = COMPARE_SOLVERS_PATH;

// A space means any run of white space, which suits the aligned columns of the table. Any other
// separator keeps empty fields in the middle, so "a,,b" gives three, but an empty field at the
// very end is dropped.
std::vector<std::string> splitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    if (separator == ' ') {
        while (stream >> field)
            fields.push_back(field);
        return fields;
    }
    while (std::getline(stream, field, separator))
        fields.push_back(field);
    return fields;
}

// The CSV as one map of column to value per line.
std::vector<std::map<std::string, std::string>> readCsv(const std::string& path) {
    // Plain splitting at commas, with no regard for quotes, which is enough as long as no value
    // holds a comma.
    std::stringstream text(readTextFile(path));
    std::string line;
    std::getline(text, line);
    std::vector<std::string> header = splitFields(line, ',');
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(text, line)) {
        std::vector<std::string> fields = splitFields(line, ',');
        EXPECT_EQ(fields.size(), header.size()) << line;
        std::map<std::string, std::string> row;
        // Bounded by both lengths, so a short line is reported by the check above and not read
        // past its end. The columns it lacks then make at() throw in the caller.
        for (size_t i = 0; i < header.size() && i < fields.size(); i++)
            row[header[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

// A dash is how the program writes a figure without a value. Other text that is no number would
// read as 0.
double number(const std::string& text) {
    return text == "-" ? NOT_A_NUMBER : strtod(text.c_str(), nullptr);
}

// The table's figures recomputed from the CSV lines of one solver.
struct TableRow {
    // worstGap starts as not-a-number and keeps it when no pair is proven, so it then matches the
    // dash in the table.
    double pairs = 0, optimum = 0, unproven = 0, gapSum = 0, worstGap = NOT_A_NUMBER, oneToOne = 0,
           selected = 0, right = 0, rightCandidates = 0, mota = 0, idf1 = 0, hota = 0;
};

// The CSV is summed up again per solver and compared with the printed table, so the two outputs
// check each other. A few hand-computed values tie both to the fixture, and the chart is only
// checked for its size and for not being blank.
TEST_F(ComparisonTest, TheCsvReadsBackAndAgreesWithTheTable) {
    std::string csv = directory.file("figures.csv"), plot = directory.file("gap.png");
    ProgramResult run =
        runProgram({PROGRAM, directory.path(), "--first", "1", "--last=4", "--solvers",
                    "exact,best-response", "--jobs", "2", "--csv", csv, "--plot", plot});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::map<std::string, std::string>> rows = readCsv(csv);
    // Two solvers on three pairs, one line for each combination.
    ASSERT_EQ(rows.size(), 6u);
    std::map<std::string, TableRow> fromCsv;
    for (const auto& row : rows) {
        TableRow& t = fromCsv[row.at("solver")];
        t.pairs++;
        t.optimum += number(row.at("at_optimum"));
        bool proven = row.at("proven") == "1";
        t.unproven += !proven;
        double gap = number(row.at("gap_percent"));
        if (proven) t.gapSum += gap;
        // Written as "not at most" because a comparison with not-a-number is false: the first
        // proven gap therefore replaces the starting value, and a plain "greater than" never
        // would.
        if (proven && !(gap <= t.worstGap)) t.worstGap = gap;
        t.oneToOne += number(row.at("one_to_one"));
        // Pairs without ground truth are left out of all three sums, as in the summary, or their
        // selected candidates would lower the precision.
        if (row.at("truth") == "1") {
            t.selected += number(row.at("selected"));
            t.right += number(row.at("right_selected"));
            t.rightCandidates += number(row.at("right_candidates"));
        }
        // The track figures belong to the solver as a whole, so they are taken over and not
        // summed; the last line read stands.
        t.mota = number(row.at("mota"));
        t.idf1 = number(row.at("idf1"));
        t.hota = number(row.at("hota"));
    }
    // The exact solver's lines hold the hand-computed figures.
    EXPECT_EQ(rows[0].at("solver"), "exact");
    EXPECT_NEAR(number(rows[0].at("optimum")), 1.9, TIGHT);
    EXPECT_EQ(rows[0].at("right_selected"), "2");
    EXPECT_EQ(rows[4].at("gap_percent"), "0");

    std::vector<std::string> lines = splitFields(run.out, '\n');
    // The header and one line per solver.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    for (size_t l = 1; l < lines.size(); l++) {
        std::vector<std::string> cells = splitFields(lines[l], ' ');
        ASSERT_EQ(cells.size(), 15u) << lines[l];
        ASSERT_EQ(fromCsv.count(cells[0]), 1u) << cells[0];
        const TableRow& t = fromCsv[cells[0]];
        // An unproven pair has no gap, so the mean divides by the proven ones only.
        const double provenPairs = t.pairs - t.unproven;
        const double expected[] = {t.pairs,
                                   t.optimum,
                                   t.unproven,
                                   t.gapSum / provenPairs,
                                   t.worstGap,
                                   t.oneToOne,
                                   100 * t.right / t.selected,
                                   100 * t.right / t.rightCandidates,
                                   100 * t.mota,
                                   100 * t.idf1,
                                   100 * t.hota};
        // The first cell is the solver's name, hence c + 1. The tolerance is half a unit of the
        // second decimal, which allows for rounding in the table.
        for (size_t c = 0; c < sizeof expected / sizeof expected[0]; c++)
            EXPECT_NEAR(number(cells[c + 1]), expected[c], 0.005) << cells[0] << " column " << c;
    }
    cv::Mat chart = cv::imread(plot, cv::IMREAD_COLOR);
    ASSERT_FALSE(chart.empty());
    EXPECT_EQ(chart.cols, 960);
    EXPECT_EQ(chart.rows, 540);
    double low = 0, high = 0;
    // minMaxLoc takes only one channel, so the three colours are laid out as one. A plain white
    // picture would have equal extremes.
    cv::minMaxLoc(chart.reshape(1), &low, &high);
    EXPECT_LT(low, high) << "the chart is blank";
}

// One unreadable pair makes the status 1 but does not stop the others: the pairs starting at
// frames 1 and 3 still have their lines in the CSV.
TEST_F(ComparisonTest, AMissingPairIsNamedAndSkipped) {
    std::string weights = directory.file(pairName("Weights", 2));
    ASSERT_EQ(std::remove(weights.c_str()), 0);
    std::string csv = directory.file("figures.csv");
    ProgramResult run = runProgram({PROGRAM, directory.path(), "--first", "1", "--last", "4",
                                    "--solvers=exact", "--csv", csv});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(weights), std::string::npos) << run.err;
    std::vector<std::map<std::string, std::string>> rows = readCsv(csv);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("frame"), "1");
    EXPECT_EQ(rows[1].at("frame"), "3");
}

TEST_F(ComparisonTest, BadCommandLinesAreUsageErrors) {
    const std::string dir = directory.path();
    // Besides missing and malformed values this covers a solver named twice, a second directory
    // and a range of a single frame, which contains no pair to compare.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {dir, "--solvers", "exact,nonsense"},
        {dir, "--solvers", "exact,exact"},
        {dir, "--jobs", "0"},
        {dir, "--first", "4", "--last", "4"},
        {dir, "--seed", "soon"},
        {dir, "--csv"},
        {dir, "--colour", "red"},
        {dir, dir},
    };
    for (const auto& arguments : cases) {
        std::vector<std::string> argv = {PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ProgramResult run = runProgram(argv);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(arguments) << run.err;
        EXPECT_NE(run.err.find("usage: compare-solvers"), std::string::npos) << run.err;
    }
    ProgramResult help = runProgram({PROGRAM, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: compare-solvers"), std::string::npos);
    // This command line is well formed, so a range that runs past the fixture's four frames is a
    // failure of the data with status 1, not a usage error with 2.
    ProgramResult outside = runProgram({PROGRAM, dir, "--first", "1", "--last", "9"});
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.err.find("BboxPed9.bin"), std::string::npos) << outside.err;
}

} // namespace
