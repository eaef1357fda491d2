// csv.cpp - the comparison's figures as comma-separated text, one line per pair and solver.
#include "comparison/comparison_internal.h"

#include <cstdio>
#include <string>

namespace {

enum { NUMBER_TEXT_SIZE = 64 };

const char CSV_HEADER[] =
    "solver,frame,next_frame,candidates,selected,objective,optimum,proven,gap_percent,"
    "at_optimum,one_to_one,truth,right_selected,right_candidates,precision,recall,mota,idf1,"
    "hota,seconds\n";

// 17 significant digits read back as the same double; not-a-number as "nan".
void appendNumber(std::string* text, double value) {
    text->append(",");
    if (value != value) {
        text->append("nan");
        return;
    }
    char number[NUMBER_TEXT_SIZE];
    snprintf(number, sizeof number, "%.17g", value);
    text->append(number);
}

void appendCount(std::string* text, int64_t value) {
    text->append(",").append(std::to_string(value));
}

void appendLine(std::string* text, const ComparisonPair& pair, const char* solver,
                const PairFigures& figures, const SolverSummary& summary) {
    text->append(solver);
    appendCount(text, pair.frame);
    appendCount(text, (int64_t)pair.frame + 1);
    appendCount(text, pair.n);
    appendCount(text, figures.selected);
    appendNumber(text, figures.objective);
    appendNumber(text, pair.optimum);
    appendCount(text, pair.proven);
    appendNumber(text, figures.gapPercent);
    appendCount(text, figures.atOptimum);
    appendCount(text, figures.oneToOne);
    appendCount(text, pair.hasTruth);
    appendCount(text, figures.rightSelected);
    appendCount(text, pair.rightCandidates);
    appendNumber(text, figures.precision);
    appendNumber(text, figures.recall);
    appendNumber(text, summary.mota);
    appendNumber(text, summary.idf1);
    appendNumber(text, summary.hota);
    appendNumber(text, figures.seconds);
    text->append("\n");
}

} // namespace

Status writeComparisonCsv(const char* path, const Comparison* comparison) {
    std::string text = CSV_HEADER;
    for (const ComparisonPair& pair : comparison->pairs) {
        if (!pair.outcome.ok()) continue;
        for (int32_t s = 0; s < comparison->solverCount; s++)
            appendLine(&text, pair, comparison->solvers[s].name, pair.figures[(size_t)s],
                       comparison->summaries[(size_t)s]);
    }
    if (writeBytesAtomic(path, text.data(), text.size()).ok()) return Status::success();
    return failure(StatusCode::writeFailed, "cannot write the table %s", path);
}
