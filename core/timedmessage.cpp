// Timed messages: one pending message that the main window shows on its next one-second tick;
// and the folder opened with the desktop, or a message that it cannot be.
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

void CVelmoraApp::OpenFolderOrSay(const QString& folder)
{
    if (m_openUrl && !m_openUrl(QUrl::fromLocalFile(folder)))
        ShowTimedMessageCode(1, u"没有可以打开文件夹的程序：%1"_s.arg(folder), 5);
}
