#include "core/transcriptloader.h"

#include "core/codepage.h"
#include "core/mediapaths.h"
#include "core/sqlitedb.h"
#include "core/transcriptviewhooks.h"
#include "core/utf8decode.h"
#include "core/velmora.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <climits>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kOpenFailedMessage = u"打开播放数据文件失败!"_s;
const QString kTooLongMessage = u"字幕超过3000句，只载入了前3000句。"_s;
const QString kTooLargeMessage = u"播放数据文件太大（超过64MB），无法载入!"_s;
const QString kLineTooLongMessage =
    u"字幕文件的行太长（超过%1个字符），无法载入!"_s.arg(CSubtitleReaders::kMaxLineChars);
const QString kNoSubtitle = u"No Subtitle!"_s;

// Foreign text as stored, in one pass: "*" to "'", an em dash to "--", and markup to as many
// dashes ("<i>", "</i>", "0000,,", "0000,", "\\N", "{\\r}"), CR LF to LF. What they write
// can start no other match, and no two matches overlap, so one pass reads as the replacements
// one after the other did.
QString ScriptForeignText(const QString& text)
{
    static const struct
    {
        QStringView from;
        QStringView to;
    } kReplacements[] = {
        {u"<i>", u"---"},      {u"</i>", u"----"}, {u"0000,,", u"------"}, {u"0000,", u"-----"},
        {u"\\N", u"--"},     {u"{\\r}", u"----"}, {u"\r\n", u"\n"},
    };
    QString out;
    out.reserve(text.size() + 1);
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size();) {
        const QChar c = view[i];
        if (c == u'*') {
            out += u'\'';
            ++i;
            continue;
        }
        if (c == u'\u2014') {
            out += u"--";
            ++i;
            continue;
        }
        bool replaced = false;
        if (c == u'<' || c == u'0' || c == u'\\' || c == u'{' || c == u'\r') {
            for (const auto& r : kReplacements) {
                if (view.sliced(i).startsWith(r.from)) {
                    out += r.to;
                    i += r.from.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += view[i++];
    }
    // Sentence i must stay line i of the transcript: one line feed ends every text.
    if (!out.endsWith(u'\n'))
        out += u'\n';
    return out;
}

QString ScriptChineseText(QString text)
{
    for (QChar& c : text)
        if (c == u'*')
            c = u'\'';
    if (text.contains(u'\u2014'))
        text.replace(u"\u2014"_s, u"--"_s);
    CSubtitleReaders::RemoveMarkup(text);
    if (text == u"tmpchntxt")
        text.clear();
    return text;
}

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Sentence i must be line i of the transcript: a break inside a sentence's text (a line feed, a
// lone carriage return, a Unicode line or paragraph separator) becomes a blank, and the text
// ends with one line feed when `endWithLineFeed` (or when it ended with a break already).
QString OneLine(QString text, bool endWithLineFeed)
{
    // Nearly every text holds no break, or only the line feed that ends it: one vector search
    // tells, and the text is then kept as it is.
    const qsizetype n = text.size();
    const qsizetype first = CSubtitleReaders::FindLineBreak(text);
    qsizetype run = first;
    while (run < n && IsLineBreak(text.at(run)))
        ++run;
    if (run == n) {
        if (first == n) {
            if (endWithLineFeed)
                text += u'\n';
        } else if (first != n - 1 || text.at(first) != u'\n') {
            text.truncate(first);
            text += u'\n';
        }
        return text;
    }
    qsizetype end = n;
    while (end > 0 && IsLineBreak(text.at(end - 1)))
        --end;
    const bool hadBreak = end < text.size();
    text.truncate(end);
    if (text.contains(u'\r'))
        text.replace(u"\r\n"_s, u" "_s);
    for (QChar& c : text)
        if (IsLineBreak(c))
            c = u' ';
    if (endWithLineFeed || hadBreak)
        text += u'\n';
    return text;
}

} // namespace

CTranscriptLoader::CTranscriptLoader(CVelmoraApp& app, CTranscriptViewHooks& view)
    : m_app(app), m_view(view)
{
}

bool CTranscriptLoader::FormatForPath(const QString& path, Format& format)
{
    const QString suffix = FinalSuffix(path).toString().toLower();
    if (suffix == u".script")
        format = Format::ScriptLesson;
    else if (suffix == u".srt")
        format = Format::Srt;
    else if (suffix == u".ass" || suffix == u".ssa")
        format = Format::Ass;
    else if (suffix == u".lrc")
        format = Format::Lrc;
    else
        return false;
    return true;
}

TranscriptLoadResult CTranscriptLoader::LoadSubtitles()
{
    const QString path = m_app.g_strCurSubtitlePath;
    Format format{};
    if (!FormatForPath(path, format))
        return {};
    return LoadSubtitleFile(path, format);
}

TranscriptLoadResult CTranscriptLoader::LoadSubtitleFile(const QString& path, Format format)
{
    if (format == Format::ScriptLesson)
        return LoadScriptLesson(path);
    BeginLoad();
    QByteArray bytes;
    switch (ReadTextFileBytes(path, kMaxFileBytes, bytes)) {
    case TextFileRead::Read:
        return ReadSubtitleBytes(bytes, format);
    case TextFileRead::TooLarge:
        return FailLoad(kTooLargeMessage);
    case TextFileRead::Unopenable:
    case TextFileRead::Failed:
        break;
    }
    return FailLoad();
}

TranscriptLoadResult CTranscriptLoader::LoadSubtitleBytes(const QByteArray& bytes, Format format)
{
    if (format == Format::ScriptLesson)
        return {}; // a database is read from its file
    BeginLoad();
    if (bytes.size() > kMaxFileBytes)
        return FailLoad(kTooLargeMessage);
    return ReadSubtitleBytes(bytes, format);
}

TranscriptLoadResult CTranscriptLoader::ReadSubtitleBytes(const QByteArray& bytes, Format format)
{
    // UTF-8 decodes in one pass; other bytes (UTF-16's byte-order marks are never UTF-8) take the
    // slow way.
    QString text;
    if (!DecodeWellFormedUtf8(bytes, text))
        text = DecodeLegacyText(bytes);
    SubtitleSentences read;
    switch (format) {
    case Format::Srt:
        read = CSubtitleReaders::ReadSrt(text);
        break;
    case Format::Ass:
        read = CSubtitleReaders::ReadAss(text);
        break;
    case Format::Lrc:
        read = CSubtitleReaders::ReadLrc(text);
        break;
    case Format::ScriptLesson:
        break;
    }
    m_truncated = read.truncated;
    // The transcript and the lists grow once.
    const size_t taken = std::min(read.sentences.size(), size_t(kMaxSentences));
    qsizetype textSize = 0;
    for (size_t i = 0; i < taken; ++i)
        textSize += read.sentences[i].foreign.size() + 1;
    m_text.reserve(textSize);
    m_app.ForeignLines.reserve(qsizetype(taken));
    m_app.ChineseLines.reserve(qsizetype(taken));
    int32_t index = 0;
    for (SubtitleSentence& s : read.sentences) {
        SentenceRecord record;
        record.linecnt = index++;
        record.starttime = s.starttime;
        record.endtime = s.endtime;
        s.foreign += u'\n';
        s.chinese += u'\n';
        if (!AddSentence(record, std::move(s.foreign), std::move(s.chinese), s.oneLine))
            break;
    }
    // A file that shows nothing only because its lines pass the bound says so.
    if (m_app.ForeignLines.isEmpty() && read.longLines)
        return FailLoad(kLineTooLongMessage);
    return EndLoad(m_app.ForeignLines.isEmpty() ? TranscriptLoadResult::Status::NoSentences
                                                : TranscriptLoadResult::Status::Loaded);
}

TranscriptLoadResult CTranscriptLoader::LoadScriptLesson(const QString& path)
{
    BeginLoad();
    const QFileInfo info(path);
    if (info.isFile() && info.size() > kMaxFileBytes)
        return FailLoad(kTooLargeMessage);
    CSqliteDb db;
    // A lesson comes from outside: only stored rows are read, and nothing is written.
    if (!db.OpenLesson(path, {u"tablename"_s}))
        return FailLoad();

    CSqliteStatement query(db, u"select linecnt,starttime,endtime,fgnstartpos,fgntxtlen,"
                               u"chnstartpos,chntxtlen,fgntxt,chntxt from tablename"_s);
    if (!query.IsValid())
        return EndLoad(TranscriptLoadResult::Status::NotATranscript);
    int rc = 0;
    qint64 bytes = 0;
    while ((rc = query.Step()) == SQLITE_ROW) {
        // The budget is for text: an integer's bytes would be its text form, made for the count.
        for (int c = 0; c < 9; ++c) {
            if (c >= 7 || !query.ColumnIsInteger(c))
                bytes += query.ColumnBytes(c);
        }
        if (bytes > kMaxLessonTextBytes)
            break;
        SentenceRecord r;
        int32_t* fields[] = {&r.linecnt,   &r.starttime,   &r.endtime,  &r.fgnstartpos,
                             &r.fgntxtlen, &r.chnstartpos, &r.chntxtlen};
        // Numbers stored as integers are read as such; text in a number column is read for
        // its leading integer, as before.
        for (int c = 0; c < 7; ++c)
            *fields[c] = query.ColumnIsInteger(c)
                             ? int32_t(std::clamp<qint64>(query.ColumnInt64(c), INT32_MIN,
                                                          INT32_MAX))
                             : CSubtitleReaders::LeadingInt(query.ColumnText(c));
        if (!AddSentence(r, ScriptForeignText(query.ColumnText(7)),
                         ScriptChineseText(query.ColumnText(8))))
            break;
    }
    // A read stopped by a bound (its bytes, a value's size, its steps or time) is no lesson
    // that can be shown; a damaged file yields no sentence, as a whole-table query fails.
    if (bytes > kMaxLessonTextBytes || rc == SQLITE_TOOBIG || rc == SQLITE_INTERRUPT ||
        db.WorkStopped()) {
        DropSentences();
        return FailLoad();
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        DropSentences();
        return EndLoad(TranscriptLoadResult::Status::NotATranscript);
    }
    if (m_app.ForeignLines.isEmpty())
        return EndLoad(TranscriptLoadResult::Status::NoSentences);
    return EndLoad(TranscriptLoadResult::Status::Loaded);
}

void CTranscriptLoader::DropSentences()
{
    m_app.ResetSentenceTable();
    m_text.clear();
    m_truncated = false;
}

void CTranscriptLoader::BeginLoad()
{
    m_view.SetUnwrappedLineWidth();
    m_view.ClearLessonMarks();
    m_app.ResetSentenceTable();
    // The exercise takes its sentences from the table: they are built again for this lesson.
    m_app.g_strExerciseSentencesBuilt.clear();
    m_text.clear();
    m_truncated = false;
}

bool CTranscriptLoader::AddSentence(const SentenceRecord& record, QString foreign, QString chinese,
                                    bool oneLine)
{
    const qsizetype i = m_app.ForeignLines.size();
    if (i >= kMaxSentences) {
        m_truncated = true;
        return false;
    }
    m_app.SentenceRecords[size_t(i)] = record;
    if (!oneLine) {
        foreign = OneLine(std::move(foreign), true);
        chinese = OneLine(std::move(chinese), false);
    }
    m_text += foreign;
    m_app.ForeignLines.append(std::move(foreign));
    m_app.ChineseLines.append(std::move(chinese));
    return true;
}

TranscriptLoadResult CTranscriptLoader::EndLoad(TranscriptLoadResult::Status status)
{
    m_app.g_nSentenceCount = int(m_app.ForeignLines.size());
    // The texts as they are, so that the "script" layout shows the same characters at the same
    // places; only the last line feed goes, and a blank sentence keeps its empty line.
    QString text = std::move(m_text);
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (CSubtitleReaders::TrimBlanks(text).isEmpty())
        text = kNoSubtitle;
    m_text.clear();
    m_view.SetTranscriptText(text);
    m_view.ApplyTextFormat();
    m_app.g_strTranscriptLoaded = u"true"_s;
    m_view.StartPositionTimer();
    if (m_truncated)
        m_app.ShowTimedMessage(kTooLongMessage, u"warning"_s, 5000);
    return {status, m_app.g_nSentenceCount, m_truncated};
}

TranscriptLoadResult CTranscriptLoader::FailLoad()
{
    return FailLoad(kOpenFailedMessage);
}

TranscriptLoadResult CTranscriptLoader::FailLoad(const QString& message)
{
    // The table is already empty; the view must not go on showing the lesson it replaced.
    m_app.ShowTimedMessage(message, u"error"_s, 5000);
    m_view.SetTranscriptText(kNoSubtitle);
    m_view.ApplyTextFormat();
    return {TranscriptLoadResult::Status::OpenFailed, 0, false};
}
