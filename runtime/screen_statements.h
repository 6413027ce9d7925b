// The screen and keyboard statements as the procedures call them. They are entry
// points into the screen engine (display and windows, screen images, key codes,
// field entry, the accept loop, help): their definitions come with that engine's
// statement glue in this folder, which also holds the colour override, the border
// override and the field position memory they share with the engine.
//
// Arguments are operands (-1 for omitted) as each statement states. Without an
// open screen `Accept` stops with error 58, "NO OPEN SCREEN"; the others do
// nothing or push 0. `Accept` and `AskKey` in an idle procedure are error 62.
#pragma once

#include "core/symbol_reference.h"

namespace vdr::runtime {

void OpenScreen(Symbol screen);
void SelectField(Symbol field);
void Accept();
void AskKey();
void SetAlertKeys(Symbol first, Symbol last);
void DisplayFields(Symbol first, Symbol last);
void UpdateFields(Symbol first, Symbol last);
void SetColour(Symbol foreground, Symbol background, Symbol border);
void BlankArea(Symbol row, Symbol column, Symbol height, Symbol width);
void ShowValue(Symbol row, Symbol column, Symbol value, Symbol picture);
void ScrollArea(Symbol row, Symbol column, Symbol height, Symbol width, Symbol count);
void PlaceCursor(Symbol row, Symbol column);
void Beep(Symbol frequency, Symbol duration);
void SetHelpFile(Symbol file_name, Symbol topic);

// The key and field functions are in runtime/field_functions.h.

}  // namespace vdr::runtime
