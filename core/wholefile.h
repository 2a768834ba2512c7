#pragma once

#include <QByteArray>
#include <QString>

class QFile;
class QFileDevice;
class QSaveFile;

// Files written whole: a new file takes the old one's place only when every byte reached it.
// Qt 6.4's QSaveFile::commit() alone renames a temporary file whose last buffered block a full
// disk refused, and a write past the disk's end may take only part of its bytes; so the flush's
// result and the file's error state are checked here before any commit or rename. Any thread;
// each call works on the file it is given only.

// Whether everything written to `file` so far reached the file system: its buffer flushes and
// no error was seen on the way.
bool AllWritten(QFileDevice& file);

// Commits `file` when AllWritten, else cancels it; either way its temporary file is gone after
// the call. True only when the target now holds every byte written.
bool CommitWhole(QSaveFile& file);

// Writes `bytes` as the whole new content of `path` (through QSaveFile: the old file stays
// until the new one is complete). False when the file could not be written; `path` is then as
// it was.
bool WriteWholeFile(const QString& path, const QByteArray& bytes);

// Closes the work file `work` and renames it over `target` (replacing a file there in one step)
// when AllWritten; else, or when the rename fails, removes the work file. True only when
// `target` now holds every byte written.
bool RenameWhole(QFile& work, const QString& target);
