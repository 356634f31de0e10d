// Qt's own words in Japanese: the buttons and labels that Qt's dialogs draw themselves (the file
// and folder dialogs' Save, Open and Cancel, a message box's or a button box's standard buttons,
// the columns of a file list). Without Qt's Japanese catalogue they are English in windows whose
// every other word is Japanese.
#pragma once

namespace ui
{

// Loads Qt's Japanese catalogue into the running application, unless Qt's words are translated
// already: a program that calls it twice, or a host of the engine that loaded a catalogue of
// its own (in whatever language), keeps what it has. Does nothing without an application object,
// off the application's thread, or where the catalogue is not installed (the words stay English).
void LoadQtTranslation();

} // namespace ui
