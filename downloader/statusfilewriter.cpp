/*
 * Turns a download report into twelve lines of text and publishes them as the next numbered file.
 * Write puts the text into the work folder, renames it into the status folder, and then deletes
 * the lowest numbers beyond the limit. The next number is kept in memory and is taken from the
 * folder's contents only at construction.
 */
#include "statusfilewriter.h"

#include "core/wholefile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

CStatusFileWriter::CStatusFileWriter(const QString& statusFolder, const QString& workFolder)
    : m_folder(statusFolder), m_workFolder(workFolder)
{
    QDir().mkpath(m_folder);
    QDir().mkpath(m_workFolder);
    // Go on after files left from an earlier run, so numbers keep rising.
    const QList<qint64> numbers = Numbers();
    if (!numbers.isEmpty())
        m_next = numbers.last() + 1;
}

// Sorted as numbers, since by name "10.data" would come before "9.data"; the constructor needs the
// highest last and Write the oldest first.
QList<qint64> CStatusFileWriter::Numbers() const
{
    QList<qint64> numbers;
    const QStringList names = QDir(m_folder).entryList({u"*.data"_s}, QDir::Files);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 n = name.chopped(5).toLongLong(&ok);
        if (ok && n > 0)
            numbers.append(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString CStatusFileWriter::PercentText(qint64 held, qint64 total, bool finished)
{
    if (finished)
        return u"100"_s;
    // With 456789 of 1000000 bytes held, 456 per mille gives "45.6"; a full but unfinished file
    // stays at "99.9".
    if (total <= 0)
        return u"0.0"_s;
    // Per mille rounded down, so a running download never shows 100.
    const qint64 permille = qMin<qint64>(999, (qMin(held, total) * 1000) / total);
    return u"%1.%2"_s.arg(permille / 10).arg(permille % 10);
}

QStringList CStatusFileWriter::Lines(const Report& r)
{
    // While a running download's size is unknown, the bytes held stand in for it; the percentage
    // still uses the real total and shows "0.0".
    const qint64 total = r.total > 0 ? r.total : (r.finished || r.state == 1 ? r.held : 0);
    return {
        r.path,
        QString::number(total),
        QString::number(r.held),
        QString::number(r.taskNumber),
        PercentText(r.held, r.total, r.finished),
        QString::number(r.speed),
        QString::number(r.state),
        QString::number(r.httpStatus),
        QString::number(r.active ? 1 : 0),
        r.marker,
        QString::number(r.held),
        // Larger than any position, so the player's bound is the line above.
        QString::number(std::numeric_limits<qint64>::max()),
    };
}

bool CStatusFileWriter::Write(const Report& report)
{
    // Numbering restarts only in an empty folder, where no older file can sort after the new ones.
    if (m_next >= kNumberLimit && Numbers().isEmpty())
        m_next = 1;
    const QString name = QString::number(m_next) + u".data"_s;
    const QString work = m_workFolder + u'/' + name;
    QFile file(work);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = Lines(report).join(u'\n').toUtf8() + '\n';
    if (file.write(text) != text.size() || !RenameWhole(file, m_folder + u'/' + name)) {
        QFile::remove(work);
        return false;
    }
    // Advanced only after the rename, so a failed write leaves no gap in the numbers.
    ++m_next;
    QList<qint64> numbers = Numbers();
    while (numbers.size() > kMaxUnread)
        QFile::remove(m_folder + u'/' + QString::number(numbers.takeFirst()) + u".data"_s);
    return true;
}
