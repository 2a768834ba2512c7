#pragma once

#include "platform/windowtimers.h"

#include <QWidget>

class QLabel;
class QStackedLayout;
class CWordOnlineView;

// The central view of the settings category: the program's help page in a web view that fills
// the view, or a message where the page is missing or cannot be shown. UI thread only.
class CUpdateFormView : public QWidget
{
    Q_OBJECT
public:
    // The page is loaded once more this long after each help command, by this one-shot timer.
    static constexpr int kReloadDelayMs = 1000;
    static constexpr int kReloadTimer = 100;

    // `clock` drives the view's timer by hand (tests); null for real time.
    explicit CUpdateFormView(QWidget* parent = nullptr, CManualClock* clock = nullptr);

    // Shows theApp.g_strHelpPagePath (and marks the settings page as "help").
    void OnShowHelp();

    CWordOnlineView* Browser() const { return m_pBrowser; }
    // Shown instead of the page when it cannot be; empty while the page shows.
    QString Message() const;
    bool IsShowingMessage() const;

private:
    void LoadHelpPage();
    void OnTimer(int id);
    void ShowMessage(const QString& text);
    // Shows a message when the help page fails to load (the page comes with the first load).
    void WatchPageLoads();

    QStackedLayout* m_pStack = nullptr;
    CWordOnlineView* m_pBrowser = nullptr;
    QLabel* m_pMessage = nullptr;
    bool m_bWatchingLoads = false;
    CWindowTimers m_timers;
};
