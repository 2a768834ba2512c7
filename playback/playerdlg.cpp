/*
 * Runs the video pane, its full-screen mode, the control strip at the bottom of the screen and the
 * right-button menu. Play, pause, stop and changes of media are posted to the frame as string
 * commands, while key seeks, mute, subtitles and audio tracks go straight to m_player. State comes
 * back through theApp, which the one-second label timer copies into the labels and the seek bar.
 * An event filter sees the input of this window and its children first, and OnTimer finishes what
 * needs a wait, such as telling a click from a double click. Menu items go through OnCommand by
 * id.
 */
#include "playback/playerdlg.h"

#include "core/velmora.h"
#include "platform/deferredicon.h"
#include "platform/windowtimers.h"
#include "playback/bititem.h"
#include "playback/bitslider.h"
#include "playback/bitwnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QToolButton>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPlay = u"PelkSoftPlayerPlay:"_s;
const QString kPause = u"PelkSoftPlayerPause:"_s;
const QString kStop = u"PelkSoftPlayerStop:"_s;
const QString kReset = u"PelkSoftPlayerReset:"_s;
const QString kPrevious = u"PelkSoftPlayerPlayPre:"_s;
const QString kNext = u"PelkSoftPlayerPlayNext:"_s;
const QString kSetVolume = u"PelkSoftPlayerSetVolume:"_s;
const QString kPlayProgress = u"PelkSoftPlayerPlayProgress:"_s;
const QString kMinimizeFrame = u"MainFrameMiniMize:"_s;
const QString kRestoreFrame = u"MainFrameMormalMize:"_s;
const QString kPlayLocalFile = u"PelkSoftPlayerPlayLocalFile:"_s;
const QString kSelectFirstLocal = u"SelectFirstPlayLocalPlaylistFile:"_s;
const QString kSetMiniStyle = u"PelkSoftPlayerSetMiniStytle:"_s;
const QString kCancelMiniStyle = u"PelkSoftPlayerCancelMiniStytle:"_s;
const QString kOpenDownloader = u"OpenDownloaderWndFromPlayer:"_s;

// Pictures of the buttons; the "over" picture is drawn brighter than the "away" one.
const QString kIconPlay = u"play"_s;   // 471
const QString kIconPause = u"pause"_s; // 473
const QString kIconSound = u"sound"_s; // 483
const QString kIconMuted = u"muted"_s; // 482

// The seek bar counts in 10000 steps whatever the length of the media, and g_nPlayProgressPos is
// exchanged with it in the same steps: 2500 is a quarter of the way.
constexpr int kSeekRange = 10000;
// Start value of the countdown that hides the full-screen controls, counted in ticks of one
// second.
constexpr int kStripRestart = 5;

// One menu entry for a subtitle colour or size: its command id, the text shown, and the word that
// is stored in theApp and compared again for the check mark.
struct StyleItem
{
    int id;
    const char16_t* text;
    const char16_t* word;
};
constexpr StyleItem kStyleItems[] = {
    {2055, u"[字幕颜色]白色", u"White"},        {2056, u"[字幕颜色]淡灰色", u"WeakGray"},
    {2057, u"[字幕颜色]淡黄色", u"WeakYellow"}, {2058, u"[字幕颜色]黄色", u"Yellow"},
    {2059, u"[字幕颜色]金黄色", u"GoldYellow"}, {2060, u"[字幕颜色]青色", u"QingSe"},
    {2061, u"[字幕颜色]绿色", u"Green"},        {2062, u"[字幕颜色]深绿色", u"HighGreen"},
    {2063, u"[字幕颜色]淡紫色", u"WeakZhiSe"},  {2064, u"[字幕颜色]粉红色", u"Pink"},
    {2065, u"[字幕字体大小]12号", u"12"},       {2066, u"[字幕字体大小]14号", u"14"},
    {2067, u"[字幕字体大小]16号", u"16"},       {2068, u"[字幕字体大小]18号", u"18"},
    {2069, u"[字幕字体大小]20号", u"20"},
};
// Splits the table above by id alone: up to 2064 an entry sets the colour, from 2065 on the size.
// The menu also puts its separator before 2065, so colours must stay first and a new colour moves
// this limit.
constexpr int kLastColourId = 2064;

QString PicturePath(const QString& name)
{
    return u":/player/"_s + name + u".svg"_s;
}

// One picture at one pixel ratio, in `colour` where the drawing uses the base grey.
QPixmap RenderPicture(const QString& name, int size, qreal ratio, const char* colour)
{
    QFile file(PicturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The picture is text, so exchanging the base grey in it recolours the drawing without a
    // second file. Passing the base grey itself leaves it unchanged.
    svg.replace("#c8c8c8", colour);
    return CBitItem::RenderSvg(svg, QSize(size, size), ratio);
}

// Normal mode shows the "away" picture, Active (mouse over) the "over" one; both at 1x and 2x,
// drawn when the button is first shown.
QIcon ButtonIcon(const QString& over, const QString& away, int size)
{
    // The function holds its own copies of the names and the size, because it runs after this call
    // has returned. The last argument is true only when neither picture exists.
    return DeferredIcon(
        [over, away, size] {
            QIcon icon;
            for (qreal ratio : {1.0, 2.0}) {
                icon.addPixmap(RenderPicture(away, size, ratio, "#c8c8c8"), QIcon::Normal);
                icon.addPixmap(RenderPicture(over, size, ratio, "#ffffff"), QIcon::Active);
            }
            return icon;
        },
        !QFile::exists(PicturePath(away)) && !QFile::exists(PicturePath(over)));
}

// Reads the number after the last "::" of a track entry: "English::3" gives 3, and a name that
// holds "::" itself does not disturb it. An entry without a number, or the empty one that value()
// gives past the end of a list, sets ok to false.
int TrackId(const QString& entry, bool* ok)
{
    return entry.section(u"::"_s, -1).toInt(ok);
}

bool IsMediaFile(const QString& path)
{
    const int kind = theApp.GetMediaKind(path);
    return kind == 1 || kind == 2;
}

} // namespace

CPlayerDlg::CPlayerDlg(QWidget* parent) : CPlayerDlg(parent, nullptr) {}

CPlayerDlg::CPlayerDlg(QWidget* parent, CManualClock* clock)
    : QWidget(parent),
      m_pTimers(std::make_unique<CWindowTimers>([this](int id) { OnTimer(id); }, this, clock))
{
    setObjectName(u"310"_s);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    black.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    setPalette(black);
    setAutoFillBackground(true);
    // Without tracking, Qt reports moves only while a button is held, and the strip could not open
    // when the mouse nears the bottom edge.
    setMouseTracking(true);
    // The right button belongs to this window's own menu, never to a parent's.
    setContextMenuPolicy(Qt::PreventContextMenu);

    m_pVideo = new QWidget(this);
    m_pVideo->setObjectName(QString::number(IDC_VIDEO));
    m_pVideo->setPalette(black);
    m_pVideo->setAutoFillBackground(true);
    m_pVideo->setMouseTracking(true);
    // Only the video area is native: this window then moves between the pane and full screen
    // without its X window being made anew, so libvlc keeps drawing into the same one.
    m_pVideo->setAttribute(Qt::WA_DontCreateNativeAncestors);
    resize(500, 500);
    m_pVideo->setGeometry(0, 0, 500, 500);
    m_nWidth = 500;
    m_nHeight = 500;

    m_player.SetOutputWindow(m_pVideo);
    m_bDoubleClicked = false;
    CreateSeekBar();
    // This timer, the cursor sampler and the label timer run for the life of the window. The other
    // four are started when needed and kill themselves at their first tick.
    m_pTimers->SetTimer(kStripCountdownTimer, 1000);
    m_pTimers->SetTimer(kCursorSampleTimer, 1000);
    m_nStripCountdown = kStripRestart;
    theApp.g_bFullScreen = 0;
    m_pTimers->SetTimer(kLabelTimer, 1000);
    m_ptLastCursor = QPoint(0, 0);
    CreateControls();
    theApp.g_bMuted = 0;
    // Needs the seek bar, the status area and the buttons, which it hides, and the size noted in
    // m_nWidth and m_nHeight, which it gives to the video. It therefore comes after all of them
    // are made.
    HideControlStrip();
    // Comes after the last child is made, since it reaches only the children that exist at the
    // call.
    WatchChildren();

    m_cursorSource = [] { return QCursor::pos(); };
    m_chooseFiles = [](QWidget* owner, const QString& filter, const QString& folder,
                       bool several) -> QStringList {
        if (several)
            return QFileDialog::getOpenFileNames(owner, QString(), folder, filter);
        // A cancelled dialog gives an empty string, which is turned into an empty list, so callers
        // test for a cancel in one way for one file or several.
        const QString one = QFileDialog::getOpenFileName(owner, QString(), folder, filter);
        return one.isEmpty() ? QStringList() : QStringList{one};
    };
}

CPlayerDlg::~CPlayerDlg()
{
    // The timers stop first, so no tick reaches a window that is being taken apart. The player
    // stops next, while the video area it draws into still exists; that goes later, with the other
    // children.
    m_pTimers->KillAll();
    m_player.Stop();
    // The seek bar borrows the strips, which go with this window's members.
    delete m_pSeekBar;
    m_pSeekBar = nullptr;
}

void CPlayerDlg::CreateSeekBar()
{
    // The channel pictures are as long as the widest screen, so every part of the seek bar
    // shows the columns of its own picture.
    int longest = 1280;
    for (const QScreen* screen : QGuiApplication::screens())
        longest = std::max(longest, screen->geometry().width());
    m_pLeftStrip =
        std::make_unique<CBitItem>(PicturePath(u"seekplayed"_s), 0, 0, false, QSize(longest, 15));
    m_pRightStrip =
        std::make_unique<CBitItem>(PicturePath(u"seekrest"_s), 0, 0, false, QSize(longest, 15));
    m_pThumbStrip = std::make_unique<CBitItem>(PicturePath(u"seekthumb"_s), 6, 12);

    m_pSeekBar = new CBitSlider(Qt::Horizontal, this);
    m_pSeekBar->setObjectName(QString::number(IDC_SEEKBAR));
    m_pSeekBar->SetCursor(Qt::PointingHandCursor);
    m_pSeekBar->SetThumbItem(m_pThumbStrip.get());
    m_pSeekBar->SetChannelItems(m_pRightStrip.get(), m_pLeftStrip.get());
    m_pSeekBar->SetThumbMargin(0);
    m_pSeekBar->setRange(0, kSeekRange);
    // The seek bar has the focus while the strip is shown. Steps of zero keep the arrow and page
    // keys from moving its thumb; the left and right keys seek through the event filter instead.
    m_pSeekBar->setSingleStep(0);
    m_pSeekBar->setPageStep(0);
    m_pSeekBar->setValue(0);
}

QToolButton* CPlayerDlg::MakeButton(int id, const QString& overIcon, const QString& awayIcon,
                                    int size, const QString& tip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QString::number(id));
    button->setAutoRaise(true);
    // A click on a button leaves the focus where it was. A button with the focus would take Space
    // as a click on itself, besides the play or pause it means here.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(size, size));
    button->setToolTip(tip);
    if (!overIcon.isEmpty())
        button->setIcon(ButtonIcon(overIcon, awayIcon, size));
    m_controls.insert(id, button);
    return button;
}

void CPlayerDlg::SetButtonIcons(int id, const QString& overIcon, const QString& awayIcon)
{
    // An unknown id gives null and nothing happens. The new pictures are made at the icon size the
    // button already has.
    if (QToolButton* button = m_controls.value(id))
        button->setIcon(ButtonIcon(overIcon, awayIcon, button->iconSize().width()));
}

void CPlayerDlg::CreateControls()
{
    m_pStatusArea = new QWidget(this);
    m_pStatusArea->setObjectName(QString::number(IDC_STATUS_AREA));
    QPalette band = palette();
    band.setColor(QPalette::Window, QColor(0x18, 0x18, 0x18));
    m_pStatusArea->setPalette(band);
    m_pStatusArea->setAutoFillBackground(true);

    struct Button
    {
        int id;
        const char16_t* over;
        const char16_t* away;
        int size;
        const char16_t* tip;
        void (CPlayerDlg::*action)();
    };
    // The "over" and "away" names differ only for play/pause and mute, whose pictures are
    // exchanged later. IDC_SPARE has no picture, tip or action, and ShowControlStrip has no place
    // for it, so it stays hidden.
    const Button buttons[] = {
        {IDC_OPEN, u"open", u"open", 32, u"打开播放文件", &CPlayerDlg::OnOpenLocalMedia},
        {IDC_STOP, u"stop", u"stop", 32, u"停止播放", &CPlayerDlg::OnStop},
        {IDC_PREVIOUS, u"previous", u"previous", 32, u"播放前一个媒体",
         &CPlayerDlg::OnPlayPrevious},
        {IDC_PLAYPAUSE, u"play", u"pause", 32, u"开始/暂停播放", &CPlayerDlg::OnPlayPause},
        {IDC_NEXT, u"next", u"next", 32, u"播放后一个媒体", &CPlayerDlg::OnPlayNext},
        {IDC_SPARE, u"", u"", 32, u"", nullptr},
        {IDC_RESET, u"reset", u"reset", 32, u"重置播放,有播放异常时使用", &CPlayerDlg::OnReset},
        {IDC_MUTE, u"muted", u"sound", 32, u"打开/关闭声音", &CPlayerDlg::OnMute},
        {IDC_VOLUME_UP, u"volumeup", u"volumeup", 16, u"增加音量", &CPlayerDlg::OnVolumeUp},
        {IDC_VOLUME_DOWN, u"volumedown", u"volumedown", 16, u"降低音量", &CPlayerDlg::OnVolumeDown},
        {IDC_STATE_LABEL, u"state", u"state", 24, u"显示当前播放状态", nullptr},
        {IDC_DOWNLOAD_LABEL, u"download", u"download", 24, u"显示下载信息",
         &CPlayerDlg::OnOpenDownloader},
        {IDC_PROGRESS_LABEL, u"progress", u"progress", 24, u"显示播放进度信息", nullptr},
    };
    for (const Button& b : buttons) {
        QToolButton* button =
            MakeButton(b.id, QString::fromUtf16(b.over), QString::fromUtf16(b.away), b.size,
                       QString::fromUtf16(b.tip));
        // Size 24 marks the three labels, whose text beside the icon is renewed by the label
        // timer. Of these only the download label has an action.
        if (b.size == 24)
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        if (b.action)
            connect(button, &QToolButton::clicked, this, b.action);
    }
}

void CPlayerDlg::WatchChildren()
{
    installEventFilter(this);
    // The search goes through all levels, so the thumb window inside the seek bar is watched as
    // well. A widget added later needs the filter and the menu policy set by hand.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
        child->setContextMenuPolicy(Qt::PreventContextMenu);
    }
}

// ---- Posting and shared state ---------------------------------------------------------------

void CPlayerDlg::PostCommand(const QString& command)
{
    theApp.PostFrameStringCommand(command, command);
}

bool CPlayerDlg::HasMediaPath() const
{
    // A path of a single character counts as no media, just as an empty one does.
    return theApp.g_strCurMediaPath.size() > 1;
}

QRect CPlayerDlg::ScreenRect() const
{
    // The rectangle is in desktop coordinates, and on a second screen its corner need not be (0,
    // 0). Code that compares it with a global mouse position therefore adds y() to the height.
    if (const QScreen* s = screen())
        return s->geometry();
    return QRect(0, 0, theApp.g_nScreenWidth, theApp.g_nScreenHeight);
}

bool CPlayerDlg::ClickAllowed(const QPoint& globalPos) const
{
    // Clicks on the control strip's band at the bottom of the screen are not play/pause clicks.
    const QRect screenRect = ScreenRect();
    // On a screen 1080 high that starts at 0, a click at y 969 leaves 111 and counts, while one at
    // 970 leaves 110 and does not. The distance is taken from the bottom of the screen in the
    // windowed pane too.
    return screenRect.y() + screenRect.height() - globalPos.y() > 110 && HasMediaPath();
}

bool CPlayerDlg::SeekTaken() const
{
    // The frame takes a seek only while the lesson plays, as its own progress slider does.
    return theApp.g_strPlayState == u"OnPlay"_s;
}

// Tells the filter to swallow left-button presses, drags and releases on the seek bar or its thumb
// while no lesson plays. Moves without the left button and clicks of other buttons pass.
bool CPlayerDlg::RefusesSeekBarMouse(QObject* watched, QEvent* event) const
{
    if (SeekTaken() || !m_pSeekBar || (watched != m_pSeekBar && watched != m_pSeekBar->Thumb()))
        return false;
    // The cast holds because the filter calls this only for mouse events; a key event must not get
    // here.
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && !(mouse->buttons() & Qt::LeftButton))
        return false;
    // A drag begun while the lesson played ends as it began; its request is dropped at the tick.
    return !(event->type() == QEvent::MouseButtonRelease && m_pSeekBar->isSliderDown());
}

void CPlayerDlg::OpenMedia(const QString& path)
{
    m_nStripCountdown = kStripRestart;
    m_player.OpenPath(path);
    theApp.g_nAssFileNumber = 0;
}

// ---- Mouse and keys
// ------------------------------------------------------------------------------

void CPlayerDlg::StartClickTimer()
{
    // Longer than the desktop's double-click time, so a double-click never also plays or pauses.
    const int interval =
        std::max(500, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    // With a double-click time of 400 ms the wait is 500, with 600 it is 650. The play or pause
    // itself happens at the tick in OnTimer, unless a double click has set m_bDoubleClicked by
    // then.
    m_pTimers->SetTimer(kClickTimer, interval);
}

// Returning true keeps an event from the widget it was meant for. That happens for a refused seek
// and for Escape; other input is acted on here and then still travels on to its widget.
bool CPlayerDlg::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool input = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove ||
                       type == QEvent::KeyPress;
    if (!input || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    // A seek the frame would not take leaves the thumb where the lesson is.
    if (type != QEvent::KeyPress && RefusesSeekBarMouse(watched, event))
        return true;
    // An event a child leaves unhandled travels on to its parents (as a copy, for the mouse);
    // it is seen here once.
    auto* inputEvent = static_cast<QInputEvent*>(event);
    SeenInput seen{int(type), inputEvent->timestamp(), 0, QPointF()};
    // The global position is compared, because the local one changes as an event passes from child
    // to parent. A key event has no position, so its key takes that part.
    if (type == QEvent::KeyPress)
        seen.key = static_cast<QKeyEvent*>(event)->key();
    else
        seen.global = static_cast<QMouseEvent*>(event)->globalPosition();
    // Already acted on at the child: let it pass without a second effect. Otherwise one Right key
    // could seek by 20 seconds.
    if (seen == m_lastInput)
        return false;
    m_lastInput = seen;

    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        switch (key) {
        // Only Playing and Paused have an answer; in other states, such as stopped, Space does
        // nothing here. The command is posted to the frame and not given to the player directly.
        case Qt::Key_Space: {
            const int state = m_player.GetState();
            if (state == CVlcPlayer::Playing)
                PostCommand(kPause);
            else if (state == CVlcPlayer::Paused)
                PostCommand(kPlay);
            return false;
        }
        case Qt::Key_Right:
            if (m_player.GetState() == CVlcPlayer::Playing)
                OnSeekForward();
            return false;
        case Qt::Key_Left:
            if (m_player.GetState() == CVlcPlayer::Playing)
                OnSeekBackward();
            return false;
        case Qt::Key_Escape:
            if (IsFullScreen()) {
                LeaveFullScreen();
                HideControlStrip();
            }
            // Swallowed in the windowed pane as well, where there is no full screen to leave.
            return true;
        default:
            return false;
        }
    }

    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    switch (type) {
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::RightButton)
            ShowContextMenu(global);
        break;
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton && ClickAllowed(global))
            StartClickTimer();
        break;
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton)
            break;
        if (theApp.g_nTimedMessageCountdown > 0)
            theApp.g_nTimedMessageCountdown = 0;
        // The first press of the double click has already started the click timer. The flag makes
        // that tick do nothing, and it stays set for 1000 ms, so a wait of 500 ms begun by the
        // first press runs out within it.
        m_bDoubleClicked = true;
        m_pTimers->SetTimer(kDoubleClickTimer, 1000);
        if (ClickAllowed(global)) {
            if (IsFullScreen())
                LeaveFullScreen();
            else
                EnterFullScreen();
            // Called after either change, so both modes start without the strip and the video gets
            // the size that goes with the new mode.
            HideControlStrip();
        }
        break;
    case QEvent::MouseMove: {
        m_ptCursor = global;
        const QRect screenRect = ScreenRect();
        // The band that opens the strip is the last 100 pixels: on a screen 1080 high that starts
        // at 0, y 981 leaves 99 and opens it, 980 does not.
        if (screenRect.y() + screenRect.height() - global.y() < 100 && IsFullScreen())
            ShowControlStrip();
        break;
    }
    default:
        break;
    }
    return false;
}

void CPlayerDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The size is noted only outside full screen, since HideControlStrip uses it to lay the video
    // back into the pane. In full screen the strip is laid out again as it was, shown or hidden.
    if (!IsFullScreen()) {
        m_nWidth = width();
        m_nHeight = height();
        m_pVideo->setGeometry(0, 0, m_nWidth, m_nHeight);
    } else if (m_bStripShown) {
        ShowControlStrip();
    } else {
        HideControlStrip();
    }
}

// ---- Full screen and the control strip -------------------------------------------------------

void CPlayerDlg::closeEvent(QCloseEvent* event)
{
    if (!IsFullScreen()) {
        QWidget::closeEvent(event);
        return;
    }
    // In full screen a close request only ends full screen; ignoring the event keeps the window
    // open.
    event->ignore();
    LeaveFullScreen();
    HideControlStrip();
}

// Works in one of two ways. With m_fullScreenHost set, the host turns full screen and this window
// stays inside it. Without one, this window is taken out of its parent to cover the screen by
// itself, and a command to minimise the main window follows 500 ms later.
void CPlayerDlg::EnterFullScreen()
{
    if (IsFullScreen())
        return;
    if (theApp.g_bMiniStyle)
        theApp.g_strFrameRestoreMode = u"Normal"_s;
    theApp.g_bFrameTopmost = 0;
    m_player.SetFullscreen(true);
    theApp.g_bFullScreen = 1;
    if (m_fullScreenHost) {
        // The main window itself becomes the full-screen window, so it is neither hidden nor
        // given the stay-on-top flag: Qt hides and re-shows a window whose flags change, and
        // libvlc draws nothing more into a video window that was inside it.
        m_fullScreenHost(true);
        theApp.g_bFrameTopmost = 1;
        // The video area is a watched child, so with the focus there the keys reach the event
        // filter.
        m_pVideo->setFocus();
        return;
    }
    m_pTimers->SetTimer(kMinimizeFrameTimer, 500);

    // A window of its own, so hiding the main window does not hide it.
    const QRect screenRect = ScreenRect();
    // Saved before setParent cuts the tie; LeaveFullScreen needs both to put the window back.
    m_pSavedParent = parentWidget();
    m_savedGeometry = geometry();
    // setParent also hides the widget, so showFullScreen below is needed to see it again.
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    setGeometry(screenRect);
    showFullScreen();
    // Changing the parent can give the video area a new native window. If its id differs from the
    // one the player draws into, the player is pointed at the new one; an output of 0 is left
    // alone.
    if (m_player.GetOutputWindow() != 0 && m_player.GetOutputWindow() != m_pVideo->winId())
        m_player.SetOutputWindow(m_pVideo);
}

// Undoes EnterFullScreen in the same way it was done: through the host if there is one, else by
// putting this window back into its saved parent. A second call, or one in the windowed pane, does
// nothing.
void CPlayerDlg::LeaveFullScreen()
{
    if (!IsFullScreen())
        return;
    theApp.g_bFullScreen = 0;
    m_player.SetFullscreen(false);
    if (m_fullScreenHost) {
        m_fullScreenHost(false);
        theApp.g_bFrameTopmost = theApp.g_bMiniStyle ? 1 : 0;
        m_nStripCountdown = kStripRestart;
        return;
    }
    // The full-screen state is cleared while this is still a window of its own, before it becomes
    // a child again.
    showNormal();
    setParent(m_pSavedParent, Qt::Widget);
    // Back into the pane: filling it when the pane fills, else where it was.
    if (m_pSavedParent && FlagOn(theApp.g_strPlayerPaneFill))
        setGeometry(m_pSavedParent->rect());
    else
        setGeometry(m_savedGeometry);
    // setParent has left the widget hidden, so without this the pane would stay empty.
    show();
    if (m_player.GetOutputWindow() != 0 && m_player.GetOutputWindow() != m_pVideo->winId())
        m_player.SetOutputWindow(m_pVideo);
    m_pTimers->SetTimer(kRestoreFrameTimer, 500);
}

// Lays the strip out from the bottom of the screen up. On 1920 by 1080 the video keeps 1015 rows,
// the seek bar takes 15 from y 1015, and the band takes 50 from y 1030. The video is made shorter,
// not covered. The places are this window's coordinates worked out from the screen's size, so the
// window must cover the screen.
void CPlayerDlg::ShowControlStrip()
{
    if (!IsFullScreen())
        return;
    const QSize screenSize = ScreenRect().size();
    const int w = screenSize.width();
    const int h = screenSize.height();
    const int c = w / 2;
    const int y = h - 46;
    m_pVideo->setGeometry(0, 0, w, h - 65);
    m_pSeekBar->setGeometry(0, h - 65, w, 15);
    m_pStatusArea->setGeometry(0, h - 50, w, 50);
    // The buttons stand around the middle: at a width of 1920 they start at x 832 and mute ends at
    // 1056. There the two volume buttons, 16 high each, share one square of 32: up at y 1034, down
    // at 1050 on a height of 1080.
    const struct
    {
        int id;
        QRect place;
    } places[] = {
        {IDC_STATE_LABEL, {10, y, 100, 32}},
        {IDC_OPEN, {c - 128, y, 32, 32}},
        {IDC_STOP, {c - 96, y, 32, 32}},
        {IDC_PREVIOUS, {c - 64, y, 32, 32}},
        {IDC_PLAYPAUSE, {c - 32, y, 32, 32}},
        {IDC_NEXT, {c, y, 32, 32}},
        {IDC_RESET, {c + 32, y, 32, 32}},
        {IDC_MUTE, {c + 64, y, 32, 32}},
        {IDC_VOLUME_UP, {c + 96, y, 16, 16}},
        {IDC_VOLUME_DOWN, {c + 96, h - 30, 16, 16}},
        {IDC_PROGRESS_LABEL, {w - 135, y, 125, 32}},
        {IDC_DOWNLOAD_LABEL, {w - 375, y, 240, 32}},
    };
    m_pStatusArea->show();
    // The buttons are siblings of the band, not its children. It goes to the bottom of the order
    // and they are raised, or it would cover them.
    m_pStatusArea->lower();
    m_pSeekBar->show();
    for (const auto& p : places) {
        // Each id in the table must be one that CreateControls has made, as the button is used
        // without a test for null.
        QToolButton* control = m_controls.value(p.id);
        control->setGeometry(p.place);
        control->show();
        control->raise();
    }
    m_pSeekBar->setFocus();
    m_bStripShown = true;
}

// Also serves the windowed pane, where the video then takes the noted size. The constructor relies
// on this to start with the controls hidden.
void CPlayerDlg::HideControlStrip()
{
    if (IsFullScreen()) {
        const QSize screenSize = ScreenRect().size();
        m_pVideo->setGeometry(0, 0, screenSize.width(), screenSize.height());
    } else {
        m_pVideo->setGeometry(0, 0, m_nWidth, m_nHeight);
    }
    m_pSeekBar->hide();
    m_pStatusArea->hide();
    for (QToolButton* control : std::as_const(m_controls))
        control->hide();
    m_bStripShown = false;
}

// ---- Timers --------------------------------------------------------------------------------

void CPlayerDlg::OnTimer(int id)
{
    switch (id) {
    case kClickTimer:
        m_pTimers->KillTimer(id);
        if (!m_bDoubleClicked) {
            // The state is read at the tick and not at the press, so the command fits what the
            // player is doing now.
            const int state = m_player.GetState();
            if (state == CVlcPlayer::Playing)
                PostCommand(kPause);
            else if (state == CVlcPlayer::Paused)
                PostCommand(kPlay);
        }
        break;
    case kDoubleClickTimer:
        m_pTimers->KillTimer(id);
        m_bDoubleClicked = false;
        break;
    case kStripCountdownTimer:
        // From 5 the count falls below 0 at the sixth tick. It then starts again whether or not
        // there were controls to hide, so a later showing sets it back itself to get its full
        // time.
        --m_nStripCountdown;
        if (m_nStripCountdown < 0 && theApp.g_bControlsShown && IsFullScreen()) {
            theApp.g_bControlsShown = 0;
            emit FullScreenControlsChanged();
        }
        if (m_nStripCountdown < 0)
            m_nStripCountdown = kStripRestart;
        break;
    case kCursorSampleTimer: {
        m_ptCursor = m_cursorSource();
        // Compared with the sample of one second ago: from (400, 300) a move to (409, 309) counts
        // as rest, one to (410, 300) as a move. The last sample is replaced at every tick, so a
        // slow drift does not add up.
        const bool moved = std::abs(m_ptCursor.x() - m_ptLastCursor.x()) >= 10 ||
                           std::abs(m_ptCursor.y() - m_ptLastCursor.y()) >= 10;
        // The first sample is compared with the (0, 0) set in the constructor; the test on x keeps
        // that from passing for a move.
        if (moved && m_ptLastCursor.x() > 0 && !theApp.g_bControlsShown) {
            theApp.g_bControlsShown = 1;
            emit FullScreenControlsChanged();
            m_nStripCountdown = kStripRestart;
        }
        m_ptLastCursor = m_ptCursor;
        const QRect screenRect = ScreenRect();
        // While the cursor rests in the bottom band, the countdown is set back every second, so
        // the controls are not hidden from under the mouse.
        if (screenRect.y() + screenRect.height() - m_ptCursor.y() < 100 && IsFullScreen())
            m_nStripCountdown = kStripRestart;
        break;
    }
    case kLabelTimer:
        m_controls.value(IDC_PROGRESS_LABEL)->setText(theApp.g_strPlayProgressText);
        m_controls.value(IDC_DOWNLOAD_LABEL)->setText(theApp.g_strDownloadInfoText);
        // The request only says that a seek is wanted; the target is the slider's value, which the
        // release set along with it. Clearing the request after the post makes one release give
        // one seek.
        if (theApp.g_nSeekRequestPos > 0 && SeekTaken()) {
            theApp.g_nPlayProgressPos = m_pSeekBar->value();
            PostCommand(kPlayProgress);
            theApp.g_nSeekRequestPos = 0;
        } else if (!m_pSeekBar->isSliderDown()) {
            // A request made just before a pause is dropped, and the thumb goes back.
            theApp.g_nSeekRequestPos = 0;
            // Without a request or a drag, the thumb follows the playing position. Doing this
            // during a drag would pull it away from the mouse.
            m_pSeekBar->setValue(theApp.g_nPlayProgressPos);
        }
        m_controls.value(IDC_STATE_LABEL)->setText(theApp.g_strPlayStateText);
        break;
    case kMinimizeFrameTimer:
        m_pTimers->KillTimer(id);
        PostCommand(kMinimizeFrame);
        break;
    case kRestoreFrameTimer:
        // Runs once, 500 ms after this window went back into its pane, and asks the frame to
        // restore the main window.
        m_pTimers->KillTimer(id);
        m_nStripCountdown = kStripRestart;
        show();
        m_pVideo->show();
        PostCommand(kRestoreFrame);
        break;
    default:
        break;
    }
}

// ---- Buttons -------------------------------------------------------------------------------

void CPlayerDlg::OnPlayPause()
{
    // Goes by the state the frame publishes and not by the player's own. After a pause the picture
    // with the mouse away is "play", after a start it is "pause". In any other state, such as
    // OnBuffering, nothing is posted and the pictures stay.
    const QString& state = theApp.g_strPlayState;
    if (state == u"OnPlay"_s) {
        PostCommand(kPause);
        SetButtonIcons(IDC_PLAYPAUSE, kIconPause, kIconPlay);
    } else if (state == u"OnPause"_s || state == u"OnStop"_s) {
        PostCommand(kPlay);
        SetButtonIcons(IDC_PLAYPAUSE, kIconPlay, kIconPause);
    }
}

void CPlayerDlg::OnStop()
{
    if (theApp.g_strPlayState != u"OnStop"_s)
        PostCommand(kStop);
}

void CPlayerDlg::OnReset()
{
    if (HasMediaPath())
        PostCommand(kReset);
}

void CPlayerDlg::OnPlayPrevious()
{
    PostCommand(kPrevious);
}

void CPlayerDlg::OnPlayNext()
{
    PostCommand(kNext);
}

void CPlayerDlg::OnMute()
{
    // Works on the player directly and leaves theApp.g_nVolume alone, so the old volume is there
    // to return to when the sound comes back.
    theApp.g_bMuted = theApp.g_bMuted ? 0 : 1;
    if (theApp.g_bMuted) {
        SetButtonIcons(IDC_MUTE, kIconSound, kIconMuted);
        m_player.SetVolume(0);
    } else {
        SetButtonIcons(IDC_MUTE, kIconMuted, kIconSound);
        m_player.SetVolume(theApp.g_nVolume);
    }
}

void CPlayerDlg::OnVolumeUp()
{
    // The volume runs from 0 to 200 in steps of 10, and min cuts the last step: 195 gives 200, not
    // 205. The command carries no number, so g_nVolume must be set before it is posted. At 200
    // nothing is posted.
    if (theApp.g_nVolume < 200) {
        theApp.g_nVolume = std::min(200, theApp.g_nVolume + 10);
        PostCommand(kSetVolume);
    }
}

void CPlayerDlg::OnVolumeDown()
{
    if (theApp.g_nVolume > 0) {
        // The last step is cut at the bottom too: 5 gives 0, not -5.
        theApp.g_nVolume = std::max(0, theApp.g_nVolume - 10);
        PostCommand(kSetVolume);
    }
}

void CPlayerDlg::OnSeekForward()
{
    const qint64 now = m_player.GetTime();
    // A negative time means that the player has none to give; adding 10 seconds to it would jump
    // to a place unrelated to the media.
    if (now >= 0)
        m_player.SetTime(now + 10000);
}

void CPlayerDlg::OnSeekBackward()
{
    // The player takes a time before the start as the start.
    const qint64 now = m_player.GetTime();
    if (now >= 0)
        m_player.SetTime(now - 10000);
}

// ---- Menu commands -------------------------------------------------------------------------

void CPlayerDlg::OnOpenLocalMedia()
{
    const QStringList chosen =
        m_chooseFiles(this, u"媒体文件 (*)"_s, theApp.g_strCacheFolder, true);
    // The queue is replaced only by a choice that holds media: a cancel keeps it.
    QStringList queue;
    // The dialog's filter admits every file, so the choice is sifted here and other kinds are left
    // out without a message.
    for (const QString& path : chosen)
        if (IsMediaFile(path))
            queue.append(path);
    if (queue.isEmpty())
        return;
    theApp.g_arrPlayQueue = queue;
    // -1 stands before the first entry of the new queue. Queue and index are set before the
    // commands are posted, because the commands carry no path.
    theApp.g_nPlayQueueIndex = -1;
    PostCommand(kPlayLocalFile);
    PostCommand(kSelectFirstLocal);
}

void CPlayerDlg::OnLoadSubtitle()
{
    // The dialog starts in the folder of the current media if that is a file on disk. For a
    // network address, or with no media, it starts in the cache folder.
    const QFileInfo media(theApp.g_strCurMediaPath);
    const QString folder = theApp.g_strCurMediaPath.size() > 1 && media.exists()
                               ? media.absolutePath()
                               : theApp.g_strCacheFolder;
    const QStringList chosen =
        m_chooseFiles(this, u"字幕 (*.script *.srt *.ass *.smi *.ssa *.idx)"_s, folder, false);
    if (chosen.isEmpty())
        return;
    const QString path = chosen.first();
    // A script is not given to the player itself. It becomes the current lesson, the subtitle
    // files are written, and the player gets the bilingual one, with the mode that
    // OnSubtitleBilingual would set. The path has to be stored before the files are written.
    if (QFileInfo(path).suffix().compare(u"script"_s, Qt::CaseInsensitive) == 0) {
        theApp.g_strCurSubtitlePath = path;
        theApp.WriteAssFiles(QString());
        m_player.SetSubtitleFile(theApp.g_strAssBothPath);
        theApp.g_nSubtitleMode = 25;
        return;
    }
    m_player.SetSubtitleFile(path);
    // Listed again after the load, because the size of the refreshed list becomes the mode: three
    // tracks give 3.
    m_player.ListSubtitleTracks();
    theApp.g_nSubtitleMode = int(theApp.g_arrSubtitleTracks.size());
}

void CPlayerDlg::OnOpenNetUrl()
{
    // Left in theApp for its reader to pick up; unlike the other menu actions that open something,
    // it posts no command.
    theApp.g_strNetPlayRequest = u"OnOpenNetmedia:"_s;
}

void CPlayerDlg::OnOpenDownloader()
{
    PostCommand(kOpenDownloader);
}

void CPlayerDlg::OnMiniStyle()
{
    theApp.g_bMiniStyle = theApp.g_bMiniStyle ? 0 : 1;
    if (theApp.g_bMiniStyle) {
        theApp.g_bFrameTopmost = 0;
        PostCommand(kSetMiniStyle);
    } else {
        PostCommand(kCancelMiniStyle);
    }
}

void CPlayerDlg::OnCloseSubtitle()
{
    // Showing the file at g_strBlankAssPath takes the place of switching subtitles off; mode 0
    // sets the check mark on the menu's close item.
    m_player.SetSubtitleFile(theApp.g_strBlankAssPath);
    theApp.g_nSubtitleMode = 0;
}

// Unlike OnCloseSubtitle this keeps the mode. If that is 25, 26 or 27, the next
// RegenerateSubtitles brings the lesson's subtitles back.
void CPlayerDlg::ClearSubtitles()
{
    m_player.SetSubtitleFile(theApp.g_strBlankAssPath);
}

// The mode must match the file: 25 is bilingual, 26 foreign only, 27 Chinese only.
// RegenerateSubtitles and the check marks of the menu go by these numbers.
void CPlayerDlg::ShowSubtitleFile(const QString& path, int mode)
{
    m_player.SetSubtitleFile(path);
    theApp.g_nSubtitleMode = mode;
}

void CPlayerDlg::OnSubtitleBilingual()
{
    ShowSubtitleFile(theApp.g_strAssBothPath, 25);
}

void CPlayerDlg::OnSubtitleForeignOnly()
{
    ShowSubtitleFile(theApp.g_strAssEngPath, 26);
}

void CPlayerDlg::OnSubtitleChineseOnly()
{
    ShowSubtitleFile(theApp.g_strAssChnPath, 27);
}

// Called after a change of order, colour or size has been stored in theApp. The files are written
// anew first, and then the one that belongs to the mode is given to the player again, so that the
// change is seen. With subtitles closed, mode 0, the files are still written but nothing is
// loaded.
void CPlayerDlg::RegenerateSubtitles()
{
    theApp.WriteAssFiles(QString());
    switch (theApp.g_nSubtitleMode) {
    case 25:
        m_player.SetSubtitleFile(theApp.g_strAssBothPath);
        break;
    case 26:
        m_player.SetSubtitleFile(theApp.g_strAssEngPath);
        break;
    case 27:
        m_player.SetSubtitleFile(theApp.g_strAssChnPath);
        break;
    default:
        break;
    }
}

void CPlayerDlg::OnSubtitleOrderChineseFirst()
{
    theApp.g_strSubtitleOrder = u"chneng"_s;
    RegenerateSubtitles();
}

void CPlayerDlg::OnSubtitleOrderForeignFirst()
{
    theApp.g_strSubtitleOrder = u"engchn"_s;
    RegenerateSubtitles();
}

QString CPlayerDlg::SubtitleStyleWord(int id)
{
    for (const StyleItem& item : kStyleItems)
        if (item.id == id)
            return QString::fromUtf16(item.word);
    return {};
}

void CPlayerDlg::OnSubtitleStyle(int id)
{
    const QString word = SubtitleStyleWord(id);
    // An id that is not in the table leaves the colour, the size and the files as they are.
    if (word.isEmpty())
        return;
    // For example, 2060 stores "QingSe" as the colour and 2066 stores "14" as the size.
    if (id <= kLastColourId)
        theApp.g_strSubtitleColor = word;
    else
        theApp.g_strSubtitleSize = word;
    RegenerateSubtitles();
}

void CPlayerDlg::OnEmbeddedSubtitle(int position)
{
    bool ok = false;
    // The position counts entries of the list, while the player wants the id written in the entry.
    // A position past the end gives an empty entry, so ok is false and no track is switched.
    const int id = TrackId(theApp.g_arrSubtitleTracks.value(position), &ok);
    if (ok)
        m_player.SetSpuId(id);
    theApp.g_nSubtitleMode = position;
}

void CPlayerDlg::OnAudioTrack(int position)
{
    theApp.g_nAudioTrack = position;
    bool ok = false;
    const int id = TrackId(theApp.g_arrAudioTracks.value(position), &ok);
    if (ok) {
        // Both the id and the position are kept: ReapplyAudioTrack tries the id first and falls
        // back on the position. Without a readable id the earlier choice stays.
        m_nChosenAudioTrackId = id;
        m_player.SetAudioTrackId(id);
    }
}

void CPlayerDlg::ReapplyAudioTrack()
{
    // The menu list may be shortened, so its position is no position of the whole list: the id
    // is what names the track.
    if (m_nChosenAudioTrackId && m_player.SetAudioTrackId(*m_nChosenAudioTrackId) == 0)
        return;
    // Reached when no track has been chosen yet or the player did not accept the id; the position
    // is then what is left to go by.
    m_player.SetAudioTrack(theApp.g_nAudioTrack);
}

// Returns true for an id that belongs to this window and false for others, so a caller can tell
// whether it was dealt with. The three ranges are tested first and turned into table ids or list
// positions; single commands follow in the switch.
bool CPlayerDlg::OnCommand(int id)
{
    if (id >= ID_SUBTITLE_COLOUR_FIRST && id <= ID_SUBTITLE_SIZE_LAST) {
        OnSubtitleStyle(id);
        return true;
    }
    // The upper limit is not part of the range: the last position accepted is kMaxEmbeddedItems -
    // 1, the same limit that AddTrackItems keeps when it gives out the ids.
    if (id >= ID_EMBEDDED_SUBTITLE_FIRST && id < ID_EMBEDDED_SUBTITLE_FIRST + kMaxEmbeddedItems) {
        OnEmbeddedSubtitle(id - ID_EMBEDDED_SUBTITLE_FIRST);
        return true;
    }
    if (id >= ID_AUDIO_TRACK_FIRST && id < ID_AUDIO_TRACK_FIRST + CVlcPlayer::kMaxAudioTracks) {
        OnAudioTrack(id - ID_AUDIO_TRACK_FIRST);
        return true;
    }
    switch (id) {
    // Both ids lead to the same toggle. The menu never enables them together: play needs a state
    // other than OnPlay, pause needs OnPlay.
    case ID_PLAY:
    case ID_PAUSE:
        OnPlayPause();
        return true;
    case ID_STOP:
        OnStop();
        return true;
    case ID_RESET:
        OnReset();
        return true;
    case ID_PREVIOUS:
        OnPlayPrevious();
        return true;
    case ID_NEXT:
        OnPlayNext();
        return true;
    case ID_SEEK_FORWARD:
        OnSeekForward();
        return true;
    case ID_SEEK_BACKWARD:
        OnSeekBackward();
        return true;
    case ID_CLOSE_SUBTITLE:
        OnCloseSubtitle();
        return true;
    case ID_LOAD_SUBTITLE:
        OnLoadSubtitle();
        return true;
    case ID_OPEN_LOCAL_MEDIA:
        OnOpenLocalMedia();
        return true;
    case ID_OPEN_NET_URL:
        OnOpenNetUrl();
        return true;
    case ID_ORDER_SEQUENTIAL:
    case ID_ORDER_RANDOM:
    case ID_ORDER_REPEAT:
        // Gives 1 for sequential, 2 for random and 3 for repeat, the numbers the menu checks
        // against. The three ids must therefore stay consecutive and in this order.
        theApp.g_nPlayOrder = id - ID_ORDER_SEQUENTIAL + 1;
        return true;
    case ID_MINI_STYLE:
        OnMiniStyle();
        return true;
    case ID_OPEN_DOWNLOADER:
        OnOpenDownloader();
        return true;
    case ID_SUBTITLE_BILINGUAL:
        OnSubtitleBilingual();
        return true;
    case ID_SUBTITLE_FOREIGN:
        OnSubtitleForeignOnly();
        return true;
    case ID_SUBTITLE_CHINESE:
        OnSubtitleChineseOnly();
        return true;
    case ID_ORDER_CHINESE_FIRST:
        OnSubtitleOrderChineseFirst();
        return true;
    case ID_ORDER_FOREIGN_FIRST:
        OnSubtitleOrderForeignFirst();
        return true;
    default:
        return false;
    }
}

// ---- The context menu ----------------------------------------------------------------------

namespace {

// `checked` has three meanings: -1 makes a plain item, 0 a checkable one without its mark, 1 one
// with it. Callers may pass a comparison, which gives 0 or 1.
QAction* AddCommand(QMenu* menu, CPlayerDlg* owner, const QString& text, int id,
                    bool enabled = true, int checked = -1)
{
    QAction* action = menu->addAction(text);
    action->setData(id);
    action->setEnabled(enabled);
    if (checked >= 0) {
        action->setCheckable(true);
        action->setChecked(checked == 1);
    }
    // The window is the context of the connection, so the connection ends with it and the function
    // never runs on a destroyed owner.
    QObject::connect(action, &QAction::triggered, owner, [owner, id] { owner->OnCommand(id); });
    return action;
}

} // namespace

void CPlayerDlg::AddTrackItems(QMenu* menu, const QStringList& entries, int firstId, int maxItems,
                               int shownId)
{
    // Entry i gets the id firstId + i, which OnCommand turns back into i. Cutting the count at
    // maxItems keeps the ids inside the range accepted there.
    const int count = std::min<int>(int(entries.size()), maxItems);
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        // A failed conversion gives 0, which could be the id of a real track, so the mark needs ok
        // as well as equal ids. For "English::3" the item reads "English" and is marked when track
        // 3 is shown.
        const int id = TrackId(entries[i], &ok);
        // The check follows the track libvlc really shows.
        AddCommand(menu, this, entries[i].section(u"::"_s, 0, 0), firstId + i, true,
                   ok && id == shownId ? 1 : 0);
    }
}

// The menu is a snapshot: what is enabled and checked is settled here from the present state. That
// is why a new one is built for each opening. The window is its parent, but the caller is to
// delete it after use.
QMenu* CPlayerDlg::BuildContextMenu()
{
    // Lists both kinds of track afresh, since the submenus below are filled from theApp's lists
    // and loading a subtitle or other media changes them.
    m_player.ListSubtitleTracks();
    m_player.ListAudioTracks();
    const QString& state = theApp.g_strPlayState;
    const bool onPlay = state == u"OnPlay"_s;
    const bool onPause = state == u"OnPause"_s;
    const bool path = HasMediaPath();
    // While g_strNetPlayBusy is set and no network file is playing, the items that depend on
    // `ready` stay disabled.
    const bool downloadFree = theApp.g_bNetFilePlaying || theApp.g_strNetPlayBusy.isEmpty();
    const bool ready = path && downloadFree;
    const int mode = theApp.g_nSubtitleMode;

    auto* menu = new QMenu(this);
    menu->setObjectName(u"492"_s);

    QMenu* open = menu->addMenu(u"打开媒体"_s);
    AddCommand(open, this, u"打开网络URL"_s, ID_OPEN_NET_URL, !IsFullScreen());
    AddCommand(open, this, u"打开本地媒体"_s, ID_OPEN_LOCAL_MEDIA);

    QMenu* control = menu->addMenu(u"播放控制"_s);
    AddCommand(control, this, u"播放"_s, ID_PLAY, !onPlay && state != u"OnBuffering"_s && ready,
               onPlay);
    AddCommand(control, this, u"暂停"_s, ID_PAUSE, onPlay && ready, onPause);
    AddCommand(control, this, u"停止"_s, ID_STOP, (onPlay || onPause) && ready,
               state == u"OnStop"_s);
    // Takes in `ready` too, so reset, previous and next need a media path as well as a state other
    // than buffering.
    const bool notBuffering = state != u"OnBuffering"_s && ready;
    AddCommand(control, this, u"重置"_s, ID_RESET, notBuffering);
    AddCommand(control, this, u"快进10秒"_s, ID_SEEK_FORWARD, onPlay);
    AddCommand(control, this, u"倒退10秒"_s, ID_SEEK_BACKWARD, onPlay);
    AddCommand(control, this, u"上一媒体"_s, ID_PREVIOUS, notBuffering);
    AddCommand(control, this, u"下一媒体"_s, ID_NEXT, notBuffering);

    QMenu* subtitles = menu->addMenu(u"字幕"_s);
    AddCommand(subtitles, this, u"载入字幕"_s, ID_LOAD_SUBTITLE, path);
    AddCommand(subtitles, this, u"关闭字幕"_s, ID_CLOSE_SUBTITLE, true, mode == 0);
    subtitles->addSeparator();
    QMenu* embedded = subtitles->addMenu(u"自带字幕"_s);
    embedded->setObjectName(u"embedded"_s);
    AddTrackItems(embedded, theApp.g_arrSubtitleTracks, ID_EMBEDDED_SUBTITLE_FIRST,
                  kMaxEmbeddedItems, m_player.GetSpu());
    QMenu* generated = subtitles->addMenu(u"软件字幕"_s);
    generated->setObjectName(u"generated"_s);
    const QString& lesson = theApp.g_strCurSubtitlePath;
    // The lesson items need a script that exists on disk and is not the blank one. Otherwise the
    // submenu holds a single item without text or command.
    if (lesson != theApp.g_strBlankScriptPath && !lesson.isEmpty() && QFileInfo::exists(lesson)) {
        AddCommand(generated, this, u"[字幕显示]中日双语字幕"_s, ID_SUBTITLE_BILINGUAL, true,
                   mode == 25);
        AddCommand(generated, this, u"[字幕显示]日文字幕"_s, ID_SUBTITLE_FOREIGN, true, mode == 26);
        AddCommand(generated, this, u"[字幕显示]中文字幕"_s, ID_SUBTITLE_CHINESE, true, mode == 27);
        generated->addSeparator();
        AddCommand(generated, this, u"[字幕顺序]中上日下"_s, ID_ORDER_CHINESE_FIRST, true,
                   theApp.g_strSubtitleOrder == u"chneng"_s);
        AddCommand(generated, this, u"[字幕顺序]日上中下"_s, ID_ORDER_FOREIGN_FIRST, true,
                   theApp.g_strSubtitleOrder == u"engchn"_s);
        generated->addSeparator();
        generated->addSeparator();
        for (const StyleItem& item : kStyleItems) {
            const QString word = QString::fromUtf16(item.word);
            const QString& current =
                item.id <= kLastColourId ? theApp.g_strSubtitleColor : theApp.g_strSubtitleSize;
            if (item.id == kLastColourId + 1)
                generated->addSeparator();
            AddCommand(generated, this, QString::fromUtf16(item.text), item.id, true,
                       current == word);
        }
    } else {
        generated->addAction(QString());
    }

    QMenu* audio = menu->addMenu(u"声道"_s);
    audio->setObjectName(u"audio"_s);
    AddTrackItems(audio, theApp.g_arrAudioTracks, ID_AUDIO_TRACK_FIRST, CVlcPlayer::kMaxAudioTracks,
                  m_player.GetAudioTrack());

    QMenu* order = menu->addMenu(u"播放顺序"_s);
    AddCommand(order, this, u"顺序播放"_s, ID_ORDER_SEQUENTIAL, true, theApp.g_nPlayOrder == 1);
    AddCommand(order, this, u"随机播放"_s, ID_ORDER_RANDOM, true, theApp.g_nPlayOrder == 2);
    AddCommand(order, this, u"单个循环"_s, ID_ORDER_REPEAT, true, theApp.g_nPlayOrder == 3);

    menu->addSeparator();
    AddCommand(menu, this, u"打开下载器"_s, ID_OPEN_DOWNLOADER);
    AddCommand(menu, this, u"精简模式"_s, ID_MINI_STYLE, !IsFullScreen(),
               theApp.g_bMiniStyle ? 1 : 0);
    return menu;
}

void CPlayerDlg::ShowContextMenu(const QPoint& globalPos)
{
    QMenu* menu = BuildContextMenu();
    // exec runs an event loop of its own and returns once the menu is closed, so timers go on
    // ticking meanwhile and can change the state the menu was built from.
    menu->exec(globalPos);
    // The deletion waits for the event loop, after calls still running on behalf of the menu have
    // returned. Without it every opening would leave a menu behind as a child of this window.
    menu->deleteLater();
}
