#include "mainframe/mainfrm.h"

#include "core/velmora.h"

using namespace Qt::Literals::StringLiterals;

void CMainFrame::ProbeCloudSubtitle()
{
    // No online store yet: the media plays without a transcript.
    theApp.ShowTimedMessageCode(1, u"没有匹配到字幕文件！"_s, 3);
    theApp.g_strCurSubtitlePath = theApp.g_strBlankScriptPath;
    theApp.g_strCurMediaPath = theApp.g_strNetMediaPath;
    theApp.g_nSubtitleMode = 1;
    theApp.g_bSubtitleLoaded = 0;
}

void CMainFrame::OnCloudSubtitleTimer() {}
