// Lesson transcripts exported for use outside the program: the dialogue text (numbered
// paragraphs of foreign sentences, each followed by its Chinese line) and LRC files.
#include "core/codepage.h"
#include "core/mediapaths.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "core/wholefile.h"
#include "library/jobprogress.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <optional>

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMessageMs = 5000;
constexpr int kParagraphBytes = 130;
const QString kOpenDataFailed = u"打开数据文件失败!"_s;
const QString kLessonMissing = u"字幕文件不存在！"_s;

QString Banner()
{
    return QString(64, u'*') + u"\n"_s;
}

// "*" is how the lesson database keeps "'".
QString Stored(QString text)
{
    text.replace(u'*', u'\'');
    text.remove(u'\r');
    return text;
}

bool EndsSentence(const QString& foreign)
{
    // Only the single-byte marks close a paragraph; "。" does not. An empty text has none.
    if (foreign.isEmpty())
        return false;
    const QChar last = foreign.back();
    return last == u'.' || last == u'!' || last == u'?' || last == u'"';
}

// Whole files only: a cancel or a crash never leaves half an export.
bool WriteWhole(const QString& path, const QString& text)
{
    return WriteWholeFile(path, text.toUtf8());
}

} // namespace

QString CPlayListPane::DialogueText(const QStringList& foreign, const QStringList& chinese,
                                    const QString& site)
{
    QString out;
    int paragraph = 1;
    QString a;
    QString b;
    auto close = [&] {
        out += QString::number(paragraph) + u"."_s + a.trimmed() + u"\n"_s;
        out += u"  "_s + b + u"\n"_s;
        // The credit block needs the publisher's address; without one it would say nothing.
        if ((paragraph == 30 || paragraph == 60) && !site.isEmpty())
            out += Banner() + u"本文来源于"_s + site + u"  更多更全，请登录"_s + site + u" \n"_s +
                   Banner();
        a.clear();
        b.clear();
        ++paragraph;
    };
    for (qsizetype i = 0; i < foreign.size(); ++i) {
        const QString& f = foreign[i];
        const QString c = i < chinese.size() ? chinese[i] : QString();
        const bool joins = !EndsSentence(f) && Cp936Length(a) + Cp936Length(f) <= kParagraphBytes;
        a += u" "_s + f;
        b += u" "_s + c;
        if (!joins)
            close();
    }
    if (!a.isEmpty())
        close();
    return out;
}

QString CPlayListPane::LrcText(const QStringList& startTimes, const QStringList& foreign,
                               const QString& site)
{
    // The credit line needs the publisher's address, as the dialogue text's block does.
    QString out = site.isEmpty() ? QString()
                                 : u"[00:00.000]字幕来源于"_s + site + u" 更多更全，请登录"_s +
                                       site + u" \n"_s;
    for (qsizetype i = 0; i < foreign.size(); ++i) {
        QString line = Stored(foreign[i]);
        if (!line.endsWith(u'\n'))
            line += u'\n';
        out += FormatLrcTime(startTimes.value(i).trimmed()) + line;
    }
    return out;
}

bool CPlayListPane::ReadLesson(const QString& lessonPath, const QString& statement,
                               QueryResult& rows)
{
    CSqliteDb db;
    // A lesson comes from outside: only stored rows are read, and nothing is written.
    if (!db.OpenLesson(lessonPath, {u"tablename"_s}))
        return false;
    // A read of slow or big rows ends within its bound; meanwhile the progress window paints
    // and its cancel button answers, and a quit stops the read at once.
    std::optional<CReadStop> own;
    CReadStop* stop = m_pJobStop;
    if (stop == nullptr)
        stop = &own.emplace(nullptr, QEventLoop::ExcludeUserInputEvents);
    db.BoundWork(kReadWorkSteps, stop->Check());
    return db.QueryAll(statement, rows);
}

bool CPlayListPane::ExportDialogueText(const QString& lessonPath, const QString& outputPath)
{
    QueryResult rows;
    if (!ReadLesson(lessonPath, u"select fgntxt,chntxt from tablename;"_s, rows))
        return false;
    QStringList foreign;
    QStringList chinese;
    for (int r = 1; r <= rows.rows; ++r) {
        foreign.append(Stored(rows.cells[r * 2]).remove(u'\n'));
        QString c = Stored(rows.cells[r * 2 + 1]);
        if (c == u"tmpchntxt"_s)
            c.clear();
        chinese.append(c.remove(u'\n'));
    }
    return WriteWhole(outputPath, DialogueText(foreign, chinese, theApp.g_strPublisherSite));
}

bool CPlayListPane::ExportLrc(const QString& lessonPath, const QString& outputPath)
{
    QueryResult rows;
    if (!ReadLesson(lessonPath, u"select starttime, fgntxt from tablename;"_s, rows))
        return false;
    // A lesson without sentences makes no LRC file.
    if (rows.rows == 0)
        return true;
    QStringList times;
    QStringList foreign;
    for (int r = 1; r <= rows.rows; ++r) {
        times.append(rows.cells[r * 2]);
        foreign.append(rows.cells[r * 2 + 1]);
    }
    return WriteWhole(outputPath, LrcText(times, foreign, theApp.g_strPublisherSite));
}

bool CPlayListPane::MakeExportFolder()
{
    const QString folder = theApp.g_strTxtLrcFolder;
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    theApp.ShowTimedMessage(u"创建目录["_s + folder + u"]失败！\n请手动创建目录。"_s, u"error"_s,
                            kMessageMs);
    return false;
}

QList<QTreeWidgetItem*> CPlayListPane::SelectedItemsInView() const
{
    // Display order, visible items only: what lies inside a collapsed node is not visited.
    QList<QTreeWidgetItem*> items;
    for (QTreeWidgetItem* item = m_pTree->topLevelItem(0); item; item = m_pTree->itemBelow(item))
        if (item->isSelected())
            items.append(item);
    return items;
}

CPlayListPane::ExportResult CPlayListPane::ExportLessons(const QList<ExportJob>& jobs, bool lrc)
{
    ExportResult result;
    if (!MakeExportFolder()) {
        result.failed = int(jobs.size());
        return result;
    }
    m_bExportCancelled = false;
    Overwrite always = Overwrite::Ask;
    QStringList unreadable;
    bool missing = false;
    CJobProgress progress(int(jobs.size()), &m_bExportCancelled);
    const CReadStop stop(&m_bExportCancelled, QEventLoop::AllEvents, &m_pJobStop);
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (!progress.Step(int(i), u"正在导出 %1/%2"_s.arg(i + 1).arg(jobs.size()))) {
            result.cancelled = true;
            break;
        }
        const ExportJob& job = jobs[i];
        const QFileInfo lesson(job.lesson);
        if (!lesson.isFile()) {
            // A FIFO, a device or a folder at a lesson's name is never opened: its reader
            // would wait or read without end. It is named like a lesson that cannot be read.
            if (lesson.exists())
                unreadable.append(FileNamePart(job.lesson).toString());
            else
                missing = true;
            ++result.failed;
            continue;
        }
        if (QFileInfo::exists(job.output) && always != Overwrite::All) {
            if (always == Overwrite::None) {
                ++result.skipped;
                continue;
            }
            const Overwrite answer = m_confirmOverwrite ? m_confirmOverwrite(job.output)
                                                        : AskOverwrite(job.output);
            if (answer == Overwrite::All || answer == Overwrite::None)
                always = answer;
            if (answer == Overwrite::No || answer == Overwrite::None) {
                ++result.skipped;
                continue;
            }
        }
        if (lrc ? ExportLrc(job.lesson, job.output) : ExportDialogueText(job.lesson, job.output)) {
            ++result.written;
        } else if (m_bExportCancelled) {
            result.cancelled = true;
            break;
        } else {
            unreadable.append(FileNamePart(job.lesson).toString());
            ++result.failed;
        }
    }
    // The folder is shown once the files are there. Every lesson that could not be read is
    // named, or else a missing one told; one message, since a later one would replace an
    // earlier one.
    OpenExportFolder();
    if (!unreadable.isEmpty())
        theApp.ShowTimedMessage(kOpenDataFailed + u" "_s + unreadable.join(u"、"_s), u"error"_s,
                                kMessageMs);
    else if (missing)
        theApp.ShowTimedMessage(kLessonMissing, u"error"_s, kMessageMs);
    return result;
}

CPlayListPane::Overwrite CPlayListPane::AskOverwrite(const QString& path)
{
    const auto answer = QMessageBox::question(
        this, u"导出文件已存在"_s, u"文件已存在：\n%1\n是否覆盖？"_s.arg(QDir::toNativeSeparators(path)),
        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll,
        QMessageBox::No);
    switch (answer) {
    case QMessageBox::Yes:
        return Overwrite::Yes;
    case QMessageBox::YesToAll:
        return Overwrite::All;
    case QMessageBox::NoToAll:
        return Overwrite::None;
    default:
        return Overwrite::No;
    }
}

void CPlayListPane::OpenExportFolder()
{
    const QString folder = theApp.g_strTxtLrcFolder;
    if (!QFileInfo(folder).isDir())
        return;
    // Said as well as shown: a desktop can take the folder and still show nothing.
    if (theApp.m_openUrl)
        theApp.m_openUrl(QUrl::fromLocalFile(folder));
    theApp.ShowTimedMessageCode(3, u"导出的文件在：%1"_s.arg(QDir::toNativeSeparators(folder)), 5);
}

CPlayListPane::ExportResult CPlayListPane::OnExportFolder(bool lrc)
{
    m_arrCollectedScripts.clear();
    for (QTreeWidgetItem* item : SelectedItemsInView()) {
        if (item->childCount() > 0) {
            CollectScriptFiles(item);
        } else {
            // Whatever stands at the lesson's name goes to the export, which tells what it
            // cannot read.
            const QString lesson = LessonDatabaseOfItem(item);
            if (!lesson.isEmpty() && QFileInfo::exists(lesson))
                m_arrCollectedScripts.append(lesson);
        }
    }
    if (m_arrCollectedScripts.isEmpty()) {
        theApp.ShowTimedMessageCode(1,
                                    lrc ? u"没有发现任何Script字幕文件，不能导出Lrc文件！"_s
                                        : u"没有发现任何Script字幕文件，不能导出文本文件！"_s,
                                    5);
        return {};
    }
    QList<ExportJob> jobs;
    for (const QString& lesson : std::as_const(m_arrCollectedScripts))
        jobs.append({lesson, theApp.g_strTxtLrcFolder + u"/"_s +
                                 ReplaceFinalSuffix(FileNamePart(lesson).toString(),
                                                    lrc ? u".lrc"_s : u".txt"_s)});
    return ExportLessons(jobs, lrc);
}

CPlayListPane::ExportResult CPlayListPane::OnExportTalks(bool lrc)
{
    QList<ExportJob> jobs;
    for (QTreeWidgetItem* item : SelectedItemsInView()) {
        const QString name = TalkFileNameOfItem(item->text(0));
        if (name.isEmpty())
            continue;
        // The output keeps the quality suffix of the media name; the lesson drops it and is
        // found without regard to case, as the catalogue found it.
        const QString lessonName = TalkLessonName(name);
        QString lesson = FindFileCaseInsensitive(theApp.g_strPlaylistFolder, lessonName);
        if (lesson.isEmpty())
            lesson = theApp.g_strPlaylistFolder + lessonName;
        jobs.append({lesson, theApp.g_strTxtLrcFolder + u"/"_s +
                                 ReplaceFinalSuffix(name, lrc ? u".lrc"_s : u".txt"_s)});
    }
    if (!MakeExportFolder())
        return {};
    return ExportLessons(jobs, lrc);
}
