// vdr1-screens: the screen engine shown on the terminal.
//
// A small program of two procedures run through the runtime as the vendor
// directory is: DEMO opens a full screen and calls WINDOW, which opens a window
// with an item of every kind over it (texts, paints, runs, a repeat, a display
// through a picture, entry fields, a menu with its selectors, a pause, a point
// list, a text box, a picture selector) and waits for a key; its return closes
// the window, giving back exactly what lay beneath; DEMO waits for one more key
// and the program ends.
//
// With --form it runs a form instead: string, number, date, pattern and text
// fields, a menu of two columns and a list with a moving bar, through the accept
// loop, showing after each completed field its number, the last key and the menu
// choice; Ctrl+Esc ends it. Used by the
// end-to-end tests of the screen engine, and a quick way to see how a terminal
// draws the PC's characters and colours and delivers its keys.
//
// Arguments after the mode are the runtime's own command line (as for vdr1).
// Exit status: the runtime's (0 normal end, 255 fatal error or no terminal);
// 2 a wrong command line.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/eval_stack.h"
#include "core/picture_compiler.h"
#include "core/symbol_builder.h"
#include "platform/backend.h"
#include "platform/terminal.h"
#include "runtime/field_functions.h"
#include "runtime/procedures.h"
#include "runtime/screen_statements.h"
#include "runtime/start_up.h"
#include "screen/image_builder.h"
#include "screen/screen_statements.h"
#include "tools/common/command_line.h"

namespace {

// Each procedure's screen is the first entry after its header.
constexpr vdr::Symbol kScreenSymbol{7};

using vdr::SymbolBuilder;
using vdr::SymbolSpace;
using namespace vdr::screen;

struct Procedure {
    SymbolSpace space;
    TextPool pool;
};

// The full screen: a double frame, a title and a line of every colour.
void BuildBackground(Procedure& p, std::uint16_t own) {
    SymbolBuilder t;
    t.ProcedureHeader(own, {});
    ImageBuilder b(p.pool, {.colour = 0x17});
    b.String({.row = 1, .column = 1, .colour = 0x1F, .display = kDisplayRuns},
             "\xC9" + RunCode(0xCD, 78) + "\xBB");
    const auto side = b.Repeat({.down = 23, .across = 2, .row_step = 1, .column_step = 79});
    b.String({.row = 2, .column = 1, .colour = 0x1F, .repeat = side}, "\xBA");
    b.String({.row = 25, .column = 1, .colour = 0x1F, .display = kDisplayRuns},
             "\xC8" + RunCode(0xCD, 78) + "\xBC");
    b.String({.row = 2, .column = 30, .colour = 0x1E}, "SCREEN ENGINE DEMO");
    b.String({.row = 24, .column = 3, .colour = 0x17},
             "A window with every kind of item is open; press a key to close it.");
    for (int bg = 0; bg < 8; ++bg) {
        std::string line;
        for (int fg = 0; fg < 16; ++fg) line += static_cast<char>(0xB0 + fg % 3);
        b.String({.row = static_cast<std::uint8_t>(14 + bg),
                  .column = 5,
                  .colour = static_cast<std::uint8_t>(bg << 4 | 0x0F)},
                 "colour " + std::to_string(bg) + " " + line);
    }
    t.Raw(b.Bytes());
    p.space = t.Finish();
}

// The window: an item of every kind.
void BuildWindow(Procedure& p, std::uint16_t own) {
    SymbolBuilder t;
    t.ProcedureHeader(own, {});
    ImageBuilder b(p.pool, {.colour = 0x1F, .height = 8, .width = 40});
    std::uint16_t repeat = 0, display = 0, entry = 0, menu = 0, prompt = 0, picsel = 0;
    b.Paint({.row = 1, .column = 1, .colour = 0x4E}, 1, 40);
    b.String({.row = 1, .column = 14, .display = kDisplayInherit}, "EVERY ITEM");
    repeat = b.Repeat({.down = 2, .across = 2, .row_step = 1, .column_step = 14});
    b.String({.row = 2, .column = 2, .colour = 0x1E, .repeat = repeat}, "Repeated");
    display = b.Display({.row = 4, .column = 2, .colour = 0x1A}, kNoSymbol);
    b.Entry({.item = {.row = 5, .column = 2, .colour = 0x70}});
    entry = b.Entry({.item = {.row = 5, .column = 10, .colour = 0x70}});
    menu = b.Menu({.item = {.row = 6, .column = 30, .colour = 0x30, .behaviour = kMenuWrap}}, 2);
    b.Selector(
        {.item = {.row = 7, .column = 2, .colour = 0x1F}, .select_colour = 0x4E, .text = "Yes"});
    b.Selector(
        {.item = {.row = 7, .column = 8, .colour = 0x1F}, .select_colour = 0x4E, .text = "No"});
    prompt = b.Pause({.item = {.row = 8, .column = 2, .colour = 0x1B}});
    b.Point({.item = {.row = 2, .column = 11, .colour = 0x1F, .repeat = repeat}}, 1, 3);
    b.Text({.item = {.row = 4, .column = 20, .colour = 0x3F}}, 2, 8);
    picsel = b.PictureSelector({.item = {.row = 4, .column = 32, .colour = 0x1C}});
    b.String({.row = 6, .column = 2, .colour = 0x1F, .display = kDisplayRuns},
             "\xC4" + RunCode(0xC4, 20) + "\xB4");
    t.Raw(b.Bytes());
    // The window's place: row 8, column 20 (the header's row and column symbols).
    t.SetWord(7, 7, t.ShortConst(8));
    t.SetWord(7, 9, t.ShortConst(20));
    t.SetWord(display, item::kDisplayPicture, t.Picture(vdr::CompilePicture("@N###,###").Bytes()));
    t.SetWord(entry, item::kPicture, t.Picture(vdr::CompilePicture("@S8").Bytes()));
    t.SetWord(entry, item::kUseVariable, t.StringVar(8));
    t.SetWord(menu, item::kPicture, t.Picture(vdr::CompilePicture("@S3").Bytes()));
    t.SetWord(menu, item::kUseVariable, t.StringVar(32));
    t.SetWord(picsel, item::kPicture, t.Picture(vdr::CompilePicture("@N##").Bytes()));
    t.SetWord(repeat, item::kIndexVariable, t.ShortVar());
    t.SetWord(prompt, item::kPrompt, t.StringConst("Press a key"));
    p.space = t.Finish();
}

// The form: every kind of field the editors and the accept loop serve.
struct Form {
    Procedure p;
    std::uint16_t name = 0, amount = 0, date = 0, phone = 0, notes = 0, choice = 0, index = 0;
    std::uint16_t ctrl_esc = 0;
};

void BuildForm(Form& f, std::uint16_t own) {
    SymbolBuilder t;
    t.ProcedureHeader(own, {});
    ImageBuilder b(f.p.pool, {.colour = 0x1F});
    const std::uint8_t label = 0x1E, field = 0x70, bar = 0x4E;
    b.String({.row = 1, .column = 30, .colour = 0x1F}, "FIELD ENTRY DEMO");
    b.String({.row = 3, .column = 2, .colour = label}, "Name:");
    b.String({.row = 4, .column = 2, .colour = label}, "Amount:");
    b.String({.row = 5, .column = 2, .colour = label}, "Date:");
    b.String({.row = 6, .column = 2, .colour = label}, "Phone:");
    b.String({.row = 7, .column = 2, .colour = label}, "Notes:");
    b.String({.row = 12, .column = 2, .colour = label}, "Choice:");
    b.String({.row = 15, .column = 2, .colour = label}, "List:");
    const auto rows = b.Repeat({.down = 5, .across = 1, .row_step = 1, .column_step = 1});
    b.String({.row = 15, .column = 12, .colour = 0x17, .repeat = rows}, "  list line   ");
    const auto name =
        b.Entry({.item = {.row = 3, .column = 12, .colour = field}, .select_colour = bar});
    const auto amount =
        b.Entry({.item = {.row = 4, .column = 12, .colour = field}, .select_colour = bar});
    const auto date =
        b.Entry({.item = {.row = 5, .column = 12, .colour = field}, .select_colour = bar});
    const auto phone =
        b.Entry({.item = {.row = 6, .column = 12, .colour = field}, .select_colour = bar});
    const auto notes = b.Text({.item = {.row = 7, .column = 12, .colour = field}}, 4, 30);
    const auto menu =
        b.Menu({.item = {.row = 12, .column = 12, .colour = 0x1F, .behaviour = kMenuWrap}}, 4);
    b.Selector(
        {.item = {.row = 12, .column = 12, .colour = 0x1F}, .select_colour = bar, .text = "Alpha"});
    b.Selector(
        {.item = {.row = 12, .column = 22, .colour = 0x1F}, .select_colour = bar, .text = "Beta"});
    b.Selector(
        {.item = {.row = 13, .column = 12, .colour = 0x1F}, .select_colour = bar, .text = "Gamma"});
    b.Selector(
        {.item = {.row = 13, .column = 22, .colour = 0x1F}, .select_colour = bar, .text = "Delta"});
    const auto point = b.Point(
        {.item = {.row = 15, .column = 12, .colour = 0x17, .repeat = rows}, .select_colour = bar},
        1, 14);
    b.String({.row = 25, .column = 2, .colour = 0x17}, "Enter next field, Up back, Ctrl+Esc ends");
    t.Raw(b.Bytes());
    auto use = [&](std::uint16_t item, const char* picture, std::uint16_t variable) {
        t.SetWord(item, item::kPicture, t.Picture(vdr::CompilePicture(picture).Bytes()));
        t.SetWord(item, item::kUseVariable, variable);
        return variable;
    };
    f.name = use(name, "@S20", t.StringVar(20));
    f.amount = use(amount, "@N###,###", t.LongVar());
    f.date = use(date, "@D1", t.LongVar());
    f.phone = use(phone, "@P###-###-####P", t.DecimalVar(11, 0));
    f.notes = t.StringVar(120);
    t.SetWord(notes, item::kUseVariable, f.notes);
    f.choice = use(menu, "@S5", t.StringVar(32));
    f.index = t.ShortVar();
    t.SetWord(rows, item::kIndexVariable, f.index);
    t.SetWord(point, item::kUseVariable, f.index);
    f.ctrl_esc = t.ShortConst(0x0117);
    f.p.space = t.Finish();
}

// The status line on row 24: the field completed, the last key and the menu
// choice, as the field functions give them.
void ShowStatus(int* field, int* key) {
    vdr::runtime::FieldNumber();
    *field = vdr::Stacks().PopInteger();
    vdr::runtime::LastKey();
    *key = vdr::Stacks().PopInteger();
    vdr::runtime::ChoiceNumber();
    const int choice = vdr::Stacks().PopInteger();
    char text[80];
    std::snprintf(text, sizeof text, "FIELD %d  KEY %d  CHOICE %d", *field, *key, choice);
    std::string line = text;
    line.resize(60, ' ');
    vdr::screen::ShowValue(24, 2, line);
}

}  // namespace

constexpr vdr::cli::Option kOptions[] = {
    {"form", 0, "",
     "a form with every kind of field through the accept loop instead;\n"
     "Ctrl+Esc ends it"},
};

vdr::cli::ProgramText ProgramText() {
    vdr::cli::ProgramText t;
    t.name = "vdr1-screens";
    t.purpose = "the screen engine shown on the terminal";
    t.synopsis = {"[--form] [OPTION...]"};
    t.description =
        "Shows a window with a screen item of every kind over a full screen; a key closes the\n"
        "window, another ends the program. OPTION: the runtime's own options, as for vdr1\n"
        "(/b, v=5 ...).";
    t.options = kOptions;
    t.sections.push_back({"Exit status",
                          "",
                          {{"0", "normal end"},
                           {"2", "a wrong command line"},
                           {"255", "a fatal error or no terminal"}}});
    return t;
}

int main(int argc, char** argv) {
    // --form comes first; the rest is the runtime's DOS-style command line.
    const std::vector<std::string> all(argv + 1, argv + argc);
    const std::size_t own = !all.empty() && all[0].rfind("-", 0) == 0 && all[0] != "-" ? 1 : 0;
    vdr::cli::Parsed o;
    if (auto done = vdr::cli::ParseProgram(
            ProgramText(),
            std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(own)),
            vdr::cli::Stop::kNever, &o))
        return *done;
    const bool form_mode = o.Has("form");
    // The runtime's options are DOS style: a Linux long option is a mistake.
    for (std::size_t i = own; i < all.size(); ++i) {
        if (all[i].size() > 2 && all[i].rfind("--", 0) == 0)
            return vdr::cli::WrongCommandLine(
                "vdr1-screens", "unknown option '" + all[i] + "' (vdr1-screens --help)");
    }
    std::string error;
    auto terminal = vdr::platform::TerminalBackend::Open(&error);
    if (!terminal) {
        std::fprintf(stderr, "vdr1-screens: %s\n", error.c_str());
        return 255;
    }
    vdr::platform::SetBackend(std::move(terminal));

    // The global table: program entry, one module, two procedures.
    SymbolBuilder g(true);
    const std::uint16_t program = g.ProgramEntry(0, 4);
    g.Module(3, std::nullopt);
    const std::uint32_t demo_row = g.Data(vdr::runtime::kProcedureEntrySize, 0);
    const std::uint16_t demo = g.ProcedureEntry(0xFFFF, demo_row, 0);
    const std::uint32_t window_row = g.Data(vdr::runtime::kProcedureEntrySize, 0);
    const std::uint16_t window = g.ProcedureEntry(0xFFFF, window_row, 0);
    const std::uint32_t form_row = g.Data(vdr::runtime::kProcedureEntrySize, 0);
    const std::uint16_t form_proc = g.ProcedureEntry(0xFFFF, form_row, 0);
    g.SetWord(program, 1, form_mode ? form_proc : demo);
    SymbolSpace global = g.Finish();

    Procedure background, popup;
    BuildBackground(background, demo);
    BuildWindow(popup, window);
    Form form;
    BuildForm(form, form_proc);
    auto define = [&](std::uint32_t row, const char* name, Procedure& p,
                      std::function<void()> code) {
        const std::uint32_t ref =
            vdr::runtime::Procedures().Register({name, &p.space, std::move(code), &p.pool});
        std::memcpy(global.data.data() + row, name, std::strlen(name));
        vdr::WriteLong(global.data.data() + row + vdr::runtime::kCodeReference, ref);
    };
    define(demo_row, "DEMO", background, [&] {
        vdr::runtime::OpenScreen(kScreenSymbol);
        vdr::runtime::CallProcedure(vdr::Symbol{window}, 0);
        vdr::runtime::AskKey();
        vdr::runtime::ReturnFromProcedure();
    });
    define(window_row, "WINDOW", popup, [] {
        vdr::runtime::OpenScreen(kScreenSymbol);
        vdr::runtime::AskKey();
        vdr::runtime::ReturnFromProcedure();
    });

    define(form_row, "FORM", form.p, [&] {
        vdr::runtime::OpenScreen(kScreenSymbol);
        for (;;) {
            vdr::runtime::SetAlertKeys(vdr::kNone, vdr::kNone);
            vdr::runtime::SetAlertKeys(vdr::Symbol{form.ctrl_esc}, vdr::kNone);
            vdr::runtime::Accept();
            int field = 0, key = 0;
            ShowStatus(&field, &key);
            if (key == 0x0117) break;
        }
        vdr::runtime::ReturnFromProcedure();
    });

    const int code = vdr::runtime::StartUp(
        std::vector<std::string>(all.begin() + static_cast<long>(own), all.end()),
        vdr::runtime::MainModuleEntry(&global));
    vdr::platform::SetBackend(nullptr);
    return code;
}
