#pragma once

#include <QString>
#include <QStringView>

// Paths derived from other paths and files found beside a media file. A derived path changes
// the final suffix of the file name only, never the same text in a folder name; files beside a
// media file are found regardless of the case of their names, as on the old program's file
// system. Safe on any thread; nothing is cached.

// The file-name part of a path: the characters after the last "/"; the whole text when it has
// none.
QStringView FileNamePart(QStringView path);

// The final suffix of the path's file name as written, from its last "." to the end; empty when
// the name has no "." after its first character ("lesson", ".hidden").
QStringView FinalSuffix(QStringView path);

// The path with the final suffix of its file name replaced by `newSuffix`, or `newSuffix`
// appended when the name has none: "/a.mp4.d/x.mp4" with ".script" gives "/a.mp4.d/x.script".
QString ReplaceFinalSuffix(const QString& path, const QString& newSuffix);

// The existing file in `folder` whose name equals `name` regardless of case: the exact name when
// it exists, else the first such name in sorted order. Empty when there is none or the folder
// cannot be listed.
QString FindFileCaseInsensitive(const QString& folder, const QString& name);

// The existing file beside `path` named like it with its final suffix replaced by `newSuffix`,
// found regardless of case: "Lesson.SRT" for ("lesson.mp4", ".srt"). Empty when there is none.
QString FindCompanionFile(const QString& path, const QString& newSuffix);
