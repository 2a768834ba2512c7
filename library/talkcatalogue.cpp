// The talk catalogue in the playlist pane: one root item per talk of the shipped catalogue,
// filtered by category, files on disk, the famous list and a search word.
#include "core/mediapaths.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMessageMs = 5000;
const QString kOpenCatalogueFailed = u"打开播放列表数据库失败！"_s;
const QString kOpenFamousFailed = u"打开播放列表数据库文件失败！"_s;

// The names in the library folder, looked up exactly first and then regardless of case; one
// listing per load instead of several probes per talk. The folded index is built on the first
// miss only.
class FolderNames
{
public:
    explicit FolderNames(const QString& folder)
    {
        DIR* d = opendir(QFile::encodeName(folder).constData());
        if (!d)
            return;
        while (const dirent* entry = readdir(d)) {
            if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            if (entry->d_type == DT_UNKNOWN && !QFileInfo(folder + name).isFile())
                continue;
            m_exact.insert(name);
        }
        closedir(d);
    }
    // The name as it lies on disk; empty when there is none.
    QString Find(const QString& name) const
    {
        if (name.isEmpty())
            return {};
        if (m_exact.contains(name))
            return name;
        if (!m_foldedBuilt) {
            // Sorted, so that of two names differing only in case the same one always wins.
            QStringList names(m_exact.begin(), m_exact.end());
            names.sort();
            for (const QString& n : std::as_const(names)) {
                const QString folded = n.toCaseFolded();
                if (!m_folded.contains(folded))
                    m_folded.insert(folded, n);
            }
            m_foldedBuilt = true;
        }
        return m_folded.value(name.toCaseFolded());
    }

private:
    QSet<QString> m_exact;
    mutable QHash<QString, QString> m_folded;
    mutable bool m_foldedBuilt = false;
};

struct ListingKey
{
    QString folder;
    qint64 mtimeNs = -1;
    qint64 ctimeNs = -1;
    bool operator==(const ListingKey&) const = default;
};

qint64 Ns(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The listing of the library folder, read again only when the folder changed: adding,
// removing or renaming a file changes the folder's modification time. A listing taken within
// two seconds of that time is not kept, so a change inside the file system's time step is
// never missed.
const FolderNames& LibraryNames(const QString& folder)
{
    static ListingKey key;
    static std::unique_ptr<FolderNames> names;
    ListingKey now{folder};
    struct stat st;
    if (stat(QFile::encodeName(folder).constData(), &st) == 0) {
        now.mtimeNs = Ns(st.st_mtim);
        now.ctimeNs = Ns(st.st_ctim);
    }
    if (names && key == now && now.mtimeNs >= 0)
        return *names;
    names = std::make_unique<FolderNames>(folder);
    timespec clock;
    clock_gettime(CLOCK_REALTIME, &clock);
    const bool settled = now.mtimeNs >= 0 && Ns(clock) - std::max(now.mtimeNs, now.ctimeNs) >
                                                   qint64(2) * 1000000000;
    key = settled ? now : ListingKey{};
    return *names;
}

// An ASCII tail compared without regard to case (cheaper than the general comparison, which
// runs several times for each of thousands of talks).
bool EndsWithNoCase(QStringView text, QLatin1StringView tail)
{
    if (text.size() < tail.size())
        return false;
    const QChar* c = text.data() + (text.size() - tail.size());
    for (qsizetype i = 0; i < tail.size(); ++i)
        if (c[i].unicode() >= 128 || QChar::toLower(c[i].unicode()) != char16_t(tail[i].unicode()))
            return false;
    return true;
}

QString ReplaceTail(const QString& name, QLatin1StringView tail, const QString& with)
{
    if (!EndsWithNoCase(name, tail))
        return {};
    return name.left(name.size() - tail.size()) + with;
}

} // namespace

QString CPlayListPane::TalkSortColumn(const QString& sortKey)
{
    static const QStringList columns = {u"id"_s,        u"speaker"_s,  u"title"_s,
                                        u"vedioname"_s, u"duration"_s, u"wordfrq"_s};
    const QString key = sortKey.isEmpty() ? u"id"_s : sortKey;
    return columns.contains(key) ? key : QString();
}

QString CPlayListPane::TalkLessonName(const QString& mediaName)
{
    QStringView stem = mediaName;
    for (QLatin1StringView ext : {".mp4"_L1, ".mp3"_L1})
        if (EndsWithNoCase(stem, ext)) {
            stem.chop(ext.size());
            break;
        }
    for (QLatin1StringView quality : {"-480p"_L1, "-light"_L1})
        if (EndsWithNoCase(stem, quality)) {
            stem.chop(quality.size());
            break;
        }
    return stem + u".script"_s;
}

QString CPlayListPane::TalkItemText(const QString& id, const QString& title,
                                    const QString& second, const QString& media,
                                    const QString& column3)
{
    QString text = u"["_s + id + u"]["_s + title + u"]["_s + second + u"]["_s + media + u"]["_s +
                   column3 + u"]"_s;
    // The catalogue keeps a single quote as "*".
    text.replace(u'*', u'\'');
    return text;
}

bool CPlayListPane::IsFamousTalkItem(const QString& itemText) const
{
    for (const QString& id : m_arrFamousIds)
        if (itemText.startsWith(u"["_s + id + u"]"_s))
            return true;
    return false;
}

void CPlayListPane::LoadFamousTalkIds()
{
    if (!m_arrFamousIds.isEmpty())
        return;
    CSqliteDb db;
    if (!db.Open(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadWrite)) {
        theApp.ShowTimedMessage(kOpenFamousFailed, u"error"_s, kMessageMs);
        return;
    }
    CSqliteStatement query(db, u"select strfamousid from famousid ;"_s);
    while (query.IsValid() && query.Step() == SQLITE_ROW)
        m_arrFamousIds.append(query.ColumnText(0).trimmed());
}

void CPlayListPane::LoadTalkCatalogue(const QString& category, const QString& sortKey)
{
    // The rebuild works with this pane and the catalogue; the tree waits for its end.
    if (m_bRebuildRunning)
        return;
    const QString key = sortKey.isEmpty() ? u"id"_s : sortKey;
    theApp.g_strTalkCategory = category;
    theApp.g_strTalkSortKey = key;

    CSqliteDb db;
    if (!db.Open(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadWrite)) {
        theApp.ShowTimedMessage(kOpenCatalogueFailed, u"error"_s, kMessageMs);
        return;
    }
    const bool script = theApp.g_strTalkShowMode == u"Script"_s;
    m_pTree->clear();
    m_nTalkCount = 0;
    const QString keyword = theApp.g_strTalkSearchKeyword;
    theApp.g_strTalkSearchKeyword.clear();

    // The sort key names a column from the fixed list and the category is bound as a number,
    // so nothing but the catalogue's own rows can come out of the statement.
    const QString column = TalkSortColumn(key);
    bool categoryOk = true;
    const qint64 categoryNumber = category.isEmpty() ? 0 : category.toLongLong(&categoryOk);
    if (column.isEmpty() || !categoryOk)
        return;
    const QString sql = category.isEmpty()
                            ? u"select * from tablename order by %1 desc;"_s.arg(column)
                            : u"select * from tablename where categoryid = ?1 order by %1 desc;"_s
                                  .arg(column);
    CSqliteStatement query(db, sql);
    if (!query.IsValid() || query.ColumnCount() < 9)
        return;
    if (!category.isEmpty())
        query.Bind(1, categoryNumber);

    const bool english = theApp.g_strTalkListLanguage == u"eng"_s;
    const bool video = theApp.g_strTalkShowMode == u"Vedio"_s;
    const bool famousOnly = theApp.g_strFamousFilter.size() > 1;
    const QString folder = theApp.g_strPlaylistFolder;
    const FolderNames& names = LibraryNames(folder);
    QStringList texts;
    while (query.Step() == SQLITE_ROW) {
        QString media = query.ColumnText(8);
        // The talk may lie as the audio, the smaller or the lighter version of its video.
        QString found = names.Find(media);
        for (const QString& tail : {u".mp3"_s, u"-480p.mp4"_s, u"-light.mp4"_s}) {
            if (!found.isEmpty())
                break;
            found = names.Find(ReplaceTail(media, ".mp4"_L1, tail));
        }
        const bool hasMedia = !found.isEmpty();
        if (hasMedia)
            media = found;
        const bool hasLesson = !media.isEmpty() && !names.Find(TalkLessonName(media)).isEmpty();
        const QString text =
            TalkItemText(query.ColumnText(0), query.ColumnText(english ? 4 : 5),
                         query.ColumnText(english ? 6 : 7), media, query.ColumnText(3));

        bool pass = video ? hasMedia && !hasLesson
                    : script ? hasLesson && !hasMedia
                             : hasMedia && hasLesson;
        if (pass && famousOnly)
            pass = IsFamousTalkItem(text);
        if (pass && !keyword.isEmpty())
            pass = text.contains(keyword);
        if (pass)
            texts.append(text);
    }
    m_nTalkCount = int(texts.size());
    m_pTree->AppendRootItems(texts, script ? CLocalViewTree::ImageVideo
                                           : CLocalViewTree::ImageTalk);
    // An empty result says so instead of keeping the count of an earlier load.
    theApp.g_strTalkListCaption = u"共有%1项"_s.arg(m_nTalkCount);
    setWindowTitle(theApp.g_strTalkListCaption);
}
