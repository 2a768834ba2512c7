/*
 * Stores typed values in an INI file through QSettings, under keys built from a profile key,
 * section and entry. CRecentFileList works in memory, newest path first, and meets the stored
 * values only in ReadList and WriteList, so a change to the list is kept only after WriteList.
 */
#include "platform/profile.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

CProfile::CProfile(const QString& iniPath, const QString& profileKey)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)), m_key(profileKey)
{
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
}

QString CProfile::KeyOf(const QString& section, const QString& entry) const
{
    // Key "App", section "Recent File List" and entry "File1" give "App/Recent File List/File1".
    return m_key + u'/' + section + u'/' + entry;
}

int CProfile::GetProfileInt(const QString& section, const QString& entry, int defaultValue) const
{
    bool ok = false;
    // A missing entry and text that is not a number both leave ok false and yield the default.
    const int value = m_settings->value(KeyOf(section, entry)).toInt(&ok);
    return ok ? value : defaultValue;
}

void CProfile::WriteProfileInt(const QString& section, const QString& entry, int value)
{
    m_settings->setValue(KeyOf(section, entry), value);
}

QString CProfile::GetProfileString(const QString& section, const QString& entry,
                                   const QString& defaultValue) const
{
    // The default stands in only for a missing entry; a stored empty string comes back empty.
    return m_settings->value(KeyOf(section, entry), defaultValue).toString();
}

void CProfile::WriteProfileString(const QString& section, const QString& entry,
                                  const QString& value)
{
    m_settings->setValue(KeyOf(section, entry), value);
}

QByteArray CProfile::GetProfileBinary(const QString& section, const QString& entry) const
{
    return m_settings->value(KeyOf(section, entry)).toByteArray();
}

void CProfile::WriteProfileBinary(const QString& section, const QString& entry,
                                  const QByteArray& value)
{
    m_settings->setValue(KeyOf(section, entry), value);
}

void CProfile::Flush()
{
    m_settings->sync();
}

CRecentFileList::CRecentFileList(int maxEntries) : m_max(maxEntries) {}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    // Removing the path first moves a known file to the front instead of listing it twice: A, B, C
    // becomes C, A, B after adding C. Paths are compared exactly, including case.
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > m_max)
        m_files.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_files.size())
        m_files.removeAt(index);
}

void CRecentFileList::ReadList(const CProfile& profile)
{
    m_files.clear();
    for (int i = 1; i <= m_max; ++i) {
        const QString file =
            profile.GetProfileString(u"Recent File List"_s, u"File"_s + QString::number(i));
        // Blank and repeated slots are skipped, so the entries after them move up.
        if (!file.isEmpty() && !m_files.contains(file))
            m_files.append(file);
    }
}

void CRecentFileList::WriteList(CProfile& profile) const
{
    // Writes all m_max slots, blanking those past the end of the list; otherwise removed files
    // would come back at the next ReadList.
    for (int i = 1; i <= m_max; ++i)
        profile.WriteProfileString(u"Recent File List"_s, u"File"_s + QString::number(i),
                                   i <= m_files.size() ? m_files.at(i - 1) : QString());
}
