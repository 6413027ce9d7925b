// The keyboard statements with operands from a small symbol table: alert keys
// set through constants and variables, the last key and the pending key on the
// integer stack, AskKey through the alert ranges.
#include <gtest/gtest.h>

#include <memory>

#include "core/conversion.h"
#include "core/eval_stack.h"
#include "core/operand.h"
#include "core/symbol_builder.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "screen/key_code.h"
#include "screen/key_statements.h"
#include "screen/key_wait.h"
#include "support/fresh_screen.h"
#include "support/keystrokes.h"

namespace vdr::screen {
namespace {

class KeyStatementsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SymbolBuilder b;
        ctrl_esc = b.ShortConst(kKeyCtrlEsc);
        ctrl_enter = b.LongConst(kKeyCtrlEnter);
        f2 = b.ShortConst(FunctionKey(2));
        f4_text = b.StringConst("2052");  // F4 as a number in a text
        variable = b.LongVar();
        space = b.Finish();
        context.local = &space;
        Stacks().Reset();

        auto backend = std::make_unique<platform::HeadlessBackend>();
        headless = backend.get();
        platform::SetBackend(std::move(backend));
    }
    void TearDown() override {
        platform::SetBackend(nullptr);
        Stacks().Reset();
    }

    void Feed(std::initializer_list<const char*> names) {
        headless->Feed(vdr::testing::Keys(names));
    }

    SymbolSpace space;
    OperandContext context;
    vdr::testing::FreshScreenEngine fresh_;
    platform::HeadlessBackend* headless = nullptr;
    std::uint16_t ctrl_esc = 0, ctrl_enter = 0, f2 = 0, f4_text = 0, variable = 0;
};

TEST_F(KeyStatementsTest, AlertKeysFromOperandsEndAskKeyAsEnter) {
    SetAlertKeys(context, ctrl_esc, -1);
    SetAlertKeys(context, ctrl_enter, -1);
    SetAlertKeys(context, f4_text, f2);  // a range given high first
    Feed({"Ctrl+Enter", "F3", "Ctrl+Esc", "F5", "Esc"});
    const struct {
        KeyCode asked, last;
        bool alert;
    } expected[] = {
        {kKeyEnter, kKeyCtrlEnter, true}, {kKeyEnter, FunctionKey(3), true},
        {kKeyEnter, kKeyCtrlEsc, true},   {FunctionKey(5), FunctionKey(5), false},
        {kKeyEsc, kKeyEsc, false},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(AskKey(), e.asked);
        EXPECT_EQ(AlertFlag(), e.alert);
        LastKey();
        EXPECT_EQ(Stacks().PopInteger(), e.last);
    }
    // Both omitted: every range cleared.
    SetAlertKeys(context, -1, -1);
    Feed({"Ctrl+Enter"});
    EXPECT_EQ(AskKey(), kKeyCtrlEnter);
}

TEST_F(KeyStatementsTest, AlertKeyFromAVariableTakesItsValueAtTheCall) {
    Operand v = ResolveOperand(context, variable, false);
    WriteLong(context, v, 'x');
    SetAlertKeys(context, variable, -1);
    WriteLong(context, v, 'y');  // later changes do not move the range
    Feed({"y", "x"});
    EXPECT_EQ(AskKey(), 'y');
    EXPECT_EQ(AskKey(), kKeyEnter);
}

TEST_F(KeyStatementsTest, PendingKeyPushesTheFirstWaitingKeyAndLeavesThemAll) {
    PendingKey();
    EXPECT_EQ(Stacks().PopInteger(), 0);
    kbd::Keys().Push(platform::KeystrokeForName("a")->key);
    kbd::Keys().Push(platform::KeystrokeForName("b")->key);
    PendingKey();
    EXPECT_EQ(Stacks().PopInteger(), 'a');
    EXPECT_EQ(kbd::Keys().Typeahead(), 2);
    // Looking ahead does not change the last key.
    LastKey();
    EXPECT_EQ(Stacks().PopInteger(), 0);
}

}  // namespace
}  // namespace vdr::screen
