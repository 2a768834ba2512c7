#pragma once

#include "core/ziparchive.h"

#include <QString>
#include <QStringList>

// The lesson-package store: SQLite ".data" files below the subtitle folder, each with table
// `tablename` (`strkeyword` the lower-case media fingerprint, `DATA` a zip archive whose entry is
// the lesson database made for that media). The own package database is the only one written;
// the others are read-only inputs. Store files are searched in name order (case-insensitive,
// folders where they fall), and the first that holds a key wins.
//
// Contract: UI thread only (it reads and writes `theApp`'s paths and members). Keeps no state
// between calls. A package is unpacked through a work file of its own in AppData/Temp and a
// temporary file beside the media; the lesson database only appears under its final name once
// it has been checked, so an unpack that fails leaves nothing behind and never replaces a
// lesson database that is already there.
class CScriptPackageStore
{
public:
    // Uncompressed bytes a package may unpack to, all entries together; a larger one is
    // refused as damaged.
    static constexpr qint64 kMaxUnpackedBytes = CZipArchive::kMaxUnpackedBytes;
    // An unpack's part files beside the media are held while it works; where the file system
    // has no locks, one goes when not written for this long.
    static constexpr int kStalePartSeconds = 600;

    enum class UnpackStatus {
        Unpacked,     // the lesson database now lies beside the media
        Damaged,      // no archive, one CZipArchive refuses, or no entry that is a lesson
                      // database
        MediaMissing, // the media file does not exist
        WriteFailed,  // the lesson database could not be written beside the media
    };
    struct UnpackResult
    {
        UnpackStatus status = UnpackStatus::Damaged;
        QString scriptPath; // the lesson database beside the media; empty unless Unpacked
    };

    // True when some store file holds the key. Store files that cannot be read are passed over.
    bool HasScriptPackage(const QString& key) const;

    // Finds the key's package and unpacks it beside `mediaPath`. Returns the lower-case key when
    // the lesson database now lies beside the media, else the empty text (nothing found, damaged
    // package, media missing, write failure). Shows "字幕库文件已经破损！" (10 s) for a damaged
    // package and "视频文件不存在！" (5 s) for a missing media file. Sets
    // `g_strExtractedScriptPath` to the lesson database path, or empties it after a failure.
    QString FindScriptPackage(const QString& mediaPath, const QString& key) const;

    // FindScriptPackage with `g_strNetMediaPath` and `g_strMediaFingerprint`; on success the
    // unpacked lesson database also becomes `g_strCurSubtitlePath`.
    QString LoadScriptPackageForMedia() const;

    // Writes the key's package from `storeFile` into a new work file in AppData/Temp and returns
    // its path; the caller removes it. Empty when the store file cannot be opened or queried, or
    // holds no package under the key.
    QString ExtractScriptPackage(const QString& storeFile, const QString& key) const;

    // Stores the package file under the lower-case key in the own package database, creating
    // the database and its table on first use. Only a package that unpacks to a lesson database
    // is stored; it replaces a package already stored under the key. False when nothing was
    // stored (empty key, unreadable or broken package, database that cannot be written).
    bool StoreScriptPackage(const QString& key, const QString& packagePath) const;
    // StoreScriptPackage of the package work file `g_strPackageWorkPath`.
    bool StoreScriptPackage(const QString& key) const;
    // StoreScriptPackage of the package work file under `g_strMediaFingerprint`.
    bool StoreScriptPackageForMedia() const;

    // Unpacks a package file (a zip archive of lesson databases) to the lesson database beside
    // `mediaPath`: the first entry that is a sound SQLite database with table `tablename`, whose
    // `wordlist` and `phaselist` are tables where present (a view there is damage), is taken;
    // entry names are ignored. Touches no `theApp` member and shows no message; the caller
    // decides. The package file itself is left as it is.
    static UnpackResult UnpackPackageFile(const QString& packagePath, const QString& mediaPath);
};
