// Combining a side's rounds (see rounds.h).
#include "bench/rounds.h"

#include <algorithm>
#include <string>

namespace vdr::bench {

namespace {

// Every round's result of the workload `name` that ran.
std::vector<const WorkloadResult*> RanIn(const std::vector<SideResult>& rounds,
                                         const std::string& name) {
    // The pointers lead into the caller's rounds, which must outlive this list.
    std::vector<const WorkloadResult*> ran;
    for (const SideResult& round : rounds)
        for (const WorkloadResult& w : round.workloads)
            if (w.name == name && w.skipped.empty()) ran.push_back(&w);
    return ran;
}

// Needs at least one result, since front() and back() have nothing to give on an empty list;
// CombineRounds calls it only when some round ran the workload.
WorkloadResult Combine(const std::vector<const WorkloadResult*>& ran) {
    std::vector<const WorkloadResult*> by_time = ran;
    std::sort(by_time.begin(), by_time.end(), [](const WorkloadResult* a, const WorkloadResult* b) {
        return a->MicrosPerOperation() < b->MicrosPerOperation();
    });
    // Index size / 2 is the middle one of three rounds (1) and the slower of the middle two of
    // four (2).
    WorkloadResult w = *by_time[by_time.size() / 2];
    w.rounds = static_cast<int>(ran.size());
    w.fastest_us = by_time.front()->MicrosPerOperation();
    w.slowest_us = by_time.back()->MicrosPerOperation();
    for (const WorkloadResult* r : ran) {
        // A check that failed in any round is reported, not only the median's.
        if (w.note.empty() && !r->note.empty()) w.note = r->note;
        // The order checks are compared with the median round's. Searching the note for the word
        // keeps two differing rounds from adding the sentence twice.
        if (r->order_checks != w.order_checks && w.note.find("order") == std::string::npos)
            w.note += std::string(w.note.empty() ? "" : "; ") +
                      "records read in another order in another round";
    }
    return w;
}

}  // namespace

SideResult CombineRounds(const std::vector<SideResult>& rounds) {
    SideResult out;
    if (rounds.empty()) return out;
    // Stays on the first round when none has workloads, and otherwise moves to the first that has
    // some. That round's list sets which workloads the result holds and in what order.
    const SideResult* first = &rounds.front();
    for (const SideResult& round : rounds) {
        if (out.failure.empty()) out.failure = round.failure;
        out.peak_rss_kib = std::max(out.peak_rss_kib, round.peak_rss_kib);
        out.peak_anon_kib = std::max(out.peak_anon_kib, round.peak_anon_kib);
        if (first->workloads.empty() && !round.workloads.empty()) first = &round;
    }
    out.bytes_after_add = first->bytes_after_add;
    out.bytes_after_rebuild = first->bytes_after_rebuild;
    for (const WorkloadResult& w : first->workloads) {
        const std::vector<const WorkloadResult*> ran = RanIn(rounds, w.name);
        // An empty list means no round ran the workload, so the entry passes through with its
        // skipped text.
        out.workloads.push_back(ran.empty() ? w : Combine(ran));
    }
    return out;
}

}  // namespace vdr::bench
