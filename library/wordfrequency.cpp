// The word-frequency index of the talk catalogue: how often the new-word book's words occur in
// each talk whose lesson lies in the library folder, per 1000 words of the talk.
#include "core/codepage.h"
#include "core/mediapaths.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "library/jobprogress.h"
#include "library/playlistpane.h"
#include "vocabulary/wordpages.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMessageMs = 5000;
const QString kOpenDataFailed = u"打开数据文件失败!"_s;
const QString kOpenCatalogueFailed = u"打开播放列表数据库失败！"_s;
const QString kProgressText = u"数据量较大，软件可能暂时没有反应，请不要关闭软件......%1%"_s;

// Leading decimal digits as a number, like atoi: "2000 words" is 2000, "n/a" is 0.
int LeadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == u'-' || t[end] == u'+'))
        ++end;
    while (end < t.size() && t[end].isDigit() && t[end].unicode() < 128)
        ++end;
    bool ok = false;
    const int value = t.left(end).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

int CPlayListPane::WordFrequencyIndex(int occurrences, int wordCount)
{
    if (wordCount < 1)
        return 0;
    return static_cast<int>(qint64(occurrences) * 1000 / wordCount);
}

bool CPlayListPane::LoadUnknownWords()
{
    m_arrUnknownWords.clear();
    m_unknownWordCounts.clear();
    m_bUnknownWordsLoaded = false;
    // A learner who never saved a word has no book yet: that is an empty book.
    if (!QFileInfo::exists(theApp.g_strNewWordBookPath)) {
        m_bUnknownWordsLoaded = true;
        return true;
    }
    CSqliteDb db;
    if (!db.OpenBounded(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadWrite)) {
        theApp.ShowTimedMessage(kOpenDataFailed, u"error"_s, kMessageMs);
        return false;
    }
    // The learner's own book: its read stays stoppable, but is not cut by the time of a lesson
    // read, which a large book on a busy machine can take.
    if (m_pJobStop != nullptr)
        db.BoundWork(kReadWorkSteps, m_pJobStop->Check(), kOwnReadWorkMs);
    CSqliteStatement query(db, u"select stroriginalword from tablename ;"_s);
    int rc = query.IsValid() ? query.Step() : SQLITE_ERROR;
    for (; rc == SQLITE_ROW && IsWithinBookBound(m_arrUnknownWords.size() + 1); rc = query.Step())
        m_arrUnknownWords.append(query.ColumnText(0).trimmed());
    if (rc != SQLITE_DONE) {
        // A damaged book, or one larger than a read takes, must not turn every index into 0.
        m_arrUnknownWords.clear();
        theApp.ShowTimedMessage(rc == SQLITE_ROW ? BookTooLargeText() : kOpenDataFailed, u"error"_s,
                                kMessageMs);
        return false;
    }
    // A word held twice counts twice for each occurrence, as the pair count of the old
    // program did; the multiplicity per word gives the same numbers without the double loop.
    for (const QString& word : std::as_const(m_arrUnknownWords))
        ++m_unknownWordCounts[word];
    m_bUnknownWordsLoaded = true;
    return true;
}

bool CPlayListPane::LoadTalkWordCounts()
{
    m_arrTalkList.clear();
    m_arrTalkIntros.clear();
    m_arrSpeakerIntros.clear();
    CSqliteDb db;
    if (!db.OpenBounded(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadWrite)) {
        theApp.ShowTimedMessage(kOpenCatalogueFailed, u"error"_s, kMessageMs);
        return false;
    }
    if (m_pJobStop != nullptr)
        db.BoundWork(kReadWorkSteps, m_pJobStop->Check());
    CSqliteStatement query(db, u"select * from tablename ;"_s);
    if (!query.IsValid() || query.ColumnCount() < 9) {
        theApp.ShowTimedMessage(kOpenCatalogueFailed, u"error"_s, kMessageMs);
        return false;
    }
    const bool intros = query.ColumnCount() >= 12;
    int rc = query.Step();
    for (; rc == SQLITE_ROW && m_arrTalkIntros.size() < kMaxReadRows; rc = query.Step()) {
        const QString id = query.ColumnText(0);
        m_arrTalkList << query.ColumnText(8) << id << query.ColumnText(2);
        m_arrTalkIntros.append(id + u"+"_s + (intros ? query.ColumnText(10) : QString()));
        m_arrSpeakerIntros.append(intros ? query.ColumnText(11) : QString());
    }
    if (rc != SQLITE_DONE) {
        m_arrTalkList.clear();
        theApp.ShowTimedMessage(kOpenCatalogueFailed, u"error"_s, kMessageMs);
        return false;
    }
    return true;
}

int CPlayListPane::CountUnknownWordsInTalk(const QString& lessonPath)
{
    CSqliteDb db;
    // A lesson comes from outside: only stored rows are read, and nothing is written.
    if (!db.OpenLesson(lessonPath, {u"wordlist"_s})) {
        theApp.ShowTimedMessage(kOpenDataFailed, u"error"_s, kMessageMs);
        return 0;
    }
    // Within a rebuild the window keeps painting and the cancel button answers while a
    // lesson is read; the read ends within its bound however slow its rows are.
    if (m_pJobStop != nullptr)
        db.BoundWork(kReadWorkSteps, m_pJobStop->Check());
    CSqliteStatement query(db, u"select stroriginalword from wordlist ;"_s);
    int count = 0;
    int rows = 0;
    qint64 bytes = 0;
    int rc = query.IsValid() ? query.Step() : SQLITE_ERROR;
    for (; rc == SQLITE_ROW && ++rows <= kMaxReadRows && (bytes += query.ColumnBytes(0)) <=
                                                             kMaxReadBytes;
         rc = query.Step()) {
        const QString word = query.ColumnText(0).trimmed();
        // One-byte words never count.
        if (Cp936Length(word) > 1)
            count += m_unknownWordCounts.value(word);
    }
    if (m_bRebuildCancelled)
        return 0;
    // A list longer or larger than a read takes counts as unreadable, never as the whole list.
    if (rc != SQLITE_DONE) {
        theApp.ShowTimedMessage(kOpenDataFailed, u"error"_s, kMessageMs);
        return 0;
    }
    return count;
}

CPlayListPane::RebuildResult CPlayListPane::RebuildWordFrequencyIndex()
{
    if (m_bRebuildRunning)
        return RebuildResult::Failed;
    m_bRebuildRunning = true;
    m_bRebuildCancelled = false;
    struct Running
    {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_bRebuildRunning};
    // A quit asked for while the rebuild runs (the window's close, SIGTERM) stops it, so the
    // program's close sequence runs at once instead of after every lesson.
    const CReadStop stop(&m_bRebuildCancelled, QEventLoop::AllEvents, &m_pJobStop);

    ListScriptFiles(theApp.g_strPlaylistFolder);
    QStringList lessons;
    for (const QString& path : std::as_const(m_arrFileList))
        if (path.endsWith(u".script"_s))
            lessons.append(path);
    // The progress window is up before the first read lets the event loop turn: it keeps
    // every other window from taking input meanwhile.
    auto progress = std::make_unique<CJobProgress>(int(lessons.size()), &m_bRebuildCancelled);
    if (!LoadUnknownWords() || !LoadTalkWordCounts())
        return m_bRebuildCancelled ? RebuildResult::Cancelled : RebuildResult::Failed;
    // The new indices are kept until the end: the catalogue changes all at once or not at all.
    QList<std::pair<QString, int>> updates;
    const int total = int(lessons.size());
    for (int i = 0; i < total; ++i) {
        // The window keeps painting and the cancel button answers between lessons.
        if (!progress->Step(i, kProgressText.arg(qint64(i) * 100 / total)))
            return RebuildResult::Cancelled;
        const int occurrences = CountUnknownWordsInTalk(lessons[i]);
        if (m_bRebuildCancelled)
            return RebuildResult::Cancelled;
        const QString media = ReplaceFinalSuffix(FileNamePart(lessons[i]).toString(), u".mp4"_s);
        // Entries come in threes: media name, id, word count; a lesson without a talk is skipped.
        for (qsizetype at = 0; at + 2 < m_arrTalkList.size(); at += 3)
            if (m_arrTalkList[at] == media) {
                const int wordCount = LeadingNumber(m_arrTalkList[at + 2]);
                updates.append({m_arrTalkList[at + 1], WordFrequencyIndex(occurrences, wordCount)});
                break;
            }
        emit rebuildProgress(i + 1, total);
    }
    if (!progress->Step(total, kProgressText.arg(100)))
        return RebuildResult::Cancelled;
    progress.reset();
    if (updates.isEmpty())
        return RebuildResult::Done;

    CSqliteDb db;
    if (!db.Open(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadWrite) ||
        !db.Exec(u"begin immediate;"_s)) {
        theApp.ShowTimedMessage(kOpenCatalogueFailed, u"error"_s, kMessageMs);
        return RebuildResult::Failed;
    }
    CSqliteStatement update(db, u"update tablename set wordfrq = ?1 where id = ?2;"_s);
    bool ok = update.IsValid();
    for (const auto& [id, index] : std::as_const(updates)) {
        if (!ok)
            break;
        ok = update.Bind(1, qint64(index)) && update.Bind(2, id) && update.Run() &&
             update.Reset();
    }
    if (!ok || !db.Exec(u"commit;"_s)) {
        db.Exec(u"rollback;"_s);
        theApp.ShowTimedMessage(kOpenCatalogueFailed, u"error"_s, kMessageMs);
        return RebuildResult::Failed;
    }
    return RebuildResult::Done;
}
