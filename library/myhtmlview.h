#pragma once

#include "library/remotewebview.h"

#include <QStringList>

class QComboBox;

// The general browser view (view 503): an address box (32834) over a browser, the visited
// addresses kept newest first in the address history file, and shortcuts to online translator
// sites. UI thread only.
class CMyHtmlView : public CRemoteWebView
{
    Q_OBJECT
public:
    static constexpr int kViewId = 503;
    static constexpr int kAddressBoxId = 32834;
    enum Command {
        ID_TRANSLATOR_B = 32799,
        ID_TRANSLATOR_C = 32800,
        ID_TRANSLATOR_A = 32801,
        ID_TRANSLATOR_D = 32850,
        ID_TRANSLATOR_E = 32851,
        ID_WEB_BACKWARD = 32841,
        ID_WEB_FORWARD = 32842,
        ID_WEB_STOP = 32843,
        ID_WEB_REFRESH = 32844,
        ID_WEB_HOMEPAGE = 32845,
    };
    // A new address and the 50 before it.
    static constexpr int kKeptLines = 50;

    explicit CMyHtmlView(QWidget* parent = nullptr);
    ~CMyHtmlView() override;

    QComboBox* AddressBox() const { return m_pAddressBox; }
    // True when the view handles `id`.
    bool OnCommand(int id);
    // Navigates to the address box's text and records it.
    void OnNavigateAddress();
    // Puts a new address at the top of the history file and cuts the file to its first lines.
    void RecordAddress(const QString& address);
    // The page of a translator shortcut; empty when its site is not set.
    static QString TranslatorPage(int id);

private:
    QComboBox* m_pAddressBox = nullptr;
};
