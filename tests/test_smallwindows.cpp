// The small shared windows, the hidden tool windows and the auxiliary player dialog, offscreen.
#include "core/ui/progressdlg.h"
#include "core/ui/searchdlg.h"
#include "core/ui/showchndlg.h"
#include "core/ui/showmsgdlg.h"
#include "core/ui/textprogressctrl.h"
#include "core/velmora.h"
#include "playback/purewmpdialog.h"
#include "support/testmedia.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Showing delivers the resize events a hidden window keeps pending.
void ShowNow(QWidget& w)
{
    w.show();
    QCoreApplication::processEvents();
}

// The window is resized after it is shown because the layout follows the resize event, which a
// hidden widget would hold back.
TEST(ShowMsgDlg, StripLayoutCloseButtonAndMessageFormat)
{
    CShowMsgDlg dlg;
    ShowNow(dlg);
    dlg.resize(800, 30);
    EXPECT_EQ(dlg.CloseButton()->geometry(), QRect(0, 0, 30, 30));
    // The edit begins where the square button ends and takes what is left of the width: 800 - 30 =
    // 770.
    EXPECT_EQ(dlg.RichEdit()->geometry(), QRect(30, 0, 770, 30));
    EXPECT_EQ(dlg.CloseButton()->toolTip(), u"关闭消息框。"_s);
    EXPECT_FALSE(dlg.CloseButton()->icon().isNull());
    EXPECT_EQ(dlg.RichEdit()->focusPolicy(), Qt::NoFocus);

    // The background colour comes before the text colour. The Base and Text checks below use two
    // different colours, so swapped arguments would fail them.
    dlg.SetMessage(u"字幕文件已损坏。"_s, MakeColorRef(0, 0, 255), MakeColorRef(255, 255, 0));
    EXPECT_EQ(dlg.RichEdit()->toPlainText(), u"字幕文件已损坏。"_s);
    EXPECT_TRUE(dlg.RichEdit()->isReadOnly());
    EXPECT_TRUE(dlg.RichEdit()->font().bold());
    EXPECT_EQ(dlg.RichEdit()->font().pointSize(), 18);
    EXPECT_EQ(dlg.RichEdit()->palette().color(QPalette::Base), QColor(0, 0, 255));
    EXPECT_EQ(dlg.RichEdit()->palette().color(QPalette::Text), QColor(255, 255, 0));

    // The dialog lives on the stack and is read again after the click, so the button may hide it
    // but must not delete it.
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(ShowChnDlg, TextFillsTheWindowAndTakesTheSubtitleFont)
{
    CShowChnDlg dlg;
    ShowNow(dlg);
    dlg.resize(600, 80);
    EXPECT_EQ(dlg.RichEdit()->geometry(), QRect(0, 0, 600, 80));

    // The text goes in before the font call so that the character check further down covers text
    // already in the document, not just the widget's palette.
    dlg.RichEdit()->setPlainText(u"今天天气很好。"_s);
    // ApplySubtitleFont takes no arguments and reads these application-wide values, so they have
    // to be set first. They keep their values after this test.
    theApp.g_strSubtitleFontFace = u"Noto Sans CJK SC"_s;
    theApp.g_nSubtitleFontSize = 16;
    dlg.ApplySubtitleFont();
    const QFont font = dlg.RichEdit()->font();
    EXPECT_EQ(font.pointSize(), 16); // 320 twips
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.families().value(0), u"Noto Sans CJK SC"_s);
    EXPECT_TRUE(dlg.RichEdit()->isReadOnly());
    // Stored 0xFF0000 is blue and 0x1299FF orange: red and blue must not swap.
    EXPECT_EQ(dlg.RichEdit()->palette().color(QPalette::Text), QColor(0, 0, 255));
    EXPECT_EQ(dlg.RichEdit()->palette().color(QPalette::Base), QColor(0xFF, 0x99, 0x12));
    QTextCursor cursor(dlg.RichEdit()->document());
    // charFormat() describes the character before the cursor, so the cursor has to step past the
    // first one.
    cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 0, 255)) << "text already there";

    // SetText does not reach the edit: the sentence put there by setPlainText stays as it was.
    dlg.SetText(u"别的"_s);
    EXPECT_EQ(dlg.RichEdit()->toPlainText(), u"今天天气很好。"_s);
}

TEST(SearchDlg, HiddenUntilShownNearTheCursor)
{
    CSearchDlg dlg;
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Edit()->geometry(), QRect(0, 0, 200, 30));
    dlg.ShowNear(QPoint(500, 400));
    EXPECT_TRUE(dlg.isVisible());
    // The window opens 30 pixels right of the given point and 20 above it: 500 + 30 and 400 - 20.
    EXPECT_EQ(dlg.pos(), QPoint(530, 380));
    EXPECT_EQ(dlg.size(), QSize(200, 30));
}

TEST(ProgressDlg, CentredBarInTheTranscriptColoursShowsThePercentage)
{
    // Begin places and colours the bar from these shared values, so they are set before the dialog
    // is made.
    theApp.g_nScreenWidth = 1280;
    theApp.g_nScreenHeight = 800;
    theApp.g_nTextBackColor = MakeColorRef(0, 0, 128); // navy
    theApp.g_nTextColor = MakeColorRef(255, 255, 0);
    CProgressDlg dlg;
    EXPECT_FALSE(dlg.isVisible());
    dlg.Begin(8);
    CTextProgressCtrl* bar = dlg.Progress();
    EXPECT_TRUE(dlg.isVisible());
    // The bar is centred across the screen, (1280 - 500) / 2 = 390. Vertically its top edge sits
    // on the middle line, 800 / 2 = 400, with no allowance for its own height.
    EXPECT_EQ(dlg.pos(), QPoint(390, 400));
    EXPECT_EQ(dlg.size(), QSize(500, 30));
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 500, 30));
    EXPECT_EQ(bar->RangeLower(), 0);
    EXPECT_EQ(bar->RangeUpper(), 8);
    EXPECT_EQ(bar->BkColour(), QColor(0, 0, 128));
    EXPECT_EQ(bar->TextColour(), QColor(255, 255, 0));

    dlg.Step(2);
    EXPECT_EQ(bar->GetPos(), 2);
    // Position 2 of 8 is 25 percent, and a quarter of the 500-pixel bar is 125 pixels filled.
    EXPECT_EQ(bar->WindowText(), u"25%"_s);
    EXPECT_EQ(bar->FilledWidth(), 125);
    const QImage image = bar->grab().toImage();
    // The two samples lie on either side of the 125-pixel boundary: x = 480 must show the
    // background and x = 2 the highlight.
    EXPECT_EQ(image.pixelColor(480, 2), QColor(0, 0, 128)) << "unfilled part";
    EXPECT_EQ(image.pixelColor(2, 2), bar->palette().color(QPalette::Highlight)) << "filled part";

    // 9 lies beyond the upper bound of 8, so the position is held at 8 and the text cannot pass
    // 100%.
    dlg.Step(9);
    EXPECT_EQ(bar->GetPos(), 8);
    EXPECT_EQ(bar->WindowText(), u"100%"_s);
}

TEST(TimedMessage, ALaterMessageReplacesOneNotYetShown)
{
    // No events are processed between the two calls, so the first message is still pending when
    // the second overwrites its text, kind and duration.
    theApp.ShowTimedMessage(u"无法打开媒体文件。"_s, u"error"_s, 5000);
    theApp.ShowTimedMessage(u"已保存。"_s, u"warning"_s, 2500);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"已保存。"_s);
    EXPECT_EQ(theApp.g_nTimedMessageKind, 2);
    // Milliseconds become whole seconds by dropping the remainder: 2500 gives 2, and 999 in the
    // table below gives 0.
    EXPECT_EQ(theApp.g_nTimedMessageSeconds, 2);

    const struct
    {
        // The match is case-sensitive: "error" is kind 1 and "warning" above is 2, while "Error"
        // falls through to 3 just as "msg" does.
        const char* kind;
        int ms;
        int expectKind;
        int expectSeconds;
    } cases[] = {{"error", 999, 1, 0}, {"Error", 3000, 3, 3}, {"msg", 1000, 3, 1}};
    for (const auto& c : cases) {
        theApp.ShowTimedMessage(u"消息"_s, QString::fromLatin1(c.kind), c.ms);
        EXPECT_EQ(theApp.g_nTimedMessageKind, c.expectKind) << c.kind;
        EXPECT_EQ(theApp.g_nTimedMessageSeconds, c.expectSeconds) << c.kind;
    }
}

// TearDown also runs when an ASSERT leaves a test early, so windows held by the global application
// do not leak into the next test. It must cope with a test that has already called ExitInstance.
// The media flag is cleared as well, because it changes how the dialog reacts to a resize.
class HiddenToolWindows : public ::testing::Test
{
protected:
    void TearDown() override
    {
        theApp.ExitInstance();
        theApp.g_strMediaStarted.clear();
    }
};

TEST_F(HiddenToolWindows, AreCreatedHiddenInPlaceAndOwnedByTheApplication)
{
    theApp.g_nScreenWidth = 1280;
    // Starts at 1 so that the check for 0 below proves that creating the dialog resets it.
    theApp.g_bAuxPlayerShown = 1;
    theApp.CreateAuxPlayerDialog();
    theApp.CreateMessageWindow();

    CPureWMPDialog* aux = theApp.g_pAuxPlayerDialog;
    ASSERT_NE(aux, nullptr);
    EXPECT_FALSE(aux->isVisible());
    EXPECT_EQ(theApp.g_bAuxPlayerShown, 0);
    // The dialog sits against the right screen edge: 1280 - 500 = 780.
    EXPECT_EQ(aux->pos(), QPoint(780, 50));
    EXPECT_EQ(aux->size(), QSize(500, 400));
    EXPECT_EQ(aux->VideoWidget()->geometry(), QRect(0, 0, 500, 400));
    EXPECT_TRUE(aux->Player().IsValid());

    CShowMsgDlg* msg = theApp.g_pMessageWindow;
    ASSERT_NE(msg, nullptr);
    EXPECT_FALSE(msg->isVisible());
    EXPECT_EQ(msg->pos(), QPoint(0, 0));
    EXPECT_EQ(msg->size(), QSize(500, 50));
    EXPECT_EQ(theApp.g_strMessageWindowCreated, u"true"_s);

    ASSERT_EQ(theApp.m_ownedWindows.size(), 2u);
    // QPointer becomes null when its object is destroyed, which proves a real deletion and not
    // just a cleared global. The raw `aux` must not be used after ExitInstance.
    QPointer<QObject> auxAlive(aux);
    theApp.ExitInstance();
    EXPECT_TRUE(auxAlive.isNull());
    EXPECT_EQ(theApp.g_pAuxPlayerDialog, nullptr);
    EXPECT_EQ(theApp.g_pMessageWindow, nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(HiddenToolWindows, EnterEscAndCloseLeaveTheAuxiliaryPlayerAsItWas)
{
    theApp.CreateAuxPlayerDialog();
    CPureWMPDialog* aux = theApp.g_pAuxPlayerDialog;
    QTest::keyClick(aux, Qt::Key_Escape);
    QTest::keyClick(aux, Qt::Key_Return);
    EXPECT_FALSE(aux->isVisible());
    // An accepted QDialog has result 1 and a rejected one 0, so this catches Enter getting
    // through. Esc getting through would show in the visibility check once the window is up.
    EXPECT_EQ(aux->result(), 0);

    ShowNow(*aux);
    QTest::keyClick(aux, Qt::Key_Escape);
    QTest::keyClick(aux, Qt::Key_Enter);
    aux->close();
    EXPECT_TRUE(aux->isVisible());
    EXPECT_EQ(theApp.g_pAuxPlayerDialog, aux);
}

TEST_F(HiddenToolWindows, VideoFollowsTheDialogOnlyOnceMediaStarted)
{
    theApp.CreateAuxPlayerDialog();
    CPureWMPDialog* aux = theApp.g_pAuxPlayerDialog;
    ShowNow(*aux);
    // With the flag empty, a resize to 700x300 leaves the video at its initial 500x400. The dialog
    // must be visible here, or the resize event would not arrive and the check would prove
    // nothing.
    theApp.g_strMediaStarted.clear();
    aux->resize(700, 300);
    EXPECT_EQ(aux->VideoWidget()->geometry(), QRect(0, 0, 500, 400));
    theApp.g_strMediaStarted = u"true"_s;
    aux->resize(640, 360);
    EXPECT_EQ(aux->VideoWidget()->geometry(), QRect(0, 0, 640, 360));
}

TEST_F(HiddenToolWindows, OnlyAnAddressThatStartsWithHttpOpensAsANetworkLocation)
{
    theApp.CreateAuxPlayerDialog();
    CPureWMPDialog* aux = theApp.g_pAuxPlayerDialog;
    // The prefix is compared without regard to case, and "http" further inside a path does not
    // count.
    const struct
    {
        QString address;
        bool location;
    } cases[] = {
        {u"http://127.0.0.1:1/a.mp4"_s, true},    {u"https://127.0.0.1:1/a.mp4"_s, true},
        {u"HTTP://127.0.0.1:1/a.mp4"_s, true},    {u"/media/http:b.mp4"_s, false},
        {u"/media/lesson http://x.mp4"_s, false},
    };
    for (const auto& c : cases) {
        aux->OpenMedia(c.address);
        EXPECT_EQ(aux->MediaAddress(), c.address);
        const QString mrl = aux->Player().GetMrl();
        if (c.location) {
            EXPECT_EQ(mrl, c.address);
        } else {
            // A path is turned into a file URL, whose remaining characters may be percent-encoded,
            // so just the beginning is compared. MediaAddress() still returns the text as it was
            // given.
            EXPECT_TRUE(mrl.startsWith(u"file:///media/"_s)) << mrl.toStdString();
        }
        EXPECT_EQ(aux->Player().GetState(), CVlcPlayer::NothingSpecial) << "not started";
    }
}

TEST_F(HiddenToolWindows, StopAndVolumeMakeNoPlayerAndTheFirstPlayTakesTheVolume)
{
    TestMedia media;
    ASSERT_TRUE(media.error.isEmpty()) << media.error.toStdString();
    theApp.CreateAuxPlayerDialog();
    CPureWMPDialog* aux = theApp.g_pAuxPlayerDialog;
    aux->Stop();
    aux->SetVolume(60);
    // With no player yet, the dialog has to remember the volume itself. The later value wins, so
    // the first playback must start at 37, not 60.
    aux->SetVolume(37);
    EXPECT_FALSE(aux->HasPlayer());

    // The dummy output keeps no volume; ALSA's null device keeps it as a software gain.
    const QByteArray vlcArgs = qgetenv("VELMORA_VLC_ARGS");
    // The options must be in place when the player is made, which happens inside OpenMedia. That
    // is why HasPlayer() has to be false up to here and why the old value can return before
    // Player() is called.
    qputenv("VELMORA_VLC_ARGS", "--aout=alsa --alsa-audio-device=null --vout=dummy");
    aux->OpenMedia(media.video);
    qputenv("VELMORA_VLC_ARGS", vlcArgs);
    CVlcPlayer& player = aux->Player();
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return player.GetState() == CVlcPlayer::Playing; }, 8000));
    // The output reports a change of volume a moment later.
    EXPECT_TRUE(WaitUntil([&] { return player.GetVolume() == 37; }, 2000)) << player.GetVolume();
    aux->SetVolume(55);
    EXPECT_TRUE(WaitUntil([&] { return player.GetVolume() == 55; }, 2000)) << player.GetVolume();
    aux->Stop();
    EXPECT_TRUE(WaitUntil([&] { return player.GetState() != CVlcPlayer::Playing; }, 2000));
}

TEST_F(HiddenToolWindows, SubtitleCommandsChooseTheLastThreeTracks)
{
    TestMedia media;
    ASSERT_TRUE(media.error.isEmpty()) << media.error.toStdString();
    theApp.CreateAuxPlayerDialog();
    CPureWMPDialog* aux = theApp.g_pAuxPlayerDialog;
    CVlcPlayer& player = aux->Player();

    // Without tracks only the word changes.
    EXPECT_TRUE(aux->OnSubtitleCommand(CPureWMPDialog::ID_SUBTITLE_CHN));
    EXPECT_EQ(theApp.g_strCaptionContent, u"Chn"_s);
    // An id outside the four subtitle commands is refused with false.
    EXPECT_FALSE(aux->OnSubtitleCommand(4041));

    aux->OpenMedia(media.video);
    for (const QString& srt : media.srt)
        ASSERT_TRUE(player.SetSubtitleFile(srt));
    player.Play();
    QList<VlcTrackEntry> tracks;
    // The track list fills in after playback starts, so it is polled. The copy kept in `tracks`
    // supplies the expected ids below.
    ASSERT_TRUE(WaitUntil(
        [&] {
            tracks = player.SubtitleTracks();
            return tracks.size() == 4;
        },
        8000));

    const struct
    {
        int id;
        QString word;
        // Counted from the end of the four entries, Both is third from last, Eng second from last
        // and Chn last. Entry 0 is never chosen.
        int track; // index in `tracks`, -1 for none
    } cases[] = {
        {CPureWMPDialog::ID_SUBTITLE_BOTH, u"Both"_s, 1},
        {CPureWMPDialog::ID_SUBTITLE_ENG, u"Eng"_s, 2},
        {CPureWMPDialog::ID_SUBTITLE_CHN, u"Chn"_s, 3},
        {CPureWMPDialog::ID_SUBTITLE_NONE, QString(), -1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(aux->OnSubtitleCommand(c.id));
        EXPECT_EQ(theApp.g_strCaptionContent, c.word);
        // GetSpu() reports a track id, not a list position, so the index is translated through
        // `tracks`; -1 means no subtitle.
        const int expected = c.track < 0 ? -1 : tracks[c.track].id;
        EXPECT_TRUE(WaitUntil([&] { return player.GetSpu() == expected; }, 2000)) << c.id;
        // Checks all four commands after each choice, so that exactly one is marked, including
        // None with its empty word.
        for (const auto& other : cases)
            EXPECT_EQ(CPureWMPDialog::IsSubtitleCommandChecked(other.id), other.id == c.id);
    }
    EXPECT_EQ(aux->SubtitleTrackCount(), 4);
    // Playback is stopped while `media` still exists. TearDown destroys the dialog after the
    // locals of the test body are gone.
    player.Stop();
}

} // namespace
