// The shipped sample lesson, as a new user meets it: its media plays through libvlc from the
// program folder, and its sentences lie inside the media.
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "playback/vlcplayer.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString ProgramDir()
{
    return qEnvironmentVariable("VELMORA_PROGRAM_DIR") + u'/';
}

TEST(SampleLesson, PlaysItsWholeLengthAndItsSentencesFallInside)
{
    theApp.BuildAppPaths(ProgramDir());
    const QString media = theApp.g_strPlaylistFolder + u"Lesson01_Weekend.mp4"_s;
    ASSERT_TRUE(QFile::exists(media)) << media.toStdString();

    CSqliteDb db;
    ASSERT_TRUE(db.Open(theApp.ScriptPathForMedia(media), CSqliteDb::OpenMode::ReadOnly));
    CSqliteStatement rows(db, u"select starttime, endtime from tablename;"_s);
    ASSERT_TRUE(rows.IsValid());
    qint64 lastEnd = 0;
    int count = 0;
    while (rows.Step() == SQLITE_ROW) {
        lastEnd = std::max(lastEnd, rows.ColumnInt64(1));
        ++count;
    }
    ASSERT_GE(count, 10);

    CVlcPlayer player;
    ASSERT_TRUE(player.IsValid());
    ASSERT_TRUE(player.OpenPath(media));
    ASSERT_EQ(player.SetRate(4.0f), 0);
    ASSERT_EQ(player.Play(), 0);
    qint64 furthest = 0;
    qint64 length = -1;
    const bool ended = WaitUntil(
        [&] {
            furthest = std::max(furthest, player.GetTime());
            if (length <= 0)
                length = player.GetLength();
            return player.GetState() == CVlcPlayer::Ended;
        },
        60000);
    ASSERT_TRUE(ended) << "state " << player.GetState();
    ASSERT_GT(length, 0);
    EXPECT_LT(lastEnd, length);
    // Playback went through the sentences, not just to an error end.
    EXPECT_GT(furthest, lastEnd - 2000);
    player.Stop();
}

} // namespace
