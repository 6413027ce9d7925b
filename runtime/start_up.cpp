// The start-up steps, the main module's run and the end of the program.
//
// Each step either does what it means on this platform or says in one line why it
// has nothing to do here. The steps that belong to the engines beside the runtime
// call them through `Engines`, whose real bodies stand first below.
#include "runtime/start_up.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/eval_stack.h"
#include "core/language_block.h"
#include "core/virtual_memory.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/command_line.h"
#include "runtime/context.h"
#include "runtime/critical_error.h"
#include "runtime/halt.h"
#include "runtime/halt_window.h"
#include "runtime/memory_table.h"
#include "runtime/options_file.h"
#include "runtime/procedures.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/stop_prompt.h"
#include "screen/display.h"
#include "screen/idle_blanking.h"
#include "screen/num_lock.h"
#include "screen/screen_operands_impl.h"
#include "screen/screen_state.h"
#include "screen/window_saved_areas.h"
#include "screen/window_saved_areas_vm.h"

namespace vdr::runtime {

// --- the real engines' steps, in the order the start-up reaches them -----------------

void Engines::RegisterVirtualMemoryError() {
    RegisterVirtualMemoryErrorRoutine(RaiseVirtualMemoryError);
}

bool Engines::SetUpVideo() {
    // Step 5 runs before the command line is read: the fast-video option is
    // applied with the rest of the settings in step 18.
    return screen::SetUpVideo(false);
}

void Engines::InstallTickHook(int blank_ticks) {
    screen::SetBlankTime(blank_ticks);
}

void Engines::RemoveTickHook() {
    screen::SetBlankTime(0);
}

void Engines::OpenVirtualMemory() {
    // The memory areas come from VORVM0-VORVM4; the windows keep what lies beneath
    // them there from then on.
    InitialiseMemoryAreas();
    screen::SetAreaStore(std::make_unique<screen::VirtualMemoryAreaStore>());
}

void Engines::CloseVirtualMemory() {
    screen::SetAreaStore(nullptr);
    ShutdownMemoryAreas();
}

void Engines::InstallCriticalErrorHandler() {
    // The halt window's text area belongs to the run: it starts blank here, in
    // the message colour the run derived at step 7.
    TheHaltWindow().Reset();
    critical_error_window_.emplace();
}

void Engines::RemoveCriticalErrorHandler() {
    critical_error_window_.reset();
}

void Engines::ResetScreenEngine(const RuntimeSettings& settings) {
    // The screen engine starts afresh (screen/screen_state.h), keeping the area
    // store of step 14, and takes the options' settings.
    screen::ScreenEngine().Reset();
    screen::SetUpVideo(settings.fast_video);
    screen::Video().beep_on = settings.beep;
    screen::SetBlankTime(settings.blank_ticks);
    // Ctrl-Break while the program waits for a key shows the stop prompt at once;
    // the key that follows answers the prompt.
    stop_prompt_on_break_.emplace();
    screen::SetNumLockHandling(settings.num_lock);
    kbd::Keys().SetEnhanced(settings.enhanced_keyboard);
}

void Engines::ReportRuntimeError(const RuntimeError& error) {
    ShowRuntimeError(error);
}

void Engines::ShowHaltWindowAtExit() {
    // From here on a critical error cannot halt any more.
    NoteProgramEnding();
    TheHaltWindow().ShowAtExit();
    // The shell's prompt comes back on the last row.
    screen::SetCursor(25, 1);
}

void Engines::RestoreKeyboard() {
    screen::RestoreNumLock();
    kbd::Keys().SetEnhanced(false);
}

namespace {

constexpr std::uint16_t kHiddenCursor = 0x2F00;

void WriteStandardOutput(std::string_view text) {
    std::fflush(stdout);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// What the start-up writes to standard output before it ends the program ("Too
// many arguments ..."). While the program's screen is on the terminal it would
// be lost with it, so it waits until the exit has given the terminal back.
std::string& HeldOutput() {
    return RuntimeEngine().held_output;
}

void WriteAfterExit(std::string_view text) {
    HeldOutput() += text;
}

// Puts a device handle into raw mode, remembering its old mode.
bool MakeRaw(dos::Handle handle, std::uint16_t* saved) {
    std::uint16_t info = 0;
    if (dos::GetDeviceInfo(handle, &info) != dos::kOk) return false;
    if ((info & dos::kDeviceIsDevice) == 0) return false;
    *saved = info;
    return dos::SetDeviceInfo(handle, static_cast<std::uint16_t>(info | dos::kDeviceRaw)) ==
           dos::kOk;
}

// Steps 1-20; returns normally when the main module may be entered.
void RunStartUpSteps(const std::vector<std::string>& args, Engines& engines) {
    RuntimeState& s = State();

    // 1. The virtual-memory error routine.
    engines.RegisterVirtualMemoryError();
    // 2. The options file, in the current directory and then along PATH.
    LoadOptionsFile(Language(), std::getenv("PATH"));
    // 3. From here on every way out runs ExitCleanup.
    ArmExitCleanup();
    // 4. A parent's parameter block: none is ever left for this program, so the
    //    built-in defaults stand.
    // 5. Video set-up.
    const bool host = engines.SetUpVideo();
    // 6. Text mode 3 unless the display is in a text mode already.
    video::VideoMemory& screen = video::Screen();
    if (screen.Mode() != video::kModeBlackWhite && screen.Mode() != video::kModeColour &&
        screen.Mode() != video::kModeMono) {
        screen.SetMode(video::kModeColour);
    }
    // 7. The runtime's colours, kept visible. There is nothing more to derive and
    //    no border to set: a terminal has no border colour.
    s.message_colour = VisibleColour(s.message_colour);
    // 8. The cursor shape for the exit; the cursor hides while the program runs.
    s.saved_cursor_shape = screen.CursorShape();
    s.cursor_saved = true;
    screen.SetCursorShape(kHiddenCursor);
    // 9. Drive and DOS version. Linux has no drive letters: the current directory
    //    stands for drive C. No stack position is kept: there is no Ctrl-C
    //    handler to reset the stack for (see step 12).
    const dos::Version version = dos::DosVersion();
    s.dos_version = version.major * 256 + version.minor;
    s.current_drive = 'C';
    // 10. The oldest DOS the runtime can work with.
    if (version.major < 2) {
        WriteAfterExit(kDosTooOld);
        Halt(kExitFailure);
    }
    // 11. DOS break checking has no meaning here: the terminal reports Ctrl-Break
    //     as a keystroke, which the keyboard layer turns into the break flag.
    // 12. Interrupt 1Bh is the keyboard layer's break flag already; the clock-tick
    //     hook counts idle ticks while a blank time is set (the default one here:
    //     the options come later and may remove it again). Ctrl-C arrives as a
    //     key from the terminal, so there is no DOS Ctrl-C vector to take over.
    if (s.settings.blank_ticks != 0) {
        engines.InstallTickHook(s.settings.blank_ticks);
        s.tick_hook_installed = true;
    }
    // 13. The file table: the platform layer holds 255 handles already.
    static_assert(dos::kMaxHandles == 255);
    // 14. The random seed from the time of day, then the virtual-memory areas.
    const clock::DosTime now = clock::Now();
    s.random_seed = static_cast<std::uint32_t>((now.hour * 256 + now.minute) +
                                               (now.second * 256 + now.hundredths));
    std::srand(s.random_seed);
    engines.OpenVirtualMemory();
    s.virtual_memory_ready = true;
    // 15. The critical-error window as the DOS layer's critical-error handler.
    engines.InstallCriticalErrorHandler();
    // 16. Standard input into raw mode when it is a device.
    s.stdin_mode_changed = MakeRaw(dos::kStdIn, &s.saved_stdin_device_info);
    // 17. The command line.
    if (!ParseCommandLine(JoinCommandTail(args), &s.options)) {
        WriteAfterExit(kTooManyArguments);
        Halt(kExitFailure);
    }
    // 18. The working state. Floating-point exceptions are masked by default on
    //     this platform, so real arithmetic gives the IEEE results.
    s.printer_mode_changed = MakeRaw(dos::kStdPrinter, &s.saved_printer_device_info);
    s.error_code = 0;
    s.dos_error = 0;
    s.settings = InterpretOptions(s.options, std::getenv("NOLOCKS") != nullptr, host);
    if (s.settings.blank_ticks == 0 && s.tick_hook_installed) {
        engines.RemoveTickHook();
        s.tick_hook_installed = false;
    }
    s.dump_file_name = "VORTAIN.DMP";
    ResetCallStack();
    UnwindContexts();
    Context().local = nullptr;
    Context().global = nullptr;
    FreeAllTables();
    engines.ResetScreenEngine(s.settings);
    // 19. The growable stacks. The data engine's tables need no set-up here: they
    //     are made as files open, and the exit cleanup closes every data file.
    Stacks().Reset();
    // 20. The restart point: no restart procedure is ever registered, so the main
    //     module is entered exactly once.
    s.running = true;
}

void ReportFatal(const RuntimeError& error, Engines& engines) {
    RuntimeState& s = State();
    s.in_error_mode = true;
    // The report runs in the context that was current before any statement
    // borrowed another procedure's.
    UnwindContexts();
    // The report ends the program whatever happens while it is shown.
    try {
        engines.ReportRuntimeError(error);
    } catch (const HaltRequest&) {
    } catch (const RuntimeError&) {
    }
    s.error_code = kHaltRunTime;
}

}  // namespace

std::uint8_t VisibleColour(std::uint8_t attribute) {
    const int background = (attribute >> 4) & 7;
    const int foreground = attribute & 0x0F;
    if (background == foreground) attribute ^= 7;
    return attribute;
}

int StartUp(const std::vector<std::string>& args, const MainModule& main_module) {
    Engines engines;
    return StartUp(args, main_module, engines);
}

int StartUp(const std::vector<std::string>& args, const MainModule& main_module, Engines& engines) {
    ResetState();
    HeldOutput().clear();
    // Screen items are operands of the run's context, and the screens it opens
    // draw their images in it, for as long as the run lasts.
    const screen::ScreenItemOperands screen_items(Context());
    int exit_code = kExitNormal;
    std::string unreported;
    try {
        try {
            RunStartUpSteps(args, engines);
            // 21. The main module; its return is the normal end of the program.
            if (main_module) main_module();
            HaltWithReason(kHaltNormalEnd, kExitNormal);
        } catch (const RuntimeError& error) {
            ReportFatal(error, engines);
            Halt(kExitFailure);
        } catch (const std::bad_alloc&) {
            ReportFatal(RuntimeError(kErrInsufficientMemory), engines);
            Halt(kExitFailure);
        } catch (const std::exception& fault) {
            // A fault of the program itself, not one of the numbered errors: the
            // run still ends through the cleanup, and the text is kept for stderr.
            unreported = std::string(fault.what()) + "\r\n";
            State().error_code = kHaltRunTime;
            Halt(kExitFailure);
        }
    } catch (const HaltRequest& halt) {
        exit_code = halt.exit_code;
    }
    ExitCleanup(engines);
    // The terminal is back in its normal state: what the start-up had to say, and
    // a fault of the program, can be read there now.
    if (!HeldOutput().empty()) WriteStandardOutput(HeldOutput());
    if (!unreported.empty()) std::fputs(unreported.c_str(), stderr);
    return exit_code;
}

}  // namespace vdr::runtime
