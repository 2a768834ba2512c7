#pragma once

// Loads Qt's own Chinese texts (buttons of message boxes, file choosers, the menus of text
// boxes), so the desktop's dialogs speak the program's language. Call on the UI thread once the
// application object exists; false when the installed translations cannot be read (the
// dialogs then stay in English).
bool InstallQtTranslations();
