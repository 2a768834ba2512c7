#pragma once

#include <QString>
#include <QStringList>

// Writes the numbered status files "<n>.data" that the player reads, each one whole: it is
// written under a work folder of its own and then renamed into the status folder, so the
// status folder never holds anything but finished status files. UI thread only.
class CStatusFileWriter
{
public:
    // Values of one status file.
    struct Report
    {
        QString path;     // file being downloaded
        qint64 total = 0; // bytes, 0 while unknown
        qint64 held = 0;  // contiguous bytes from the start of the file
        bool finished = false;
        qint64 speed = 0;   // bytes a second
        int state = 0;      // 0 waiting, 1 downloading, 2 finished, 3 failed, 4 stopped
        int httpStatus = 0; // of the last response
        int taskNumber = 0;
        bool active = false; // bytes are moving
        QString marker;      // unique per download
    };

    // Files beyond this many unread ones are dropped, oldest first, so a player that does not
    // read never makes the folder grow and one that lags stays close to the present.
    static constexpr int kMaxUnread = 10;
    // The player never chooses a number this large.
    static constexpr qint64 kNumberLimit = 10000000;

    CStatusFileWriter(const QString& statusFolder, const QString& workFolder);

    // The lines of a status file, in the player's layout.
    static QStringList Lines(const Report& report);
    // "45.6" (rounded down, one decimal) while running, exactly "100" when finished.
    static QString PercentText(qint64 held, qint64 total, bool finished);

    // Writes the next file; false (and the folder unchanged) when it could not be written.
    bool Write(const Report& report);
    qint64 NextNumber() const { return m_next; }

private:
    QList<qint64> Numbers() const;

    QString m_folder;
    QString m_workFolder;
    qint64 m_next = 1;
};
