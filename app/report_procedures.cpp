// The report procedures' tables and their one body, step by step.
#include "app/report_procedures.h"

#include "app/calls.h"
#include "app/start_selection.h"
#include "app/vocabulary.h"
#include "runtime/context.h"
#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;

namespace {

ReportVariables Variables(const Globals& g) {
    return {g.destination, g.line_counter, g.page_counter, g.fields.data()};
}

}  // namespace

ReportLocals::ReportLocals(const Globals& g, Symbol own, VendorKey walked, VendorField field,
                           const BuildReports& build_reports)
    : t(own),
      key(g.keys[walked]),
      key_place(walked),
      selected(g.fields[field - 1]),
      reports(build_reports(t.Builder(), Variables(g))) {
    space = t.Finish();
}

namespace {

const datafile::KeyDeclaration& KeyOf(const ReportLocals& l) {
    return VendorFile().keys[static_cast<std::size_t>(l.key_place)];
}

// From the start of the key order; for a prefix, from the key's first record that
// can start with it (done := 1 when none can).
void SetStart(Globals& g, ReportLocals& l, const StartSelection& start) {
    if (start.form != StartForm::kPrefix) return SetPosition(l.key);
    if (!Condition(PlacePrefix(KeyOf(l), g.RecordBuffer().data(), start.prefix)))
        return Assign(l.number(1), l.done);
    SetPosition(l.key, l.key);
}

// Find the next selected record: read on in key order until a record's selection
// field equals the selection value, or the order is used up (done := 1). With a
// star every record is selected; with a prefix the records that start with it
// stand together in the key, so the first that does not ends the walk.
void FindNextSelected(Globals& g, ReportLocals& l, const StartSelection& start) {
    for (;;) {
        if (AtEndOf(g.file)) {
            Assign(l.number(1), l.done);
            return;
        }
        NextRecord(g.file);
        switch (start.form) {
            case StartForm::kAll:
                return;
            case StartForm::kPrefix:
                if (!Condition(StartsWithPrefix(KeyOf(l), g.RecordBuffer().data(), start.prefix)))
                    Assign(l.number(1), l.done);
                return;
            case StartForm::kEqual:
                if (SameValue(l.selected, g.selection)) return;
                break;
        }
    }
}

// Check the keyboard: keys typed while the report prints are read and dropped;
// true for Ctrl+Esc, which stops the report.
bool StopTyped() {
    for (;;) {
        if (!KeyWaits()) return false;
        AskKey();
        if (LastKeyIs(screen::kKeyCtrlEsc)) return true;
    }
}

// The end of the report however it ends: the report closed (its last page
// padded and given its footer), the remembered record read back.
void Finish(Globals& g, ReportLocals& l) {
    CloseReport(l.reports.report);
    GetRecord(g.file, l.record);
    ReturnFromProcedure();
}

}  // namespace

ReportLocals BuildListingLocals(const Globals& g, Symbol own, int n) {
    const ListingLayout& layout = Listing(n);
    return ReportLocals(g, own, layout.key, layout.selection,
                        [&](SymbolBuilder& t, const ReportVariables& v) {
                            return BuildListingReports(t, layout, v);
                        });
}

ReportLocals BuildLabelLocals(const Globals& g, Symbol own) {
    return ReportLocals(g, own, kByZip, kZip, [](SymbolBuilder& t, const ReportVariables& v) {
        return BuildLabelReports(t, v);
    });
}

void PrintReport(Globals& g, ReportLocals& l) {
    // 1. Where to, and which records. Ctrl+Esc there cancels the report: nothing
    //    is printed, no file is created or emptied.
    Assign(l.number(0), l.done);
    Call(g, "SEND_WHERE");
    if (LastKeyIs(screen::kKeyCtrlEsc)) return ReturnFromProcedure();
    // 2. The record to come back to; the buffer cleared to lowest values.
    RecordNumberInto(g.file, l.record);
    ClearVariable(g.record, l.lowest);
    // 3. The opening test: creates or empties the destination, or sends a CR to
    //    the printer.
    PrintItem(l.reports.test_line);
    CloseReport(l.reports.test);
    // 4. From the start of the key order (or of the prefix), the first selected
    //    record.
    const StartSelection start = ReadStart(TextOfOperand(g.selection));
    SetStart(g, l, start);
    if (ValueIs(l.done, 0)) FindNextSelected(g, l, start);
    // 5. The append mark, so that the report adds to what the test left. It goes
    //    on the report's own copy of the destination: the name keeps all its 30
    //    characters, and there is nothing to take off again at the end (step 9).
    if (FirstCharacterIs(g.destination, l.plus)) {
        Assign(g.destination, l.reports.marked_destination);
    } else {
        Concatenate(l.plus, g.destination, l.reports.marked_destination);
    }
    // 6. The first page header.
    OpenReport(l.reports.report);
    // 7. A line for each selected record, the keyboard looked at after each.
    while (ValueIs(l.done, 0)) {
        PrintItem(l.reports.detail);
        if (StopTyped()) return Finish(g, l);
        FindNextSelected(g, l, start);
    }
    // 8. The end section, then the close; 10. the remembered record.
    PrintItem(l.reports.end);
    StopTyped();
    Finish(g, l);
}

}  // namespace vdr::app
