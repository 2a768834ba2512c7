#pragma once

#include <QWidget>

// The word-detail pane's browser view (view id 32833). UI thread only.
class CWordOnlineView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kViewId = 32833;

    explicit CWordOnlineView(QWidget* parent = nullptr);
    ~CWordOnlineView() override;

    // Silent: script errors and JavaScript dialogs are never shown to the user.
    void SetSilent(bool silent);
    // Loads an address or a local file path.
    void Navigate(const QString& address);
    QString CurrentAddress() const { return m_strAddress; }

private:
    bool m_bSilent = false;
    QString m_strAddress;
};
