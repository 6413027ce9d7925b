// The benchmark's goals, judged from the runs (see goals.h).
#include "bench/goals.h"

#include <cstdio>

namespace vdr::bench {

namespace {

// Against SQLite set up as a competent user sets it up (the write-ahead log, a
// mapping, 64 MiB of cache: bench/sqlite_side.h).
constexpr double kSyncOffRatio = 0.5;        // every workload without the disk sync
// The goal names further down spell these limits out in words, so changing a constant means
// changing its goal's text too.
constexpr double kDurableChangeRatio = 1.0;  // change and delete against WAL, FULL
constexpr double kDurableAddOverSync = 1.5;  // add against one append and fdatasync
// Both memory limits are in KiB, the unit of the peaks the runs report; the judges divide limit
// and peak alike by 1024 and compare in MiB.
constexpr long kAnonymousLimitKib = 64 * 1024;
constexpr long kExportAnonymousLimitKib = 16 * 1024;
constexpr double kImportRatio = 0.5;        // against .import and the seven CREATE INDEX
constexpr double kExportRatio = 1.0;        // against sqlite3 -csv of the whole table
constexpr double kCheckOverRebuild = 1.5;   // vdr1-tool check against its own rebuild
constexpr double kGrowthLimit = 2.0;        // largest size's cost over the smallest's
// A factor between two record counts, not a count itself.
constexpr std::uint64_t kGrowthSpan = 100;  // 10,000 to 1,000,000 records

// The worst figure met so far, and where it was met.
struct Worst {
    // Tells "nothing taken yet" apart from a true figure of 0; Judge reads it to decide whether
    // the goal was measured at all.
    bool any = false;
    double value = 0;
    std::string where;
    void Take(double v, const std::string& at) {
        // The first figure is taken whatever its value, and a tie keeps the earlier place: 0.4,
        // 0.7, 0.7 leaves 0.7 where it was first met.
        if (any && v <= value) return;
        any = true;
        value = v;
        where = at;
    }
};

// `format` must take exactly one double, as it reaches snprintf unchecked; text beyond 31
// characters is cut.
std::string Number(double v, const char* format) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string At(const Run& run) {
    return std::to_string(run.plan.records) + (run.plan.import ? " rows" : " records");
}

// The runs that are neither disk-sync nor import runs; SyncOffRatio and Growth both draw on these.
bool Plain(const Run& run) {
    return !run.plan.durable && !run.plan.import;
}

// A goal on the worst figure: met when it stays at or below `limit` (below it,
// when `strictly`).
Goal Judge(std::string name, const Worst& worst, double limit, bool strictly, const char* format,
           const char* unit, std::string missing) {
    // A new Goal starts as kNotMeasured, so the early return below only has to give the reason.
    Goal g;
    g.name = std::move(name);
    if (!worst.any) {
        g.measured = std::move(missing);
        return g;
    }
    // The unrounded figure is compared: 0.504 against a limit of 0.5 is missed although "%.2f"
    // prints it as 0.50. Each goal here passes `strictly` as false, so a figure equal to its limit
    // meets it.
    const bool met = strictly ? worst.value < limit : worst.value <= limit;
    g.state = met ? Goal::State::kMet : Goal::State::kMissed;
    // Reads, for example, "worst 0.42, import at 100000 rows".
    g.measured = "worst " + Number(worst.value, format) + unit + ", " + worst.where;
    return g;
}

// The worst ratio to SQLite of the workloads `pick` takes from the runs `of`.
template <typename Of, typename Pick>
Worst WorstRatio(const std::vector<Run>& runs, Of of, Pick pick) {
    Worst worst;
    for (const Run& r : runs) {
        if (!of(r)) continue;
        // A workload counts only when both sides ran it and SQLite's time is above zero; the rest
        // are passed over, and if none remain the goal ends as not measured.
        for (const Comparison& c : Compare(r))
            if (pick(c) && c.BothRan() && c.sqlite_us > 0)
                worst.Take(c.Ratio(), c.name + " at " + At(r));
    }
    return worst;
}

Goal SyncOffRatio(const std::vector<Run>& runs) {
    const Worst worst = WorstRatio(runs, Plain, [](const Comparison&) { return true; });
    return Judge("every workload without the disk sync at most 0.5 of SQLite", worst, kSyncOffRatio,
                 false, "%.2f", "", "no run without the disk sync");
}

Goal DurableChanges(const std::vector<Run>& runs) {
    // The add is left out here because DurableAdd judges it against the disk's own sync time
    // instead of SQLite's.
    const Worst worst = WorstRatio(
        runs, [](const Run& r) { return r.plan.durable; },
        [](const Comparison& c) { return c.name != "add"; });
    return Judge("durable change and delete at most 1.0 of SQLite WAL, FULL", worst,
                 kDurableChangeRatio, false, "%.2f", "", "no run with the disk sync");
}

Goal DurableAdd(const std::vector<Run>& runs) {
    Worst worst;
    for (const Run& r : runs) {
        // The append time is the divisor below, so a run whose disk measurement failed or gave no
        // positive time is skipped.
        if (!r.plan.durable || !r.disk.failure.empty() || r.disk.append_us <= 0) continue;
        // Only the engine must have run, since SQLite has no part in this figure: an add of 300 us
        // over a synced append of 250 us gives 1.20x, within 1.5.
        for (const Comparison& c : Compare(r))
            if (c.name == "add" && c.engine_ran)
                worst.Take(c.engine_us / r.disk.append_us,
                           "add at " + At(r) + " (" + Number(c.engine_us, "%.0f") + " us, " +
                               Number(r.disk.append_us, "%.0f") + " us a synced append)");
    }
    return Judge("durable add at most 1.5 times one append and fdatasync of this disk", worst,
                 kDurableAddOverSync, false, "%.2f", "x", "no run with the disk sync");
}

Goal EngineMemory(const std::vector<Run>& runs) {
    Worst worst;
    for (const Run& r : runs) {
        // Import runs are left to ProgramMemory, which judges each program by itself; a peak of 0
        // counts as no measurement.
        if (r.plan.import || !r.engine.failure.empty() || r.engine.peak_anon_kib <= 0) continue;
        worst.Take(static_cast<double>(r.engine.peak_anon_kib) / 1024.0, At(r));
    }
    return Judge("the engine's peak anonymous memory at most 64 MiB", worst,
                 static_cast<double>(kAnonymousLimitKib) / 1024.0, false, "%.0f", " MiB",
                 "no engine run");
}

Goal ImportTime(const std::vector<Run>& runs) {
    // The name must match exactly, so "import/ix", the import into a table already indexed, is not
    // judged.
    const Worst worst = WorstRatio(
        runs, [](const Run& r) { return r.plan.import; },
        [](const Comparison& c) { return c.name == "import"; });
    return Judge("import at most 0.5 of the sqlite3 shell's .import and the 7 CREATE INDEX", worst,
                 kImportRatio, false, "%.2f", "", "no import run on both sides");
}

Goal ExportTime(const std::vector<Run>& runs) {
    const Worst worst = WorstRatio(
        runs, [](const Run& r) { return r.plan.import; },
        [](const Comparison& c) { return c.name == "export"; });
    return Judge("export at most 1.0 of sqlite3 -csv of the whole table", worst, kExportRatio,
                 false, "%.2f", "", "no import run on both sides");
}

// The peak anonymous memory of one program of the import run, the engine's side.
Goal ProgramMemory(const std::vector<Run>& runs, const char* workload, long limit_kib,
                   std::string name) {
    // Reads the workload's own peak, because in an import run the side's peak is the largest over
    // all its programs, and the import's memory would hide the export's.
    Worst worst;
    for (const Run& r : runs) {
        if (!r.plan.import) continue;
        for (const WorkloadResult& w : r.engine.workloads)
            if (w.name == workload && w.skipped.empty() && w.peak_anon_kib > 0)
                worst.Take(static_cast<double>(w.peak_anon_kib) / 1024.0, At(r));
    }
    return Judge(std::move(name), worst, static_cast<double>(limit_kib) / 1024.0, false, "%.0f",
                 " MiB", "no import run");
}

Goal CheckOverRebuild(const std::vector<Run>& runs) {
    Worst worst;
    for (const Run& r : runs) {
        if (!r.plan.import) continue;
        // Zero stands for "not seen"; the ratio is taken only when both times come from the same
        // run, and so from the same file set.
        double check = 0;
        double rebuild = 0;
        for (const Comparison& c : Compare(r)) {
            if (c.name == "check" && c.engine_ran) check = c.engine_us;
            if (c.name == "rebuild" && c.engine_ran) rebuild = c.engine_us;
        }
        if (check > 0 && rebuild > 0) worst.Take(check / rebuild, At(r));
    }
    return Judge("vdr1-tool check at most 1.5 times its rebuild", worst, kCheckOverRebuild, false,
                 "%.2f", "x", "no import run");
}

Goal Growth(const std::vector<Run>& runs) {
    // These point into `runs`, which stays unchanged while they are in use.
    const Run* smallest = nullptr;
    const Run* largest = nullptr;
    for (const Run& r : runs) {
        if (!Plain(r) || !r.engine.failure.empty()) continue;
        if (smallest == nullptr || r.plan.records < smallest->plan.records) smallest = &r;
        if (largest == nullptr || r.plan.records > largest->plan.records) largest = &r;
    }
    Worst worst;
    // The first run that qualifies sets both pointers, so testing one is enough. Sizes 10,000 and
    // 1,000,000 just reach the span (100 * 10,000); 10,000 and 100,000 do not, and the goal stays
    // not measured.
    if (smallest != nullptr && largest->plan.records >= kGrowthSpan * smallest->plan.records) {
        const std::vector<Comparison> small = Compare(*smallest);
        const std::vector<Comparison> large = Compare(*largest);
        // Workloads are paired by position, which relies on Compare listing them in the same order
        // for both runs.
        for (std::size_t i = 0; i < small.size() && i < large.size(); ++i) {
            if (!small[i].engine_ran || !large[i].engine_ran || small[i].engine_us <= 0) continue;
            // An operation of 4 us in the small file and 7 us in the large one gives 1.75x, within
            // the limit of 2.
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

// The order here is the order of printing. Each judge picks its own runs from the whole list, so
// after an import run alone the first five goals come out as not measured.
std::vector<Goal> CheckGoals(const std::vector<Run>& runs) {
    return {SyncOffRatio(runs),
            DurableChanges(runs),
            DurableAdd(runs),
            EngineMemory(runs),
            Growth(runs),
            ImportTime(runs),
            ProgramMemory(runs, "import", kAnonymousLimitKib,
                          "the import's peak anonymous memory at most 64 MiB"),
            ExportTime(runs),
            ProgramMemory(runs, "export", kExportAnonymousLimitKib,
                          "the export's peak anonymous memory at most 16 MiB"),
            CheckOverRebuild(runs)};
}

const char* StateName(Goal::State state) {
    switch (state) {
        case Goal::State::kMet:
            return "met";
        case Goal::State::kMissed:
            return "missed";
        // Leaves the switch for the shared return below, which also gives any value outside the
        // enumeration a text.
        case Goal::State::kNotMeasured:
            break;
    }
    return "not measured";
}

void PrintGoals(std::ostream& out, const std::vector<Goal>& goals) {
    out << "\ngoals:\n";
    // Name and figure together must fit in this buffer, as snprintf cuts off whatever does not.
    char line[512];
    for (const Goal& g : goals) {
        // The width of 13 holds "not measured" (12 characters) and a space, so the goal names line
        // up.
        std::snprintf(line, sizeof line, "  %-13s %s: %s\n", StateName(g.state), g.name.c_str(),
                      g.measured.c_str());
        out << line;
    }
}

}  // namespace vdr::bench
