// The new-word book commands of the word-detail pane.
#include "vocabulary/detailwordpane.h"

#include "vocabulary/busyfilenotice.h"
#include "vocabulary/wordpages.h"

#include <sqlite3.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMsgSaved = u"保存成功！"_s;
constexpr int kNoticeMs = 3000;

enum class Insert { Saved, Duplicate, Full, Damaged, Failed };

// The book is made when it is new; an existing file is only ever read and written as a database,
// so a damaged one is left as it is.
bool EnsureBookTable(CSqliteDb& db)
{
    return db.Exec(
        u"create table if not exists tablename(stroriginalword varchar(255) primary key)"_s);
}

bool IsDuplicate(CSqliteDb& db, const QString& stored)
{
    QueryResult rows;
    return db.QueryAll(u"select stroriginalword from tablename where stroriginalword = ?1"_s,
                       {stored}, rows) &&
           rows.rows >= 1;
}

Insert InsertWord(CSqliteDb& db, const QString& word)
{
    auto failed = [&db] { return db.IsDamaged() ? Insert::Damaged : Insert::Failed; };
    if (!EnsureBookTable(db))
        return failed();
    const QString stored = StoredWordForm(word);
    // The count and the insert under one write lock: two programs saving at once cannot take
    // the book past its bound between them.
    if (!db.Exec(u"begin immediate"_s))
        return failed();
    Insert outcome = Insert::Failed;
    QueryResult count;
    if (IsDuplicate(db, stored)) {
        outcome = Insert::Duplicate;
    } else if (!db.QueryAll(u"select count(*) from tablename"_s, count) || count.rows != 1) {
        outcome = failed();
    } else if (!IsWithinBookBound(count.cells.value(1).toLongLong() + 1)) {
        outcome = Insert::Full;
    } else {
        CSqliteStatement insert(db, u"insert into tablename(stroriginalword) values(?1)"_s);
        outcome = insert.IsValid() && insert.Bind(1, stored) && insert.Step() == SQLITE_DONE
                      ? Insert::Saved
                      : failed();
    }
    if (outcome == Insert::Saved && !db.Exec(u"commit"_s))
        outcome = failed();
    if (outcome != Insert::Saved)
        db.Exec(u"rollback"_s);
    return outcome;
}

// A save with what the window shows while it waits; nothing when the book cannot be opened.
std::optional<Insert> SaveToBook(QWidget* near, const QString& word)
{
    const CBusyFileNotice notice(near, CBusyFileNotice::BookText());
    CSqliteDb db;
    if (!OpenBook(db, CSqliteDb::OpenMode::ReadWriteCreate))
        return std::nullopt;
    return InsertWord(db, word);
}

void ShowBookDamaged()
{
    theApp.ShowTimedMessage(BookDamagedText(), u"error"_s, kNoticeMs);
}

// A save that failed is told whether or not the caller asked for quiet.
void ReportSaveFailure(Insert outcome)
{
    if (outcome == Insert::Damaged)
        ShowBookDamaged();
    else if (outcome == Insert::Full)
        theApp.ShowTimedMessage(
            u"生词库最多保存%1个单词，已经存满，这个单词没有保存。"_s.arg(kMaxBookWords),
            u"error"_s, kNoticeMs);
    else
        theApp.ShowTimedMessage(u"保存失败！"_s, u"error"_s, kNoticeMs);
}

} // namespace

void CDetailWordPane::OnSaveWord()
{
    // The word current when the save is asked, whatever is looked up while it waits.
    const QString word = theApp.g_strCurWord;
    if (AsciiTrimmed(word).isEmpty())
        return; // nothing looked up yet
    if (!CBusyFileNotice::PutOffWhileWaiting(this, [this, word] { SaveCurrentWord(word); }))
        SaveCurrentWord(word);
}

void CDetailWordPane::SaveCurrentWord(const QString& word)
{
    const std::optional<Insert> saved = SaveToBook(this, word);
    if (!saved)
        return;
    const Insert outcome = *saved;
    if (outcome == Insert::Saved)
        theApp.ShowTimedMessage(kMsgSaved, u"msg"_s, kNoticeMs);
    else if (outcome == Insert::Duplicate)
        theApp.ShowTimedMessage(u"保存失败，该单词已经存在于生词库中！"_s, u"warning"_s, kNoticeMs);
    else
        ReportSaveFailure(outcome);
}

void CDetailWordPane::OnDeleteWord()
{
    // As the save: the word is taken before the book may keep the delete waiting.
    const QString word = theApp.g_strCurWord;
    if (!CBusyFileNotice::PutOffWhileWaiting(this, [this, word] { DeleteBookWord(word); }))
        DeleteBookWord(word);
}

void CDetailWordPane::DeleteBookWord(const QString& word)
{
    const CBusyFileNotice notice(this, CBusyFileNotice::BookText());
    CSqliteDb db;
    if (!OpenBook(db, CSqliteDb::OpenMode::ReadWrite))
        return;
    CSqliteStatement del(db, u"delete from tablename where stroriginalword = ?1"_s);
    if (del.IsValid() && del.Bind(1, StoredWordForm(word)) && del.Step() == SQLITE_DONE)
        theApp.ShowTimedMessage(u"删除成功！"_s, u"msg"_s, kNoticeMs);
    else if (db.IsDamaged())
        ShowBookDamaged();
    else
        theApp.ShowTimedMessage(u"删除失败！"_s, u"error"_s, kNoticeMs);
}

void CDetailWordPane::SaveWordToBook(QString word)
{
    word = AsciiTrimmed(word);
    // The flag is this save's alone, taken before it may wait: one set meanwhile is the next
    // save's.
    const bool quiet = !theApp.g_strQuietSave.isEmpty();
    theApp.g_strQuietSave.clear();
    if (word.isEmpty())
        return;
    if (!CBusyFileNotice::PutOffWhileWaiting(this,
                                             [this, word, quiet] { SaveGivenWord(word, quiet); }))
        SaveGivenWord(word, quiet);
}

void CDetailWordPane::SaveGivenWord(const QString& word, bool quiet)
{
    const std::optional<Insert> saved = SaveToBook(this, word);
    if (!saved)
        return;
    const Insert outcome = *saved;
    if (outcome == Insert::Saved) {
        if (!quiet)
            theApp.ShowTimedMessage(kMsgSaved, u"msg"_s, kNoticeMs);
    } else if (outcome == Insert::Duplicate) {
        if (!quiet)
            theApp.ShowTimedMessageCode(2, u"当前词汇已经存在于生词库中。"_s, 3);
    } else {
        ReportSaveFailure(outcome);
    }
}
