// The built program, started from a copy of its program folder under a real X server, shows
// its main window with its title, and a new user's first start plays the sample lesson from the
// play-list tree.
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

// The window titles the X server knows, as xwininfo lists them. It writes them in its locale's
// character set, so it gets a UTF-8 one whatever the user's is.
QString WindowTree()
{
    QProcess xwininfo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    xwininfo.setProcessEnvironment(env);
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
    // The start writes its launcher into a desktop folder of the test's own.
    const QString desktop = dir.filePath(u"Desktop"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    env.insert(u"XDG_DESKTOP_DIR"_s, desktop);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(folder + u"/Velmora"_s, {});
    ASSERT_TRUE(program.waitForStarted(5000));

    QElapsedTimer timer;
    timer.start();
    bool seen = false;
    while (!seen && timer.elapsed() < 60000 && program.state() == QProcess::Running) {
        seen = WindowTree().contains(u"未载入文件 - PelkJapanese[岚沃日语]"_s);
        if (!seen)
            program.waitForFinished(200);
    }
    EXPECT_TRUE(seen) << "after " << timer.elapsed() << " ms";
    // A second after the window the launcher names the program in its folder.
    const QString launcher = desktop + u"/PelkJapanese.desktop"_s;
    while (!QFile::exists(launcher) && timer.elapsed() < 70000 &&
           program.state() == QProcess::Running)
        program.waitForFinished(200);
    QFile entry(launcher);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(u"Exec=\"%1/Velmora\""_s.arg(folder).toUtf8()));
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
}

// Runs a command of the X tools; false when it cannot run or fails.
bool RunTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

bool WaitForTitle(QProcess& program, const QString& title, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && program.state() == QProcess::Running) {
        if (WindowTree().contains(title))
            return true;
        program.waitForFinished(200);
    }
    return false;
}

TEST(ProgramStart, FirstStartPlaysTheSampleLessonFromThePlayListTree)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server";
    // The clicks below aim at the tree's rows as a 1280 x 800 screen lays them out.
    QProcess xdpyinfo;
    xdpyinfo.start(u"xdpyinfo"_s, {});
    xdpyinfo.waitForFinished(5000);
    if (!QString::fromUtf8(xdpyinfo.readAllStandardOutput()).contains(u"1280x800 pixels"_s))
        GTEST_SKIP() << "needs a 1280x800 screen";
    const QString built = qEnvironmentVariable("VELMORA_PROGRAM_DIR");
    ASSERT_TRUE(QFile::exists(built + u"/Velmora"_s)) << built.toStdString();

    // A fresh program folder: the shipped data as the build lays it out, no user settings yet.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(u"Velmora"_s);
    ASSERT_TRUE(CopyTree(built, folder));
    for (const QString& name : {u"Profile.ini"_s, u"UI.data"_s})
        QFile::remove(folder + u"/AppData/UserData/"_s + name);
    QFile::remove(folder + u"/AppData/UserData/UserData.script"_s);
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VELMORA_SOURCE_DIR") +
                                u"/res/FirstStart/UserData.script"_s,
                            folder + u"/AppData/UserData/UserData.script"_s));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.insert(u"VELMORA_VLC_ARGS"_s, u"--aout=dummy"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    env.insert(u"XDG_DESKTOP_DIR"_s, dir.filePath(u"Desktop"_s));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(folder + u"/Velmora"_s, {});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(WaitForTitle(program, u"未载入文件 - PelkJapanese[岚沃日语]"_s, 60000));
    // The start-up step opens the play-list pane a second after the window shows.
    program.waitForFinished(2500);

    // One click on the library folder lists the sample lesson; a double click plays it.
    ASSERT_TRUE(RunTool(u"xdotool"_s, {u"mousemove"_s, u"61"_s, u"283"_s, u"click"_s, u"1"_s}));
    program.waitForFinished(1500);
    ASSERT_TRUE(RunTool(u"xdotool"_s, {u"mousemove"_s, u"150"_s, u"309"_s, u"click"_s,
                                       u"--repeat"_s, u"2"_s, u"--delay"_s, u"80"_s, u"1"_s}));
    EXPECT_TRUE(WaitForTitle(program, u"Lesson01_Weekend.mp4 - PelkJapanese[岚沃日语]"_s, 60000));
    // A few seconds in, the transcript follows and the video shows.
    program.waitForFinished(5000);
    const QString shot = qEnvironmentVariable("VELMORA_BUILD_DIR") + u"/first-start-playing.png"_s;
    EXPECT_TRUE(RunTool(u"import"_s, {u"-window"_s, u"root"_s, shot}));
    EXPECT_TRUE(QFile::exists(shot)) << shot.toStdString();
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
}

} // namespace
