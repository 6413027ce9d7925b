// Wiring of the screen engine into the start-up and the procedure calls.
#include "runtime/screen_engine.h"

#include "datafile/file_statements.h"
#include "platform/keyboard.h"
#include "runtime/context.h"
#include "runtime/engine_hooks.h"
#include "runtime/runtime_state.h"
#include "runtime/screen_statements.h"
#include "runtime/stop_prompt.h"
#include "screen/display.h"
#include "screen/field_position.h"
#include "screen/help_topic.h"
#include "screen/help_viewer.h"
#include "screen/idle_blanking.h"
#include "screen/key_wait.h"
#include "screen/num_lock.h"
#include "screen/screen_operands_impl.h"
#include "screen/window_stack.h"

namespace vdr::runtime {

void InstallScreenEngine() {
    // Screen items become operands of the run's context, and opening a screen draws
    // its image and builds its field list.
    screen::InstallScreenOperands(Context());
    InstallAcceptQueries();
    EngineHooks& h = Hooks();
    // Step 5 runs before the command line is read: the fast-video option is applied
    // with the rest of the settings in step 18.
    h.video_setup = [] { return screen::SetUpVideo(false); };
    // Step 12 installs the tick hook with the default blank time; step 18 takes
    // the blank time the options chose (and removes the hook for 0).
    h.install_tick_hook = [] { screen::SetBlankTime(State().settings.blank_ticks); };
    h.remove_tick_hook = [] { screen::SetBlankTime(0); };
    h.screen_state_init = [] {
        const RuntimeSettings& s = State().settings;
        screen::ResetVideoState();
        screen::SetUpVideo(s.fast_video);
        screen::Video().beep_on = s.beep;
        screen::CloseAllScreens();
        screen::ResetFieldPosition();
        screen::ResetIdleBlanking();
        screen::SetBlankTime(s.blank_ticks);
        screen::ResetKeyWait();
        // Ctrl-Break while the program waits for a key shows the stop prompt at
        // once; the key that follows answers the prompt.
        screen::SetBreakHook([] { BreakCheck(); });
        screen::ResetHelpSettings();
        screen::ResetHelpViewer();
        screen::SetNumLockHandling(s.num_lock);
        kbd::Keys().SetEnhanced(s.enhanced_keyboard);
    };
    h.restore_num_lock = [] {
        screen::RestoreNumLock();
        kbd::Keys().SetEnhanced(false);
    };
}

}  // namespace vdr::runtime
