// Media kinds, lesson media look-up, derived paths, folder scans and the look-up of the user's
// own processes by program path.
#include "core/velmora.h"

#include "core/mediapaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Names = std::initializer_list<QStringView>;

const Names kVideoExtensions = {u".avi", u".mkv", u".rm",  u".rmvb", u".mp4", u".mov", u".flv",
                                u".mpg", u".mpe", u".3gp", u".wma",  u".wmv", u".asf", u".m4v",
                                u".f4v", u".swf", u".ts",  u".m2ts", u".dat", u".vob", u".media"};
const Names kAudioExtensions = {u".mp3", u".wma", u".ogg", u".ape", u".acc", u".m4a", u".flac"};
const Names kTempExtensions = {u".downloading", u".tud", u".yunpantmp", u".td", u".tdl"};
// The playlist's substring groups: the video group also holds ".data".
const Names kPlaylistVideo = {u".avi", u".mkv",  u".rm",  u".rmvb", u".mp4", u".mov",
                              u".flv", u".mpg",  u".mpe", u".3gp",  u".wma", u".wmv",
                              u".asf", u".m4v",  u".f4v", u".swf",  u".ts",  u".m2ts",
                              u".dat", u".data", u".vob", u".media"};
const Names kPlayableUrlExtensions = {
    u".avi",   u".mkv", u".rm",  u".rmvb", u".mp4", u".mov", u".flv",  u".mpg", u".mpeg",
    u".3gp",   u".wma", u".wmv", u".asf",  u".m4v", u".f4v", u".swf",  u".ts",  u".vob",
    u".media", u".mp3", u".ogg", u".ape",  u".acc", u".m4a", u".flac", u".zip", u".rar"};

bool IsOneOf(QStringView text, Names names)
{
    return std::find(names.begin(), names.end(), text) != names.end();
}

// True when one of `names` occurs in `text` after its first character.
bool HoldsOneOf(QStringView text, Names names)
{
    return std::any_of(names.begin(), names.end(),
                       [text](QStringView n) { return text.indexOf(n, 1) >= 0; });
}

// The lower-cased final suffix of the file name ("" when it has none).
QString LowerSuffix(QStringView name)
{
    return FinalSuffix(name).toString().toLower();
}

// Appends the files below `folder` (ending with "/") whose names end in `suffix`, depth first,
// each folder's entries in case-insensitive name order. Linked folders are not entered, so a
// link loop cannot make the walk endless.
void ScanTree(const QString& folder, QStringView suffix, QStringList& out)
{
    QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const int ci = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        return ci != 0 ? ci < 0 : a.fileName() < b.fileName();
    });
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir()) {
            if (!entry.isSymLink())
                ScanTree(folder + name + u'/', suffix, out);
        } else if (entry.isFile() && FinalSuffix(name).compare(suffix, Qt::CaseInsensitive) == 0) {
            out.append(folder + name);
        }
    }
}

void ScanFolder(const QString& folder, QStringView suffix, QStringList& out)
{
    if (folder.isEmpty())
        return; // no folder given: never the working directory
    ScanTree(folder.endsWith(u'/') ? folder : folder + u'/', suffix, out);
}

// Calls `found(pid)` for every process of this user that runs the program at `programPath`
// (an absolute path) until it returns false. Processes are told apart by the full path of
// their executable, never by a name alone.
template <typename Found> void ForEachProcessOf(const QString& programPath, Found found)
{
    if (!QDir::isAbsolutePath(programPath))
        return;
    QString target = QFileInfo(programPath).canonicalFilePath();
    if (target.isEmpty())
        target = QDir::cleanPath(programPath);
    const QByteArray wanted = QFile::encodeName(target);
    // A program file replaced while it runs still names the same program.
    const QByteArray wantedDeleted = wanted + QByteArray(" (deleted)");

    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return;
    const uid_t me = geteuid();
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = strtol(entry->d_name, &end, 10);
        if (pid <= 0 || end == entry->d_name || *end != '\0')
            continue;
        const QByteArray base = QByteArray("/proc/") + QByteArray::number(qlonglong(pid));
        const QByteArray exe = base + "/exe";
        struct stat st
        {
        };
        if (stat(base.constData(), &st) != 0 || st.st_uid != me)
            continue;
        QByteArray link(4096, '\0');
        const ssize_t n = readlink(exe.constData(), link.data(), link.size());
        if (n <= 0 || n >= link.size())
            continue;
        link.truncate(n);
        if ((link == wanted || link == wantedDeleted) && !found(pid_t(pid)))
            break;
    }
    closedir(proc);
}

} // namespace

int CVelmoraApp::GetMediaKind(const QString& name) const
{
    const QStringView file = FileNamePart(name);
    const QString ext = LowerSuffix(file);
    if (ext.isEmpty())
        return 1; // a name without extension counts as video
    if (IsOneOf(ext, kVideoExtensions))
        return 1;
    if (IsOneOf(ext, kTempExtensions) && GetPlaylistItemKind(name) == 1)
        return 1;
    if (IsOneOf(ext, kAudioExtensions))
        return 2;
    return 3;
}

int CVelmoraApp::GetPlaylistItemKind(const QString& name) const
{
    const QString lower = FileNamePart(name).toString().toLower();
    if (lower.indexOf(u".cfg", 1) >= 0)
        return 9;
    if (HoldsOneOf(lower, kPlaylistVideo))
        return 1;
    if (HoldsOneOf(lower, kAudioExtensions))
        return 2;
    if (HoldsOneOf(lower, kTempExtensions))
        return 3;
    return 9;
}

int CVelmoraApp::IsDownloadTempFile(const QString& name) const
{
    const QString ext = LowerSuffix(FileNamePart(name));
    return !ext.isEmpty() && IsOneOf(ext, kTempExtensions) ? 1 : 0;
}

int CVelmoraApp::IsPlayableUrl(const QString& address) const
{
    if (!g_strPanVideoPageD.isEmpty() && address.contains(g_strPanVideoPageD))
        return 0;
    const QString a = address.trimmed();
    const qsizetype dot = a.lastIndexOf(u'.');
    if (dot <= 0)
        return 0;
    if (!a.startsWith(u"http:"))
        return 0;
    // Media the player streams itself, whatever follows the name (a query, for example).
    if (a.contains(u".mp3") || a.contains(u".mp4") || a.contains(u".srt"))
        return 1;
    return IsOneOf(a.sliced(dot).toLower(), kPlayableUrlExtensions) ? 1 : 0;
}

QString CVelmoraApp::GetNetAddressKey(const QString& address) const
{
    const qsizetype size = address.size();
    const qsizetype file = address.indexOf(u"/file/", 1);
    if (file >= 0)
        return file + 30 < size ? address.mid(file + 6, 20) : address;
    if (!g_strPanHostLabel.isEmpty() && address.indexOf(u'.' + g_strPanHostLabel + u'.', 1) >= 0)
        return size > 120 ? address.left(120) : address;
    const qsizetype hash = address.indexOf(u"fhash=", 1);
    if (hash >= 0)
        return hash + 20 < size ? address.mid(hash + 6, 10) : address;
    return address;
}

QString CVelmoraApp::FindLessonMedia(const QString& lessonPath) const
{
    QStringList suffixes{u".mp4"_s};
    if (g_strEdition == u"zell")
        suffixes << u"-480p.mp4"_s << u"-light.mp4"_s;
    suffixes << u".avi"_s << u".rmvb"_s;
    for (const QString& suffix : suffixes) {
        const QString found = FindCompanionFile(lessonPath, suffix);
        if (!found.isEmpty())
            return found;
    }
    QString found = FindCompanionFile(lessonPath.trimmed(), u".mkv"_s);
    if (found.isEmpty())
        found = FindCompanionFile(lessonPath, u".mp3"_s);
    return found;
}

QString CVelmoraApp::ScriptPathForMedia(const QString& mediaPath) const
{
    return ReplaceFinalSuffix(mediaPath, u".script"_s);
}

QString CVelmoraApp::GetFileNamePart(const QString& path) const
{
    return FileNamePart(path).toString();
}

quint64 CVelmoraApp::GetFileSize(const QString& path) const
{
    if (!QFileInfo(path).isFile())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return quint64(file.size());
}

void CVelmoraApp::ScanScriptFiles(const QString& folder)
{
    ScanFolder(folder, u".script", g_arrLessonScriptFiles);
}

void CVelmoraApp::ScanDataFiles(const QString& folder)
{
    ScanFolder(folder, u".data", g_arrPackageFiles);
}

int CVelmoraApp::IsProcessRunning(const QString& programPath) const
{
    bool running = false;
    ForEachProcessOf(programPath, [&running](pid_t) {
        running = true;
        return false;
    });
    return running ? 1 : 0;
}

void CVelmoraApp::KillProcesses(const QString& programPath) const
{
    ForEachProcessOf(programPath, [](pid_t pid) {
        kill(pid, SIGTERM); // one that cannot be signalled is skipped
        return true;
    });
}
