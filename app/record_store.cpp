// The store by the entry mode and the message texts, shared by UPD_VDR1 and
// ADD_NOTES.
#include "app/record_store.h"

#include "app/vocabulary.h"
#include "core/symbol_reference.h"

namespace vdr::app {

using namespace vdr::runtime;

bool ModeIs(Globals& g, int mode) {
    return ValueIs(g.entry_mode, mode);
}

// The three tests are joined on the runtime's evaluation stack, so each And must follow the two
// results it combines. With four fields, only 2 and 3 can pass, and only while the last key is 0.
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
    t.will_be_added = Symbol{b.StringConst("Record will be Added")};
    t.will_be_changed = Symbol{b.StringConst("Record will be Changed")};
    t.enter_to_delete = Symbol{b.StringConst("Press Enter to Delete")};
    t.error = Symbol{b.StringConst("Error: ")};
    t.blank = Symbol{b.StringConst(" ")};
    t.adding = Symbol{b.StringConst("Adding to Vdr1")};
    t.changing = Symbol{b.StringConst("Changing Vdr1")};
    t.deleting = Symbol{b.StringConst("Deleting from Vdr1")};
    t.width30 = Symbol{b.ShortConst(30)};
    return t;
}

// Center leaves its result on top of the string stack, and the Assign stores it back over its own
// source. The 20 characters of "Record will be Added" get five spaces on each side.
void CentreMessage(Globals& g, const StoreTexts& t) {
    Center(g.message, t.width30);
    Assign(kStringTop, g.message);
}

// The text is stored uncentred; CentreMessage is a separate step.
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
    // Stays unset until a case picks its text; the default case returns before it could be used.
    Symbol doing;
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
    // Tests the outcome of the store just made: a zero error code returns true here.
    ErrorCode();
    TruthOfInteger();
    if (JumpUnlessTrue()) return true;
    // "Error: " + the message + " " + what was being done.
    PushString(t.error);
    // Joins the engine's text onto "Error: " already on the stack; a failed change ends in "
    // Changing Vdr1".
    ErrorText();
    ConcatTopLast();
    ConcatOperand(t.blank);
    ConcatOperand(doing);
    StopProgram(kStringTop);
    return false;
}

}  // namespace vdr::app
