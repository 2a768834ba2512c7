// The dictionary form view, the word-list form view and the link click sink.
#include "vocabulary/dictionaryformview.h"

#include "core/velmora.h"
#include "vocabulary/wordonlineview.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

// Arranges two form views by hand and remembers the text of a clicked link. Both views create
// their children in the constructor and place them in resizeEvent without a layout object, so a
// child added later needs its geometry set there too. SetSplit runs the same placement itself,
// because changing the mode causes no resize. SDocEvtHandler shares nothing with the views.
CDictionaryFormView::CDictionaryFormView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"422"_s);
    m_pCombo = new QComboBox(this);
    m_pCombo->setObjectName(u"1096"_s);
    m_pCombo->setEditable(true);
    m_pCombo->setInsertPolicy(QComboBox::InsertAlphabetically);
    m_pBrowser = new CWordOnlineView(this);
    m_pBrowser->setObjectName(u"1001"_s);
    m_pSecond = new CWordOnlineView(this);
    m_pSecond->setObjectName(u"1002"_s);
}

CDictionaryFormView::~CDictionaryFormView() = default;

void CDictionaryFormView::SetSplit(bool split)
{
    m_bSplit = split;
    Layout();
}

void CDictionaryFormView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CDictionaryFormView::Layout()
{
    const int cx = width();
    const int cy = height();
    m_pCombo->setGeometry(10, 0, cx - 20, qMin(50, m_pCombo->sizeHint().height()));
    // At a height of 600 the split browsers cover 0 to 300 and 300 to 550; a single one covers 0
    // to 550. Both cases leave 50 pixels free at the bottom.
    if (m_bSplit) {
        m_pBrowser->setGeometry(10, 0, cx - 20, cy / 2);
        m_pSecond->setGeometry(10, cy / 2, cx - 20, cy / 2 - 50);
    } else {
        m_pBrowser->setGeometry(10, 0, cx - 20, cy - 50);
        // Shrunk and not hidden, so its visibility does not tell whether the view is split.
        m_pSecond->setGeometry(10, 0, 1, 1);
    }
}

CDictView::CDictView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"314"_s);
    for (QListWidget** list : {&m_pKeys, &m_pWords}) {
        *list = new QListWidget(this);
        (*list)->setSortingEnabled(true);
        QPalette palette = (*list)->palette();
        palette.setColor(QPalette::Text, QColor(0, 125, 0));
        (*list)->setPalette(palette);
    }
    m_pKeys->setObjectName(u"1012"_s);
    m_pWords->setObjectName(u"1013"_s);
}

CDictView::~CDictView() = default;

void CDictView::SetListFont()
{
    QFont font = QApplication::font();
    // A width of 1920 gives 1.5 and 45-pixel text; an unset width of 0 falls back to 30. The lower
    // bound of 1 matters because Qt rejects a pixel size of 0.
    const double scale = theApp.g_nScreenWidth > 0 ? theApp.g_nScreenWidth / 1280.0 : 1.0;
    font.setPixelSize(qMax(1, int(scale * 30)));
    m_pKeys->setFont(font);
    m_pWords->setFont(font);
}

void CDictView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    m_pKeys->setGeometry(0, 0, cx / 5, cy);
    // Integer division can leave a pixel over: a width of 1003 gives 200 and 802. The white fill
    // in paintEvent covers that strip.
    m_pWords->setGeometry(cx / 5, 0, cx * 4 / 5, cy);
}

void CDictView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void SDocEvtHandler::OnClick(const QList<Element>& fromSourceUp)
{
    // Cleared first, so a click outside any link leaves an empty text.
    m_strKeptText.clear();
    // The chain starts at the clicked element, so the innermost link wins.
    for (const Element& element : fromSourceUp) {
        if (element.tagName == u"a"_s || element.tagName == u"A"_s) {
            m_strKeptText = element.innerText;
            return;
        }
    }
}
