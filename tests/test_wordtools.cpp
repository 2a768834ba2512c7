// The word table page (checked in the real QtWebEngine, offscreen), the HTML view's
// double-click look-up, and the dictionary form views.
#include "core/velmora.h"
#include "platform/windowtimers.h"
#include "vocabulary/dictionaryformview.h"
#include "vocabulary/wordtablepage.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives each test its own temporary directory and points the application's paths at it. A test
// writes wordlist.data there, has WriteWordTablePage build word.html, and reads the result back
// through Rows or a real view. The directory and its files go when the fixture is destroyed.
class WordTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here also skips the test body, so nothing runs on paths built from an
        // invalid directory.
        ASSERT_TRUE(tmp.isValid());
        theApp.BuildAppPaths(tmp.path() + u"/"_s);
        WriteFile(Page(u"header.html"_s),
                  "<html><head><meta charset=\"utf-8\"></head>\n<body><table><tbody><tr>\n");
    }
    QString Page(const QString& name) const { return tmp.path() + u"/AppData/word/"_s + name; }
    // The rows of the written page: their class and their cells' words.
    QList<std::pair<QString, QStringList>> Rows() const
    {
        QList<std::pair<QString, QStringList>> rows;
        // Takes a row only if it has a class and its cells stand one to a line, each starting with
        // <td. The bare <tr> that ends header.html is therefore not counted.
        static const QRegularExpression row(u"<tr class=\"(\\w+)\">\n((?:<td[^\n]*\n)*)"_s);
        // The group also matches nothing, so an empty padding cell comes back as an empty string
        // and keeps its place in the row.
        static const QRegularExpression cell(u"<strong>(.*?)</strong>"_s);
        const QString html = QString::fromUtf8(ReadFile(Page(u"word.html"_s)));
        for (auto m = row.globalMatch(html); m.hasNext();) {
            const auto r = m.next();
            QStringList cells;
            for (auto c = cell.globalMatch(r.captured(2)); c.hasNext();)
                cells.append(c.next().captured(1));
            rows.append({r.captured(1), cells});
        }
        return rows;
    }
    QTemporaryDir tmp;
};

// Pads with empty strings up to the given length, as the page pads a short row; a longer list
// comes back unchanged.
QStringList Filled(QStringList words, int to)
{
    while (words.size() < to)
        words.append(QString());
    return words;
}

TEST_F(WordTable, GroupsFillRowsOfTenInAlternatingClasses)
{
    QByteArray list;
    QStringList a, b;
    for (int i = 0; i < 12; ++i) {
        a.append(u"a%1"_s.arg(i));
        list += a.last().toUtf8() + '\n';
    }
    // These lines end in CR LF, unlike the first group's, and the expected words carry no trace of
    // the CR.
    for (int i = 0; i < 3; ++i) {
        b.append(u"b%1"_s.arg(i));
        list += b.last().toUtf8() + "\r\n";
    }
    WriteFile(Page(u"wordlist.data"_s), list);
    ASSERT_TRUE(WriteWordTablePage());
    const auto rows = Rows();
    // Fatal, because the checks below index the rows. Twelve a words give a row of ten and one of
    // two words plus eight empty cells; the three b words start a fresh row, in the other class,
    // although the row before has room.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (std::pair{u"altcss"_s, a.mid(0, 10)}));
    EXPECT_EQ(rows[1], (std::pair{u"altcss"_s, Filled(a.mid(10), 10)}));
    EXPECT_EQ(rows[2], (std::pair{u"maincss"_s, Filled(b, 10)}));
    const QString html = QString::fromUtf8(ReadFile(Page(u"word.html"_s)));
    EXPECT_TRUE(html.startsWith(u"<html><head><meta charset=\"utf-8\"></head>\n"_s));
    EXPECT_TRUE(html.endsWith(u"</tr>\n</tbody>\n</table>\n</body>\n</html>\n"_s));
    EXPECT_TRUE(html.contains(u"color=\"#8B2252\"><strong>b0"_s));
}

TEST_F(WordTable, WordsShowAsWrittenInTheBrowser)
{
    // Markup and entities must reach the reader literally: &amp; has to show as those five
    // characters, not as a lone ampersand.
    WriteFile(Page(u"wordlist.data"_s), "<b>bold</b>\n&amp;\nAT&T\n\"quoted\"\n猫\n犬\n");
    ASSERT_TRUE(WriteWordTablePage());
    CWordView view;
    view.resize(800, 400);
    view.Navigate(Page(u"word.html"_s));
    // A view that has not begun to load is not loading either, so the local address is needed as
    // well to tell that the page has arrived.
    ASSERT_TRUE(
        WaitUntil([&] { return !view.page()->isLoading() && view.url().isLocalFile(); }, 20000));
    // One request at a time, each answered before the next, so no answer outlives the test.
    const auto pageText = [&] {
        // The callback shares ownership of the text and the flag, so an answer that comes after
        // the wait has timed out still writes to live memory.
        auto text = std::make_shared<QString>();
        auto done = std::make_shared<bool>(false);
        view.page()->toPlainText([text, done](const QString& t) {
            *text = t;
            *done = true;
        });
        WaitUntil([&] { return *done; }, 10000);
        return *text;
    };
    QString text;
    ASSERT_TRUE(WaitUntil([&] { return (text = pageText()).contains(u"犬"_s); }, 20000));
    for (const QString& word : {u"<b>bold</b>"_s, u"&amp;"_s, u"AT&T"_s, u"\"quoted\""_s, u"猫"_s})
        EXPECT_TRUE(text.contains(word)) << word.toStdString();
    // A missing list writes nothing.
    QFile::remove(Page(u"word.html"_s));
    QFile::remove(Page(u"wordlist.data"_s));
    EXPECT_FALSE(WriteWordTablePage());
    // The earlier page was deleted first, so a file found here could only come from the failed
    // call.
    EXPECT_FALSE(QFileInfo::exists(Page(u"word.html"_s)));
}

// A real double click on a word of the page, where the page is drawn: the word is copied and
// the clipboard looked up 200 ms later, and once more 200 ms after that.
TEST(WordView, ADoubleClickOnThePageLooksItsWordUpTwice)
{
    CManualClock clock;
    CWordView view(nullptr, &clock);
    view.resize(400, 200);
    view.show();
    QClipboard* clipboard = QGuiApplication::clipboard();
    QStringList lookUps;
    // Records what the clipboard holds at the moment of each look-up, in place of a real one.
    view.m_lookupClipboard = [&] { lookUps << clipboard->text(); };
    QWebEnginePage* page = view.page();
    ASSERT_NE(page, nullptr);
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&loaded] { loaded = true; });
    page->setHtml(u"<html><body style='margin:0'><p style='font-size:40px;margin:0'>"
                  "apple</p></body></html>"_s);
    QWidget* web = view.WebWidget();
    // The focus proxy is the inner widget that takes the mouse input, and it may not exist as soon
    // as the view is shown.
    ASSERT_TRUE(WaitUntil([&] { return loaded && web->focusProxy(); }, 60000));
    clipboard->clear();
    // The engine drops input that comes before its first frame: click until the word is
    // selected. No look-up runs before the clock moves.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The 40-pixel text starts at the page's corner without margins, so this point falls
            // inside the word.
            QTest::mouseDClick(web->focusProxy(), Qt::LeftButton, {}, QPoint(40, 20));
            return WaitUntil([&] { return page->selectedText() == u"apple"_s; }, 1500);
        },
        60000));
    EXPECT_TRUE(lookUps.isEmpty());
    clock.Advance(199);
    EXPECT_TRUE(lookUps.isEmpty());
    clock.Advance(1);
    // Exactly one, however many double clicks the loop above needed: repeated clicks must not pile
    // up look-ups.
    ASSERT_EQ(lookUps.size(), 1);
    // The engine copies asynchronously, so the first look-up may have run before the word arrived.
    // Only the second one's text is checked, after this wait.
    EXPECT_TRUE(WaitUntil([&] { return clipboard->text() == u"apple"_s; }, 60000))
        << clipboard->text().toStdString();
    clock.Advance(200);
    ASSERT_EQ(lookUps.size(), 2);
    EXPECT_EQ(lookUps.at(1), u"apple"_s);
    clock.Advance(1000);
    EXPECT_EQ(lookUps.size(), 2);
}

TEST(DictionaryForms, LayoutsAndTheLinkSink)
{
    CDictionaryFormView form;
    form.resize(400, 300);
    form.show();
    EXPECT_FALSE(form.IsSplit());
    EXPECT_EQ(form.Browser()->geometry(), QRect(10, 0, 380, 250));
    // Unsplit, the second browser is shrunk to one pixel.
    EXPECT_EQ(form.SecondBrowser()->geometry(), QRect(10, 0, 1, 1));
    form.SetSplit(true);
    EXPECT_EQ(form.Browser()->geometry(), QRect(10, 0, 380, 150));
    // The two heights, 150 and 100, share the 250 that the first browser has alone when unsplit.
    EXPECT_EQ(form.SecondBrowser()->geometry(), QRect(10, 150, 380, 100));
    EXPECT_EQ(form.WordCombo()->x(), 10);

    CDictView lists;
    lists.resize(500, 200);
    lists.show();
    EXPECT_EQ(lists.KeyList()->geometry(), QRect(0, 0, 100, 200));
    EXPECT_EQ(lists.WordList()->geometry(), QRect(100, 0, 400, 200));
    lists.KeyList()->addItems({u"b"_s, u"a"_s});
    // Added as b, a but read back as a first: the key list sorts its items.
    EXPECT_EQ(lists.KeyList()->item(0)->text(), u"a"_s);
    // Set before SetListFont, which is expected to give 60-pixel type at this width.
    theApp.g_nScreenWidth = 2560;
    lists.SetListFont();
    EXPECT_EQ(lists.WordList()->font().pixelSize(), 60);

    SDocEvtHandler sink;
    const struct
    {
        QList<SDocEvtHandler::Element> chain;
        QString kept;
    } cases[] = {
        {{{u"B"_s, u"bold"_s}, {u"A"_s, u"the link"_s}, {u"BODY"_s, u"all"_s}}, u"the link"_s},
        {{{u"a"_s, u"lower"_s}}, u"lower"_s},
        {{{u"P"_s, u"text"_s}, {u"BODY"_s, u"all"_s}}, QString()},
        {{}, QString()},
    };
    // One sink serves all the cases, so the third also shows that a click outside a link clears
    // the text kept from the second. Chains run from the clicked element outwards, and the tag
    // matches in either case: B inside A keeps the text of A.
    for (const auto& c : cases) {
        sink.OnClick(c.chain);
        EXPECT_EQ(sink.KeptText(), c.kept);
    }
}

} // namespace
