// The new-word book as a word-list text file: export, import and clearing the book.
#include "vocabulary/wordmanagementview.h"

#include "core/codepage.h"
#include "core/subtitlereaders.h"
#include "core/ui/progressdlg.h"
#include "core/ui/textprogressctrl.h"
#include "core/wholefile.h"
#include "core/workfiles.h"
#include "vocabulary/busyfilenotice.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/wordpages.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A word list is a few megabytes at most; anything far larger is not one.
constexpr qint64 kMaxWordListBytes = 64 * 1024 * 1024;

// The book's column holds a word of up to 255 bytes.
constexpr int kMaxWordBytes = 255;

const QString kOpenBookFailed = u"打开生词库失败！"_s;
const QString kExportOntoBook = u"不能导出到生词库文件本身！"_s;
const QString kBookFull =
    u"生词库最多保存%1个单词，导入后会超过，没有导入任何单词。"_s.arg(kMaxBookWords);

// Text files hold no control characters besides tabs and line ends; a file that does is binary.
bool LooksBinary(QStringView text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f';
    });
}

bool HasUtf16Bom(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

} // namespace

bool CWordManagementView::ReadWordListFile(const QString& path, QStringList& words, QString& error,
                                           int& unreadableLines)
{
    words.clear();
    unreadableLines = 0;
    const QFileInfo info(path);
    QByteArray bytes;
    switch (ReadTextFileBytes(path, kMaxWordListBytes, bytes)) {
    case TextFileRead::Read:
        break;
    case TextFileRead::TooLarge:
        error = u"文件“%1”太大，不是生词表。"_s.arg(info.fileName());
        return false;
    case TextFileRead::Unopenable:
    case TextFileRead::Failed:
        error = u"无法打开文件“%1”。"_s.arg(info.fileName());
        return false;
    }
    if (bytes.contains('\0') && !HasUtf16Bom(bytes)) {
        error = u"文件“%1”不是文本文件，没有导入任何单词。"_s.arg(QFileInfo(path).fileName());
        return false;
    }
    // Line by line: a list of empty lines, or one huge line, is never split or copied whole.
    // One word more than the book takes tells the import that there are too many; the rest of
    // the file is still looked through, so that a binary file is refused as such.
    bool binary = false;
    bool first = true;
    ForEachLegacyLine(bytes, [&](QStringView line) {
        if (first && line.startsWith(QChar(0xFEFF)))
            line = line.sliced(1);
        first = false;
        if (LooksBinary(line)) {
            binary = true;
            return false;
        }
        const QStringView word = CSubtitleReaders::TrimBlanks(line);
        if (Cp936Length(word) < 3)
            return true;
        // A line that is no text in the file's encoding would go into the book as garbage, and
        // one longer than the book keeps a word is no word.
        if (IsUnsoundText(word) || Cp936Length(word) > kMaxWordBytes)
            ++unreadableLines;
        else if (words.size() <= kMaxReadRows)
            words.append(word.toString());
        return true;
    });
    if (binary) {
        words.clear();
        error = u"文件“%1”不是文本文件，没有导入任何单词。"_s.arg(QFileInfo(path).fileName());
        return false;
    }
    return true;
}

bool CWordManagementView::ExportBook(const QString& path)
{
    // The book's text in place of the book, under whatever name the learner chose for it, would
    // lose every word.
    if (SameFile(path, theApp.g_strNewWordBookPath)) {
        theApp.ShowTimedMessage(kExportOntoBook, u"error"_s, 5000);
        return false;
    }
    // The chosen file is replaced only by an export of the whole book: a book that cannot be
    // read, or that another program holds past the wait, leaves the file as the learner had it.
    // The book is opened as the saves open it, so that SQLite rolls back what a killed writer
    // left in its journal; a FIFO or a folder in its place is not opened at all.
    const CBusyFileNotice notice(this, CBusyFileNotice::BookText());
    CSqliteDb db;
    if (!QFileInfo(theApp.g_strNewWordBookPath).isFile() ||
        !OpenBook(db, CSqliteDb::OpenMode::ReadWrite)) {
        theApp.ShowTimedMessage(kOpenBookFailed, u"error"_s, 5000);
        return false;
    }
    QueryResult rows;
    if (!db.QueryAll(u"select stroriginalword from tablename ;"_s, rows)) {
        // A book larger than a read takes is not exported in part; a busy one is not damaged.
        theApp.ShowTimedMessage(db.WasCut()      ? BookTooLargeText()
                                : db.IsDamaged() ? BookDamagedText()
                                                 : kOpenBookFailed,
                                u"error"_s, 5000);
        return false;
    }
    db.Close();
    QByteArray out;
    for (int r = 0; r < rows.rows; ++r) {
        const QString word = AsciiTrimmed(CDetailWordPane::GetCell(&rows, r, 0));
        if (Cp936Length(word) >= 2)
            out += word.toUtf8() + '\n';
    }
    if (!WriteWholeFile(path, out)) {
        theApp.ShowTimedMessage(u"无法写入文件“%1”。"_s.arg(QFileInfo(path).fileName()), u"error"_s,
                                5000);
        return false;
    }
    return true;
}

void CWordManagementView::OnExportWord()
{
    // Asked while a save waits for the book: after it, with the dialogs and the wait of its own.
    if (CBusyFileNotice::PutOffWhileWaiting(this, [this] { OnExportWord(); }))
        return;
    const QString path = m_chooseExportFile ? m_chooseExportFile() : QString();
    if (path.isEmpty())
        return;
    if (ExportBook(path) && theApp.m_openUrl)
        theApp.m_openUrl(QUrl::fromLocalFile(path));
}

int CWordManagementView::ImportFile(const QString& path)
{
    QStringList words;
    QString error;
    int unreadable = 0;
    if (!ReadWordListFile(path, words, error, unreadable)) {
        theApp.ShowTimedMessage(error, u"error"_s, 5000);
        return -1;
    }
    // The book takes no more words than a read of it can take whole.
    if (!IsWithinBookBound(words.size())) {
        theApp.ShowTimedMessage(kBookFull, u"error"_s, 5000);
        return -1;
    }
    // A first import makes the book, as the first saved word does.
    const CBusyFileNotice notice(this, CBusyFileNotice::BookText());
    CSqliteDb db;
    if (!OpenBook(db, CSqliteDb::OpenMode::ReadWriteCreate) ||
        !db.Exec(u"create table if not exists tablename(stroriginalword varchar(255) "
                 "primary key)"_s)) {
        theApp.ShowTimedMessage(kOpenBookFailed, u"error"_s, 5000);
        return -1;
    }
    const int n = int(words.size());
    std::unique_ptr<CProgressDlg> progress;
    if (n > 0) {
        progress = std::make_unique<CProgressDlg>();
        progress->Begin(n);
    }
    // One transaction: the book gets all the new words or, on an error, none of them.
    int imported = 0;
    bool failed = !db.Exec(u"begin immediate"_s);
    {
        CSqliteStatement insert(db, u"insert into tablename(stroriginalword) values(?1)"_s);
        failed = failed || !insert.IsValid();
        int shownPercent = -1;
        for (int i = 0; i < n && !failed; ++i) {
            insert.Reset();
            insert.Bind(1, StoredWordForm(words[i]));
            const int rc = insert.Step();
            if (rc == SQLITE_DONE)
                ++imported;
            else if ((rc & 0xFF) != SQLITE_CONSTRAINT)
                failed = true; // a word already in the book is only skipped
            const int percent = int(qint64(i) * 100 / n);
            if (percent != shownPercent) {
                shownPercent = percent;
                progress->Progress()->SetPos(i);
                progress->Progress()->SetWindowText(
                    (n > 200 ? u"数据量较大，软件可能暂时没有反应，请不要关闭软件......%1%"_s
                             : u"正在保存数据......%1%"_s)
                        .arg(percent));
            }
        }
    }
    bool full = false;
    if (!failed) {
        QueryResult count;
        failed = !db.QueryAll(u"select count(*) from tablename"_s, count) || count.rows != 1;
        full = !failed && !IsWithinBookBound(count.cells.value(1).toLongLong());
    }
    if (full) {
        db.Exec(u"rollback"_s);
        progress.reset();
        theApp.ShowTimedMessage(kBookFull, u"error"_s, 5000);
        return -1;
    }
    if (!failed)
        failed = !db.Exec(u"commit"_s);
    if (failed) {
        db.Exec(u"rollback"_s);
        progress.reset();
        theApp.ShowTimedMessage(u"导入失败，生词库没有改变：%1"_s.arg(db.ErrorText()), u"error"_s,
                                5000);
        return -1;
    }
    db.Close();
    progress.reset();
    QString message = u"共导入了%1个单词!"_s.arg(imported);
    if (unreadable > 0)
        message += u"（%1行无法识别，已跳过）"_s.arg(unreadable);
    theApp.ShowTimedMessage(message, u"msg"_s, 5000);
    return imported;
}

void CWordManagementView::OnImportWord()
{
    if (CBusyFileNotice::PutOffWhileWaiting(this, [this] { OnImportWord(); }))
        return;
    const QString path = m_chooseImportFile ? m_chooseImportFile() : QString();
    if (path.isEmpty()) {
        theApp.ShowTimedMessage(u"共导入了%1个单词!"_s.arg(0), u"msg"_s, 5000);
    } else if (ImportFile(path) < 0) {
        return;
    }
    OnUnkownWord();
}

void CWordManagementView::OnDeleteAllWord()
{
    if (CBusyFileNotice::PutOffWhileWaiting(this, [this] { OnDeleteAllWord(); }))
        return;
    if (m_confirm && m_confirm(u"您确定要清空生词库吗？"_s)) {
        const CBusyFileNotice notice(this, CBusyFileNotice::BookText());
        CSqliteDb db;
        if (!OpenBook(db, CSqliteDb::OpenMode::ReadWrite)) {
            theApp.ShowTimedMessageCode(1, u"打开数据库失败！"_s, 3);
            return;
        }
        if (db.Exec(u"delete  from  tablename;"_s))
            theApp.ShowTimedMessageCode(3, u"成功删除全部生词！"_s, 3);
        else
            theApp.ShowTimedMessageCode(1, u"删除生词失败！"_s, 3);
    }
    OnUnkownWord();
}
