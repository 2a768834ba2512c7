#pragma once

// A disk that refuses a write part-way, without root: while a CFileSizeLimit lives, no file of
// this process grows past its limit (RLIMIT_FSIZE; with SIGXFSZ ignored the write fails with
// EFBIG, as a full disk's fails with ENOSPC), and what a writer leaves is compared, byte for
// byte, with the folder before.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <csignal>
#include <map>
#include <string>

#include <sys/resource.h>

class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = SIG_DFL;
};

// Every entry below `folder` (hidden ones too, links not followed) by its path relative to
// `folder`: a file with its bytes, a folder or a link marked as such.
inline std::map<std::string, std::string> TreeBytes(const QString& folder)
{
    std::map<std::string, std::string> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const std::string name = path.mid(folder.size()).toStdString();
        if (info.isSymLink()) {
            tree[name] = "<link>";
        } else if (info.isDir()) {
            tree[name] = "<folder>";
        } else {
            QFile file(path);
            tree[name] = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString()
                                                        : std::string("<unreadable>");
        }
    }
    return tree;
}

// The entries that differ between two trees, for a failure's message.
inline std::string TreeChanges(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after)
{
    std::string changes;
    for (const auto& [name, bytes] : before) {
        const auto found = after.find(name);
        if (found == after.end())
            changes += "gone: " + name + "\n";
        else if (found->second != bytes)
            changes += "changed: " + name + " (" + std::to_string(bytes.size()) + " -> " +
                       std::to_string(found->second.size()) + " bytes)\n";
    }
    for (const auto& [name, bytes] : after)
        if (!before.count(name))
            changes += "left: " + name + " (" + std::to_string(bytes.size()) + " bytes)\n";
    return changes;
}
