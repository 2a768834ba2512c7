#pragma once

// Real media for the player tests, generated with sox and ffmpeg into a temporary folder.

#include "support/wavetestutil.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

struct TestMedia
{
    QTemporaryDir dir;
    QString wav;     // 3 s stereo tone
    QString video;   // 4 s, 160 x 120, audio tracks "Japanese" and "Chinese"
    QStringList srt; // three subtitle files within the first 3 s
    QString textMp4; // a text file named ".mp4"
    QString missing; // a path where nothing is
    QString error;   // why the media could not be made; empty when they were

    TestMedia()
    {
        wav = dir.filePath(QStringLiteral("tone.wav"));
        video = dir.filePath(QStringLiteral("clip.mp4"));
        textMp4 = dir.filePath(QStringLiteral("notes.mp4"));
        missing = dir.filePath(QStringLiteral("nothing here.mp4"));
        if (!Run(QStringLiteral("sox"),
                 {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                  QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                  QStringLiteral("16"), wav, QStringLiteral("synth"), QStringLiteral("3"),
                  QStringLiteral("sine"), QStringLiteral("440")}))
            return;
        const QStringList ffmpeg =
            QStringLiteral("-hide_banner -loglevel error -y "
                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=4 "
                           "-f lavfi -i sine=frequency=440:duration=4 -f lavfi -i "
                           "sine=frequency=880:duration=4 "
                           "-map 0:v -map 1:a -map 2:a -c:v libx264 -pix_fmt yuv420p -c:a aac "
                           "-metadata:s:a:0 title=Japanese -metadata:s:a:1 title=Chinese -shortest")
                .split(QLatin1Char(' '));
        if (!Run(QStringLiteral("ffmpeg"), ffmpeg + QStringList{video}))
            return;
        for (int i = 1; i <= 3; ++i) {
            const QString path = dir.filePath(QStringLiteral("sub%1.srt").arg(i));
            Write(path, "1\n00:00:00,200 --> 00:00:01,000\nline " + QByteArray::number(i) +
                            "\n\n2\n00:00:01,000 --> 00:00:02,500\nmore\n");
            srt.append(path);
        }
        Write(textMp4, "This is not a video.\n");
    }

    bool Run(const QString& program, const QStringList& args)
    {
        QByteArray errors;
        bool ok = true;
        RunTool(program, args, &errors, &ok);
        if (!ok)
            error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(errors);
        return ok;
    }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
};

// A loopback port that nobody listens on.
inline int ClosedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}
