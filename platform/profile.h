#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// The program's profile: an INI file (AppData/UserData/Profile.ini) whose top group is named
// after the profile key, with one sub-group per section. UI thread only.
class CProfile
{
public:
    CProfile(const QString& iniPath, const QString& profileKey);

    int GetProfileInt(const QString& section, const QString& entry, int defaultValue) const;
    void WriteProfileInt(const QString& section, const QString& entry, int value);
    QString GetProfileString(const QString& section, const QString& entry,
                             const QString& defaultValue = {}) const;
    void WriteProfileString(const QString& section, const QString& entry, const QString& value);
    QByteArray GetProfileBinary(const QString& section, const QString& entry) const;
    void WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& value);
    void Flush();

    QString FileName() const { return m_settings->fileName(); }
    QString ProfileKey() const { return m_key; }

private:
    QString KeyOf(const QString& section, const QString& entry) const;

    std::unique_ptr<QSettings> m_settings;
    QString m_key;
};

// The most-recently-used file list: newest first, at most `maxEntries`, no duplicates.
// Stored in the profile's section "Recent File List" as "File1".."FileN".
class CRecentFileList
{
public:
    explicit CRecentFileList(int maxEntries);

    void Add(const QString& path);
    void Remove(int index);
    QStringList Files() const { return m_files; }
    int MaxEntries() const { return m_max; }

    void ReadList(const CProfile& profile);
    void WriteList(CProfile& profile) const;

private:
    QStringList m_files;
    int m_max;
};
