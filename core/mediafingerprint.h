#pragma once

#include <QString>

// The media fingerprint: SHA-1 of the first 1000 bytes of a media file (the whole file when it
// is shorter), as 40 lower-case hexadecimal digits. It keys the lesson-package store and the
// online subtitle store, so it depends on the file's content only, never on its name or folder.
//
// Contract: stateless; any thread may call it. The head is hashed in memory; no work file is
// written.
class CMediaFingerprint
{
public:
    static constexpr qint64 kHeadBytes = 1000;

    // The fingerprint of `mediaPath`, or the empty text when there is none: the path names no
    // file (missing, a folder) or the file cannot be read.
    QString HashFileHead(const QString& mediaPath) const;
};
