/*
 * Hosts a second player in a black dialog and turns its subtitle commands into track choices.
 * Player() makes the CVlcPlayer on the first call, ties it to the video widget and applies the
 * remembered volume; OpenMedia and the subtitle commands go through it, so any of them can create
 * the player. The chosen subtitle is kept in theApp.g_strCaptionContent, which the check marks are
 * read from, not from the player's present track.
 */
#include "playback/purewmpdialog.h"

#include "core/velmora.h"

#include <QPalette>
#include <QResizeEvent>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kNetworkCacheOption = u":network-caching=20000"_s;

bool IsNetworkAddress(const QString& address)
{
    return address.startsWith(u"http:"_s, Qt::CaseInsensitive) ||
           address.startsWith(u"https:"_s, Qt::CaseInsensitive);
}
} // namespace

CPureWMPDialog::CPureWMPDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"419"_s);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    m_pVideo = new QWidget(this);
    m_pVideo->setObjectName(u"1106"_s);
    m_pVideo->setPalette(black);
    m_pVideo->setAutoFillBackground(true);
    resize(500, 400);
    m_pVideo->setGeometry(0, 0, 500, 400);
}

CPureWMPDialog::~CPureWMPDialog() = default;

CVlcPlayer& CPureWMPDialog::Player()
{
    if (!m_pPlayer) {
        m_pPlayer = std::make_unique<CVlcPlayer>();
        m_pPlayer->SetOutputWindow(m_pVideo);
        // A volume of 0 counts as set and mutes the new player; only a negative one is left out.
        if (m_nVolume >= 0)
            m_pPlayer->SetVolume(m_nVolume);
    }
    return *m_pPlayer;
}

void CPureWMPDialog::Stop()
{
    if (m_pPlayer)
        m_pPlayer->Stop();
}

void CPureWMPDialog::SetVolume(int volume)
{
    m_nVolume = volume;
    if (m_pPlayer)
        m_pPlayer->SetVolume(volume);
}

void CPureWMPDialog::OpenMedia(const QString& address)
{
    m_strMediaAddress = address;
    // Only an address that begins with the scheme is one: "/a/http:b" is a file.
    if (IsNetworkAddress(address))
        Player().OpenLocation(address, kNetworkCacheOption);
    else
        Player().OpenPath(address);
}

bool CPureWMPDialog::OnSubtitleCommand(int id)
{
    // The display subtitle files are the last three subtitle tracks of the media, in the order
    // bilingual, foreign, Chinese; position 0 is libvlc's "Disable" entry and never chosen here.
    auto showFromEnd = [this](int back, const QString& content) {
        // The count includes the "Disable" entry. With three subtitle tracks it is 4, so Both is 4
        // - 3 = 1, Eng 2 and Chn 3. With one track it is 2: Both gives -1 and Eng 0, and the
        // player's track stays as it is.
        m_nSubtitleTrackCount = Player().GetSpuCount();
        const int position = m_nSubtitleTrackCount - back;
        if (position >= 1)
            Player().SetSpu(position);
        theApp.g_strCaptionContent = content;
    };
    switch (id) {
    case ID_SUBTITLE_BOTH:
        showFromEnd(3, u"Both"_s);
        return true;
    case ID_SUBTITLE_ENG:
        showFromEnd(2, u"Eng"_s);
        return true;
    case ID_SUBTITLE_CHN:
        showFromEnd(1, u"Chn"_s);
        return true;
    case ID_SUBTITLE_NONE:
        Player().SetSpu(-1);
        theApp.g_strCaptionContent.clear();
        return true;
    default:
        return false;
    }
}

bool CPureWMPDialog::IsSubtitleCommandChecked(int id)
{
    const QString& content = theApp.g_strCaptionContent;
    switch (id) {
    case ID_SUBTITLE_BOTH:
        return content == u"Both"_s;
    case ID_SUBTITLE_ENG:
        return content == u"Eng"_s;
    case ID_SUBTITLE_CHN:
        return content == u"Chn"_s;
    case ID_SUBTITLE_NONE:
        return content.isEmpty();
    default:
        return false;
    }
}

void CPureWMPDialog::resizeEvent(QResizeEvent* event)
{
    // Until g_strMediaStarted is filled, the video keeps the constructor's 500 x 400 whatever size
    // the dialog takes.
    if (!theApp.g_strMediaStarted.isEmpty())
        m_pVideo->setGeometry(0, 0, event->size().width(), event->size().height());
    QDialog::resizeEvent(event);
}
