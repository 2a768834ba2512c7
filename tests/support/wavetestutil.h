/*
 * Runs command-line tools, sox's above all, as child processes and turns their output into values
 * a test can check. RunTool does the process work: it collects both output streams and reduces the
 * outcome to one flag. AskSox calls it repeatedly on one file to fill a SoxReport, which
 * ExpectRecordingFormat compares with the expected format. RunTool clears that flag but never sets
 * it, so callers start it at true and may share it across runs.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// What sox's own tools say about a WAV file.
struct SoxReport
{
    // True only when every soxi and sox run behind the report exited with 0.
    bool ran = false;
    QString type, rate, channels, bits, encoding, samples;
    QByteArray raw;    // the samples as sox decodes them
    QByteArray errors; // anything sox complained about
};

// Runs a helper program and returns its output; `ok` is cleared when it fails or takes more than
// 30 s. Started with posix_spawn rather than QProcess, whose thread trips ThreadSanitizer.
inline QByteArray RunTool(const QString& program, const QStringList& args, QByteArray* errors,
                          bool* ok)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        *ok = false;
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    // argv only borrows these bytes, so all strings are stored before the first pointer is taken,
    // and they outlive the spawn call.
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& arg : args)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A pipe reports its end only after the last write end closes; with these copies open the loop
    // below would run to its time limit.
    close(out[1]);
    close(err[1]);
    QByteArray output;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    QElapsedTimer timer;
    timer.start();
    int open = 2;
    // Both pipes are read in turn, since a child blocked on one full pipe would never finish the
    // other. poll returns at least once a second, so a silent child is still noticed at 30 s, give
    // or take that second.
    while (spawned == 0 && open > 0 && timer.elapsed() < 30000) {
        if (poll(fds, 2, 1000) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[65536];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? output : *errors).append(chunk, n);
            } else {
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop
                // while the other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    // A pipe still open here means the time ran out; the kill comes first so that the waitpid
    // below can return and reap the child.
    if (spawned != 0 || open > 0) {
        if (spawned == 0)
            kill(pid, SIGKILL);
        *ok = false;
    }
    if (spawned == 0 &&
        (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
        *ok = false;
    return output;
}

// A mono 8 kHz tone of `seconds` written by sox at `path`, as a lesson's media; `errors` gets
// what sox said when it failed.
inline bool MakeLessonTone(const QString& path, int seconds, QByteArray* errors = nullptr)
{
    QByteArray said;
    bool ok = true;
    RunTool(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
             QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
             path, QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
             QStringLiteral("440")},
            &said, &ok);
    if (errors)
        *errors = said;
    return ok;
}

inline SoxReport AskSox(const QString& path)
{
    SoxReport report;
    bool ok = true;
    // All runs share one flag and one error buffer: a failure in any of them marks the whole
    // report, and complaints add up.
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
    // Raw output has no header, so a 16-bit stereo file gives 4 bytes a frame: 3 s at 44100 Hz is
    // 132300 frames, 529200 bytes.
    report.raw = RunTool(QStringLiteral("sox"),
                         {path, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-")},
                         &report.errors, &ok);
    report.ran = ok;
    return report;
}

// An unreadable file and an empty one both give empty bytes.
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
    // The checks are EXPECTs, so one wrong property does not hide the others, and the samples are
    // returned even after a failure.
    const SoxReport sox = AskSox(path);
    EXPECT_TRUE(sox.ran) << sox.errors.constData();
    EXPECT_EQ(sox.errors, QByteArray());
    EXPECT_EQ(sox.type, QStringLiteral("wav"));
    EXPECT_EQ(sox.rate, QStringLiteral("44100"));
    EXPECT_EQ(sox.channels, QStringLiteral("2"));
    EXPECT_EQ(sox.bits, QStringLiteral("16"));
    EXPECT_EQ(sox.encoding, QStringLiteral("Signed Integer PCM"));
    // soxi counts samples per channel, which equals frames: one second of stereo is 44100, not
    // 88200.
    EXPECT_EQ(sox.samples, QString::number(frames));
    return sox.raw;
}
