// vdr1-screens: the screen engine shown on the terminal.
//
// A small program of two procedures run through the runtime as the vendor
// directory is: DEMO opens a full screen and calls WINDOW, which opens a window
// with an item of every kind over it (texts, paints, runs, a repeat, a display
// through a picture, entry fields, a menu with its selectors, a pause, a point
// list, a text box, a picture selector) and waits for a key; its return closes
// the window, giving back exactly what lay beneath; DEMO waits for one more key
// and the program ends. Used by the end-to-end test of the screen engine, and a
// quick way to see how a terminal draws the PC's characters and colours.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/picture_compiler.h"
#include "core/symbol_builder.h"
#include "platform/backend.h"
#include "platform/terminal.h"
#include "runtime/engines.h"
#include "runtime/procedures.h"
#include "runtime/screen_statements.h"
#include "runtime/start_up.h"
#include "screen/image_builder.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto terminal = vdr::platform::TerminalBackend::Open(&error);
    if (!terminal) {
        std::fprintf(stderr, "vdr1-screens: %s\n", error.c_str());
        return 255;
    }
    vdr::platform::SetBackend(std::move(terminal));

    // The global table: program entry, one module, two procedures.
    SymbolBuilder g(true);
    const std::uint16_t program = g.ProgramEntry(0, 3);
    g.Module(2, std::nullopt);
    const std::uint32_t demo_row = g.Data(vdr::runtime::kProcedureEntrySize, 0);
    const std::uint16_t demo = g.ProcedureEntry(0xFFFF, demo_row, 0);
    const std::uint32_t window_row = g.Data(vdr::runtime::kProcedureEntrySize, 0);
    const std::uint16_t window = g.ProcedureEntry(0xFFFF, window_row, 0);
    g.SetWord(program, 1, demo);
    SymbolSpace global = g.Finish();

    Procedure background, popup;
    BuildBackground(background, demo);
    BuildWindow(popup, window);
    auto define = [&](std::uint32_t row, const char* name, Procedure& p,
                      std::function<void()> code) {
        const std::uint32_t ref =
            vdr::runtime::Procedures().Register({name, &p.space, std::move(code), &p.pool});
        std::memcpy(global.data.data() + row, name, std::strlen(name));
        vdr::WriteLong(global.data.data() + row + vdr::runtime::kCodeReference, ref);
    };
    define(demo_row, "DEMO", background, [&] {
        vdr::runtime::OpenScreen(7);
        vdr::runtime::CallProcedure(window, 0);
        vdr::runtime::AskKey();
        vdr::runtime::ReturnFromProcedure();
    });
    define(window_row, "WINDOW", popup, [] {
        vdr::runtime::OpenScreen(7);
        vdr::runtime::AskKey();
        vdr::runtime::ReturnFromProcedure();
    });

    vdr::runtime::InstallEngines();
    const int code = vdr::runtime::StartUp(std::vector<std::string>(argv + 1, argv + argc),
                                           vdr::runtime::MainModuleEntry(&global));
    vdr::platform::SetBackend(nullptr);
    return code;
}
