// The playlist pane's file services: SRT and LRC time texts, SRT files written from lesson
// databases, the library folder's clean-up, folder listings and the tree's file paths.
#include "core/codepage.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "core/wholefile.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTreeWidgetItem>

using namespace Qt::Literals::StringLiterals;

namespace {

// The leading decimal value of a text, as the C library reads it; times before 0 count as 0.
qint64 LeadingMilliseconds(const QString& text)
{
    static const QRegularExpression kLeading(u"^\\s*([+-]?\\d{1,15})"_s);
    const QRegularExpressionMatch match = kLeading.match(text);
    return match.hasMatch() ? qMax<qint64>(0, match.captured(1).toLongLong()) : 0;
}

QString Pad(qint64 value, int width)
{
    return u"%1"_s.arg(value, width, 10, QChar(u'0'));
}

// The entries of a listing: files directly in the folder, in name order, not following links.
QFileInfoList ListedFiles(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System,
                                      QDir::Name | QDir::IgnoreCase);
}

QString ReplaceSuffix(const QString& path, const QString& suffix)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return QString(dot > slash ? path.left(dot) : path) + suffix;
}

// The SRT files the converters wrote, one absolute path a line, in the program's own data: the
// start-up clean-up removes only these, never a user's own subtitle file.
QString WrittenSrtRecordPath()
{
    return theApp.g_strProgramFolder.isEmpty()
               ? QString()
               : theApp.g_strProgramFolder + u"AppData/UserData/WrittenSrt.data"_s;
}

// Far above the paths a learner's conversions name; a larger record is none of the program's.
constexpr qint64 kMaxWrittenSrtRecordBytes = 4 * 1024 * 1024;

QStringList ReadWrittenSrtRecord()
{
    QByteArray bytes;
    if (ReadTextFileBytes(WrittenSrtRecordPath(), kMaxWrittenSrtRecordBytes, bytes) !=
        TextFileRead::Read)
        return {};
    return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
}

void WriteWrittenSrtRecord(const QStringList& paths)
{
    const QString record = WrittenSrtRecordPath();
    if (record.isEmpty())
        return;
    QDir().mkpath(QFileInfo(record).absolutePath());
    WriteWholeFile(record, paths.isEmpty() ? QByteArray() : (paths.join(u'\n') + u'\n').toUtf8());
}

} // namespace

QString CPlayListPane::FormatSrtTime(const QString& ms)
{
    const qint64 total = LeadingMilliseconds(ms);
    const qint64 seconds = total / 1000;
    return Pad(seconds / 3600, 2) + u':' + Pad(seconds % 3600 / 60, 2) + u':' +
           Pad(seconds % 60, 2) + u',' + Pad(total % 1000, 3);
}

QString CPlayListPane::FormatLrcTime(const QString& ms)
{
    const qint64 total = LeadingMilliseconds(ms);
    const qint64 seconds = total / 1000;
    return u'[' + Pad(seconds / 60, 2) + u':' + Pad(seconds % 60, 2) + u'.' + Pad(total % 1000, 3) +
           u']';
}

void CPlayListPane::ConvertScriptToSrt(const QString& scriptPath)
{
    ConvertScript(scriptPath, SrtText::Both);
}

void CPlayListPane::ConvertScriptToForeignSrt(const QString& scriptPath)
{
    ConvertScript(scriptPath, SrtText::Foreign);
}

void CPlayListPane::ConvertScriptToChineseSrt(const QString& scriptPath)
{
    ConvertScript(scriptPath, SrtText::Chinese);
}

void CPlayListPane::ConvertScript(const QString& scriptPath, SrtText text)
{
    // The SRT file keeps the quality suffix of the media's name; the database has none.
    QFileInfo info(scriptPath);
    QString dbName = info.fileName();
    dbName.remove(u"-480p"_s).remove(u"-light"_s);
    const QString dbPath = info.dir().filePath(dbName);
    // The database is read before the SRT file is made, so a failure leaves no empty file. A
    // FIFO, a device or a folder at its name is never opened.
    QueryResult rows;
    if (!QFileInfo(dbPath).isFile() ||
        !ReadLesson(dbPath, u"select linecnt,starttime,endtime,fgntxt,chntxt from tablename ;"_s,
                    rows)) {
        theApp.ShowTimedMessage(u"打开数据文件失败!"_s, u"error"_s, 5000);
        return;
    }
    QString srt;
    for (int r = 0; r < rows.rows; ++r) {
        auto cell = [&](int c) { return CVelmoraApp::GetTableCell(&rows, r, c); };
        const QString foreign = cell(3).replace(u'*', u'\'');
        const QString chinese = cell(4).replace(u'*', u'\'');
        srt +=
            cell(0) + u'\n' + FormatSrtTime(cell(1)) + u" --> "_s + FormatSrtTime(cell(2)) + u'\n';
        switch (text) {
        case SrtText::Both:
            srt += foreign + chinese;
            break;
        case SrtText::Foreign:
            srt += foreign;
            break;
        case SrtText::Chinese:
            srt += chinese;
            break;
        }
        srt += u'\n';
    }
    const QString srtPath = QFileInfo(ReplaceSuffix(scriptPath, u".srt"_s)).absoluteFilePath();
    if (WriteWholeFile(srtPath, srt.toUtf8())) {
        QStringList written = ReadWrittenSrtRecord();
        if (!written.contains(srtPath))
            WriteWrittenSrtRecord(written << srtPath);
    }
}

void CPlayListPane::DeleteSrtFiles(const QString& folder)
{
    const QStringList written = ReadWrittenSrtRecord();
    if (written.isEmpty())
        return;
    QStringList removed;
    ListSrtFiles(folder);
    for (const QString& path : std::as_const(m_arrFileList)) {
        // Only what the converters wrote there: a plain file named *.srt that the record names.
        // Backups such as "notes.srt.bak", folders and links (whose targets lie elsewhere) stay.
        const QFileInfo file(path);
        if (written.contains(path) && file.fileName().endsWith(u".srt"_s) && file.isFile() &&
            !file.isSymLink() && QFile::remove(path))
            removed << path;
    }
    // Forget what was removed or is gone; converted files elsewhere stay on the record.
    QStringList left;
    for (const QString& path : written)
        if (!removed.contains(path) && QFileInfo::exists(path))
            left << path;
    if (left != written)
        WriteWrittenSrtRecord(left);
}

void CPlayListPane::ListScriptFiles(const QString& folder)
{
    m_arrFileList.clear();
    if (folder.isEmpty())
        return;
    // A folder at a lesson's name is listed too: its reader refuses it and says so.
    for (const QFileInfo& file : QDir(folder).entryInfoList(
             QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
             QDir::Name | QDir::IgnoreCase)) {
        const QString path = file.absoluteFilePath();
        if (path.indexOf(u".script"_s) > 0)
            m_arrFileList.append(path);
    }
}

void CPlayListPane::ListSrtFiles(const QString& folder)
{
    m_arrFileList.clear();
    for (const QFileInfo& file : ListedFiles(folder))
        if (file.fileName().contains(u".srt"_s))
            m_arrFileList.append(file.absoluteFilePath());
}

bool CPlayListPane::IsDirectory(const QString& path)
{
    return CLocalViewTree::IsDirectory(path);
}

bool CPlayListPane::CreateFolder(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() && info.dir().exists() && QDir().mkdir(path);
}

QString CPlayListPane::GetItemPath(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (; item && !item->text(0).isEmpty(); item = item->parent())
        texts.prepend(item->text(0));
    return texts.join(u'\\');
}

QString CPlayListPane::LessonDatabaseOfItem(const QTreeWidgetItem* item)
{
    const QString media = CLocalViewTree::ItemDiskPath(item);
    return media.isEmpty() ? QString() : ReplaceSuffix(media, u".script"_s);
}

QString CPlayListPane::TalkFileNameOfItem(const QString& text)
{
    // The catalogue finds its files without regard to case ("A.MP4"), so the name is taken
    // back from the item the same way.
    qsizetype end = text.indexOf(u".mp4"_s, 0, Qt::CaseInsensitive);
    if (end < 0)
        end = text.indexOf(u".mp3"_s, 0, Qt::CaseInsensitive);
    if (end < 0)
        return {};
    const qsizetype open = text.lastIndexOf(u'[', end);
    const qsizetype start = open < 0 ? 1 : open + 1;
    return text.mid(start, end + 4 - start);
}

void CPlayListPane::CollectScriptFiles(const QTreeWidgetItem* item)
{
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        if (child->childCount() == 0) {
            const QString script = LessonDatabaseOfItem(child);
            if (!script.isEmpty() && QFileInfo::exists(script))
                m_arrCollectedScripts.append(script);
        }
        CollectScriptFiles(child);
    }
}

bool CPlayListPane::IsCollectedScript(const QString& path) const
{
    return m_arrCollectedScripts.contains(path);
}
