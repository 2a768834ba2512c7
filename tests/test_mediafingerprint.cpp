/*
 * Compares HashFileHead with a digest made by the system's own sh, head and sha1sum, which must be
 * installed. The tests write files of seeded random bytes into a temporary folder, then check the
 * 1000-byte limit, that bytes behind it do not matter, and that a path without a readable file
 * gives an empty text.
 */
#include "core/mediafingerprint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// The same seed gives the same bytes, so a failure can be repeated.
QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(rng.bounded(256));
    return bytes;
}

// Closes the file on return, so the shell and the hasher read all of it. The parent folder must
// exist already.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The reference value, from the system's own tools.
QString ShellFingerprint(const QString& path)
{
    QProcess sh;
    // The path travels as "$0", not as part of the command text, so the shell never parses it.
    sh.start(u"sh"_s, {u"-c"_s, u"head -c 1000 \"$0\" | sha1sum"_s, path});
    if (!sh.waitForFinished(10000) || sh.exitCode() != 0)
        return u"(sha1sum failed)"_s;
    // Keeps the 40 hex digits and drops the file name column sha1sum prints after them.
    return QString::fromLatin1(sh.readAllStandardOutput().left(40));
}

TEST(MediaFingerprint, EqualsSha1OfTheFirst1000Bytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CMediaFingerprint fingerprint;
    // An empty file still has a 40-digit digest, unlike a missing one.
    for (const qsizetype size : {0, 10, 999, 1000, 1001, 70000}) {
        SCOPED_TRACE(size);
        const QString path = dir.filePath(u"media-%1.mp4"_s.arg(size));
        WriteFile(path, RandomBytes(size, quint32(size) + 1));
        const QString value = fingerprint.HashFileHead(path);
        EXPECT_EQ(value, ShellFingerprint(path));
        EXPECT_EQ(value.size(), 40);
        EXPECT_EQ(value, value.toLower());
        EXPECT_EQ(fingerprint.HashFileHead(path), value); // the same on a second call
    }
}

TEST(MediaFingerprint, DependsOnTheHeadOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray head = RandomBytes(1000, 7);
    WriteFile(dir.filePath(u"a.mp4"_s), head + RandomBytes(3000, 8));
    QDir().mkpath(dir.filePath(u"other"_s));
    WriteFile(dir.filePath(u"other/b.avi"_s), head + RandomBytes(10, 9));
    // Holds the same head, but from offset 1000, just outside the hashed part.
    WriteFile(dir.filePath(u"c.mp4"_s), RandomBytes(1000, 10) + head);

    const CMediaFingerprint fingerprint;
    const QString a = fingerprint.HashFileHead(dir.filePath(u"a.mp4"_s));
    EXPECT_EQ(a, fingerprint.HashFileHead(dir.filePath(u"other/b.avi"_s)));
    EXPECT_NE(a, fingerprint.HashFileHead(dir.filePath(u"c.mp4"_s)));
}

TEST(MediaFingerprint, NoFileGivesTheEmptyTextAndWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath(u"folder.mp4"_s));
    const CMediaFingerprint fingerprint;
    EXPECT_EQ(fingerprint.HashFileHead(dir.filePath(u"missing.mp4"_s)), QString());
    EXPECT_EQ(fingerprint.HashFileHead(dir.filePath(u"folder.mp4"_s)), QString());
    EXPECT_EQ(fingerprint.HashFileHead(QString()), QString());
    // Hidden entries are listed too, so a file created by merely trying to open it would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"folder.mp4"_s});
}

} // namespace
