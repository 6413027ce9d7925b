// What the record update form and the notes page share: the message line's three
// texts by the entry mode, the store by the entry mode with its failure stop, and
// the tests their loops make on the last key, the entry mode and pass-through.
//
// Both procedures store the record in the buffer themselves, as the global entry
// mode says (1 add, 2 change, 3 delete; 0 stores nothing), and both stop with
// "Error: " + the engine's message + " " + the mode's text when the store fails.
// The texts are constants of the calling procedure's own symbol table, declared
// there by `DeclareStoreTexts`.
#pragma once

#include <cstdint>

#include "app/globals.h"
#include "app/procedure.h"
#include "core/symbol_builder.h"

namespace vdr::app {

struct StoreTexts {
    Symbol will_be_added, will_be_changed, enter_to_delete;
    Symbol error, blank;
    Symbol adding, changing, deleting;
    Symbol width30;  // the message's width
};

// Whether the entry mode is `mode`.
bool ModeIs(Globals& g, int mode);

// Whether the fields are being passed through: the last key is 0 and the field
// completed lies after the first and before the last.
bool PassingThrough();

// Declares the texts in the procedure's table being built.
StoreTexts DeclareStoreTexts(SymbolBuilder& b);

// The global message centred in its 30 characters.
void CentreMessage(Globals& g, const StoreTexts& t);

// Sets the global message by the entry mode: "Record will be Added" (1), "Record
// will be Changed" (2), "Press Enter to Delete" (3); any other mode leaves it.
void SetMessageByMode(Globals& g, const StoreTexts& t);

// Stores the record buffer by the entry mode: 1 add, 2 write over the record last
// read, 3 delete the record last read, anything else nothing. A failure stops the
// program with its text; the user's continuing comes back here. Returns whether
// the file now holds what was asked (false after a failure the user continued).
bool StoreByMode(Globals& g, const StoreTexts& t);

}  // namespace vdr::app
