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

namespace vdr::runtime {

void OpenScreen(int screen);
void SelectField(int field);
void Accept();
void AskKey();
void SetAlertKeys(int first, int last);
void DisplayFields(int first, int last);
void UpdateFields(int first, int last);
void SetColour(int foreground, int background, int border);
void BlankArea(int row, int column, int height, int width);
void ShowValue(int row, int column, int value, int picture);
void ScrollArea(int row, int column, int height, int width, int count);
void PlaceCursor(int row, int column);
void Beep(int frequency, int duration);
void SetHelpFile(int file_name, int topic);

// The key and field functions are in runtime/field_functions.h. Their answers,
// and the window stack's clearing of the last key when a screen opens, come from
// the accept statements: the screen engine's installation fills them in.
void InstallAcceptQueries();

}  // namespace vdr::runtime
