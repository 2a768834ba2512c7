// The built program, started from a copy of its program folder under a real X server, shows
// its main window with its title.
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

bool CopyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// The window titles the X server knows, as xwininfo lists them.
QString WindowTree()
{
    QProcess xwininfo;
    xwininfo.start(u"xwininfo"_s, {u"-root"_s, u"-tree"_s});
    if (!xwininfo.waitForFinished(5000))
        return {};
    return QString::fromUtf8(xwininfo.readAllStandardOutput());
}

TEST(ProgramStart, MainWindowAppearsWithItsTitleWithinTenSeconds)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server";
    const QString built = qEnvironmentVariable("VELMORA_PROGRAM_DIR");
    ASSERT_TRUE(QFile::exists(built + u"/Velmora"_s)) << built.toStdString();

    // A program folder whose path holds a blank, Chinese characters and ".mp4".
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(u"学习 程序.mp4"_s);
    ASSERT_TRUE(CopyTree(built + u"/AppData"_s, folder + u"/AppData"_s));
    ASSERT_TRUE(QFile::copy(built + u"/Velmora"_s, folder + u"/Velmora"_s));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.insert(u"VELMORA_VLC_ARGS"_s, u"--aout=dummy --vout=dummy"_s);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(folder + u"/Velmora"_s, {});
    ASSERT_TRUE(program.waitForStarted(5000));

    QElapsedTimer timer;
    timer.start();
    bool seen = false;
    while (!seen && timer.elapsed() < 10000 && program.state() == QProcess::Running) {
        seen = WindowTree().contains(u"未载入文件 - PelkJapanese[岚沃日语]"_s);
        if (!seen)
            program.waitForFinished(200);
    }
    EXPECT_TRUE(seen) << "after " << timer.elapsed() << " ms";
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
}

} // namespace
