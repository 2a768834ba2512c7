// The word table page and the HTML view that looks up a double-clicked word.
#include "vocabulary/wordtablepage.h"

#include "core/codepage.h"
#include "core/velmora.h"
#include "core/wholefile.h"
#include "platform/windowtimers.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCellsPerRow = 10;

// Both arguments are filled in by one arg call, so a word that itself contains "%1" is written as
// it is. An empty word gives a blank cell.
QString Cell(const QString& word, const QString& color)
{
    return u"<td width=\"7%\"><font size=\"2\" face=\"HGPGyoshotai\" color=\"%1\"><strong>%2"
           "</strong></font></td>\n"_s.arg(color, word.toHtmlEscaped());
}

QString RowColor(const QString& rowClass)
{
    return rowClass == u"maincss"_s ? u"#8B2252"_s : u"#0000EE"_s;
}

bool ReadLines(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = DecodeLegacyText(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.remove(u'\r');
    lines = text.split(u'\n');
    // A final line break leaves an empty last item: "a\nb\n" splits into three, and two are kept.
    // An empty file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

} // namespace

bool WriteWordTablePage()
{
    const QString folder = theApp.g_strProgramFolder + u"AppData/word/"_s;
    QStringList header, words;
    if (!ReadLines(folder + u"header.html"_s, header) ||
        !ReadLines(folder + u"wordlist.data"_s, words))
        return false;
    QString page;
    for (const QString& line : std::as_const(header))
        page += line + u'\n';
    QString rowClass = u"altcss"_s;
    // Completes the last row of a group: 13 words leave 3 in the row, so 7 blanks follow; 0 or 20
    // words need none. It reads the current rowClass, so it must run before the class changes for
    // the next group.
    const auto fill = [&](int count) {
        for (int c = count % kCellsPerRow; c != 0 && c < kCellsPerRow; ++c)
            page += Cell(QString(), RowColor(rowClass));
    };
    // Starting from the first word's own initial keeps that word from counting as a change of
    // group.
    QChar initial = words.isEmpty() || words[0].isEmpty() ? QChar() : words[0][0];
    int count = 0;
    for (int i = 0; i < words.size(); ++i) {
        const QChar first = words[i].isEmpty() ? QChar() : words[i][0];
        bool started = false;
        // The comparison is exact, so "A" and "a" are different groups, and an empty line forms a
        // group apart from the words around it.
        if (first != initial) {
            initial = first;
            fill(count);
            rowClass = rowClass == u"altcss"_s ? u"maincss"_s : u"altcss"_s;
            count = 0;
            started = true;
        }
        if (count % kCellsPerRow == 0 || started)
            page += u"</tr>\n<tr class=\"%1\">\n"_s.arg(rowClass);
        ++count;
        page += Cell(words[i], RowColor(rowClass));
    }
    fill(count);
    page += u"</tr>\n</tbody>\n</table>\n</body>\n</html>\n"_s;
    return WriteWholeFile(folder + u"word.html"_s, page.toUtf8());
}

CWordView::CWordView(QWidget* parent, CManualClock* clock) : CWordOnlineView(parent)
{
    m_pTimers = new CWindowTimers([this](int id) { OnTimer(id); }, this, clock);
    connect(this, &CWordOnlineView::pageDoubleClicked, this, &CWordView::OnDoubleClick);
}

CWordView::~CWordView() = default;

// The signal comes from an event filter, before the page itself has handled the double click, so
// the selection cannot be copied at once.
void CWordView::OnDoubleClick()
{
    m_pTimers->SetTimer(kTimerFirstCopy, 200);
}

void CWordView::CopyAndLookUp()
{
    Trigger(CWebEngineView::Action::Copy);
    if (m_lookupClipboard)
        m_lookupClipboard();
}

// Each timer is stopped as it fires, giving one pass per id. The first arms the second and the
// second arms nothing. The copy is carried out by the web engine and may finish after the first
// look-up has read the clipboard; the second pass then finds the new text.
void CWordView::OnTimer(int id)
{
    m_pTimers->KillTimer(id);
    CopyAndLookUp();
    if (id == kTimerFirstCopy)
        m_pTimers->SetTimer(kTimerSecondCopy, 200);
}
