#pragma once

// The speech-practice tests' lesson: three short sentences, tones made with sox, and the length
// of a recording.

#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "platform/testwavedevice.h"
#include "playback/speechformview.h"
#include "playback/wavereader.h"
#include "support/wavetestutil.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

// The test device with faults a real microphone has: it will not start, or the system loses
// some of what it captured.
class CFaultyWaveDevice : public CTestWaveDevice
{
public:
    bool Start() override { return !failStart && CTestWaveDevice::Start(); }
    uint64_t DroppedBytes() const override { return CTestWaveDevice::DroppedBytes() + lost; }

    std::atomic<bool> failStart{false};
    std::atomic<uint64_t> lost{0};
};

struct Line
{
    int start, end;
    QString foreign, chinese;
};

// Three sentences of 600 ms; practised from 200 ms before each (800 ms).
inline const std::vector<Line> kThree = {
    {700, 1300, QStringLiteral("一つ目の文です。"), QStringLiteral("第一句。")},
    {1800, 2400, QStringLiteral("二つ目の\n文です。"), QStringLiteral("第二句。")},
    {2900, 3500, QStringLiteral("三つ目です。"), QStringLiteral("第三句。")},
};

inline bool MakeTone(const QString& path, double seconds)
{
    QByteArray errors;
    bool ok = true;
    const QStringList args = QStringLiteral("-n -r 44100 -c 2 -b 16").split(QLatin1Char(' '));
    RunTool(QStringLiteral("sox"),
            args + QStringList{path, QStringLiteral("synth"), QString::number(seconds),
                               QStringLiteral("sine"), QStringLiteral("440")},
            &errors, &ok);
    return ok;
}

inline void SetSentences(const std::vector<Line>& lines)
{
    theApp.ForeignLines.clear();
    theApp.ChineseLines.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        theApp.ForeignLines << lines[i].foreign;
        theApp.ChineseLines << lines[i].chinese;
        SentenceRecord& r = theApp.SentenceRecords[i];
        r = SentenceRecord{};
        r.linecnt = int(i);
        r.starttime = lines[i].start;
        r.endtime = lines[i].end;
    }
    theApp.g_nSentenceCount = int(lines.size());
}

// Milliseconds of audio in a recording.
inline int RecordedMs(const QString& path)
{
    try {
        CWaveReader reader(path);
        return int(qint64(reader.DataBytes()) * 1000 / reader.GetFormat().AvgBytesPerSec());
    } catch (...) {
        return -1;
    }
}

// A lesson database of `lines` at `path`.
inline void WriteLesson(const QString& path, const std::vector<Line>& lines)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.Exec(QStringLiteral("create table tablename(linecnt, starttime, endtime, "
                                       "fgnstartpos, fgntxtlen, chnstartpos, chntxtlen, fgntxt, "
                                       "chntxt)")));
    CSqliteStatement insert(db,
                            QStringLiteral("insert into tablename values(?1,?2,?3,0,0,0,0,?4,?5)"));
    for (size_t i = 0; i < lines.size(); ++i) {
        insert.Bind(1, qint64(i));
        insert.Bind(2, qint64(lines[i].start));
        insert.Bind(3, qint64(lines[i].end));
        insert.Bind(4, lines[i].foreign);
        insert.Bind(5, lines[i].chinese);
        ASSERT_TRUE(insert.Run());
        insert.Reset();
    }
}
