// The engine's workloads.
//
// Every operation is one file statement or the statements a browse or a form of
// the program issues for it: a locate is SET(key, key) with the prefix in the
// record buffer followed by the NEXTs of a browse page; a change is the GET that
// makes the record current and the PUT of a new city; a delete is GET then
// DELETE. Each statement's error code is checked; a workload whose checks fail
// says so in its note rather than passing for a clean run. Text reaches the
// record through the data tool's own column conversions.
#include "bench/engine_side.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <vector>

#include "app/vendor_file.h"
#include "bench/vendor_records.h"
#include "bench/vendor_store.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "datafile/rebuild.h"
#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::bench {

namespace {

using namespace vdr::datafile;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The vendor file with its record and memo buffers, closed when done.
struct Vendor {
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo = std::vector<std::uint8_t>(app::kVendorMemoSize, ' ');
    DataFile file{app::VendorFile(), record, memo};
    ~Vendor() {
        if (file.IsOpen()) CloseFile(file);
    }
};

// Fills the buffers from a generated row; false with `why` when a field is refused.
bool Store(const VendorRow& row, Vendor& v, std::string* why) {
    return StoreRow(row, v.record.data(), v.memo.data(), why);
}

std::string Failed(const char* what, std::uint64_t count) {
    return std::to_string(count) + " " + what + " failed";
}

WorkloadResult Add(const Plan& plan, Vendor& v) {
    WorkloadResult w{"add"};
    VendorGenerator gen(plan.records, plan.seed);
    const std::uint64_t timed = FirstTimedAdd(plan);
    const IoCalls fill_start = CurrentIoCalls();
    std::uint64_t failed = 0;
    std::string why;
    double seconds = 0;
    for (std::uint64_t i = 0; i < plan.records; ++i) {
        if (i == timed && i > 0) LeaveOutCalls(w, fill_start);
        if (i == timed) SetDurableWrites(plan.durable);
        const VendorRow row = gen.Row(i);
        if (!Store(row, v, &why)) {
            ++failed;
            continue;
        }
        // Only the statement is timed, not making the record.
        const auto start = Clock::now();
        AddRecord(v.file);
        if (i >= timed) seconds += Since(start);
        if (ErrorCode() != 0) ++failed;
    }
    w.operations = plan.records - timed;
    w.seconds = seconds;
    if (failed != 0) w.note = Failed("adds", failed) + (why.empty() ? "" : " (" + why + ")");
    return w;
}

WorkloadResult Rebuild(const Plan& plan, Vendor& v) {
    WorkloadResult w{"rebuild"};
    const auto start = Clock::now();
    const int err = BuildKeys(v.file);
    w.seconds = Since(start);
    w.operations = plan.records;
    if (err != 0) w.note = "BUILD left error " + std::to_string(err);
    return w;
}

WorkloadResult Scan(Vendor& v) {
    WorkloadResult w{"scan"};
    std::uint64_t wrong = 0;
    const std::uint32_t live = RecordCount(v.file);
    const auto start = Clock::now();
    for (std::size_t k = 0; k < v.file.keys.size(); ++k) {
        SetPosition(KeyRef{&v.file, static_cast<int>(k)});
        std::uint64_t& check = w.order_checks.emplace_back(0);
        std::uint32_t read = 0;
        for (;;) {
            NextRecord(v.file);
            if (ErrorCode() != 0) break;
            check = FoldOrder(check, RecordPointer(v.file));
            ++read;
        }
        if (read != live) ++wrong;
        w.operations += read;
    }
    w.seconds = Since(start);
    if (wrong != 0) w.note = std::to_string(wrong) + " keys did not give every record";
    return w;
}

WorkloadResult Locate(const Choices& c, Vendor& v) {
    WorkloadResult w{"locate"};
    const tool::Column& company = *tool::FindColumn("COMPANY");
    std::string why;
    double seconds = 0;
    std::uint64_t& check = w.order_checks.emplace_back(0);
    for (const std::string& prefix : c.prefixes) {
        tool::ClearRecord(v.record.data());
        tool::StoreColumn(company, prefix, v.record.data(), &why);
        const auto start = Clock::now();
        SetPosition(KeyRef{&v.file, app::kByCompany}, StartValue{});
        int read = 0;
        while (read < 10) {
            NextRecord(v.file);
            if (ErrorCode() != 0) break;
            check = FoldOrder(check, RecordPointer(v.file));
            ++read;
        }
        seconds += Since(start);
    }
    w.operations = c.prefixes.size();
    w.seconds = seconds;
    return w;
}

WorkloadResult Get(const Choices& c, Vendor& v) {
    WorkloadResult w{"get"};
    std::uint64_t failed = 0;
    const auto start = Clock::now();
    for (std::uint32_t n : c.gets) {
        GetRecord(v.file, n);
        if (ErrorCode() != 0) ++failed;
    }
    w.seconds = Since(start);
    w.operations = c.gets.size();
    if (failed != 0) w.note = Failed("gets", failed);
    return w;
}

WorkloadResult Change(const Choices& c, Vendor& v) {
    WorkloadResult w{"change"};
    const tool::Column& city = *tool::FindColumn("CITY");
    std::uint64_t failed = 0;
    std::string why;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
        GetRecord(v.file, c.changes[i]);
        if (ErrorCode() != 0) {
            ++failed;
            continue;
        }
        tool::StoreColumn(city, c.new_cities[i], v.record.data(), &why);
        PutRecord(v.file);
        if (ErrorCode() != 0) ++failed;
    }
    w.seconds = Since(start);
    w.operations = c.changes.size();
    if (failed != 0) w.note = Failed("changes", failed);
    return w;
}

WorkloadResult Delete(const Choices& c, Vendor& v) {
    WorkloadResult w{"delete"};
    std::uint64_t failed = 0;
    const auto start = Clock::now();
    for (std::uint32_t n : c.deletes) {
        GetRecord(v.file, n);
        if (ErrorCode() == 0) DeleteRecord(v.file);
        if (ErrorCode() != 0) ++failed;
    }
    w.seconds = Since(start);
    w.operations = c.deletes.size();
    if (failed != 0) w.note = Failed("deletes", failed);
    return w;
}

// Runs one workload; an error raised inside it ends the side's run with the
// workloads after it marked as not run.
template <typename F>
bool Run(SideResult& out, const char* name, F&& body) {
    try {
        out.workloads.push_back(Measured(body));
        return true;
    } catch (const RuntimeError& e) {
        WorkloadResult w{name};
        w.skipped = "error " + std::to_string(e.Number()) + " " +
                    std::string(ErrorMessage(e.Number())) +
                    (e.Extra().empty() ? "" : ": " + e.Extra());
        out.workloads.push_back(w);
        return false;
    }
}

}  // namespace

SideResult RunEngineSide(const Plan& plan) {
    SideResult out;
    if (chdir(plan.folder.c_str()) != 0) {
        out.failure = "cannot enter " + plan.folder;
        return out;
    }
    // Add turns the disk sync on (a durable run) once its file is filled.
    SetDurableWrites(false);
    const Choices choices(plan);
    {
        Vendor v;
        // CREATE leaves the new file set open.
        const int err = CreateFile(v.file);
        if (err != 0) {
            out.failure = "CREATE left error " + std::to_string(err);
            return out;
        }
        bool ok = Run(out, "add", [&] { return Add(plan, v); });
        out.bytes_after_add = FolderBytes(".");
        if (!plan.durable) {
            ok = ok && Run(out, "rebuild", [&] { return Rebuild(plan, v); });
            out.bytes_after_rebuild = FolderBytes(".");
            ok = ok && Run(out, "scan", [&] { return Scan(v); });
            ok = ok && Run(out, "locate", [&] { return Locate(choices, v); });
            ok = ok && Run(out, "get", [&] { return Get(choices, v); });
        }
        ok = ok && Run(out, "change", [&] { return Change(choices, v); });
        ok = ok && Run(out, "delete", [&] { return Delete(choices, v); });
        CloseFile(v.file);
    }
    CloseAllFiles();
    return out;
}

}  // namespace vdr::bench
