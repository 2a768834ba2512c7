/*
 * Builds a frameless tool window with a strip of icon buttons above a web view, and keeps both
 * laid out as the window is resized. One table describes the buttons: the constructor creates and
 * connects them from it, and resizeEvent places them from it again, finding each by the object
 * name made from its id. Four of the buttons only write a command text into theApp, so a click
 * returns at once and the work is done elsewhere. The hover colour is taken afresh from theApp
 * each time the window is shown.
 */
#include "vocabulary/minihtmldlg.h"

#include "core/velmora.h"
#include "vocabulary/wordicons.h"
#include "vocabulary/wordonlineview.h"

#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDefaultWidth = 500;
constexpr int kDefaultHeight = 350;

struct ButtonSpec
{
    int id;
    int x;
    WordIcon icon;
    const char16_t* tip;
    void (CMiniHtmlDlg::*handler)();
};

// The x values are fixed and do not follow the window's width. Buttons are 24 wide, so 0 and 25
// leave a gap of one pixel, 60 starts a second group, and the close button at 470 ends at 494,
// inside the default width of 500.
const ButtonSpec kButtons[] = {
    {CMiniHtmlDlg::IDC_PREWORD, 0, WordIcon::Previous, u"上一个生词",
     &CMiniHtmlDlg::OnBnClickedButtonPreword},
    {CMiniHtmlDlg::IDC_NEXTWORD, 25, WordIcon::Next, u"下一个生词",
     &CMiniHtmlDlg::OnBnClickedButtonNextword},
    {CMiniHtmlDlg::IDC_SAVEWORD, 60, WordIcon::SaveWord, u"将单词保存到生词库",
     &CMiniHtmlDlg::OnBnClickedButtonSaveword},
    {CMiniHtmlDlg::IDC_DELWORD, 85, WordIcon::DeleteWord, u"将单词从生词库中删除",
     &CMiniHtmlDlg::OnBnClickedButtonDelword},
    {CMiniHtmlDlg::IDC_CLOSE, 470, WordIcon::Close, u"退出", &CMiniHtmlDlg::OnBnClickedButtonClose},
};

QString ButtonName(int id)
{
    return u"IDC"_s + QString::number(id);
}

} // namespace

CMiniHtmlDlg::CMiniHtmlDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"MiniHtmlDlg"_s);
    // Tool tips also while the window is not active: it is shown beside the pointer without
    // taking the focus from the transcript.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Created before anything can resize the window, because resizeEvent uses m_pBrowser without a
    // null check.
    m_pBrowser = new CWordOnlineView(this);
    m_pBrowser->SetSilent(true);
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new QToolButton(this);
        button->setObjectName(ButtonName(spec.id));
        button->setIcon(MakeWordIcon(spec.icon, kButtonSize));
        button->setIconSize(QSize(kButtonSize - 4, kButtonSize - 4));
        button->setAutoRaise(true);
        button->setToolTip(QString::fromUtf16(spec.tip));
        button->setGeometry(spec.x, 0, kButtonSize, kButtonSize);
        connect(button, &QToolButton::clicked, this, spec.handler);
    }
    resize(kDefaultWidth, kDefaultHeight);
}

CMiniHtmlDlg::~CMiniHtmlDlg() = default;

QToolButton* CMiniHtmlDlg::Button(int id) const
{
    // Only direct children are searched, so a button inside the browser can never be returned.
    return findChild<QToolButton*>(ButtonName(id), Qt::FindDirectChildrenOnly);
}

void CMiniHtmlDlg::Navigate(const QString& address)
{
    m_pBrowser->Navigate(address);
}

void CMiniHtmlDlg::Navigate(const QUrl& address)
{
    m_pBrowser->Navigate(address);
}

void CMiniHtmlDlg::OnBnClickedButtonPreword()
{
    theApp.g_strWordBrowserCommand = u"OnBnClickedButtonPreword:"_s;
}

void CMiniHtmlDlg::OnBnClickedButtonNextword()
{
    theApp.g_strWordBrowserCommand = u"OnBnClickedButtonNextword:"_s;
}

void CMiniHtmlDlg::OnBnClickedButtonSaveword()
{
    theApp.g_strWordBrowserCommand = u"OnBnClickedButtonSaveword:"_s;
}

void CMiniHtmlDlg::OnBnClickedButtonDelword()
{
    theApp.g_strWordBrowserCommand = u"OnBnClickedButtonDelword:"_s;
}

void CMiniHtmlDlg::OnBnClickedButtonClose()
{
    hide();
}

void CMiniHtmlDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    for (const ButtonSpec& spec : kButtons) {
        if (QToolButton* button = Button(spec.id))
            button->setGeometry(spec.x, 0, kButtonSize, kButtonSize);
    }
    // The browser starts one pixel below the buttons: a height of 350 leaves it 325. qMax keeps
    // the height from going negative in a very low window.
    m_pBrowser->setGeometry(0, kButtonSize + 1, width(), qMax(0, height() - kButtonSize - 1));
}

void CMiniHtmlDlg::showEvent(QShowEvent* event)
{
    ApplyHoverColor();
    QDialog::showEvent(event);
}

void CMiniHtmlDlg::ApplyHoverColor()
{
    // The transcript's background colour, so the buttons light up in the look the user chose.
    const int c = theApp.g_nTextBackColor;
    // Two hex digits for each part, so red 255, green 128, blue 0 gives "#ff8000".
    const QString color =
        QString::asprintf("#%02x%02x%02x", ColorRefRed(c), ColorRefGreen(c), ColorRefBlue(c));
    setStyleSheet(u"QToolButton:hover { background-color: "_s + color + u"; }"_s);
}
