// Timed messages: one pending message that the main window shows on its next one-second tick;
// and files, folders and pages opened with the desktop, or a message that they cannot be.
#include "core/velmora.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

void CVelmoraApp::ShowTimedMessage(const QString& text, const QString& kindWord, int durationMs)
{
    int kind = 3;
    if (kindWord == u"error"_s)
        kind = 1;
    else if (kindWord == u"warning"_s)
        kind = 2;
    ShowTimedMessageCode(kind, text, durationMs / 1000);
}

void CVelmoraApp::ShowTimedMessageCode(int kind, const QString& text, int seconds)
{
    // A message not yet picked up is simply replaced.
    g_nTimedMessageKind = kind;
    g_strTimedMessageText = text;
    g_nTimedMessageSeconds = seconds;
}

void CVelmoraApp::OpenUrlOrSay(const QUrl& url, const QString& noProgram)
{
    if (!m_openUrl)
        return;
    m_openFailureTexts.insert(url, noProgram);
    if (!m_openUrl(url))
        OpenUrlFailed(url);
}

void CVelmoraApp::OpenUrlFailed(const QUrl& url)
{
    if (const QString text = m_openFailureTexts.take(url); !text.isEmpty())
        ShowTimedMessageCode(1, text, 5);
}

void CVelmoraApp::OpenUrlOpened(const QUrl& url)
{
    m_openFailureTexts.remove(url);
}

void CVelmoraApp::OpenFolderOrSay(const QString& folder)
{
    OpenUrlOrSay(QUrl::fromLocalFile(folder), u"没有可以打开文件夹的程序：%1"_s.arg(folder));
}
