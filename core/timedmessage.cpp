// Timed messages: one pending message that the main window shows on its next one-second tick.
#include "core/velmora.h"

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
