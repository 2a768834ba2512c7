/*
 * Puts an editable address box over a web view and maps command numbers to browsing actions. Enter
 * in the box navigates and then records the address in the history file, the same file that fills
 * the box at construction. Translator shortcuts build their page from configured sites and show a
 * timed message when the site is not set.
 */
#include "library/myhtmlview.h"

#include "core/velmora.h"
#include "core/wholefile.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

CMyHtmlView::CMyHtmlView(QWidget* parent) : CRemoteWebView(u"Browser"_s, parent)
{
    setProperty("controlId", kViewId);
    m_pAddressBox = new QComboBox(this);
    m_pAddressBox->setProperty("controlId", kAddressBoxId);
    m_pAddressBox->setEditable(true);
    // Without this the box would add the typed text by itself on Enter; entries are added by the
    // code here instead.
    m_pAddressBox->setInsertPolicy(QComboBox::NoInsert);
    Layout()->addWidget(m_pAddressBox);
    connect(m_pAddressBox->lineEdit(), &QLineEdit::returnPressed, this,
            &CMyHtmlView::OnNavigateAddress);
    // The box starts with the history in file order.
    QFile file(theApp.g_strNetAddressDataPath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.isEmpty())
                m_pAddressBox->addItem(line);
        }
    }
}

CMyHtmlView::~CMyHtmlView() = default;

QString CMyHtmlView::TranslatorPage(int id)
{
    // The settings are opened at each call, so no site address is cached in the view.
    QSettings ini(theApp.g_strSiteSettingsPath, QSettings::IniFormat);
    auto site = [&ini](const char* key) {
        return ini.value(u"Browser/"_s + QLatin1StringView(key)).toString().trimmed();
    };
    QString host;
    QString path;
    switch (id) {
    case ID_TRANSLATOR_B:
        host = theApp.g_strTranslatorSite2;
        path = u"/?hl=zh-CN&tab=wT"_s;
        break;
    case ID_TRANSLATOR_C:
        host = site("TranslatorSiteC");
        path = u"/translator/"_s;
        break;
    case ID_TRANSLATOR_A:
        host = theApp.g_strTranslatorSite;
        path = u"/"_s;
        break;
    case ID_TRANSLATOR_D:
        host = site("TranslatorSiteD");
        path = u"/"_s;
        break;
    case ID_TRANSLATOR_E:
        host = site("TranslatorSiteE");
        path = u"/"_s;
        break;
    default:
        return {};
    }
    // Each path begins with a slash, so a site is expected without one at its end. No scheme is
    // added here.
    return host.isEmpty() ? QString() : host + path;
}

bool CMyHtmlView::OnCommand(int id)
{
    switch (id) {
    case ID_WEB_BACKWARD:
        GoBack();
        return true;
    case ID_WEB_FORWARD:
        GoForward();
        return true;
    case ID_WEB_STOP:
        Stop();
        return true;
    case ID_WEB_REFRESH:
        Refresh();
        return true;
    case ID_WEB_HOMEPAGE:
        Navigate(u"about:blank"_s);
        return true;
    case ID_TRANSLATOR_A:
    case ID_TRANSLATOR_B:
    case ID_TRANSLATOR_C:
    case ID_TRANSLATOR_D:
    case ID_TRANSLATOR_E: {
        const QString page = TranslatorPage(id);
        SetSilent(true);
        // Only the five translator numbers reach this point, so an empty page means an unset site
        // and not an unknown number. The command counts as handled either way.
        if (page.isEmpty())
            theApp.ShowTimedMessageCode(1, u"没有设置翻译网站地址。"_s, 5);
        else
            Navigate(page);
        return true;
    }
    default:
        return false;
    }
}

void CMyHtmlView::OnNavigateAddress()
{
    const QString address = m_pAddressBox->currentText().trimmed();
    if (address.isEmpty())
        return;
    SetSilent(true);
    Navigate(address);
    // Recorded without waiting for the page, so an address that fails to load enters the history
    // too.
    RecordAddress(address);
}

void CMyHtmlView::RecordAddress(const QString& address)
{
    const QString path = theApp.g_strNetAddressDataPath;
    QStringList lines;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!in.atEnd()) {
            QString line = QString::fromUtf8(in.readLine());
            // readLine keeps the line break, which would make the comparison with the address
            // fail; the last line may have none.
            if (line.endsWith(u'\n'))
                line.chop(1);
            lines.append(line);
        }
        in.close();
    }
    QStringList written;
    if (!lines.contains(address)) {
        written.append(address);
        m_pAddressBox->addItem(address);
    }
    // With 60 lines on file, a new address leaves 51 lines, itself first; a known one adds nothing
    // and leaves the first 50 in their old order.
    for (qsizetype i = 0; i < lines.size() && i < kKeptLines; ++i) {
        written.append(lines.at(i));
        m_pAddressBox->addItem(lines.at(i));
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole or not at all, so a failed write never loses the history there was.
    QByteArray bytes;
    for (const QString& line : written)
        bytes += line.toUtf8() + '\n';
    WriteWholeFile(path, bytes);
}
