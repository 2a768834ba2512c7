#pragma once

#include "platform/windowtimers.h"

#include <QString>
#include <QWidget>

#include <functional>

class CManualClock;
class CTranscriptEdit;
class QListWidget;

// The bilingual list of the lesson (view 374): every sentence numbered, its foreign text on one
// line and its Chinese text on the next. It does not follow the player itself: every 100 ms it
// looks at theApp.g_nCurSentence, which the transcript view's following publishes, highlights
// the list up to that entry and scrolls. A double click looks the selected word up.
// UI thread only.
class CDoubleLangFormView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kViewId = 374;
    static constexpr int kListId = 1015;
    static constexpr int kTextId = 1014;
    static constexpr int kFollowTimer = 100;
    static constexpr int kFollowPeriodMs = 100;
    static constexpr int kLookUpTimer = 200;
    static constexpr int kLookUpDelayMs = 200;

    // `clock` drives the view's timers by hand (tests); null for real time.
    explicit CDoubleLangFormView(QWidget* parent = nullptr, CManualClock* clock = nullptr);
    ~CDoubleLangFormView() override;

    // Builds the list from theApp.ForeignLines and ChineseLines, formats it and starts
    // following.
    void FillBilingualText();
    // Re-applies the format when the shared format counter moved since the list last did.
    void ApplyFormatIfChanged();
    // The whole-text format: the subtitle font, bold, in the transcript's colours.
    void ApplyFormat();

    // Where a double-clicked word goes (the word-detail pane); the frame sets it.
    void SetLookUp(std::function<void(const QString& word)> lookUp) { m_lookUp = std::move(lookUp); }

    CTranscriptEdit* TextControl() const { return m_wndText; }
    QListWidget* ListControl() const { return m_wndList; }
    QString Text() const { return m_strText; }
    bool IsFollowing() const { return m_timers.IsRunning(kFollowTimer); }

    void OnTimer(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnFollowTimer();
    void OnLookUpTimer();

    int m_nLastSentence = 0;
    QString m_strText;
    QString m_strEntry;
    QListWidget* m_wndList = nullptr;
    CTranscriptEdit* m_wndText = nullptr;
    CWindowTimers m_timers;
    std::function<void(const QString&)> m_lookUp;
};
