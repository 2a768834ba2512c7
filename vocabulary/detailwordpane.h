#pragma once

#include <QDockWidget>

class CWordOnlineView;

// The docking pane "词典窗口": the word box, its buttons and the browser view that shows the
// dictionary entry page or an online dictionary. The frame sets its caption, id, side and
// features. UI thread only.
class CDetailWordPane : public QDockWidget
{
    Q_OBJECT
public:
    explicit CDetailWordPane(QWidget* parent = nullptr);
    ~CDetailWordPane() override;

    // The pane's browser view, owned by the pane.
    CWordOnlineView* BrowserView() const { return m_pBrowser; }

private:
    CWordOnlineView* m_pBrowser = nullptr;
};
