#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held. The
// default is a ceiling for a busy machine's window manager and libvlc, not a bound on them.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// What a bound the program promises gets on top in a test: two busy cores may hold the process
// off the processor that long.
inline constexpr qint64 kBusyMachineRoomMs = 30000;

// The whole file, or nothing when it cannot be read.
inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` as the whole file, creating its folder; a failure fails the test.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Under AddressSanitizer freed memory waits in quarantine and every byte has its shadow, so the
// process's peak says nothing of what the code under test holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakResidentIsTheCodes = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakResidentIsTheCodes = false;
#else
inline constexpr bool kPeakResidentIsTheCodes = true;
#endif
#else
inline constexpr bool kPeakResidentIsTheCodes = true;
#endif

// Peak resident memory in kB since the last reset (or the process's start), and the reset: the
// peak starts again from what the process holds now.
inline qint64 PeakResidentKb()
{
    const QByteArray status = ReadFile(QStringLiteral("/proc/self/status"));
    const qsizetype at = status.indexOf("VmHWM:");
    return at < 0 ? 0 : status.mid(at + 6, status.indexOf('\n', at) - at - 6).trimmed().split(' ')
                                  .value(0).toLongLong();
}

inline void ResetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Writes `head`, `piece` `count` times and `tail` as the whole file, without holding it whole.
inline void WriteRepeated(const QString& path, const QByteArray& head, const QByteArray& piece,
                          qint64 count, const QByteArray& tail)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(head), head.size());
    const qint64 perBlock = std::max<qint64>(1, (1 << 20) / std::max<qsizetype>(1, piece.size()));
    const QByteArray block = piece.repeated(qsizetype(std::min(perBlock, count)));
    for (qint64 left = count; left > 0; left -= perBlock) {
        const QByteArray bytes = left >= perBlock ? block : piece.repeated(qsizetype(left));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    ASSERT_EQ(file.write(tail), tail.size());
}

// Counts, while it lives, the Qt messages whose text contains `part`; every message still goes
// on to the handler before it. One at a time.
class QtMessageCounter
{
public:
    explicit QtMessageCounter(const QString& part)
    {
        s_part = part;
        s_count = 0;
        s_previous = qInstallMessageHandler(&Handle);
    }
    ~QtMessageCounter() { qInstallMessageHandler(s_previous); }
    QtMessageCounter(const QtMessageCounter&) = delete;
    QtMessageCounter& operator=(const QtMessageCounter&) = delete;
    int Count() const { return s_count; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(s_part))
            ++s_count;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QString s_part;
    static inline std::atomic<int> s_count{0};
    static inline QtMessageHandler s_previous = nullptr;
};
