#pragma once

#include <QWidget>

// The cloud-disk pane's browser view. A direct download link chosen in it leaves a whole frame
// string command in theApp.g_strPanCommand. UI thread only.
class CPanHtmlView : public QWidget
{
    Q_OBJECT
public:
    explicit CPanHtmlView(QWidget* parent = nullptr);

    // Silent: script errors and JavaScript dialogs are never shown to the user.
    void SetSilent(bool silent) { m_bSilent = silent; }
    bool IsSilent() const { return m_bSilent; }
    // Loads an address or a local file path.
    void Navigate(const QString& address) { m_strAddress = address; }
    QString CurrentAddress() const { return m_strAddress; }

private:
    bool m_bSilent = false;
    QString m_strAddress;
};
