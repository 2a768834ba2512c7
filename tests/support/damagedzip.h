#pragma once

// Damage made to zip archives that minizip's writer produced (no archive comment).
#include <QByteArray>

// The archive with its end record counting `entries` entries.
inline QByteArray WithEntryCount(QByteArray zip, quint16 entries)
{
    const qsizetype end = zip.size() - 22;
    if (end < 0 || !zip.mid(end).startsWith("PK\x05\x06"))
        return {};
    for (const qsizetype field : {end + 8, end + 10}) {
        zip[field] = char(entries & 0xff);
        zip[field + 1] = char(entries >> 8);
    }
    return zip;
}

// A name of `bytes` bytes or a few more, of folder names a file system takes, ending in a file.
inline QByteArray LongEntryName(qsizetype bytes)
{
    QByteArray name;
    while (name.size() < bytes)
        name += "abcdefghijklmnopqrstuvwxyz0123456789/";
    return name + "file.txt";
}
