// The table and the JSON document of the benchmark's runs.
#include "bench/bench_report.h"

#include "bench/goals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>

namespace vdr::bench {

namespace {

// Pairs the results of the two sides workload by workload and renders the pairs twice, as a
// fixed-width table and as JSON text. Compare is the joint: it looks up each workload of the run's
// list by name on both sides, settles which side ran it and fills one row. PrintTable and Json
// both take their rows from it, so the two outputs agree on what ran and why something did not.
// The small helpers turn an unknown value into "-" for the table, while Json writes null. Nothing
// is kept between calls, and the looked-up results are pointers into the run, valid only while it
// lives.
const WorkloadResult* Find(const SideResult& side, const std::string& name) {
    for (const WorkloadResult& w : side.workloads)
        if (w.name == name) return &w;
    return nullptr;
}

// An empty result means that the side ran the workload; Compare derives its ran flags from exactly
// that. A missing entry is explained by the side's failure when there is one, as in "engine did
// not run it: " and the failure text.
std::string Why(const SideResult& side, const WorkloadResult* w, const char* who) {
    if (w == nullptr)
        return std::string(who) + " did not run it" +
               (side.failure.empty() ? "" : ": " + side.failure);
    if (!w->skipped.empty()) return std::string(who) + ": " + w->skipped;
    return "";
}

// Zero operations give 0 instead of a division by zero. For example, 30 reads and 10 writes over
// 20 operations give 2.
double CallsPerOperation(const WorkloadResult& w) {
    return w.operations == 0 ? 0
                             : static_cast<double>(w.read_calls + w.write_calls) /
                                   static_cast<double>(w.operations);
}

// The keys (1-based) whose order differs between the sides; "" when none.
std::string OrdersDiffer(const WorkloadResult& engine, const WorkloadResult& sqlite) {
    // The loop below indexes both lists with one k, so unequal lengths must leave here.
    if (engine.order_checks.size() != sqlite.order_checks.size())
        return "not every key was walked on both sides";
    std::string keys;
    // Checks {5, 7, 9} against {5, 8, 1} differ at k = 1 and k = 2 and give "2, 3".
    for (std::size_t k = 0; k < engine.order_checks.size(); ++k)
        if (engine.order_checks[k] != sqlite.order_checks[k])
            keys += (keys.empty() ? "" : ", ") + std::to_string(k + 1);
    return keys.empty() ? "" : "records in another order than SQLite's (key " + keys + ")";
}

// Returns the text with its surrounding quotes, so callers add none. Bytes from 0x80 up pass
// through unchanged, so the text has to be UTF-8 already for the document to be valid JSON.
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the test for
        // control characters below; the unsigned copy prevents that.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonNumber(double v) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // Keeps six significant digits: 1234567 is written as 1.23457e+06, which is still a JSON
    // number.
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// A table cell: the value, or "-" when it is not known.
std::string Cell(bool known, double v, const char* format) {
    // The format must take exactly one double, since v is the only argument passed on.
    if (!known) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// How far the rounds lay apart: slowest less fastest, as a share of the median.
std::string Spread(bool known, double median, double fastest, double slowest) {
    // The median is the divisor, so a zero median gives "-" too.
    if (!known || median <= 0) return "-";
    char buf[32];
    // A median of 10 with rounds between 9 and 12 gives 30%.
    std::snprintf(buf, sizeof buf, "%.0f%%", (slowest - fastest) * 100.0 / median);
    return buf;
}

std::string Mib(std::uint64_t bytes) {
    char buf[32];
    // 1572864 bytes print as "1.5 MiB".
    std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return buf;
}

}  // namespace

std::vector<Comparison> Compare(const Run& run) {
    std::vector<Comparison> rows;
    std::vector<WorkloadInfo> workloads(std::begin(kWorkloads), std::end(kWorkloads));
    // An import run replaces the whole list; it does not add to the usual workloads.
    if (run.plan.import) workloads.assign(std::begin(kImportWorkloads), std::end(kImportWorkloads));
    for (const WorkloadInfo& info : workloads) {
        // A durable run gets no row at all for a workload that changes nothing, not even a skipped
        // one.
        if (run.plan.durable && !info.changes) continue;
        const char* name = info.name;
        Comparison c;
        c.name = name;
        c.engine_operation = info.engine;
        c.sqlite_operation = info.sqlite;
        // Either pointer may be null. Why returns a reason for null, so a true ran flag below also
        // guarantees that the pointer can be dereferenced.
        const WorkloadResult* e = Find(run.engine, name);
        const WorkloadResult* s = Find(run.sqlite, name);
        const std::string engine_why = Why(run.engine, e, "engine");
        const std::string sqlite_why = Why(run.sqlite, s, "SQLite");
        // When neither side ran it, only the engine's reason is kept.
        c.skipped = engine_why.empty() ? sqlite_why : engine_why;
        // Notes are copied even from a result that was skipped.
        if (e) c.engine_note = e->note;
        if (s) c.sqlite_note = s->note;
        c.engine_ran = engine_why.empty();
        c.sqlite_ran = sqlite_why.empty();
        // Figures of a side that did not run stay 0, so readers must test the flag before using
        // them.
        if (c.engine_ran) {
            c.operations = e->operations;
            c.engine_us = e->MicrosPerOperation();
            // After a single round both extremes are the time itself, which makes the spread 0%.
            c.engine_fastest_us = e->rounds > 1 ? e->fastest_us : c.engine_us;
            c.engine_slowest_us = e->rounds > 1 ? e->slowest_us : c.engine_us;
            c.engine_calls = CallsPerOperation(*e);
            c.rounds = e->rounds;
        }
        if (c.sqlite_ran) {
            // When both sides ran, SQLite's count replaces the engine's in the row.
            c.operations = s->operations;
            c.sqlite_us = s->MicrosPerOperation();
            c.sqlite_fastest_us = s->rounds > 1 ? s->fastest_us : c.sqlite_us;
            c.sqlite_slowest_us = s->rounds > 1 ? s->slowest_us : c.sqlite_us;
            c.sqlite_calls = CallsPerOperation(*s);
            // Rounds of 5 and 3 give 3. Without the engine c.rounds is still 0, and the minimum
            // would report no rounds at all.
            c.rounds = c.engine_ran ? std::min(c.rounds, s->rounds) : s->rounds;
        }
        if (c.BothRan()) {
            // A difference in order is added to the engine's note, so it reaches both outputs
            // without a field of its own.
            const std::string differ = OrdersDiffer(*e, *s);
            if (!differ.empty())
                c.engine_note += std::string(c.engine_note.empty() ? "" : "; ") + differ;
        }
        rows.push_back(c);
    }
    return rows;
}

void PrintTable(std::ostream& out, const Run& run) {
    char line[512];
    out << "\n" << run.plan.records;
    if (run.plan.import)
        out << " rows from a CSV file: vdr1-tool import against the sqlite3 shell's .import\n";
    else
        out << " records, "
            << (run.plan.durable ? "disk sync after every change (engine durable, SQLite WAL, FULL)"
                                 : "write-through without disk sync (SQLite WAL, synchronous=OFF)")
            << "\n";
    // The column widths here must match those of the two row formats in the loop, or the columns
    // drift apart.
    std::snprintf(line, sizeof line, "%-10s %9s %13s %7s %13s %7s %7s %12s %12s  %s\n", "workload",
                  "ops", "engine us/op", "spread", "SQLite us/op", "spread", "ratio",
                  "engine io/op", "SQLite io/op", "checks");
    out << line;
    int rounds = 0;
    for (const Comparison& c : Compare(run)) {
        // Each row holds the fewer rounds of its two sides; the footer names the largest of these
        // figures.
        rounds = std::max(rounds, c.rounds);
        if (!c.engine_ran && !c.sqlite_ran) {
            std::snprintf(
                line, sizeof line, "%-10s %9s %13s %7s %13s %7s %7s %12s %12s  skipped: %s\n",
                c.name.c_str(), "-", "-", "-", "-", "-", "-", "-", "-", c.skipped.c_str());
        } else {
            // Notes are joined as engine, SQLite, then the reason one side is absent, with "; "
            // only between parts that exist.
            std::string notes = c.engine_note.empty() ? "" : "engine: " + c.engine_note;
            if (!c.sqlite_note.empty())
                notes += (notes.empty() ? "SQLite: " : "; SQLite: ") + c.sqlite_note;
            if (!c.skipped.empty()) notes += (notes.empty() ? "" : "; ") + c.skipped;
            // The strings made by Cell and Spread are temporaries that live until this whole call
            // ends, so their c_str() pointers hold while the line is formatted.
            std::snprintf(
                line, sizeof line, "%-10s %9llu %13s %7s %13s %7s %7s %12s %12s  %s\n",
                c.name.c_str(), static_cast<unsigned long long>(c.operations),
                Cell(c.engine_ran, c.engine_us, "%.2f").c_str(),
                Spread(c.engine_ran, c.engine_us, c.engine_fastest_us, c.engine_slowest_us).c_str(),
                Cell(c.sqlite_ran, c.sqlite_us, "%.2f").c_str(),
                Spread(c.sqlite_ran, c.sqlite_us, c.sqlite_fastest_us, c.sqlite_slowest_us).c_str(),
                Cell(c.BothRan(), c.Ratio(), "%.2f").c_str(),
                Cell(c.engine_ran, c.engine_calls, "%.1f").c_str(),
                Cell(c.sqlite_ran, c.sqlite_calls, "%.1f").c_str(), notes.c_str());
        }
        out << line;
    }
    out << (run.plan.import ? "files after import: engine " : "files after add: engine ")
        << Mib(run.engine.bytes_after_add) << ", SQLite " << Mib(run.sqlite.bytes_after_add);
    // Sizes after a rebuild are shown only for a run that is neither durable nor an import.
    if (!run.plan.durable && !run.plan.import)
        out << "; after rebuild: engine " << Mib(run.engine.bytes_after_rebuild) << ", SQLite "
            << Mib(run.sqlite.bytes_after_rebuild);
    out << "\nus/op: the median of " << rounds
        << (rounds == 1 ? " round" : " rounds, the sides in alternation")
        << "; spread: slowest less fastest round, over the median";
    out << "\nio/op: read and write system calls per operation (seeks and syncs not counted)";
    if (run.plan.durable) {
        if (!run.disk.failure.empty())
            out << "\nthis disk: not measured: " << run.disk.failure;
        else
            out << "\nthis disk: one append and fdatasync "
                << Cell(true, run.disk.append_us, "%.0f") << " us, one overwrite and fdatasync "
                << Cell(true, run.disk.overwrite_us, "%.0f") << " us";
    }
    out << "\npeak resident memory: engine " << run.engine.peak_rss_kib / 1024 << " MiB (anonymous "
        << run.engine.peak_anon_kib / 1024 << " MiB), SQLite " << run.sqlite.peak_rss_kib / 1024
        << " MiB (anonymous " << run.sqlite.peak_anon_kib / 1024 << " MiB)\n";
    // A side that failed may still have rows above, so its failure is printed separately from the
    // reasons in the table.
    if (!run.engine.failure.empty()) out << "engine side failed: " << run.engine.failure << "\n";
    if (!run.sqlite.failure.empty()) out << "SQLite side failed: " << run.sqlite.failure << "\n";
}

// The document is put together by hand, so each array element writes its comma before itself; a
// trailing comma would be invalid JSON.
std::string Json(const std::vector<Run>& runs, const std::string& extra) {
    std::ostringstream out;
    out << "{\n  \"runs\": [";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        // The disk times are null unless the run was durable and the disk measurement succeeded.
        out << (i ? "," : "") << "\n    {\"records\": " << r.plan.records
            << ", \"durable\": " << (r.plan.durable ? "true" : "false")
            << ", \"import\": " << (r.plan.import ? "true" : "false")
            << ", \"engine_bytes_after_add\": " << r.engine.bytes_after_add
            << ", \"sqlite_bytes_after_add\": " << r.sqlite.bytes_after_add
            << ", \"engine_bytes_after_rebuild\": " << r.engine.bytes_after_rebuild
            << ", \"sqlite_bytes_after_rebuild\": " << r.sqlite.bytes_after_rebuild
            << ", \"engine_peak_rss_kib\": " << r.engine.peak_rss_kib
            << ", \"sqlite_peak_rss_kib\": " << r.sqlite.peak_rss_kib
            << ", \"engine_peak_anon_kib\": " << r.engine.peak_anon_kib
            << ", \"sqlite_peak_anon_kib\": " << r.sqlite.peak_anon_kib
            << ", \"disk_append_sync_us\": "
            << (r.plan.durable && r.disk.failure.empty() ? JsonNumber(r.disk.append_us) : "null")
            << ", \"disk_overwrite_sync_us\": "
            << (r.plan.durable && r.disk.failure.empty() ? JsonNumber(r.disk.overwrite_us) : "null")
            << ", \"engine_failure\": "
            << (r.engine.failure.empty() ? "null" : JsonString(r.engine.failure))
            << ", \"sqlite_failure\": "
            << (r.sqlite.failure.empty() ? "null" : JsonString(r.sqlite.failure)) << "}";
    }
    out << "\n  ],\n  \"workloads\": [";
    // One flag spans both loops because the rows of all runs form a single flat array; restarting
    // it per run would lose the comma between two runs. Each entry repeats the records, durable
    // and import values to tell the runs apart.
    bool first = true;
    for (const Run& r : runs) {
        for (const Comparison& c : Compare(r)) {
            // A side that did not run has null times, not the 0 held in the row. The ratio is also
            // null when SQLite's time is 0, where Ratio() would return 0. An absent skip reason is
            // null, but an empty note stays an empty string.
            out << (first ? "" : ",") << "\n    {\"name\": " << JsonString(c.name)
                << ", \"records\": " << r.plan.records
                << ", \"durable\": " << (r.plan.durable ? "true" : "false")
                << ", \"import\": " << (r.plan.import ? "true" : "false")
                << ", \"operations\": " << c.operations
                << ", \"engine_us_per_op\": " << (c.engine_ran ? JsonNumber(c.engine_us) : "null")
                << ", \"sqlite_us_per_op\": " << (c.sqlite_ran ? JsonNumber(c.sqlite_us) : "null")
                << ", \"rounds\": " << c.rounds << ", \"engine_fastest_us\": "
                << (c.engine_ran ? JsonNumber(c.engine_fastest_us) : "null")
                << ", \"engine_slowest_us\": "
                << (c.engine_ran ? JsonNumber(c.engine_slowest_us) : "null")
                << ", \"sqlite_fastest_us\": "
                << (c.sqlite_ran ? JsonNumber(c.sqlite_fastest_us) : "null")
                << ", \"sqlite_slowest_us\": "
                << (c.sqlite_ran ? JsonNumber(c.sqlite_slowest_us) : "null") << ", \"ratio\": "
                << (c.BothRan() && c.sqlite_us > 0 ? JsonNumber(c.Ratio()) : "null")
                << ", \"engine_io_calls_per_op\": "
                << (c.engine_ran ? JsonNumber(c.engine_calls) : "null")
                << ", \"sqlite_io_calls_per_op\": "
                << (c.sqlite_ran ? JsonNumber(c.sqlite_calls) : "null")
                << ", \"skipped\": " << (c.skipped.empty() ? "null" : JsonString(c.skipped))
                << ", \"engine_operation\": " << JsonString(c.engine_operation)
                << ", \"sqlite_operation\": " << JsonString(c.sqlite_operation)
                << ", \"engine_note\": " << JsonString(c.engine_note)
                << ", \"sqlite_note\": " << JsonString(c.sqlite_note) << "}";
            first = false;
        }
    }
    out << "\n  ],";
    // The text goes in verbatim, without escaping, so it must be a complete member with no
    // trailing comma; the comma is added here.
    if (!extra.empty()) out << "\n  " << extra << ",";
    out << "\n  \"goals\": [";
    // The goals are a new array, so the flag starts over.
    first = true;
    // Goals are judged over all runs together, unlike the rows above, which are compared run by
    // run.
    for (const Goal& g : CheckGoals(runs)) {
        out << (first ? "" : ",") << "\n    {\"name\": " << JsonString(g.name)
            << ", \"state\": " << JsonString(StateName(g.state))
            << ", \"measured\": " << JsonString(g.measured) << "}";
        first = false;
    }
    out << "\n  ]\n}\n";
    return out.str();
}

}  // namespace vdr::bench
