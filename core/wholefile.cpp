#include "core/wholefile.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

bool AllWritten(QFileDevice& file)
{
    return file.isOpen() && file.flush() && file.error() == QFileDevice::NoError;
}

bool CommitWhole(QSaveFile& file)
{
    if (!AllWritten(file)) {
        // A cancelled commit removes its temporary file and leaves the target alone.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        file.cancelWriting();
    return CommitWhole(file);
}

bool RenameWhole(QFile& work, const QString& target)
{
    bool written = AllWritten(work);
    work.close();
    // A close can still meet an error the flush did not.
    written = written && work.error() == QFileDevice::NoError;
    if (!written || std::rename(QFile::encodeName(work.fileName()).constData(),
                                QFile::encodeName(target).constData()) != 0) {
        work.remove();
        return false;
    }
    return true;
}
