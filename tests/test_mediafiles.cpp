/*
 * Pins down how the player sorts names and addresses into kinds, derives one path from another,
 * finds files on disk and looks up processes. The name and address tests are tables whose rows go
 * through an app from MakeApp, and a failure names its row. The disk tests build a small tree in a
 * temporary folder with Touch and TouchAll; where a path comes back it is compared whole, so its
 * spelling counts. The last test runs a real child process, which its fixture ends if a check
 * stops the test early.
 */
#include "core/mediapaths.h"
#include "core/velmora.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the address tests their two settings: IsPlayableUrl refuses addresses on the video page,
// and GetNetAddressKey shortens long addresses that carry the host label. The tests that clear one
// of them do so after their tables have run, since rows there need it set.
std::unique_ptr<CVelmoraApp> MakeApp()
{
    auto app = std::make_unique<CVelmoraApp>();
    app->g_strPanVideoPageD = u"http://pan.example.test/play/video"_s;
    app->g_strPanHostLabel = u"pan"_s;
    return app;
}

// Makes missing parent folders first; a second call on the same path replaces the content. The
// file is closed on return, so sizes and scans see its bytes. A failed ASSERT_TRUE leaves only
// this helper: the calling test is marked failed but runs on.
void Touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void TouchAll(const QString& folder, const QStringList& names)
{
    // Names are appended as they stand, so `folder` must end in "/". A name may hold subfolders,
    // as "Sub/c.SCRIPT" does.
    for (const QString& name : names)
        Touch(folder + name);
}

// The answers for one name need not agree: "a.data" has media kind 3 but playlist kind 1, and
// "lesson", which has no suffix, gets 1 and 9. A leading dot starts no suffix, so ".hidden" is
// answered like "lesson". Behind ".downloading" the inner suffix still sets the playlist kind, 2
// for "song.mp3.downloading", while that name's media kind is 3.
TEST(MediaFiles, KindsOfNames)
{
    const struct
    {
        QString name;
        int mediaKind, playlistKind, downloadTemp;
    } cases[] = {
        {u"lesson"_s, 1, 9, 0},
        {u"song.WMA"_s, 1, 1, 0}, // the video list is tried first
        {u"song.mp3"_s, 2, 2, 0},
        {u"notes.txt"_s, 3, 9, 0},
        {u"talk.mp4.downloading"_s, 1, 1, 1},
        {u"song.mp3.downloading"_s, 3, 2, 1},
        {u"player.cfg"_s, 3, 9, 0},
        {u"talk.MP4"_s, 1, 1, 0},
        {u"a.data"_s, 3, 1, 0},
        {u"readme.txt"_s, 3, 9, 0},
        {u".hidden"_s, 1, 9, 0},
        {u"x.tdl"_s, 3, 3, 1},
        {u"clip.m2ts"_s, 1, 1, 0},
        {u"a.FLAC"_s, 2, 2, 0},
        {u"/home/u/music/a.ogg"_s, 2, 2, 0},
        // Folder names never decide the kind of the file in them.
        {u"/home/u/my.videos/lesson"_s, 1, 9, 0},
        {u"/m/a.mp4.d/notes.txt"_s, 3, 9, 0},
        {u"/m/x.td/song.mp3"_s, 2, 2, 0},
    };
    const auto app = MakeApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(app->GetMediaKind(c.name), c.mediaKind);
        EXPECT_EQ(app->GetPlaylistItemKind(c.name), c.playlistKind);
        EXPECT_EQ(app->IsDownloadTempFile(c.name), c.downloadTemp);
    }
}

// A known suffix may stand before or inside a query, blanks around the address are ignored and the
// suffix may be in capitals, but the scheme must be "http" in small letters. The pan row ends in
// ".mp4" and is still refused, because it lies on the page set by MakeApp.
TEST(MediaFiles, PlayableAddresses)
{
    const struct
    {
        QString address;
        int playable;
    } cases[] = {
        {u"ftp://example.test/a.mp4"_s, 0},
        {u"http://example.test/page"_s, 0},
        {u"http://example.test/a.mp4?x=1"_s, 1},
        {u"http://example.test/dl?name=a.mp3&s=2"_s, 1},
        {u"  http://example.test/a.flv \n"_s, 1},
        {u"http://example.test/a.RMVB"_s, 1},
        {u"http://example.test/pack.zip"_s, 1},
        {u"http://example.test/a.wav"_s, 0},
        {u"http://example.test/a.avi?x=1"_s, 0},
        {u"https://example.test/a.mp4"_s, 0},
        {u"HTTP://example.test/a.mp4"_s, 0},
        {u"http://pan.example.test/play/video#path=/a.mp4"_s, 0},
        {u"http:a"_s, 0},
    };
    const auto app = MakeApp();
    for (const auto& c : cases)
        EXPECT_EQ(app->IsPlayableUrl(c.address), c.playable) << c.address.toStdString();

    // An unset video page excludes nothing.
    app->g_strPanVideoPageD.clear();
    // Every string contains the empty one, so a bare substring search for an unset page would
    // refuse this address.
    EXPECT_EQ(app->IsPlayableUrl(u"http://example.test/a.avi"_s), 1);
}

// The rows sit on both sides of each limit. After "/file/", 24 characters keep the whole address
// as key, while 25 give the first 20 of them. After "fhash=", 14 keep it whole and 15 give the
// first 10. An address with the host label is cut to 120 characters: here 18 + 150 = 168 become
// 120.
TEST(MediaFiles, NetAddressKeys)
{
    const QString c20 = u"abcdefghijklmnopqrst"_s;
    const QString longTail = QString(150, u'q');
    const struct
    {
        QString address;
        QString key;
    } cases[] = {
        // "/file/" and "fhash=" give a short key only when enough follows them.
        {u"http://d.test/file/"_s + c20 + u"1234"_s, u"http://d.test/file/"_s + c20 + u"1234"_s},
        {u"http://d.test/file/"_s + c20 + u"12345"_s, c20},
        {u"http://d.test/get?fhash=0123456789abcd"_s, u"http://d.test/get?fhash=0123456789abcd"_s},
        {u"http://d.test/get?fhash=0123456789abcde"_s, u"0123456789"_s},
        // At the very start neither counts.
        {u"/file/"_s + c20 + u"123456789"_s, u"/file/"_s + c20 + u"123456789"_s},
        {u"http://d.pan.test/"_s + longTail, QString(u"http://d.pan.test/"_s + longTail).left(120)},
        {u"http://d.pan.test/short"_s, u"http://d.pan.test/short"_s},
        {u"http://d.other.test/"_s + longTail, u"http://d.other.test/"_s + longTail},
    };
    const auto app = MakeApp();
    for (const auto& c : cases)
        EXPECT_EQ(app->GetNetAddressKey(c.address), c.key) << c.address.toStdString();

    // An unset host label matches no address.
    app->g_strPanHostLabel.clear();
    // Nothing stands between the two dots, just as in an empty label. At 162 characters the
    // address is long enough for a wrong match to show as a cut.
    const QString dotted = u"http://a..b/"_s + longTail;
    EXPECT_EQ(app->GetNetAddressKey(dotted), dotted);
}

// The suffix starts at the last dot of the file name, unless that dot is its first character; with
// no suffix, ".script" is appended. The rows with dotted folders catch a search that runs over the
// whole path.
TEST(MediaFiles, DerivedPathsChangeTheFinalSuffixOnly)
{
    const struct
    {
        QString media;
        QString script;
    } cases[] = {
        {u"/m/a.mp4.d/x.mp4"_s, u"/m/a.mp4.d/x.script"_s},
        {u"/m/v.script/x.mp4"_s, u"/m/v.script/x.script"_s},
        {u"/m/X.MP4"_s, u"/m/X.script"_s},
        {u"/m/a.b.c"_s, u"/m/a.b.script"_s},
        {u"/m/lesson"_s, u"/m/lesson.script"_s},
        {u"/a.b/lesson"_s, u"/a.b/lesson.script"_s},
        {u"/m/.hidden"_s, u"/m/.hidden.script"_s},
    };
    const auto app = MakeApp();
    for (const auto& c : cases)
        EXPECT_EQ(app->ScriptPathForMedia(c.media), c.script) << c.media.toStdString();

    EXPECT_EQ(app->GetFileNamePart(u"/a/b.d/c.mp4"_s), u"c.mp4"_s);
    EXPECT_EQ(app->GetFileNamePart(u"c.mp4"_s), u"c.mp4"_s);
    EXPECT_EQ(app->GetFileNamePart(u"/a/b/"_s), u""_s);
}

TEST(MediaFiles, CompanionFilesAreFoundRegardlessOfCase)
{
    QTemporaryDir tmp;
    // The folder's name repeats the media name and its suffix, so a replacement made in the wrong
    // part of the path would miss the files.
    const QString dir = tmp.path() + u"/Lesson.mp4.d/"_s;
    // Needs a file system that tells case apart: "lesson.ASS" and "lesson.ass" must be two files
    // for the exact spelling to be preferred below.
    TouchAll(dir, {u"lesson.mp4"_s, u"Lesson.SRT"_s, u"lesson.ASS"_s, u"lesson.ass"_s});
    QDir().mkpath(dir + u"lesson.lrc"_s); // a folder is no companion

    EXPECT_EQ(FindCompanionFile(dir + u"lesson.mp4"_s, u".srt"_s), dir + u"Lesson.SRT"_s);
    EXPECT_EQ(FindCompanionFile(dir + u"lesson.mp4"_s, u".ass"_s), dir + u"lesson.ass"_s);
    EXPECT_EQ(FindCompanionFile(dir + u"LESSON.MP4"_s, u".srt"_s), dir + u"Lesson.SRT"_s);
    EXPECT_EQ(FindCompanionFile(dir + u"lesson.mp4"_s, u".lrc"_s), QString());
    EXPECT_EQ(FindCompanionFile(dir + u"lesson.mp4"_s, u".script"_s), QString());
    EXPECT_EQ(FindCompanionFile(tmp.path() + u"/missing/lesson.mp4"_s, u".srt"_s), QString());
}

// Candidates pile up and none is removed, so each new expectation shows that the latest file
// outranks all earlier ones: mp3, mkv, avi, then mp4. Creating them in another order would prove
// nothing about rank.
TEST(MediaFiles, LessonMediaPreferences)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u"/v.mp4.script/"_s;
    const QString lesson = dir + u"lesson.script"_s;
    Touch(lesson);
    auto app = MakeApp();
    app->g_strEdition = u"drama"_s;

    EXPECT_EQ(app->FindLessonMedia(lesson), QString());
    Touch(dir + u"lesson.mp3"_s);
    EXPECT_EQ(app->FindLessonMedia(lesson), dir + u"lesson.mp3"_s);
    Touch(dir + u"lesson.mkv"_s);
    EXPECT_EQ(app->FindLessonMedia(lesson), dir + u"lesson.mkv"_s);
    Touch(dir + u"lesson.avi"_s);
    EXPECT_EQ(app->FindLessonMedia(lesson), dir + u"lesson.avi"_s);
    Touch(dir + u"lesson-480p.mp4"_s);
    EXPECT_EQ(app->FindLessonMedia(lesson), dir + u"lesson.avi"_s); // not this edition's name
    // Only the edition changes here, no file does, so the new answer comes from the edition's own
    // "-480p.mp4" name.
    app->g_strEdition = u"zell"_s;
    EXPECT_EQ(app->FindLessonMedia(lesson), dir + u"lesson-480p.mp4"_s);
    Touch(dir + u"Lesson.MP4"_s);
    EXPECT_EQ(app->FindLessonMedia(lesson), dir + u"Lesson.MP4"_s);
}

// A missing file and a folder both report 0, so that size alone does not tell a caller that a file
// is there.
TEST(MediaFiles, FileSize)
{
    QTemporaryDir tmp;
    Touch(tmp.path() + u"/five.bin"_s, "12345");
    const auto app = MakeApp();
    EXPECT_EQ(app->GetFileSize(tmp.path() + u"/five.bin"_s), 5u);
    EXPECT_EQ(app->GetFileSize(tmp.path() + u"/missing.bin"_s), 0u);
    EXPECT_EQ(app->GetFileSize(tmp.path()), 0u);
}

TEST(MediaFiles, FolderScansAreSortedAndEndAtLinkLoops)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + u"/Playlist/"_s;
    TouchAll(root, {u"b.script"_s, u"A.script"_s, u"a.scripts.txt"_s, u"x.script-journal"_s,
                    u"d.script/inner.txt"_s, u"Sub/c.SCRIPT"_s, u"sub2/deep/e.script"_s,
                    u"z.data"_s, u"sub2/y.DATA"_s, u"x.database"_s});
    // The link leads back to the root. A scan that followed it would list the same files again
    // under "Sub/loop/".
    ASSERT_TRUE(QFile::link(root, root + u"Sub/loop"_s));
    ASSERT_TRUE(QFile::link(root + u"b.script"_s, root + u"c-link.script"_s));

    auto app = MakeApp();
    // An entry from before the scan must survive: results are appended behind it and it is not
    // sorted in.
    app->g_arrLessonScriptFiles = {u"kept"_s};
    app->ScanScriptFiles(root);
    const QStringList scripts{u"kept"_s,
                              root + u"A.script"_s,
                              root + u"b.script"_s,
                              root + u"c-link.script"_s,
                              root + u"Sub/c.SCRIPT"_s,
                              root + u"sub2/deep/e.script"_s};
    EXPECT_EQ(app->g_arrLessonScriptFiles, scripts);

    app->ScanDataFiles(tmp.path() + u"/Playlist"_s); // no final "/"
    // Folders take their place among the files by name, regardless of case: "sub2/y.DATA" comes
    // before "z.data".
    EXPECT_EQ(app->g_arrPackageFiles, (QStringList{root + u"sub2/y.DATA"_s, root + u"z.data"_s}));

    app->ScanDataFiles(tmp.path() + u"/missing/"_s);
    // QDir takes an empty path for the working folder, so this call must not end up scanning that.
    app->ScanDataFiles(QString());
    EXPECT_EQ(app->g_arrPackageFiles.size(), 2);
}

// A copy of sleep under a name of our own, so nothing else on the machine can match.
class ProcessLookUp : public ::testing::Test
{
protected:
    // Both copies share one file name in different folders, so a match by name alone would confuse
    // them.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        program = tmp.path() + u"/run/PelkSoftDownloaderTest"_s;
        other = tmp.path() + u"/other/PelkSoftDownloaderTest"_s;
        for (const QString& path : {program, other}) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_TRUE(QFile::copy(u"/bin/sleep"_s, path));
            QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // Also runs after a fatal assertion, so a child left by a failed test does not sleep on.
    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    }

    QTemporaryDir tmp;
    QString program;
    QString other;
    // Declared after `tmp`, hence destroyed before it: the process is gone before its program's
    // folder is removed.
    QProcess child;
};

TEST_F(ProcessLookUp, FoundByFullPathAndEndedByItsPathOnly)
{
    const auto app = MakeApp();
    EXPECT_EQ(app->IsProcessRunning(program), 0);

    child.start(program, {u"60"_s});
    ASSERT_TRUE(child.waitForStarted(5000));
    EXPECT_EQ(app->IsProcessRunning(program), 1);
    // The same program spelt with "..": the path has to be normalised before it is compared.
    EXPECT_EQ(app->IsProcessRunning(tmp.path() + u"/run/../run/PelkSoftDownloaderTest"_s), 1);
    EXPECT_EQ(app->IsProcessRunning(other), 0);
    EXPECT_EQ(app->IsProcessRunning(u"PelkSoftDownloaderTest"_s), 0);

    app->KillProcesses(other);
    app->KillProcesses(u"PelkSoftDownloaderTest"_s);
    // False means the wait ran out with the child still alive, so neither call above ended it.
    EXPECT_FALSE(child.waitForFinished(300));

    app->KillProcesses(program);
    // Five seconds is far below the 60 the child sleeps, so its natural end cannot pass for a
    // kill. The wait also reaps the child before the last look-up.
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit); // ended by a signal
    EXPECT_EQ(app->IsProcessRunning(program), 0);
}

} // namespace
