// The store by the entry mode and the message texts, shared by UPD_VDR1 and
// ADD_NOTES.
#include "app/record_store.h"

#include "core/symbol_reference.h"
#include "runtime/statements.h"

namespace vdr::app {

using namespace vdr::runtime;

bool LastKeyIs(int code) {
    LastKey();
    CompareTopConst(code);
    PushIfEqual();
    return !JumpUnlessTrue();
}

bool ModeIs(Globals& g, int mode) {
    CompareConst(g.entry_mode, mode);
    PushIfEqual();
    return !JumpUnlessTrue();
}

bool PassingThrough() {
    LastKey();
    CompareTopConst(0);
    PushIfEqual();
    FieldNumber();
    CompareTopConst(1);
    PushIfGreater();
    And();
    FieldNumber();
    FieldCount();
    CompareTopTwo();
    PushIfNotEqual();
    And();
    return JumpIfTrue();
}

StoreTexts DeclareStoreTexts(SymbolBuilder& b) {
    StoreTexts t;
    t.will_be_added = b.StringConst("Record will be Added");
    t.will_be_changed = b.StringConst("Record will be Changed");
    t.enter_to_delete = b.StringConst("Press Enter to Delete");
    t.error = b.StringConst("Error: ");
    t.blank = b.StringConst(" ");
    t.adding = b.StringConst("Adding to Vdr1");
    t.changing = b.StringConst("Changing Vdr1");
    t.deleting = b.StringConst("Deleting from Vdr1");
    t.width30 = b.ShortConst(30);
    return t;
}

void CentreMessage(Globals& g, const StoreTexts& t) {
    Center(g.message, t.width30);
    Assign(kOperandStringTop, g.message);
}

void SetMessageByMode(Globals& g, const StoreTexts& t) {
    switch (CaseJump(g.entry_mode, 3)) {
        case 1:
            Assign(t.will_be_added, g.message);
            break;
        case 2:
            Assign(t.will_be_changed, g.message);
            break;
        case 3:
            Assign(t.enter_to_delete, g.message);
            break;
        default:
            break;
    }
}

bool StoreByMode(Globals& g, const StoreTexts& t) {
    std::uint16_t doing = 0;
    switch (CaseJump(g.entry_mode, 3)) {
        case 1:
            AddRecord(g.file);
            doing = t.adding;
            break;
        case 2:
            PutRecord(g.file);
            doing = t.changing;
            break;
        case 3:
            DeleteRecord(g.file);
            doing = t.deleting;
            break;
        default:
            return true;  // nothing to store
    }
    ErrorCode();
    TruthOfInteger();
    if (JumpUnlessTrue()) return true;
    // "Error: " + the message + " " + what was being done.
    PushString(t.error);
    ErrorText();
    ConcatTopLast();
    ConcatOperand(t.blank);
    ConcatOperand(doing);
    StopProgram(kOperandStringTop);
    return false;
}

}  // namespace vdr::app
