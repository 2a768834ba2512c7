#pragma once

#include <QString>

class CDetailWordPane;
class CWordOnlineView;

// A look-up of the vocabulary windows: the word-detail pane looks `text` up as a popup caller
// (the pane keeps its own page) and `browser` shows the entry page written for it. Nothing for
// a blank text. UI thread only.
void LookUpIntoBrowser(CDetailWordPane* pane, CWordOnlineView* browser, const QString& text);
