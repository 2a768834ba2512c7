// libFuzzer target of the lesson-package unpack. Any bytes as a package must either unpack to
// a lesson database beside the media or leave the media's folder as it was, without a crash.
#include "core/scriptpackagestore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// Sorted by name so that the result can be compared directly with an ordered list. Hidden entries
// count too, so a leftover dot file shows up.
QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A failed or short write aborts, because the checks that follow would otherwise judge the wrong
// input.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The statics outlive a single input, so all runs share one folder and each must leave it
    // holding only the media file.
    static QTemporaryDir dir;
    static const QString mediaFolder = dir.path() + QStringLiteral("/media");
    static const QString media = mediaFolder + QStringLiteral("/lesson.mp4");
    static const QString script = mediaFolder + QStringLiteral("/lesson.script");
    static const QString package = dir.path() + QStringLiteral("/package.zip");
    // Runs once, on the first input, after the paths it uses are built.
    static const bool ready = [] {
        QDir().mkpath(mediaFolder);
        WriteFile(media, QByteArrayLiteral("media"));
        return true;
    }();
    (void)ready;

    WriteFile(package, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const auto result = CScriptPackageStore::UnpackPackageFile(package, media);
    const bool unpacked = result.status == CScriptPackageStore::UnpackStatus::Unpacked;
    // Aborts on a mismatch either way: success with another path, or failure that still reports
    // the lesson's path.
    if (unpacked != (result.scriptPath == script))
        std::abort();
    // Must stay in Listing's name order: "lesson.mp4" sorts before "lesson.script".
    const QStringList expected =
        unpacked ? QStringList{QStringLiteral("lesson.mp4"), QStringLiteral("lesson.script")}
                 : QStringList{QStringLiteral("lesson.mp4")};
    if (Listing(mediaFolder) != expected)
        std::abort();
    // Without this, a script unpacked now would make the next rejected input fail the listing
    // check.
    QFile::remove(script);
    return 0;
}
