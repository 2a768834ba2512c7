#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// What sox's own tools say about a WAV file.
struct SoxReport
{
    bool ran = false;
    QString type, rate, channels, bits, encoding, samples;
    QByteArray raw;    // the samples as sox decodes them
    QByteArray errors; // anything sox complained about
};

inline QByteArray RunTool(const QString& program, const QStringList& args, QByteArray* errors,
                          bool* ok)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        *ok = false;
    errors->append(process.readAllStandardError());
    return process.readAllStandardOutput();
}

inline SoxReport AskSox(const QString& path)
{
    SoxReport report;
    bool ok = true;
    auto info = [&](const char* option) {
        return QString::fromUtf8(RunTool(QStringLiteral("soxi"),
                                         {QString::fromLatin1(option), path}, &report.errors, &ok))
            .trimmed();
    };
    report.type = info("-t");
    report.rate = info("-r");
    report.channels = info("-c");
    report.bits = info("-b");
    report.encoding = info("-e");
    report.samples = info("-s");
    report.raw = RunTool(QStringLiteral("sox"),
                         {path, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-")},
                         &report.errors, &ok);
    report.ran = ok;
    return report;
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The program's recordings: PCM at 44100 Hz, 16 bits, 2 channels, `frames` frames, with nothing
// for sox to complain about. Returns the samples sox decodes.
inline QByteArray ExpectRecordingFormat(const QString& path, qint64 frames)
{
    const SoxReport sox = AskSox(path);
    EXPECT_TRUE(sox.ran) << sox.errors.constData();
    EXPECT_EQ(sox.errors, QByteArray());
    EXPECT_EQ(sox.type, QStringLiteral("wav"));
    EXPECT_EQ(sox.rate, QStringLiteral("44100"));
    EXPECT_EQ(sox.channels, QStringLiteral("2"));
    EXPECT_EQ(sox.bits, QStringLiteral("16"));
    EXPECT_EQ(sox.encoding, QStringLiteral("Signed Integer PCM"));
    EXPECT_EQ(sox.samples, QString::number(frames));
    return sox.raw;
}
