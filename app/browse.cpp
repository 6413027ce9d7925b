// The browse screens: each browse's symbol table and screen image, built from its
// layout row, and the one body (routines, start, main loop) that runs all six.
#include "app/browse.h"
#include "app/data_watch.h"

#include <string>

#include "app/calls.h"
#include "app/store_steps.h"
#include "app/vendor_file.h"
#include "app/vocabulary.h"
#include "core/runtime_error.h"
#include "core/symbol_builder.h"
#include "core/symbol_reference.h"
#include "runtime/statements.h"
#include "screen/image_builder.h"
#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;
using screen::ImageBuilder;
using screen::ItemSpec;

namespace {

constexpr std::uint8_t kScreenColour = kBrowseColour;
constexpr std::uint8_t kFrameColour = kBrowseFrameColour;
constexpr std::uint8_t kLabelColour = kBrowseLabelColour;  // "LOCATE:", key names
constexpr std::uint8_t kNoteColour = Attribute(kLightRed, kBlue);

constexpr std::uint8_t kListRow = 6;
constexpr screen::KeyCode kKeyCtrlN = screen::CtrlKey('N');
constexpr screen::KeyCode kKeyCtrlF = screen::CtrlKey('F');
constexpr screen::KeyCode kKeyF3 = screen::FunctionKey(3);
constexpr const char* kPhonePicture = "@P###-###-####P";

// The key help of rows 17-20: key names in yellow, what they do in white, at
// window columns. The notes line's text is the layout's own.
struct HelpPiece {
    std::uint8_t row, column;
    // Picks the colour when the image is built: true gives the yellow of key names, false the
    // white of the explanations.
    bool key_name;
    const char* text;
};
// The codes \x19 and \x18 are the down and up arrows of the PC character set (code page 437).
constexpr HelpPiece kKeyHelp[] = {
    {17, 4, true, "Ins "},
    {17, 8, false, "to ADD record"},
    {17, 27, true, "\x19"},
    {17, 29, false, "for NEXT record"},
    {17, 51, true, "Enter "},
    {17, 57, false, "to EDIT record "},
    {18, 4, true, "Del "},
    {18, 8, false, "to DELETE"},
    {18, 18, false, "record"},
    {18, 27, true, "\x18"},
    {18, 29, false, "for PREVIOUS record"},
    {18, 51, true, "Esc "},
    {18, 55, false, "to EXIT"},
    {18, 63, false, "to menu"},
    {19, 4, true, "CTRL + N "},
    {20, 4, false, "CLASS is a user defined rating"},
};
// The layout's own text continues the "CTRL + N " piece: that starts at column 4 and is 9
// characters long, so the next free column is 13.
constexpr std::uint8_t kNotesHelpRow = 19, kNotesHelpColumn = 13;

// The multiple-products note of rows 22-24; the first line is two texts.
constexpr const char* kNoteFirst = "To enter MULTIPLE PRODUCTS for a vendor, highlight the";
constexpr const char* kNoteFirstEnd = "vendor and then";
constexpr const char* kNoteSecond =
    "press the ENTER key, then the ESCAPE key, and then the INSERT key.";

// The column at which `length` characters stand centred in `width`.
std::uint8_t Centred(std::size_t length, std::uint8_t width) {
    // An odd remainder goes to the right: 65 characters in a width of 80 leave 15, 15 / 2 = 7, and
    // the text starts at column 8. The subtraction is unsigned, so `length` must not exceed
    // `width`.
    return static_cast<std::uint8_t>((width - length) / 2 + 1);
}

// Field numbers count from 1 and the table from 0, hence the minus one; field 0 is not a valid
// argument. The result is narrowed to eight bits, so lengths must stay within 255.
std::uint8_t FieldLength(int field) {
    return static_cast<std::uint8_t>(
        VendorFile().fields[static_cast<std::size_t>(field - 1)].length);
}

}  // namespace

BrowseWindow BuildBrowseWindow(const BrowseLayout& layout, LocalTable& t, screen::TextPool& pool) {
    BrowseWindow win;
    const std::uint8_t width = layout.window_width;
    ImageBuilder b(pool, {.colour = kScreenColour, .height = 25, .width = width});
    FrameItems(b, kDoubleFrame, kFrameColour, 25, width, {5, 16});

    // Rows 2-4: the title, LOCATE and the column headings.
    for (const TitleWord& w : layout.title)
        b.String({.row = 2, .column = w.column, .colour = kScreenColour}, w.text);
    b.String({.row = 3, .column = layout.locate_label_column, .colour = kLabelColour}, "LOCATE:");
    const auto locate_column = static_cast<std::uint8_t>(layout.locate_label_column + 7);
    win.locate_text = Symbol{b.StringVariable(
        {.row = 3, .column = locate_column, .colour = kScreenColour}, layout.locate_length)};
    for (const ListColumn& c : layout.columns)
        b.String({.row = 4, .column = c.column, .colour = kScreenColour}, ColumnHeading(c.field));

    // Rows 6-15: the list, one repeat of ten rows.
    win.list = Symbol{b.Repeat({.down = kPageRows, .across = 1, .row_step = 1, .column_step = 1})};
    std::uint16_t phone = screen::kNoSymbol;
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        const ListColumn& c = layout.columns[i];
        const ItemSpec at{.row = kListRow,
                          .column = c.column,
                          .colour = kScreenColour,
                          .repeat = win.list.Number()};
        if (c.field == kPhone) {
            phone = b.Display(at, screen::kNoSymbol);
            win.shown[i] = Symbol{phone};
        } else {
            win.shown[i] = Symbol{b.StringVariable(at, FieldLength(c.field))};
        }
    }

    // Rows 17-24: the key help and the multiple-products note.
    for (const HelpPiece& p : kKeyHelp)
        b.String(
            {.row = p.row, .column = p.column, .colour = p.key_name ? kLabelColour : kScreenColour},
            p.text);
    b.String({.row = kNotesHelpRow, .column = kNotesHelpColumn, .colour = kScreenColour},
             layout.notes_help);
    const std::string first_line = std::string(kNoteFirst) + " " + kNoteFirstEnd;
    const std::uint8_t first_at = Centred(first_line.size(), width);
    b.String({.row = 22, .column = first_at, .colour = kNoteColour}, kNoteFirst);
    b.String(
        {.row = 22,
         .column = static_cast<std::uint8_t>(first_at + std::string_view(kNoteFirst).size() + 1),
         .colour = kNoteColour},
        kNoteFirstEnd);
    b.String({.row = 23,
              .column = Centred(std::string_view(kNoteSecond).size(), width),
              .colour = kNoteColour},
             kNoteSecond);
    b.String({.row = 24, .column = Centred(layout.fill_help.size(), width), .colour = kNoteColour},
             layout.fill_help);

    // The fields: two entries that complete at once, then the list.
    b.Entry({.item = {.row = 3, .column = locate_column, .colour = kScreenColour}});
    b.Entry({.item = {.row = 3, .column = locate_column, .colour = kScreenColour}});
    const std::uint16_t point = b.Point({.item = {.row = kListRow,
                                                  .column = layout.columns[0].column,
                                                  .colour = kScreenColour,
                                                  .display = screen::kDisplaySelectReverse,
                                                  .repeat = win.list.Number()}},
                                        1, layout.bar_width);
    win.point = Symbol{point};
    win.screen = t.Screen(b.Bytes(), "Data");

    // The window's place.
    t.Link(win.screen, screen::ScreenHeader::kRowSymbolAt, t.Number(1));
    t.Link(win.screen, screen::ScreenHeader::kColumnSymbolAt, t.Number(layout.window_column));
    if (phone != screen::kNoSymbol)
        t.Link(Symbol{phone}, screen::item::kDisplayPicture, t.Picture(kPhonePicture));

    return win;
}

BrowsePage BuildBrowsePage(const BrowseLayout& layout, LocalTable& t) {
    BrowsePage p;
    SymbolBuilder& builder = t.Builder();
    p.table = Symbol{builder.BeginMemoryTable()};
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        const int field = layout.columns[i].field;
        p.entry[i] =
            field == kPhone ? Symbol{builder.DecimalVar(11, 0)} : t.StringVar(FieldLength(field));
    }
    p.record = t.LongVar();
    builder.EndGroup();
    return p;
}

BrowseLocals::BrowseLocals(const BrowseLayout& layout, Symbol own) : layout(&layout), t(own) {
    t.Link(window.list, screen::item::kIndexVariable, current_row);
    t.Link(window.point, screen::item::kUseVariable, current_row);
    t.Link(window.point, screen::item::kBackTarget, field_before);
    space = t.Finish();
}

namespace {

// The routines and steps of one browse, over its layout and its symbols.
class BrowseBody {
  public:
    BrowseBody(Globals& g, BrowseLocals& l)
        : g_(g), l_(l), key_(g.keys[static_cast<std::size_t>(l.layout->key)]) {}

    void Run() {
        Start();
        for (;;) {
            // 1.
            Assign(l_.saved_mode, g_.entry_mode);
            {
                const DataWatch watch(g_, page_seen_);
                AcceptWithAlertKeys({l_.ctrl_esc, l_.ctrl_enter, l_.ctrl_n, l_.ctrl_f, l_.f3});
            }
            // Another program changed the file: the page as the file is now, the
            // field as it was.
            if (LastKeyIs(screen::kKeyDataChanged)) {
                PageAsTheFileIsNow();
                SelectField(l_.this_field);
                continue;
            }
            // 2. The notes page of the highlighted record.
            if (LastKeyIs(kKeyCtrlN)) {
                const bool in_list = CompletedFieldIs(kListField);
                if (in_list) LoadHighlighted();
                Call("ADD_NOTES");
                RefreshPage();
                if (in_list) BackToList();
                continue;
            }
            // Find a text anywhere on a record: Ctrl+F asks for it, F3 looks again.
            if (LastKeyIs(kKeyCtrlF) || LastKeyIs(kKeyF3)) {
                Find(LastKeyIs(kKeyF3));
                BackToList();
                continue;
            }
            // 3.
            if (LastKeyIs(screen::kKeyCtrlEsc)) {
                ReleaseKeyCache(key_);
                break;
            }
            // 4. Ctrl+Enter outside the list passes through the fields.
            if (LastKeyIs(screen::kKeyCtrlEnter) && !CompletedFieldIs(kListField)) {
                PassFieldsThrough(l_.this_field);
                continue;
            }
            // 5. By the completed field.
            const int field = CompletedField(kBrowseFields);
            if (field == kExitField) {
                if (LastKeyIs(screen::kKeyEsc) || ValueIs(l_.empty_list, 0)) {
                    TableFree(l_.page.table);
                    ReleaseKeyCache(key_);
                    break;
                }
            } else if (field == kLocateField) {
                if (LastKeyIs(screen::kKeyEsc)) {
                    SelectField(l_.field_before);
                    ClearVariable(l_.window.locate_text);
                    HideCursor();
                } else {
                    SelectField(l_.list_field);
                    AssignConst(0, l_.locate_length);
                    PlaceCursor(l_.locate_row, l_.locate_column);
                }
            } else if (field == kListField) {
                if (ListCompleted()) BackToList();
            }
        }
        ReturnFromProcedure();
    }

  private:
    // ---- start -------------------------------------------------------------
    void Start() {
        // 1.
        Assign(g_.entry_mode, l_.saved_mode);
        OpenScreen(l_.window.screen);
        HideCursor();
        AssignConst(1, l_.current_row);
        FieldPlaceInto(l_.window.point, l_.list_top, l_.list_left);
        FieldPlaceInto(l_.window.locate_text, l_.locate_row, l_.locate_column);
        AssignConst(1, l_.empty_list);
        // 2.
        OpenKeyCache(key_, l_.cache_share);
        // 3.
        FirstPage();
    }

    // ---- the list completed: returns false when the browse is to end -------
    bool ListCompleted() {
        // 1. An empty file: the add form at once.
        if (PageIsEmpty()) {
            ClearVariable(g_.record);
            ClearVariable(g_.memo);
            SetEntryMode(g_, kAdd);
            GetRecord(g_.file, l_.number(0));
            Call("UPD_VDR1");
            RecordNumberInto(g_.file, l_.target);
            FirstPage();
            if (PageIsEmpty()) {
                AssignConst(0, l_.empty_list);
                SelectField(l_.first_field);
                return false;
            }
            return true;
        }
        // 2. Locate typing.
        const bool typing = LocateTyping();
        // 3. Type-ahead: the search waits for the last character typed. Only a
        //    typed character or Backspace waits so; any other key has emptied the
        //    locate text and is acted on below, whatever is typed after it.
        if (typing && TypingWaits()) return true;
        // 4. The search.
        if (ValueAbove(l_.locate_length, 0)) Search();
        // 5. The keys.
        ListKey();
        return true;
    }

    // Returns whether the key typed into the locate text (a character or Backspace).
    bool LocateTyping() {
        bool typing = true;
        if (LastKeyIsCharacter()) {
            if (ValueBelow(l_.locate_length, l_.layout->locate_length)) {
                AppendLastKey(l_.window.locate_text, l_.locate_length);
                IncrementVariable(l_.locate_length);
            }
        } else if (LastKeyIs(screen::kKeyBackspace)) {
            if (ValueAbove(l_.locate_length, 0)) {
                DecrementVariable(l_.locate_length);
                CutText(l_.window.locate_text, l_.locate_length);
            }
        } else {
            AssignConst(0, l_.locate_length);
            ClearVariable(l_.window.locate_text);
            typing = false;
        }
        PlaceCursorAfter(l_.locate_row, l_.locate_column, l_.locate_length);
        StoreLocateText();
        return typing;
    }

    // The locate text without trailing blanks in the browse's locate field.
    void StoreLocateText() { ClipInto(l_.window.locate_text, LocateField()); }

    void Search() {
        StoreLocateText();
        SetPosition(key_, key_, kNone);
        NextRecord(g_.file);
        if (!ErrorIs(kNoError)) {
            // Past the last key value: the last record of the file.
            SetPosition(key_, kNone, kNone);
            PreviousRecord(g_.file);
        }
        RecordNumberInto(g_.file, l_.target);
        SkipRecords(g_.file, l_.number(-1));
        TableFree(l_.page.table);
        FillForward();
    }

    // Find: FIND_TEXT searches on from the highlighted record, the file standing
    // on it; the page is then drawn around the record found, as after a LOCATE,
    // and the locate text goes, as with any key but typing. Nothing found, the
    // page and the locate text stay as they are.
    void Find(bool again) {
        if (PageIsEmpty()) return BeepOnce();
        TableGet(l_.page.table, l_.current_row);
        KeyFromRow();
        SetPosition(key_, key_, l_.page.record);
        NextRecord(g_.file);
        Assign(l_.page.record, g_.find_record);
        Assign(l_.key_place, g_.find_key);
        AssignConst(again ? 1 : 0, g_.find_again);
        Call("FIND_TEXT");
        if (ValueIs(g_.find_record, 0)) {
            // The buffer blank again for an add from the list, as a page leaves it.
            ClearVariable(g_.record);
            ClearVariable(g_.memo);
        } else {
            AssignConst(0, l_.locate_length);
            ClearVariable(l_.window.locate_text);
            Assign(g_.find_record, l_.target);
            SkipRecords(g_.file, l_.number(-1));
            TableFree(l_.page.table);
            FillForward();
        }
        PlaceCursorAfter(l_.locate_row, l_.locate_column, l_.locate_length);
    }

    void ListKey() {
        if (LastKeyIs(screen::kKeyIns)) {
            SetEntryMode(g_, kAdd);
            GetRecord(g_.file, l_.number(0));
            Call("UPD_VDR1");
            if (EntryModeIs(g_, kStored)) {
                RecordNumberInto(g_.file, l_.target);
                PageAround();
            }
        } else if (LastKeyIs(screen::kKeyEnter) || LastKeyIs(screen::kKeyCtrlEnter)) {
            LoadHighlighted();
            if (ErrorIs(kNoError)) {
                SetEntryMode(g_, kChange);
                Call("UPD_VDR1");
                if (!EntryModeIs(g_, kStored)) return;
            }
            RecordNumberInto(g_.file, l_.target);
            PageAround();
        } else if (LastKeyIs(screen::kKeyDel)) {
            LoadHighlighted();
            if (!ErrorIs(kNoError)) return;
            SetEntryMode(g_, kDelete);
            Call("UPD_VDR1");
            if (EntryModeIs(g_, kStored)) {
                Assign(l_.current_row, l_.kept_row);
                RefreshPage();
                Assign(l_.kept_row, l_.current_row);
            }
        } else if (LastKeyIs(screen::kKeyDown)) {
            AfterLastRow();
            ReadNextRow();
            if (ValueIs(l_.found, 1)) {
                ScrollArea(l_.list_top, l_.list_left, l_.list_height, l_.list_width, l_.number(1));
                TableGetLast(l_.page.table);
                ShowRow();
            }
        } else if (LastKeyIs(screen::kKeyPgDn)) {
            AfterLastRow();
            FillForward();
        } else if (LastKeyIs(screen::kKeyCtrlPgDn)) {
            LastPage();
            TableCountInto(l_.page.table, l_.current_row);
        } else if (LastKeyIs(screen::kKeyUp)) {
            BeforeFirstRow();
            ReadPreviousRow();
            if (ValueIs(l_.found, 1)) {
                ScrollArea(l_.list_top, l_.list_left, l_.list_height, l_.list_width, l_.number(-1));
                TableGet(l_.page.table, l_.number(1));
                ShowRow();
            }
        } else if (LastKeyIs(screen::kKeyPgUp)) {
            BeforeFirstRow();
            ForRows([&] {
                ReadPreviousRow();
                return ValueIs(l_.found, 1);
            });
            ShowPage();
        } else if (LastKeyIs(screen::kKeyCtrlPgUp)) {
            FirstPage();
            AssignConst(1, l_.current_row);
        }
    }

    // ---- the routines --------------------------------------------------------
    void RowFromRecord() {
        for (std::size_t i = 0; i < l_.layout->columns.size(); ++i)
            Assign(Field(l_.layout->columns[i].field), l_.page.entry[i]);
        RecordNumberInto(g_.file, l_.page.record);
    }

    // The reverse of RowFromRecord, for the key's fields alone: it puts the values of the fetched
    // entry into the record buffer, so that SetPosition can find that row again. The caller must
    // have fetched the entry with TableGet first.
    void KeyFromRow() {
        for (const datafile::KeyComponent& c :
             VendorFile().keys[static_cast<std::size_t>(l_.layout->key)].components) {
            Assign(EntryOf(c.field), Field(c.field));
        }
    }

    void ShowRow() {
        for (std::size_t i = 0; i < l_.layout->columns.size(); ++i)
            Assign(l_.page.entry[i], l_.window.shown[i]);
    }

    void ReadNextRow() {
        AssignConst(0, l_.found);
        if (!AtEnd()) {
            NextRecord(g_.file);
            if (!ErrorIs(kNoError)) return;
            AssignConst(1, l_.found);
            RowFromRecord();
            TableAdd(l_.page.table, kNone);
            // At most ten entries: the oldest goes (the get fails while ten or fewer).
            TableGetLast(l_.page.table, kPageRows);
            TableDelete(l_.page.table);
        }
    }

    void ReadPreviousRow() {
        AssignConst(0, l_.found);
        if (!AtStart()) {
            PreviousRecord(g_.file);
            if (!ErrorIs(kNoError)) return;
            AssignConst(1, l_.found);
            RowFromRecord();
            TableAdd(l_.page.table, l_.number(1));
            TableGet(l_.page.table, l_.number(kPageRows + 1));
            TableDelete(l_.page.table);
        }
    }

    // The page read again from the file as it is now, the bar on the record it
    // was on while that is still on the page (else on the same row).
    void PageAsTheFileIsNow() {
        if (PageIsEmpty()) {
            FirstPage();
        } else {
            TableGet(l_.page.table, l_.current_row);
            Assign(l_.page.record, l_.target);
            RefreshPage();
        }
    }

    void ShowPage() {
        Assign(l_.current_row, l_.remembered_row);
        TableCountInto(l_.page.table, l_.entries);
        AssignConst(1, l_.current_row);
        LoopStartMark();
        for (;;) {
            LoopTest(l_.entries, kNone, l_.current_row);
            if (JumpIfTrue()) break;
            TableGet(l_.page.table, l_.current_row);
            ShowRow();
            if (SameValue(l_.page.record, l_.target)) Assign(l_.current_row, l_.remembered_row);
        }
        Assign(l_.remembered_row, l_.current_row);
        AssignConst(0, l_.target);
        // The file as the page shows it, for the watch.
        page_seen_ = DataSeen(g_);
        // The buffer is left blank for an add from the list. Its notes go too:
        // they are the last record read's, and an add would store them as its own.
        ClearVariable(g_.record);
        ClearVariable(g_.memo);
    }

    void FillForward() {
        // Noted before the first read adds an entry. It tells a page built from nothing, as after
        // a search, from one that scrolls on, as after PgDn.
        const bool was_empty = PageIsEmpty();
        bool ended_on_last_page = false;
        ForRows([&] {
            ReadNextRow();
            if (ValueIs(l_.found, 1)) return true;
            if (was_empty) {
                // A new page that runs out of records early is built again from the end of the
                // file: if 4 rows follow the position, the last ten are shown instead of 4.
                // LastPage draws them itself, and `target` still holds there, so the bar finds its
                // record.
                LastPage();
                ended_on_last_page = true;
            }
            return false;
        });
        if (!ended_on_last_page) ShowPage();
    }

    void FirstPage() {
        BlankArea(l_.list_top, l_.list_left, l_.list_height, l_.list_width);
        TableFree(l_.page.table);
        ClearVariable(g_.record, l_.number(-1));
        AssignConst(0, l_.page.record);
        SetPosition(key_, kNone, kNone);
        ForRows([&] {
            ReadNextRow();
            return ValueIs(l_.found, 1);
        });
        AssignConst(1, l_.current_row);
        ShowPage();
    }

    void LastPage() {
        Assign(l_.current_row, l_.remembered_row);
        BlankArea(l_.list_top, l_.list_left, l_.list_height, l_.list_width);
        TableFree(l_.page.table);
        ClearVariable(g_.record, l_.number(1));
        ClearVariable(l_.page.record, l_.number(1));
        SetPosition(key_, kNone, kNone);
        ForRows([&] {
            ReadPreviousRow();
            return ValueIs(l_.found, 1);
        });
        Assign(l_.remembered_row, l_.current_row);
        ShowPage();
    }

    void PageAround() {
        SetPosition(key_, key_, l_.target);
        if (ValueIs(l_.target, 0)) {
            NextRecord(g_.file);
            RecordNumberInto(g_.file, l_.target);
            SkipRecords(g_.file, l_.number(-1));
        }
        TableFree(l_.page.table);
        FillForward();
    }

    void RefreshPage() {
        TableGet(l_.page.table, l_.number(1));
        KeyFromRow();
        SetPosition(key_, key_, l_.page.record);
        TableFree(l_.page.table);
        FillForward();
    }

    void AfterLastRow() {
        TableGetLast(l_.page.table);
        KeyFromRow();
        SetPosition(key_, key_, l_.page.record);
        NextRecord(g_.file);
    }

    void BeforeFirstRow() {
        TableGet(l_.page.table, l_.number(1));
        KeyFromRow();
        SetPosition(key_, key_, l_.page.record);
        PreviousRecord(g_.file);
    }

    void LoadHighlighted() {
        TableGet(l_.page.table, l_.current_row);
        GetRecord(g_.file, l_.page.record);
    }

    // ---- helpers --------------------------------------------------------------
    // Up to a page of rows: `step` returns false to stop early. The counter runs
    // through the statement layer's loop test.
    template <typename Step>
    void ForRows(Step&& step) {
        // LoopTest steps this counter, so `step` runs at most ten times and must leave `row`
        // alone.
        AssignConst(1, l_.row);
        LoopStartMark();
        for (;;) {
            LoopTest(l_.page_size, kNone, l_.row);
            if (JumpIfTrue()) break;
            if (!step()) break;
        }
    }

    // No record left forwards (backwards) in the key order.
    bool AtEnd() { return AtEndOf(g_.file); }
    bool AtStart() { return AtStartOf(g_.file); }
    bool PageIsEmpty() { return TableIsEmpty(l_.page.table); }

    // The next pass goes straight back into the list, so that the locate text
    // typed so far and the cursor after it stay.
    void BackToList() { SelectField(l_.list_field); }

    // The form and the notes page, by name: a beep while the program lacks one.
    void Call(const char* procedure) {
        // When the procedure is lacking, the entry mode that ListKey set stays above 0, and its
        // tests for 0 then leave the page as it is.
        if (!CallIfRegistered(g_, procedure)) BeepOnce();
    }

    Symbol Field(int field) const { return g_.fields[static_cast<std::size_t>(field - 1)]; }
    Symbol LocateField() const { return Field(l_.layout->locate_field); }
    Symbol EntryOf(int field) const {
        for (std::size_t i = 0; i < l_.layout->columns.size(); ++i)
            if (l_.layout->columns[i].field == field) return l_.page.entry[i];
        return kNone;  // the layout table keeps every key component among its columns
    }

    Globals& g_;
    BrowseLocals& l_;
    Symbol key_;
    std::uint64_t page_seen_ = 0;  // the file's state the page was read in (DataSeen)
};

}  // namespace

// The body object holds references and the key's symbol, while the browse's variables live in `l`,
// so a temporary is enough for one run.
void Browse(Globals& g, BrowseLocals& l) {
    BrowseBody(g, l).Run();
}

}  // namespace vdr::app
