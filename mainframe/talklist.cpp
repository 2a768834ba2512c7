// The ribbon's talk-list commands: each records the choice in theApp, has the playlist pane
// reload the talk catalogue and leaves the pane alone on screen. Also the search popup and its
// timer, the word-frequency rebuild, and the ribbon's side of playing a talk.
#include "core/codepage.h"
#include "core/mediapaths.h"
#include "core/ui/searchdlg.h"
#include "core/velmora.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "mainframe/talklistids.h"
#include "platform/ribbonbar.h"
#include "playback/playerpane.h"
#include "vocabulary/detailwordpane.h"

#include <QCursor>
#include <QLineEdit>
#include <QMessageBox>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Choice
{
    int id;
    const char16_t* value;
};

constexpr Choice kCategories[] = {
    {ID_PLAYLIST_ALL, u""},       {ID_PLAYLIST_TECHNOLOGY, u"1"}, {ID_PLAYLIST_ENTER, u"2"},
    {ID_PLAYLIST_DESIGN, u"3"},   {ID_PALYLIST_SCIENCE, u"4"},    {ID_PLAYLIST_BUSINESS, u"5"},
    {ID_PALYLIST_ISSUES, u"6"},   {ID_PALYLIST_OTHER, u"99"},
};
constexpr Choice kSortKeys[] = {
    {ID_PLAYLIST_SORTID, u"id"},          {ID_PLAYLIST_SORTNAME, u"speaker"},
    {ID_PALYLIST_SORTTITLE, u"title"},    {ID_PALYLIST_SORTMP4, u"vedioname"},
    {ID_PLAYLIST_SORTDURATION, u"duration"}, {ID_PLAYLIST_SORTWORDFRQ, u"wordfrq"},
};
constexpr Choice kShowModes[] = {
    {ID_PLAYLIST_SCRIPT, u"Script"}, {ID_PLAYLIST_VIDEOONLY, u"Vedio"}, {ID_PLAYLISTTH, u"Both"}};
constexpr Choice kLanguages[] = {{ID_PLAYLISTENG, u"eng"}, {ID_PLAYLISTCHN, u"chn"}};

template <size_t N>
const Choice* FindChoice(const Choice (&choices)[N], int id)
{
    for (const Choice& c : choices)
        if (c.id == id)
            return &c;
    return nullptr;
}

QString Value(const Choice* c)
{
    return QString::fromUtf16(c->value);
}

constexpr int kSearchPeriodMs = 1000;
constexpr int kSearchIdleTicks = 10;
const QString kRebuildQuestion = u"大约要耗时4个小时，\n您确定要重新生成吗？"_s;

} // namespace

void CMainFrame::ShowPlaylistPaneOnly()
{
    DockAgain(m_wndPlayList, Qt::LeftDockWidgetArea);
    m_wndPlayList->show();
    SetPlaylistPaneSize(theApp.g_nScreenWidth);
    m_wndWordPane->hide();
    m_wndPlayerPane->hide();
    m_wndPanPane->hide();
}

void CMainFrame::ReloadTalkCatalogue()
{
    m_wndPlayList->LoadTalkCatalogue(theApp.g_strTalkCategory, theApp.g_strTalkSortKey);
    m_wndPlayList->setWindowTitle(theApp.g_strTalkListCaption);
}

bool CMainFrame::IsTalkListCommand(int id)
{
    return FindChoice(kCategories, id) || FindChoice(kSortKeys, id) || FindChoice(kShowModes, id) ||
           FindChoice(kLanguages, id) || id == ID_SHOWZELLINFO || id == ID_PLAYLIST_FAMOUS ||
           id == ID_PLAYLIST_SEARCH || id == ID_PLAYLIST_RECREATEFRQ;
}

bool CMainFrame::OnTalkListCommand(int id)
{
    if (const Choice* c = FindChoice(kCategories, id)) {
        m_wndPlayList->LoadTalkCatalogue(Value(c), theApp.g_strTalkSortKey);
        m_wndPlayList->setWindowTitle(theApp.g_strTalkListCaption);
        ShowPlaylistPaneOnly();
        return true;
    }
    if (const Choice* c = FindChoice(kSortKeys, id)) {
        m_wndPlayList->LoadTalkCatalogue(theApp.g_strTalkCategory, Value(c));
        m_wndPlayList->setWindowTitle(theApp.g_strTalkListCaption);
        ShowPlaylistPaneOnly();
        return true;
    }
    if (const Choice* c = FindChoice(kShowModes, id)) {
        theApp.g_strTalkShowMode = Value(c);
        ReloadTalkCatalogue();
        // The command no ribbon element sends leaves the panes as they are.
        if (id != ID_PLAYLIST_VIDEOONLY)
            ShowPlaylistPaneOnly();
        return true;
    }
    if (const Choice* c = FindChoice(kLanguages, id)) {
        theApp.g_strTalkListLanguage = Value(c);
        ReloadTalkCatalogue();
        ShowPlaylistPaneOnly();
        return true;
    }
    switch (id) {
    case ID_SHOWZELLINFO:
        theApp.g_strShowTalkInfo = theApp.g_strShowTalkInfo.size() < 2 ? u"true"_s : QString();
        return true;
    case ID_PLAYLIST_FAMOUS:
        if (theApp.g_strFamousFilter.size() > 1) {
            theApp.g_strFamousFilter.clear();
        } else {
            theApp.g_strFamousFilter = u"true"_s;
            m_wndPlayList->LoadFamousTalkIds();
        }
        ReloadTalkCatalogue();
        ShowPlaylistPaneOnly();
        return true;
    case ID_PLAYLIST_SEARCH:
        m_dlgSearch->ShowNear(QCursor::pos());
        // A tool window gets the keyboard only when the window manager activates it.
        m_dlgSearch->raise();
        m_dlgSearch->activateWindow();
        m_timers.SetTimer(kTimerTalkSearch, kSearchPeriodMs);
        ShowPlaylistPaneOnly();
        return true;
    case ID_PLAYLIST_RECREATEFRQ: {
        const bool ok = m_confirmRebuild
                            ? m_confirmRebuild(kRebuildQuestion)
                            : QMessageBox::question(this, FrameTitle(), kRebuildQuestion,
                                                    QMessageBox::Ok | QMessageBox::Cancel) ==
                                  QMessageBox::Ok;
        if (ok)
            m_wndPlayList->RebuildWordFrequencyIndex();
        return true;
    }
    default:
        return false;
    }
}

void CMainFrame::OnTalkSearchTimer()
{
    QLineEdit* edit = m_dlgSearch->Edit();
    const QString text = edit->text().trimmed();
    // Three bytes as the old program measured them: one Chinese character and one letter do.
    if (text != m_strLastSearchText && Cp936Length(text) >= 3) {
        m_strLastSearchText = text;
        theApp.g_strTalkSearchKeyword = text;
        ReloadTalkCatalogue();
        m_nSearchIdleTicks = 0;
        return;
    }
    if (++m_nSearchIdleTicks >= kSearchIdleTicks) {
        m_nSearchIdleTicks = 0;
        m_timers.KillTimer(kTimerTalkSearch);
        edit->clear();
        m_dlgSearch->hide();
    }
}

void CMainFrame::RegisterTalkListUpdateHandlers()
{
    auto checkedWhen = [this](int id, const QString* member, const QString& value) {
        AddCommandUpdateHandler(id, [member, value] {
            return CommandUiState{true, *member == value};
        });
    };
    for (const Choice& c : kCategories)
        checkedWhen(c.id, &theApp.g_strTalkCategory, Value(&c));
    for (const Choice& c : kSortKeys)
        checkedWhen(c.id, &theApp.g_strTalkSortKey, Value(&c));
    for (const Choice& c : kShowModes)
        checkedWhen(c.id, &theApp.g_strTalkShowMode, Value(&c));
    for (const Choice& c : kLanguages)
        checkedWhen(c.id, &theApp.g_strTalkListLanguage, Value(&c));
    AddCommandUpdateHandler(ID_SHOWZELLINFO, [] {
        return CommandUiState{true, !theApp.g_strShowTalkInfo.isEmpty()};
    });
    AddCommandUpdateHandler(ID_PLAYLIST_FAMOUS, [] {
        return CommandUiState{true, theApp.g_strFamousFilter.size() > 1};
    });
    AddCommandUpdateHandler(ID_PLAYLIST_SEARCH, [] { return CommandUiState{true, false}; });
    AddCommandUpdateHandler(ID_PLAYLIST_RECREATEFRQ, [] { return CommandUiState{true, false}; });
    // Reached from code only: no element may offer it.
    AddCommandUpdateHandler(ID_DOUBLE_LANG_VIEW, [] { return CommandUiState{false, false}; });
}

void CMainFrame::PlayTalkStream(const QString& itemText)
{
    if (LessonReadRunning())
        return;
    const QString stream = theApp.g_strCurMediaPath;
    const QString name = CPlayListPane::TalkFileNameOfItem(itemText);
    if (name.isEmpty() || !stream.contains(u"://"_s))
        return;
    // The talk's lesson lies in the talk folder, under the name without quality suffix.
    const QString lesson = FindFileCaseInsensitive(theApp.g_strPlaylistFolder,
                                                   CPlayListPane::TalkLessonName(name));
    if (lesson.isEmpty()) {
        theApp.ShowTimedMessage(u"  没有相匹配的字幕文件！"_s, u"error"_s, 5000);
        return;
    }
    StartTalkPlayback(stream, name, lesson, true);
}

void CMainFrame::ReturnToVocabularyCategory()
{
    // The talk was chosen in that category, so it is already the active one and no change is
    // reported; a ribbon folded down to its tabs unfolds. The window hides the category for
    // good, and a hidden category is never made active, so then nothing changes.
    if (!m_wndRibbonBar->SetActiveCategory(m_wndRibbonBar->FindCategory(u"词汇管理"_s)))
        return;
    if (m_strRibbonShown != u"true"_s)
        OnShowRibbon();
}
