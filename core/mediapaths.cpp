/*
 * Derives a sibling file's name as text, then looks it up on disk. FindCompanionFile splits the
 * path at its last slash, swaps the suffix of the name and hands both parts to
 * FindFileCaseInsensitive, which lists the folder only when the exact name is no file.
 */
#include "core/mediapaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

QString JoinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

} // namespace

QStringView FileNamePart(QStringView path)
{
    // Without a slash lastIndexOf gives -1, so the slice starts at 0.
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

QStringView FinalSuffix(QStringView path)
{
    const QStringView name = FileNamePart(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Position 0 is a leading dot and -1 means no dot; neither counts as a suffix.
    return dot > 0 ? name.sliced(dot) : QStringView();
}

QString ReplaceFinalSuffix(const QString& path, const QString& newSuffix)
{
    return path.left(path.size() - FinalSuffix(path).size()) + newSuffix;
}

QString FindFileCaseInsensitive(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return {};
    const QString exact = JoinPath(folder, name);
    if (QFileInfo(exact).isFile())
        return exact;
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QStringList matches;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            matches.append(entry);
    }
    if (matches.isEmpty())
        return {};
    // Several spellings of one name can coexist here; take the same one every time.
    return JoinPath(folder, *std::min_element(matches.cbegin(), matches.cend()));
}

QString FindCompanionFile(const QString& path, const QString& newSuffix)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // The slash stays on, so "/a.mp4" searches "/" and not the empty folder, which stands for the
    // working directory.
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    const QString name = ReplaceFinalSuffix(path.sliced(slash + 1), newSuffix);
    return FindFileCaseInsensitive(folder, name);
}
