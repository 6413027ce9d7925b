// The benchmark's goals, judged from the runs (see goals.h).
#include "bench/goals.h"

#include <cstdio>

namespace vdr::bench {

namespace {

// Turns finished benchmark runs into verdicts against fixed limits. Each goal picks the runs that
// concern it, feeds their figures into a Worst and passes that to Judge, so one bad figure at one
// size decides the goal. A lower figure is better throughout. CheckGoals gathers the verdicts in
// the order PrintGoals writes them.
constexpr double kAheadOfSqlite = 1.0;  // every ratio below it
constexpr double kDurableRatio = 0.6;   // add, change and delete with the disk sync
// In KiB like the sampled peaks; EngineMemory divides both by 1024, so the limit it judges and
// prints is 64 MiB.
constexpr long kAnonymousLimitKib = 64 * 1024;
constexpr double kImportRatio = 0.25;       // against the sqlite3 shell's .import
constexpr double kGrowthLimit = 2.0;        // largest size's cost over the smallest's
constexpr std::uint64_t kGrowthSpan = 100;  // 10,000 to 1,000,000 records

// The worst figure met so far, and where it was met.
struct Worst {
    bool any = false;
    double value = 0;
    std::string where;
    void Take(double v, const std::string& at) {
        // The flag lets the first figure in whatever its value. A tie keeps the earlier place:
        // after 0.4, 0.7 and 0.7, the place stays that of the first 0.7.
        if (any && v <= value) return;
        any = true;
        value = v;
        where = at;
    }
};

std::string Number(double v, const char* format) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string At(const Run& run) {
    return std::to_string(run.plan.records) + (run.plan.import ? " rows" : " records");
}

// Durable runs pay for the disk sync and imports are another kind of work, so neither may mix with
// these figures.
bool Plain(const Run& run) {
    return !run.plan.durable && !run.plan.import;
}

// A goal on the worst figure: met when it stays at or below `limit` (below it,
// when `strictly`).
Goal Judge(std::string name, const Worst& worst, double limit, bool strictly, const char* format,
           const char* unit, std::string missing) {
    Goal g;
    g.name = std::move(name);
    // Returns before the state is set, so a goal without figures keeps the default state and says
    // what was lacking.
    if (!worst.any) {
        g.measured = std::move(missing);
        return g;
    }
    // Compares the unrounded figure: a ratio of exactly 1 misses a strict limit of 1, and 0.604
    // misses 0.6 although it prints as 0.60.
    const bool met = strictly ? worst.value < limit : worst.value <= limit;
    g.state = met ? Goal::State::kMet : Goal::State::kMissed;
    g.measured = "worst " + Number(worst.value, format) + unit + ", " + worst.where;
    return g;
}

Goal AheadOfSqlite(const std::vector<Run>& runs) {
    Worst worst;
    for (const Run& r : runs) {
        if (!Plain(r)) continue;
        // A workload counts only when both sides ran it and SQLite's time is above zero, as no
        // meaningful ratio exists otherwise.
        for (const Comparison& c : Compare(r))
            if (c.BothRan() && c.sqlite_us > 0) worst.Take(c.Ratio(), c.name + " at " + At(r));
    }
    return Judge("every workload ahead of SQLite without the disk sync (ratio below 1)", worst,
                 kAheadOfSqlite, true, "%.2f", "", "no run without the disk sync");
}

Goal DurableChanges(const std::vector<Run>& runs) {
    Worst worst;
    for (const Run& r : runs) {
        if (!r.plan.durable) continue;
        for (const Comparison& c : Compare(r))
            if (c.BothRan() && c.sqlite_us > 0) worst.Take(c.Ratio(), c.name + " at " + At(r));
    }
    return Judge("durable add, change and delete at most 0.6 of SQLite FULL", worst, kDurableRatio,
                 false, "%.2f", "", "no run with the disk sync");
}

Goal EngineMemory(const std::vector<Run>& runs, bool import) {
    Worst worst;
    for (const Run& r : runs) {
        // A peak of zero means that the sampling read nothing; counted, it would pass as a perfect
        // result.
        if (r.plan.import != import || !r.engine.failure.empty() || r.engine.peak_anon_kib <= 0)
            continue;
        worst.Take(static_cast<double>(r.engine.peak_anon_kib) / 1024.0, At(r));
    }
    return Judge(import ? "the import's peak anonymous memory at most 64 MiB"
                        : "the engine's peak anonymous memory at most 64 MiB",
                 worst, static_cast<double>(kAnonymousLimitKib) / 1024.0, false, "%.0f", " MiB",
                 import ? "no import run" : "no engine run");
}

Goal ImportTime(const std::vector<Run>& runs) {
    Worst worst;
    for (const Run& r : runs) {
        if (!r.plan.import) continue;
        for (const Comparison& c : Compare(r))
            if (c.BothRan() && c.sqlite_us > 0) worst.Take(c.Ratio(), At(r));
    }
    return Judge("import at most a quarter of the sqlite3 shell's .import", worst, kImportRatio,
                 false, "%.2f", "", "no import run on both sides");
}

Goal Growth(const std::vector<Run>& runs) {
    const Run* smallest = nullptr;
    const Run* largest = nullptr;
    for (const Run& r : runs) {
        if (!Plain(r) || !r.engine.failure.empty()) continue;
        // Strict comparisons keep the first of several runs of equal size. The pointers refer into
        // `runs`, which must stay unchanged while they are used.
        if (smallest == nullptr || r.plan.records < smallest->plan.records) smallest = &r;
        if (largest == nullptr || r.plan.records > largest->plan.records) largest = &r;
    }
    Worst worst;
    // The first run accepted sets both pointers, so one null check covers both. Sizes 10,000 and
    // 1,000,000 just qualify; 10,000 and 500,000 leave the goal without a figure.
    if (smallest != nullptr && largest->plan.records >= kGrowthSpan * smallest->plan.records) {
        const std::vector<Comparison> small = Compare(*smallest);
        const std::vector<Comparison> large = Compare(*largest);
        // Workloads are paired by position, so both lists must hold them in the same order.
        for (std::size_t i = 0; i < small.size() && i < large.size(); ++i) {
            if (!small[i].engine_ran || !large[i].engine_ran || small[i].engine_us <= 0) continue;
            // A cost rising from 4 to 6 microseconds gives 1.5, within the limit of 2.
            worst.Take(large[i].engine_us / small[i].engine_us,
                       small[i].name + " from " + At(*smallest) + " to " + At(*largest));
        }
    }
    return Judge(
        "the engine's cost per operation at most twice over a hundredfold file (10,000 to "
        "1,000,000 records)",
        worst, kGrowthLimit, false, "%.2f", "x",
        "needs runs a hundred times apart in size (--growth)");
}

}  // namespace

std::vector<Goal> CheckGoals(const std::vector<Run>& runs) {
    return {AheadOfSqlite(runs), DurableChanges(runs), EngineMemory(runs, false),
            Growth(runs),        ImportTime(runs),     EngineMemory(runs, true)};
}

const char* StateName(Goal::State state) {
    switch (state) {
        case Goal::State::kMet:
            return "met";
        case Goal::State::kMissed:
            return "missed";
        case Goal::State::kNotMeasured:
            break;
    }
    return "not measured";
}

void PrintGoals(std::ostream& out, const std::vector<Goal>& goals) {
    out << "\ngoals:\n";
    char line[512];
    for (const Goal& g : goals) {
        // The longest state name has 12 characters, so a width of 13 lines up the goal names.
        std::snprintf(line, sizeof line, "  %-13s %s: %s\n", StateName(g.state), g.name.c_str(),
                      g.measured.c_str());
        out << line;
    }
}

}  // namespace vdr::bench
