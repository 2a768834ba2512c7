// Word look-up, the word-detail pane, the new-word book and the small word browser, in the real
// QtWebEngine (offscreen) on a temporary program folder with a small dictionary.
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "platform/ribbonstatusbar.h"
#include "platform/windowtimers.h"
#include "res/resource.h"
#include "support/heldstore.h"
#include "support/statepaneframe.h"
#include "support/testutil.h"
#include "support/xtestinput.h"
#include "vocabulary/busyfilenotice.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/minihtmldlg.h"
#include "vocabulary/navigatetoolbar.h"
#include "vocabulary/wordonlineview.h"
#include "vocabulary/wordpages.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSite = u"http://127.0.0.1:9"_s;

// Dictionary entries: line breaks stored as backslash-n, apostrophes as "*".
const std::pair<QString, QString> kEntries[] = {
    {u"cat"_s, u"cat\\n猫"_s},
    {u"study"_s, u"<b>study</b>\\n学习"_s},
    {u"make"_s, u"make\\n做；制造"_s},
    {u"don*t"_s, u"don*t\\n不要"_s},
    {u"lead"_s, u"\\n引导"_s},
    {u"行く"_s, u"<b>行く</b>　【いく】\\n〔自五〕去"_s},
    {u"<script>"_s, u"<b><script>alert(1)</script></b>\\n脚本标签"_s},
    {u"AT&T"_s, u"<b>AT&T</b>\\n公司名"_s},
};

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList BookRows(const QString& path)
{
    CSqliteDb db;
    QueryResult r;
    if (!db.Open(path, CSqliteDb::OpenMode::ReadOnly) ||
        !db.QueryAll(u"select stroriginalword from tablename order by stroriginalword"_s, r))
        return {u"<unreadable>"_s};
    return r.cells.mid(1);
}

// The rendered text of a page once it has loaded.
QString PageText(QWebEnginePage* page)
{
    QString text;
    bool done = false;
    page->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    WaitUntil([&] { return done; }, 10000);
    return text;
}

bool WaitForLoad(CWordOnlineView* view, const QUrl& url)
{
    return WaitUntil([&] { return view->url() == url && !view->page()->isLoading(); }, 60000) &&
           WaitUntil([&] { return !PageText(view->page()).isEmpty(); }, 30000);
}

class WordPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        const QString folder = tmp.path() + u"/"_s;
        theApp.BuildAppPaths(folder);
        QDir().mkpath(folder + u"AppData/BasicDict"_s);
        QDir().mkpath(folder + u"AppData/UserData"_s);
        CSqliteDb db;
        ASSERT_TRUE(db.Open(theApp.g_strBaseDictPath, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(u"create table oxford7(keyword varchar(255) primary key, "
                            "detailtxt text)"_s));
        for (const auto& [key, text] : kEntries) {
            CSqliteStatement st(db, u"insert into oxford7 values(?1, ?2)"_s);
            ASSERT_TRUE(st.Bind(1, key) && st.Bind(2, text) && st.Run());
        }
        db.Close();

        theApp.g_strJcDictSite = kSite;
        theApp.g_strSearchDictSite = kSite;
        theApp.g_strTranslatorSite = kSite;
        theApp.g_strTranslatorSite2 = kSite;
        theApp.g_strDictMode = u"OnWordHome"_s;
        theApp.g_strCurWord.clear();
        theApp.g_strPopupLookup.clear();
        theApp.g_strMouseWordCapture.clear();
        theApp.g_strLookupResult.clear();
        theApp.g_strQuietSave.clear();
        theApp.g_strWordBrowserCommand.clear();
        ClearMessage();
        pane = std::make_unique<CDetailWordPane>(nullptr, &clock);
        pane->resize(320, 480);
    }

    void TearDown() override
    {
        theApp.g_dlgWordBrowser = nullptr;
        pane.reset();
    }

    static void ClearMessage()
    {
        theApp.g_strTimedMessageText.clear();
        theApp.g_nTimedMessageKind = 0;
        theApp.g_nTimedMessageSeconds = 0;
    }

    QUrl Requested() const { return pane->BrowserView()->RequestedUrl(); }
    QUrl EntryPageUrl() const { return QUrl::fromLocalFile(theApp.g_strDictEntryPagePath); }
    QString EntryPage() const { return ReadText(theApp.g_strDictEntryPagePath); }
    QString EntryBody() const
    {
        static const QRegularExpression body(u"<body style=\"font-size:\\d+px\">(.*)</body>"_s);
        return body.match(EntryPage()).captured(1);
    }
    QAction* Command(int id) const { return pane->ToolBar()->Command(id); }

    void ExpectMessage(const QString& text, int kind)
    {
        EXPECT_EQ(theApp.g_strTimedMessageText, text);
        EXPECT_EQ(theApp.g_nTimedMessageKind, kind);
        EXPECT_EQ(theApp.g_nTimedMessageSeconds, 3);
        ClearMessage();
    }

    QTemporaryDir tmp;
    CManualClock clock;
    std::unique_ptr<CDetailWordPane> pane;
};

// ---- Look-up -----------------------------------------------------------------------------------

TEST_F(WordPane, LocalLookUpWithItsBaseForms)
{
    const struct
    {
        QString word;
        int found;
        QString curWord;
        QString body; // the entry page's body after the look-up; empty for a miss
    } cases[] = {
        {u"cat"_s, 1, u"cat"_s, u"cat<br>猫"_s},
        {u" cat "_s, 1, u" cat "_s, u"cat<br>猫"_s},              // key trimmed, word kept
        {u"Cat"_s, 1, u"cat"_s, u"cat<br>猫"_s},                  // capital lowered
        {u"cats"_s, 1, u"cat"_s, u"cat<br>猫"_s},                 // -s
        {u"studies"_s, 1, u"study"_s, u"<b>study</b><br>学习"_s}, // -ies to -y
        {u"Making"_s, 1, u"make"_s, u"make<br>做；制造"_s},       // -ing to -e, lower-cased
        {u"leading"_s, 1, u"lead"_s, u"引导"_s},                  // leading line break dropped
        {u"don't"_s, 1, u"don't"_s, u"don't<br>不要"_s},          // "'" stored as "*"
        {u"行く"_s, 1, u"行く"_s, u"<b>行く</b>　【いく】<br>〔自五〕去"_s},
        {u"RUNS"_s, 0, u"RUNS"_s, QString()}, // no rule for capitals at the end
        {u"s"_s, 0, u"s"_s, QString()},       // the empty form finds nothing
        {u"行った"_s, 0, u"行った"_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        QFile::remove(theApp.g_strDictEntryPagePath);
        EXPECT_EQ(pane->LookUpWord(c.word), c.found);
        EXPECT_EQ(theApp.g_strCurWord, c.curWord);
        EXPECT_EQ(pane->WordBox()->text(), AsciiTrimmed(c.word));
        if (c.found) {
            EXPECT_EQ(theApp.g_strLookupResult, u"true"_s);
            EXPECT_EQ(EntryBody(), c.body);
            EXPECT_EQ(Requested(), EntryPageUrl());
        } else {
            EXPECT_EQ(theApp.g_strLookupResult, QString());
            EXPECT_FALSE(QFileInfo::exists(theApp.g_strDictEntryPagePath));
            EXPECT_EQ(Requested(), OnlineDictionaryAddress(c.word));
            EXPECT_TRUE(Requested().isValid());
        }
    }
}

TEST_F(WordPane, EntryPageIsOneUtf8LineInTheFixedLayout)
{
    ASSERT_EQ(pane->LookUpWord(u"cat"_s), 1);
    EXPECT_EQ(ReadBytes(theApp.g_strDictEntryPagePath),
              u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
              "charset=UTF-8\" /></head><style type=\"text/css\">\tbody{padding: 2px;margin: "
              "2px;}</style><body style=\"font-size:16px\">cat<br>猫</body></html>"_s.toUtf8());

    // A miss leaves the last hit's page as it was.
    const QByteArray before = ReadBytes(theApp.g_strDictEntryPagePath);
    EXPECT_EQ(pane->LookUpWord(u"zebra"_s), 0);
    EXPECT_EQ(ReadBytes(theApp.g_strDictEntryPagePath), before);
}

TEST_F(WordPane, MarkupInAnEntryShowsAsWritten)
{
    ASSERT_EQ(pane->LookUpWord(u"<script>"_s), 1);
    EXPECT_EQ(EntryBody(), u"<b>&lt;script&gt;alert(1)&lt;/script&gt;</b><br>脚本标签"_s);
    ASSERT_EQ(pane->LookUpWord(u"AT&T"_s), 1);
    EXPECT_EQ(EntryBody(), u"<b>AT&amp;T</b><br>公司名"_s);

    // In the real engine the page shows the text, and no script of the entry runs.
    CWordOnlineView* view = pane->BrowserView();
    pane->show();
    ASSERT_TRUE(WaitForLoad(view, EntryPageUrl()));
    EXPECT_EQ(PageText(view->page()), u"AT&T\n公司名"_s);
    ASSERT_EQ(pane->LookUpWord(u"<script>"_s), 1);
    ASSERT_TRUE(WaitUntil([&] { return PageText(view->page()).contains(u"脚本标签"_s); }, 20000));
    EXPECT_EQ(PageText(view->page()), u"<script>alert(1)</script>\n脚本标签"_s);
}

TEST_F(WordPane, PopupCallerShowsThePageItself)
{
    theApp.g_strPopupLookup = u"true"_s;
    EXPECT_EQ(pane->LookUpWord(u"cats"_s), 1);
    EXPECT_EQ(theApp.g_strLookupResult, u"true"_s);
    EXPECT_TRUE(EntryPage().contains(u"<body style=\"font-size:14px\">cat<br>猫</body>"_s));
    EXPECT_TRUE(Requested().isEmpty());
    EXPECT_TRUE(pane->isHidden());

    // A complete miss opens nothing anywhere.
    EXPECT_EQ(pane->LookUpWord(u"zebra"_s), 0);
    EXPECT_EQ(theApp.g_strLookupResult, QString());
    EXPECT_TRUE(Requested().isEmpty());
    EXPECT_EQ(theApp.g_strPopupLookup, u"true"_s); // never cleared by the look-up
}

TEST_F(WordPane, OnlineModeAndHoverCapture)
{
    theApp.g_strDictMode = u"OnWordWeb"_s;
    theApp.g_strLookupResult = u"kept"_s;
    EXPECT_EQ(pane->LookUpWord(u" new york 東京 "_s), 1);
    EXPECT_EQ(Requested().toEncoded(), "http://127.0.0.1:9/jp/jc/new%20york%20%E6%9D%B1%E4%BA%AC");
    EXPECT_EQ(theApp.g_strLookupResult, u"kept"_s);
    EXPECT_FALSE(pane->isHidden());

    // Hover capture: still a page "produced", but nothing is opened.
    pane->hide();
    theApp.g_strMouseWordCapture = u"true"_s;
    pane->BrowserView()->Navigate(QUrl());
    EXPECT_EQ(pane->LookUpWord(u"cat"_s), 1);
    EXPECT_FALSE(pane->BrowserView()->RequestedUrl().isValid());
    EXPECT_TRUE(pane->isHidden());

    // Hover capture in local mode: a miss opens no online page either.
    theApp.g_strDictMode = u"OnWordHome"_s;
    EXPECT_EQ(pane->LookUpWord(u"zebra"_s), 0);
    EXPECT_FALSE(pane->BrowserView()->RequestedUrl().isValid());
}

TEST_F(WordPane, OnlineAddressesKeepTheTextInsideTheSite)
{
    const struct
    {
        QUrl url;
        QByteArray expected;
    } cases[] = {
        {OnlineDictionaryAddress(u"don't"_s), "http://127.0.0.1:9/jp/jc/don%27t"},
        {OnlineDictionaryAddress(u"../x?y#z"_s), "http://127.0.0.1:9/jp/jc/..%2Fx%3Fy%23z"},
        {TranslatorAddressA(u"good night 晚安"_s),
         "http://127.0.0.1:9/#auto2auto%7Cgood%20night%20%E6%99%9A%E5%AE%89"},
        {TranslatorAddressB(u"a&b"_s), "http://127.0.0.1:9/#auto/zh-CN/a%26b"},
        {SearchDictionaryAddress(u"猫 & dog"_s), "http://127.0.0.1:9/s?wd=%E7%8C%AB%20%26%20dog"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.url.toEncoded(), c.expected);
        EXPECT_EQ(c.url.host(), u"127.0.0.1"_s);
    }

    // No site configured: no address, and the view says so instead of loading anything.
    theApp.g_strJcDictSite.clear();
    EXPECT_FALSE(OnlineDictionaryAddress(u"cat"_s).isValid());
    theApp.g_strDictMode = u"OnWordWeb"_s;
    EXPECT_EQ(pane->LookUpWord(u"cat"_s), 1);
    CWordOnlineView* view = pane->BrowserView();
    ASSERT_TRUE(
        WaitUntil([&] { return PageText(view->page()).contains(u"没有设置网站地址"_s); }, 20000));
    // The entry page before any hit: an empty page, not an error page.
    view->Navigate(tmp.filePath(u"missing.html"_s));
    EXPECT_TRUE(WaitUntil([&] { return PageText(view->page()).isEmpty(); }, 20000));

    // A word the local dictionary lacks: the page says so, the word shown as typed.
    theApp.g_strDictMode = u"OnWordHome"_s;
    EXPECT_EQ(pane->LookUpWord(u"<i>zebra</i>"_s), 0);
    QString text;
    EXPECT_TRUE(WaitUntil(
        [&] {
            text = PageText(view->page());
            return text.contains(u"本地词典里没有“<i>zebra</i>”这个词条"_s);
        },
        20000))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"没有设置在线词典"_s)) << text.toStdString();
}

TEST_F(WordPane, TranslateOnlineShowsTheTranslatorInThePane)
{
    const QString before = theApp.g_strCurWord;
    pane->TranslateOnline(u"see you"_s);
    EXPECT_EQ(Requested().toEncoded(), "http://127.0.0.1:9/#auto2auto%7Csee%20you");
    EXPECT_FALSE(pane->isHidden());
    EXPECT_EQ(theApp.g_strCurWord, before);
    EXPECT_TRUE(theApp.g_arrLookupHistory.isEmpty());
}

TEST_F(WordPane, HistoryKeepsEachWordOnce)
{
    for (const QString& w : {u"cat"_s, u"make"_s, u"Cat"_s, u"cat"_s, u"make"_s})
        pane->LookUpWord(w);
    EXPECT_EQ(theApp.g_arrLookupHistory, (QStringList{u"cat"_s, u"make"_s, u"Cat"_s}));
    EXPECT_EQ(theApp.g_nLookupHistoryIndex, 2);

    // A word already there leaves the index where another window put it.
    theApp.g_nLookupHistoryIndex = 0;
    pane->LookUpWord(u"make"_s);
    EXPECT_EQ(theApp.g_nLookupHistoryIndex, 0);
    EXPECT_EQ(theApp.g_arrLookupHistory.size(), 3);

    // Blank words are not looked up at all.
    EXPECT_EQ(pane->LookUpWord(u"   "_s), 0);
    EXPECT_EQ(theApp.g_arrLookupHistory.size(), 3);
}

TEST_F(WordPane, MissingOrDamagedDictionary)
{
    ASSERT_TRUE(QFile::remove(theApp.g_strBaseDictPath));
    EXPECT_EQ(pane->LookUpWord(u"cat"_s), 0);
    EXPECT_EQ(theApp.g_strLookupResult, u"false"_s);
    EXPECT_FALSE(QFileInfo::exists(theApp.g_strBaseDictPath)); // not created behind the user
    EXPECT_TRUE(Requested().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(theApp.g_strDictEntryPagePath));

    // A file that is no database: every query misses, and the online page is the fallback.
    WriteBytes(theApp.g_strBaseDictPath, "not a database at all, just some bytes......");
    EXPECT_EQ(pane->LookUpWord(u"cat"_s), 0);
    EXPECT_EQ(theApp.g_strLookupResult, QString());
    EXPECT_EQ(Requested(), OnlineDictionaryAddress(u"cat"_s));
    EXPECT_EQ(ReadBytes(theApp.g_strBaseDictPath), "not a database at all, just some bytes......");
}

TEST_F(WordPane, ExistenceCheckTriesTwoForms)
{
    EXPECT_EQ(pane->ExistsInLocalDict(u"CAT"_s), 1);
    EXPECT_EQ(pane->ExistsInLocalDict(u"cats"_s), 1);
    EXPECT_EQ(pane->ExistsInLocalDict(u"leaded"_s), 1);
    EXPECT_EQ(pane->ExistsInLocalDict(u"studies"_s), 0);
    EXPECT_TRUE(Requested().isEmpty());
    EXPECT_EQ(theApp.g_strCurWord, QString());
}

// ---- The pane's own controls
// ---------------------------------------------------------------------

TEST_F(WordPane, PreviousAndNextWalkTheHistoryWithoutWrapping)
{
    for (const QString& w : {u"cat"_s, u"make"_s, u"study"_s})
        pane->LookUpWord(w);
    pane->UpdateCommandUi();
    EXPECT_TRUE(Command(CDetailWordPane::ID_PREVWORD)->isEnabled());
    EXPECT_FALSE(Command(CDetailWordPane::ID_NEXTWORD)->isEnabled());
    pane->OnNextWord(); // at the end: nothing
    EXPECT_EQ(theApp.g_nLookupHistoryIndex, 2);

    // Another window left the popup flag on; the pane's buttons still show their page here.
    theApp.g_strPopupLookup = u"true"_s;
    pane->BrowserView()->Navigate(QUrl());
    Command(CDetailWordPane::ID_PREVWORD)->trigger();
    EXPECT_EQ(theApp.g_nLookupHistoryIndex, 1);
    EXPECT_EQ(theApp.g_strCurWord, u"make"_s);
    EXPECT_EQ(Requested(), EntryPageUrl());
    EXPECT_EQ(EntryBody(), u"make<br>做；制造"_s);
    pane->OnPrevWord();
    EXPECT_EQ(theApp.g_nLookupHistoryIndex, 0);
    EXPECT_FALSE(Command(CDetailWordPane::ID_PREVWORD)->isEnabled());
    EXPECT_TRUE(Command(CDetailWordPane::ID_NEXTWORD)->isEnabled());
    pane->OnPrevWord(); // at the start: nothing
    EXPECT_EQ(theApp.g_nLookupHistoryIndex, 0);
    EXPECT_EQ(theApp.g_strCurWord, u"cat"_s);
    Command(CDetailWordPane::ID_NEXTWORD)->trigger();
    EXPECT_EQ(theApp.g_strCurWord, u"make"_s);
    EXPECT_EQ(theApp.g_arrLookupHistory.size(), 3);
}

TEST_F(WordPane, DictionaryModeButtons)
{
    pane->UpdateCommandUi();
    EXPECT_TRUE(Command(CDetailWordPane::ID_DICTLOCAL)->isChecked());
    EXPECT_FALSE(Command(CDetailWordPane::ID_DICTWEB)->isChecked());

    // With no current word only the mode changes.
    Command(CDetailWordPane::ID_DICTWEB)->trigger();
    EXPECT_EQ(theApp.g_strDictMode, u"OnWordWeb"_s);
    EXPECT_TRUE(Requested().isEmpty());
    EXPECT_TRUE(Command(CDetailWordPane::ID_DICTWEB)->isChecked());
    EXPECT_FALSE(Command(CDetailWordPane::ID_DICTLOCAL)->isChecked());

    pane->LookUpWord(u"cat"_s);
    EXPECT_EQ(Requested(), OnlineDictionaryAddress(u"cat"_s));
    Command(CDetailWordPane::ID_DICTLOCAL)->trigger();
    EXPECT_EQ(theApp.g_strDictMode, u"OnWordHome"_s);
    EXPECT_EQ(Requested(), EntryPageUrl());
    EXPECT_TRUE(Command(CDetailWordPane::ID_DICTLOCAL)->isChecked());
    EXPECT_FALSE(Command(CDetailWordPane::ID_DICTWEB)->isChecked());
}

TEST_F(WordPane, EnterLooksUpTheWordBoxAndLaterSelectsIt)
{
    pane->show();
    QLineEdit* box = pane->WordBox();
    box->setText(u"   "_s);
    theApp.g_strPopupLookup = u"true"_s;
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(theApp.g_arrLookupHistory.isEmpty());
    EXPECT_TRUE(theApp.g_strPopupLookup.isEmpty());

    box->setText(u" cats "_s);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(theApp.g_arrLookupHistory, QStringList{u"cats"_s});
    EXPECT_EQ(theApp.g_strCurWord, u"cat"_s);
    EXPECT_EQ(Requested(), EntryPageUrl());
    EXPECT_EQ(box->text(), u"cats"_s);

    box->deselect();
    clock.Advance(CDetailWordPane::kSelectWordDelayMs - 1);
    EXPECT_FALSE(box->hasSelectedText());
    clock.Advance(1);
    EXPECT_EQ(box->selectedText(), u"cats"_s);
    clock.Advance(CDetailWordPane::kSelectWordDelayMs * 2); // once only
    QTest::keyClicks(box, u"dog"_s);
    EXPECT_EQ(box->text(), u"dog"_s);
}

TEST_F(WordPane, PaneShowsTheEntryAndKeepsNewWindowsInItsView)
{
    pane->show();
    ASSERT_EQ(pane->LookUpWord(u"行く"_s), 1);
    CWordOnlineView* view = pane->BrowserView();
    ASSERT_TRUE(WaitForLoad(view, EntryPageUrl()));
    EXPECT_EQ(PageText(view->page()), u"行く　【いく】\n〔自五〕去"_s);
    // The page is drawn: dark text pixels appear in the browser's area.
    QImage shot;
    auto drawn = [&] {
        shot = pane->grab().toImage();
        const QRect area = view->geometry().translated(view->parentWidget()->pos());
        for (int y = area.top(); y < area.bottom(); y += 2)
            for (int x = area.left(); x < area.right(); x += 2)
                if (qGray(shot.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(drawn, 10000));
    if (const QByteArray out = qgetenv("VELMORA_WORDPANE_PNG"); !out.isEmpty())
        shot.save(QString::fromLocal8Bit(out));

    // A link with a target, and a script's window.open, both load in this same view; a script's
    // alert shows nothing.
    const QString target = tmp.filePath(u"target.html"_s);
    WriteBytes(target, "<html><body>target page</body></html>");
    const QString links = tmp.filePath(u"links.html"_s);
    WriteBytes(links, "<html><body><a id=\"l\" target=\"_blank\" href=\"target.html\">go</a>"
                      "<script>alert('x');</script></body></html>");
    view->Navigate(links);
    ASSERT_TRUE(WaitForLoad(view, QUrl::fromLocalFile(links)));
    // The page's alert opened no dialog of any kind.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog*>(w) != nullptr);
    view->page()->runJavaScript(u"document.getElementById('l').click();"_s);
    EXPECT_TRUE(WaitForLoad(view, QUrl::fromLocalFile(target)));
    EXPECT_EQ(PageText(view->page()), u"target page"_s);

    view->Navigate(links);
    ASSERT_TRUE(WaitForLoad(view, QUrl::fromLocalFile(links)));
    view->page()->runJavaScript(u"window.open('target.html');"_s);
    EXPECT_TRUE(WaitForLoad(view, QUrl::fromLocalFile(target)));
}

// ---- New-word book ------------------------------------------------------------------------------

TEST_F(WordPane, SaveAndDeleteTheCurrentWord)
{
    const QString book = theApp.g_strNewWordBookPath;
    // No book yet: delete stays silent and creates nothing; the first save makes the book.
    theApp.g_strCurWord = u"don't"_s;
    pane->OnDeleteWord();
    EXPECT_FALSE(QFileInfo::exists(book));
    EXPECT_EQ(theApp.g_nTimedMessageKind, 0);

    Command(CDetailWordPane::ID_SAVEWORD)->trigger();
    ExpectMessage(u"保存成功！"_s, 3);
    EXPECT_EQ(BookRows(book), QStringList{u"don*t"_s});
    pane->OnSaveWord();
    ExpectMessage(u"保存失败，该单词已经存在于生词库中！"_s, 2);
    EXPECT_EQ(BookRows(book), QStringList{u"don*t"_s});

    theApp.g_strCurWord = u"cat"_s;
    pane->OnSaveWord();
    ExpectMessage(u"保存成功！"_s, 3);
    theApp.g_strCurWord = u"don't"_s;
    Command(CDetailWordPane::ID_DELETEWORD)->trigger();
    ExpectMessage(u"删除成功！"_s, 3);
    EXPECT_EQ(BookRows(book), QStringList{u"cat"_s});
    pane->OnDeleteWord(); // no longer there: still a success
    ExpectMessage(u"删除成功！"_s, 3);

    // Nothing looked up yet: nothing is saved.
    theApp.g_strCurWord.clear();
    pane->OnSaveWord();
    EXPECT_EQ(theApp.g_nTimedMessageKind, 0);
    EXPECT_EQ(BookRows(book), QStringList{u"cat"_s});
}

TEST_F(WordPane, SaveWordToBookTrimsAndHonoursTheQuietFlagOnce)
{
    const QString book = theApp.g_strNewWordBookPath;
    theApp.g_strQuietSave = u"true"_s;
    pane->SaveWordToBook(u"  it's a pen \t"_s);
    EXPECT_EQ(theApp.g_nTimedMessageKind, 0);
    EXPECT_TRUE(theApp.g_strQuietSave.isEmpty());
    EXPECT_EQ(BookRows(book), QStringList{u"it*s a pen"_s});

    pane->SaveWordToBook(u"it's a pen"_s); // the quiet request covered one save only
    EXPECT_EQ(theApp.g_strTimedMessageText, u"当前词汇已经存在于生词库中。"_s);
    EXPECT_EQ(theApp.g_nTimedMessageKind, 2);
    EXPECT_EQ(theApp.g_nTimedMessageSeconds, 3);
    ClearMessage();
    pane->SaveWordToBook(u"cat"_s);
    ExpectMessage(u"保存成功！"_s, 3);
    EXPECT_EQ(BookRows(book), (QStringList{u"cat"_s, u"it*s a pen"_s}));
}

TEST_F(WordPane, DamagedBookGivesAnErrorAndIsLeftAsItWas)
{
    const QString book = theApp.g_strNewWordBookPath;
    const QByteArray junk(3000, 'x');
    WriteBytes(book, junk);
    theApp.g_strCurWord = u"cat"_s;
    for (auto save : {&CDetailWordPane::OnSaveWord, &CDetailWordPane::OnDeleteWord}) {
        (pane.get()->*save)();
        EXPECT_EQ(theApp.g_nTimedMessageKind, 1);
        EXPECT_FALSE(theApp.g_strTimedMessageText.isEmpty());
        ClearMessage();
    }
    theApp.g_strQuietSave = u"true"_s; // quiet hides notices, not failures
    pane->SaveWordToBook(u"cat"_s);
    EXPECT_EQ(theApp.g_nTimedMessageKind, 1);
    EXPECT_EQ(ReadBytes(book), junk);

    // A database without the book's table is no duplicate: the table is made and the word saved.
    ASSERT_TRUE(QFile::remove(book));
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(book, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(u"create table other(x text)"_s));
    }
    pane->OnSaveWord();
    ExpectMessage(u"保存成功！"_s, 3);
}

// A save keeps the book within the words one read of it takes: at the bound the book is full
// and says so; a word it holds already is still only a duplicate.
TEST_F(WordPane, ASaveNeverTakesTheBookPastItsBound)
{
    const QString book = theApp.g_strNewWordBookPath;
    const QString full =
        u"生词库最多保存%1个单词，已经存满，这个单词没有保存。"_s.arg(kMaxBookWords);
    auto fill = [&](int words) {
        QFile::remove(book);
        CSqliteDb db;
        ASSERT_TRUE(db.Open(book, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(
            db.Exec(u"create table tablename(stroriginalword varchar(255) primary key); "
                    "with recursive n(x) as (select 1 union all select x + 1 from n "
                    "where x < %1) insert into tablename select 'word' || x from n;"_s.arg(words)));
    };
    auto count = [&] {
        CSqliteDb db;
        QueryResult r;
        return db.Open(book, CSqliteDb::OpenMode::ReadOnly) &&
                       db.QueryAll(u"select count(*) from tablename"_s, r)
                   ? r.cells.value(1).toInt()
                   : -1;
    };
    const struct
    {
        const char* name;
        int held;
        QString word;
        QString message;
        int after;
    } cases[] = {
        {"one under the bound", kMaxBookWords - 1, u"cat"_s, u"保存成功！"_s, kMaxBookWords},
        {"at the bound", kMaxBookWords, u"cat"_s, full, kMaxBookWords},
        {"at the bound, a word it holds", kMaxBookWords, u"word7"_s,
         u"当前词汇已经存在于生词库中。"_s, kMaxBookWords},
        {"one over, from an older program", kMaxBookWords + 1, u"cat"_s, full, kMaxBookWords + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.held);
        ClearMessage();
        pane->SaveWordToBook(c.word);
        EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), c.message.toStdString());
        EXPECT_EQ(count(), c.after);
    }
}

// Another program holding the book a while (two programs started on one folder): a save waits
// for it as the exercise store waits for its file, and the word is saved.
TEST_F(WordPane, ASaveWaitsForTheBookAnotherProgramHolds)
{
    const QString book = theApp.g_strNewWordBookPath;
    pane->SaveWordToBook(u"cat"_s);
    ASSERT_EQ(BookRows(book), QStringList{u"cat"_s});
    static_assert(kBusyWaitMs + 1000 < kOwnFileBusyWaitMs);
    {
        // Longer than a connection's usual wait, well within the store's.
        CHeldStore held(book, std::chrono::milliseconds(kBusyWaitMs + 1000));
        ClearMessage();
        pane->SaveWordToBook(u"make"_s);
    }
    ExpectMessage(u"保存成功！"_s, 3);
    EXPECT_EQ(BookRows(book), (QStringList{u"cat"_s, u"make"_s}));
}

// While a save or a delete waits for the book another program holds, the window goes on
// handling events (a zero timer keeps firing), shows a busy cursor and says on the frame's status
// bar what it waits for; both are gone once it is done.
TEST_F(WordPane, AWaitForTheHeldBookShowsWhatItWaitsFor)
{
    const QString book = theApp.g_strNewWordBookPath;
    pane->SaveWordToBook(u"cat"_s);
    ASSERT_EQ(BookRows(book), QStringList{u"cat"_s});
    const CStatePaneFrame frame;
    const auto paneText = [&] { return frame.PaneText(); };
    struct Case
    {
        const char* name;
        std::function<void()> run;
        QString message;
        QStringList after;
    };
    const Case cases[] = {
        {"save", [&] { pane->SaveWordToBook(u"make"_s); }, u"保存成功！"_s,
         {u"cat"_s, u"make"_s}},
        {"delete",
         [&] {
             theApp.g_strCurWord = u"cat"_s;
             pane->OnDeleteWord();
         },
         u"删除成功！"_s, {u"make"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ticks = 0;
        bool cursorSeen = false, lineSeen = false;
        QTimer zero;
        QObject::connect(&zero, &QTimer::timeout, [&] {
            ++ticks;
            const QCursor* cursor = QApplication::overrideCursor();
            cursorSeen = cursorSeen || (cursor != nullptr && cursor->shape() == Qt::WaitCursor);
            lineSeen = lineSeen || paneText() == CBusyFileNotice::BookText();
        });
        {
            CHeldStore held(book, std::chrono::milliseconds(kBusyWaitMs + 1000));
            ClearMessage();
            zero.start(0);
            c.run();
            zero.stop();
        }
        EXPECT_GT(ticks, 20);
        EXPECT_TRUE(cursorSeen);
        EXPECT_TRUE(lineSeen);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(paneText(), u"暂停"_s);
        ExpectMessage(c.message, 3);
        EXPECT_EQ(BookRows(book), c.after);
    }
}

// A word looked up while a save or a delete waits for the book another program holds (through
// the pane as following's words do, a pasted word's timer, the word browser's next word):
// each acts on the word that was current when it was asked, and the quiet flag set meanwhile is
// left for the next save.
TEST_F(WordPane, ASaveOrADeleteActsOnTheWordAskedForWhateverIsLookedUpWhileItWaits)
{
    const QString book = theApp.g_strNewWordBookPath;
    CMiniHtmlDlg browser;
    theApp.g_dlgWordBrowser = &browser;
    std::optional<CHeldStore> held;
    struct LookUp
    {
        const char* name;
        std::function<void()> run;
    };
    const LookUp lookUps[] = {
        {"through the pane", [&] { pane->LookUpWord(u"make"_s); }},
        {"by a pasted word's timer",
         [&] {
             QApplication::clipboard()->setText(u"make"_s);
             pane->WordBox()->clear();
             QTest::keyClick(pane->WordBox(), Qt::Key_V, Qt::ControlModifier);
             clock.Advance(CDetailWordPane::kPastedWordDelayMs);
         }},
        {"by the word browser's next word",
         [&] {
             theApp.g_arrLookupHistory = {u"cat"_s, u"make"_s};
             theApp.g_nLookupHistoryIndex = 0;
             pane->ExecuteWordBrowserCommand(u"OnBnClickedButtonNextword:"_s);
         }},
    };
    struct Save
    {
        const char* name;
        QString current; // the current word when it is asked
        std::function<void()> run;
        QString message;
        QStringList after;
    };
    const Save saves[] = {
        {"delete", u"cat"_s, [&] { pane->OnDeleteWord(); }, u"删除成功！"_s, {u"make"_s}},
        {"save",
         u"study"_s,
         [&] { pane->OnSaveWord(); },
         u"保存成功！"_s,
         {u"cat"_s, u"make"_s, u"study"_s}},
        {"quiet save of a given word",
         u"cat"_s,
         [&] {
             theApp.g_strQuietSave = u"true"_s;
             pane->SaveWordToBook(u"study"_s);
         },
         QString(),
         {u"cat"_s, u"make"_s, u"study"_s}},
    };
    for (const Save& save : saves) {
        for (const LookUp& lookUp : lookUps) {
            SCOPED_TRACE(std::string(save.name) + ", a look-up " + lookUp.name);
            QFile::remove(book);
            theApp.g_strCurWord = u"cat"_s;
            pane->OnSaveWord();
            theApp.g_strCurWord = u"make"_s;
            pane->OnSaveWord();
            theApp.g_strCurWord = save.current;
            ClearMessage();
            bool inWait = false;
            QString quietAfterLookUp;
            QTimer::singleShot(0, [&] {
                inWait = CBusyFileNotice::AnyWaiting();
                lookUp.run();
                // Asked for a hover look-up meanwhile: the next save's.
                theApp.g_strQuietSave = u"true"_s;
                held->Release();
            });
            held.emplace(book);
            save.run();
            held.reset();
            EXPECT_TRUE(inWait) << "the look-up came in the middle of the wait";
            EXPECT_EQ(theApp.g_strCurWord, u"make"_s);
            EXPECT_EQ(theApp.g_strQuietSave, u"true"_s);
            theApp.g_strQuietSave.clear();
            EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), save.message.toStdString());
            EXPECT_EQ(BookRows(book).join(u' ').toStdString(), save.after.join(u' ').toStdString());
        }
    }
    theApp.g_dlgWordBrowser = nullptr;
}

// A wait that finds a busy file inside a turn of another wait's (no save does any longer: it is
// put off) waits without turning the loop again, so the loop is never entered deeper.
TEST_F(WordPane, AWaitInsideAnotherWaitsTurnDoesNotTurnTheLoopAgain)
{
    const QString book = theApp.g_strNewWordBookPath;
    pane->SaveWordToBook(u"make"_s);
    ClearMessage();
    const QString other = tmp.path() + u"/other.db"_s;
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(other, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(u"create table t(x)"_s));
    }
    std::optional<CHeldStore> held;
    CHeldStore heldOther(other);
    bool inInner = false, innerWaited = false;
    int turnsInInner = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { turnsInInner += inInner ? 1 : 0; });
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(CBusyFileNotice::AnyWaiting());
        inInner = true;
        {
            const CBusyFileNotice inner(pane.get(), CBusyFileNotice::ExerciseStoreText());
            CSqliteDb db;
            QueryResult rows;
            ASSERT_TRUE(db.Open(other, CSqliteDb::OpenMode::ReadWrite));
            db.SetBusyWait(300); // given up after this much of the wait, the file still held
            innerWaited =
                !db.QueryAll(u"select count(*) from t"_s, rows) && db.ErrorCode() == SQLITE_BUSY;
        }
        inInner = false;
        held->Release();
    });
    held.emplace(book);
    probe.start(0);
    pane->SaveWordToBook(u"cat"_s);
    probe.stop();
    held.reset();
    EXPECT_TRUE(innerWaited);
    EXPECT_EQ(turnsInInner, 0) << "the loop turned inside the inner wait";
    ExpectMessage(u"保存成功！"_s, 3);
    EXPECT_EQ(BookRows(book), (QStringList{u"cat"_s, u"make"_s}));
}

// A click on a window while a save waits for the held book acts after the save, not in the
// middle of it (a real click through the X server; skipped off X).
TEST_F(WordPane, AClickOnAWindowWhileASaveWaitsActsAfterIt)
{
    if (XConnection() == nullptr)
        GTEST_SKIP() << "needs X";
    const QString book = theApp.g_strNewWordBookPath;
    pane->SaveWordToBook(u"make"_s);
    ClearMessage();
    QWidget window;
    window.setGeometry(0, 0, 200, 100);
    auto* button = new QPushButton(u"按钮"_s, &window);
    button->setGeometry(0, 0, 200, 100);
    // A window the X server moves after the click: once the window sees its move, the click
    // has come too, in order.
    QWidget marker;
    marker.setGeometry(300, 0, 50, 50);
    window.show();
    marker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&marker, 60000));
    const QPoint moved(400, 200);
    bool clicked = false, clickedInWait = false, movedInWait = false, clickedByMove = false;
    QObject::connect(button, &QPushButton::clicked, [&] {
        clicked = true;
        clickedInWait = clickedInWait || CBusyFileNotice::AnyWaiting();
    });
    std::optional<CHeldStore> held;
    QTimer::singleShot(0, [&] {
        QCursor::setPos(button->mapToGlobal(button->rect().center()));
        ASSERT_TRUE(SendInputBurst({{XCB_BUTTON_PRESS, 1}, {XCB_BUTTON_RELEASE, 1}}));
        const uint32_t where[] = {uint32_t(moved.x()), uint32_t(moved.y())};
        xcb_configure_window(XConnection(), xcb_window_t(marker.winId()),
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, where);
        xcb_flush(XConnection());
    });
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (!CBusyFileNotice::AnyWaiting() || movedInWait || marker.pos() != moved)
            return;
        movedInWait = true;
        clickedByMove = clicked;
        held->Release();
    });
    held.emplace(book);
    turns.start(0);
    pane->SaveWordToBook(u"cat"_s);
    turns.stop();
    held.reset();
    EXPECT_TRUE(movedInWait) << "the window's move came in the middle of the wait";
    EXPECT_FALSE(clickedByMove);
    ExpectMessage(u"保存成功！"_s, 3);
    // Qt reads the input it held back when the X server next says something: here the window
    // moved back, for a learner the mouse's next move.
    const uint32_t back[] = {300, 0};
    xcb_configure_window(XConnection(), xcb_window_t(marker.winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, back);
    xcb_flush(XConnection());
    EXPECT_TRUE(WaitUntil([&] { return clicked; })) << "the click acts after the save";
    EXPECT_FALSE(clickedInWait);
}

// ---- Small word browser
// ---------------------------------------------------------------------------

TEST_F(WordPane, WordBrowserButtonsLeaveCommandsInTheMailbox)
{
    CMiniHtmlDlg dlg;
    const struct
    {
        int id;
        QString command;
    } cases[] = {
        {CMiniHtmlDlg::IDC_PREWORD, u"OnBnClickedButtonPreword:"_s},
        {CMiniHtmlDlg::IDC_NEXTWORD, u"OnBnClickedButtonNextword:"_s},
        {CMiniHtmlDlg::IDC_SAVEWORD, u"OnBnClickedButtonSaveword:"_s},
        {CMiniHtmlDlg::IDC_DELWORD, u"OnBnClickedButtonDelword:"_s},
    };
    dlg.show();
    for (const auto& c : cases) {
        QToolButton* button = dlg.Button(c.id);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->toolTip().isEmpty());
        button->click();
        EXPECT_EQ(theApp.g_strWordBrowserCommand, c.command);
    }
    // Close hides the window and leaves the waiting command alone.
    dlg.Button(CMiniHtmlDlg::IDC_CLOSE)->click();
    EXPECT_TRUE(dlg.isHidden());
    EXPECT_EQ(theApp.g_strWordBrowserCommand, u"OnBnClickedButtonDelword:"_s);

    // Layout at the hover size: the buttons in a row at the top, the page below them.
    dlg.resize(500, 350);
    EXPECT_EQ(dlg.Button(CMiniHtmlDlg::IDC_NEXTWORD)->geometry(), QRect(25, 0, 24, 24));
    EXPECT_EQ(dlg.Button(CMiniHtmlDlg::IDC_CLOSE)->geometry(), QRect(470, 0, 24, 24));
    EXPECT_EQ(dlg.Browser()->geometry().top(), 25);
    EXPECT_EQ(dlg.Browser()->geometry().bottom(), 349);
}

TEST_F(WordPane, WordBrowserCommandsWrapRoundTheHistory)
{
    CMiniHtmlDlg dlg;
    theApp.g_dlgWordBrowser = &dlg;
    // An empty history: nothing is looked up or shown.
    EXPECT_TRUE(pane->ExecuteWordBrowserCommand(u"OnBnClickedButtonPreword:"_s));
    EXPECT_TRUE(pane->ExecuteWordBrowserCommand(u"OnBnClickedButtonNextword:"_s));
    EXPECT_TRUE(dlg.Browser()->RequestedUrl().isEmpty());
    EXPECT_TRUE(theApp.g_strCurWord.isEmpty());
    EXPECT_FALSE(pane->ExecuteWordBrowserCommand(u"playlist+OnBnClickedButtonPreword:"_s));

    theApp.g_strPopupLookup = u"true"_s; // as the hover look-up leaves it
    for (const QString& w : {u"cat"_s, u"zebra"_s, u"make"_s})
        pane->LookUpWord(w);
    theApp.g_nLookupHistoryIndex = 0;
    const struct
    {
        QString command;
        int index;
        QUrl shown;
    } steps[] = {
        {u"OnBnClickedButtonPreword:"_s, 2, EntryPageUrl()}, // the first wraps to the last
        {u"OnBnClickedButtonPreword:"_s, 1, SearchDictionaryAddress(u"zebra"_s)},
        {u"OnBnClickedButtonPreword:"_s, 0, EntryPageUrl()},
        {u"OnBnClickedButtonNextword:"_s, 1, SearchDictionaryAddress(u"zebra"_s)},
        {u"OnBnClickedButtonNextword:"_s, 2, EntryPageUrl()},
        {u"OnBnClickedButtonNextword:"_s, 0, EntryPageUrl()}, // the last wraps to the first
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.command.toStdString() + " to " + std::to_string(s.index));
        EXPECT_TRUE(pane->ExecuteWordBrowserCommand(s.command));
        EXPECT_EQ(theApp.g_nLookupHistoryIndex, s.index);
        EXPECT_EQ(theApp.g_strCurWord, theApp.g_arrLookupHistory.at(s.index));
        EXPECT_EQ(dlg.Browser()->RequestedUrl(), s.shown);
    }
    EXPECT_TRUE(Requested().isEmpty()); // the pane itself stayed as it was

    // Save and delete act on the current word.
    EXPECT_TRUE(pane->ExecuteWordBrowserCommand(u"OnBnClickedButtonSaveword:"_s));
    ExpectMessage(u"保存成功！"_s, 3);
    EXPECT_TRUE(pane->ExecuteWordBrowserCommand(u"OnBnClickedButtonDelword:"_s));
    ExpectMessage(u"删除成功！"_s, 3);
    EXPECT_TRUE(BookRows(theApp.g_strNewWordBookPath).isEmpty());

    // The small browser shows the entry page in the real engine.
    dlg.show();
    dlg.Navigate(theApp.g_strDictEntryPagePath);
    ASSERT_TRUE(WaitForLoad(dlg.Browser(), EntryPageUrl()));
    EXPECT_EQ(PageText(dlg.Browser()->page()), u"cat\n猫"_s);
    if (const QByteArray out = qgetenv("VELMORA_WORDBROWSER_PNG"); !out.isEmpty()) {
        QTest::qWait(500);
        dlg.grab().save(QString::fromLocal8Bit(out));
    }
}

// ---- The shipped dictionary ---------------------------------------------------------------------

TEST_F(WordPane, ShippedDictionaryFindsEveryWordOfTheSampleLesson)
{
    const QString program = QString::fromLocal8Bit(qgetenv("VELMORA_PROGRAM_DIR")) + u"/"_s;
    theApp.g_strBaseDictPath = program + u"AppData/BasicDict/theBaseDict.script"_s;
    ASSERT_TRUE(QFileInfo::exists(theApp.g_strBaseDictPath));
    CSqliteDb lesson;
    ASSERT_TRUE(lesson.Open(program + u"Playlist/Lesson01_Weekend.script"_s,
                            CSqliteDb::OpenMode::ReadOnly));
    QStringList words;
    static const QRegularExpression token(u"\\(([^():]+):\\d+:\\d+\\)"_s);
    for (const QString& table : {u"wordlist"_s, u"phaselist"_s}) {
        QueryResult r;
        ASSERT_TRUE(lesson.QueryAll(u"select * from "_s + table, r));
        for (int i = 0; i < r.rows; ++i) {
            words << CVelmoraApp::GetTableCell(&r, i, 0);
            // The forms in which the sentences use the word.
            for (auto it = token.globalMatch(CVelmoraApp::GetTableCell(&r, i, 1)); it.hasNext();)
                words << it.next().captured(1);
        }
    }
    words.removeDuplicates();
    ASSERT_GE(words.size(), 10);
    theApp.g_strPopupLookup = u"true"_s;
    for (const QString& word : words) {
        SCOPED_TRACE(word.toStdString());
        EXPECT_EQ(pane->LookUpWord(word), 1);
        EXPECT_EQ(theApp.g_strLookupResult, u"true"_s);
        EXPECT_EQ(theApp.g_strCurWord, word);
        EXPECT_TRUE(EntryBody().contains(word));
    }
}

} // namespace
