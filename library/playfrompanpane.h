#pragma once

#include <QDockWidget>

class CPanHtmlView;

// The cloud-disk docking pane "网盘浏览器" (id 605) with its browser view. The frame creates it,
// sets its caption, side and features, and shows, hides and sizes it. UI thread only.
class CPlayFromPanPane : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int kPaneId = 605;

    explicit CPlayFromPanPane(QWidget* parent = nullptr);
    ~CPlayFromPanPane() override;

    // The pane's browser view, owned by the pane.
    CPanHtmlView* BrowserView() const { return m_pBrowser; }

private:
    CPanHtmlView* m_pBrowser = nullptr;
};
