#pragma once

#include "vocabulary/wordonlineview.h"

#include <functional>

class CManualClock;
class CWindowTimers;

// The word table page: AppData/word/wordlist.data (one word a line, words of one initial
// together) as AppData/word/word.html, after the head copied from AppData/word/header.html.
// Each group of one initial fills rows of ten cells of its own; the groups alternate between the
// row classes "altcss" and "maincss". Words are written HTML-escaped, so "<" and "&" show as
// they are. False, with nothing written, when the head or the list cannot be read or the page
// cannot be written.
bool WriteWordTablePage();

// An HTML view on which a double-click looks the selected text up: 200 ms later the page copies
// its selection and the clipboard text is looked up, and once more 200 ms after that. UI thread
// only.
class CWordView : public CWordOnlineView
{
    Q_OBJECT
public:
    enum TimerId { kTimerFirstCopy = 100, kTimerSecondCopy = 200 };

    explicit CWordView(QWidget* parent = nullptr, CManualClock* clock = nullptr);
    ~CWordView() override;

    // Looks up the clipboard's text (the frame's clipboard look-up); set by the owner.
    std::function<void()> m_lookupClipboard;

    void OnDoubleClick();
    void OnTimer(int id);

private:
    void CopyAndLookUp();
    CWindowTimers* m_pTimers = nullptr;
};
