#pragma once

#include <QSettings>
#include <QString>

// The files the downloader made itself, so that it writes into no other: a download goes into a
// file it creates (never through a symbolic link, in a folder directly below the program folder
// that is no link either) and resumes only a file of its own record: its folder and name, its
// identity on the file system (device, inode, birth time) and a hash of the address it downloads.
// The record is Downloader/PelkSoftDownloaderFiles.ini. UI thread only.
class COwnFiles
{
public:
    COwnFiles(const QString& programFolder, const QString& recordPath);
    ~COwnFiles();
    COwnFiles(const COwnFiles&) = delete;
    COwnFiles& operator=(const COwnFiles&) = delete;

    // A file opened for reading and writing, or why none was.
    struct Opened
    {
        int fd = -1;     // the caller owns it
        QString name;    // the name it has in its folder
        // Nothing opened: why (for the learner). Opened beside the name asked for: why that
        // name was not taken.
        QString problem;
        bool ok() const { return fd >= 0; }
    };

    // Names tried beside a taken one: "pelksoft-1.mp4" ... "pelksoft-99.mp4".
    static constexpr int kMaxNamesBeside = 99;
    // `name` for n = 0, else "<stem>-<n><extension>".
    static QString NameBeside(const QString& name, int n);

    // A new, empty file `name` in `folder` (a folder name below the program folder, made when
    // missing) for `url`. A file of the record under that name is unlinked first (a reader keeps
    // its bytes); a name taken by anything else is left as it is and, with `freeNameBeside`, the
    // first free or own name beside it is taken.
    Opened Create(const QString& folder, const QString& name, const QString& url,
                  bool freeNameBeside);
    // The downloader's own file `name` of `url` in `folder`, to resume it; a missing name gives
    // a new file, anything else is not opened.
    Opened Resume(const QString& folder, const QString& name, const QString& url,
                  bool createWhenMissing);
    // Whether `folder`/`name` is the downloader's own file of `url`.
    bool IsOwn(const QString& folder, const QString& name, const QString& url);
    // The file is no longer the downloader's (a finished talk belongs to the library).
    void Forget(const QString& folder, const QString& name);
    // Writes the record out (it is also written in the background).
    void Sync();
    // Drops the entries whose file is gone or was replaced. Only the downloader that runs does
    // this: another one's record may be between a file's making and its entry.
    void Prune();

    // Unlinks `path` only while it still names the file open as `fd`.
    static void RemoveIfSame(const QString& path, int fd);

private:
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 birthNs = 0; // 0 where the file system keeps none
        bool operator==(const Identity&) const = default;
    };
    enum class Kind { Missing, Regular, Link, Folder, Other, Unknown };

    int OpenFolder(const QString& folder, QString* problem);
    // Create() in the folder open as `folderFd`.
    Opened CreateIn(int folderFd, const QString& folder, const QString& name, const QString& url,
                    bool freeNameBeside);
    static Kind Look(int folderFd, const QString& name, Identity* identity);
    static bool IdentityOf(int fd, Identity* identity);
    static QString KindProblem(const QString& name, Kind kind);
    bool Recorded(const QString& key, const Identity& identity, const QString& url);
    void Record(const QString& folder, const QString& name, int fd, const QString& url);
    static QString Key(const QString& folder, const QString& name);
    static QString UrlHash(const QString& url);

    QString m_programFolder;
    QSettings m_record;
};
