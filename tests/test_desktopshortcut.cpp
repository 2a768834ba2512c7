// The program's launcher in the desktop folder: valid for the desktop's own checker, and its
// command names the program exactly whatever the program folder's path holds.
#include "core/velmora.h"
#include "mainframe/mainfrm.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// The value of `key` in the launcher's main group, read by the string rules of desktop entries
// (\s \n \t \r \\); empty when there is none.
QString EntryValue(const QString& text, const QString& key)
{
    for (const QString& line : text.split(u'\n')) {
        if (!line.startsWith(key + u'='))
            continue;
        const QString raw = line.mid(key.size() + 1);
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar next = raw[++i];
            value += next == u's'   ? u' '
                     : next == u'n' ? u'\n'
                     : next == u't' ? u'\t'
                     : next == u'r' ? u'\r'
                                    : next;
        }
        return value;
    }
    return {};
}

// The arguments of an Exec value, split and unquoted by the desktop-entry rules as a launcher
// does it, without a shell: blanks separate arguments outside quotes; inside them a backslash
// takes the next '"', '`', '$' or '\' literally; "%%" is one '%'. Field codes fail the test.
QStringList ExecArguments(const QString& exec)
{
    QStringList args;
    QString current;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == u'\\' && i + 1 < exec.size() &&
            QStringView(u"\"`$\\").contains(exec[i + 1])) {
            current += exec[++i];
        } else if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u'%') {
            EXPECT_TRUE(i + 1 < exec.size() && exec[i + 1] == u'%') << exec.toStdString();
            current += u'%';
            ++i;
        } else if (c == u' ' && !quoted) {
            if (any || !current.isEmpty())
                args.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    EXPECT_FALSE(quoted) << exec.toStdString();
    if (any || !current.isEmpty())
        args.append(current);
    return args;
}

class Launcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // No user-dirs file: xdg-user-dir answers the desktop folder from the environment.
        qputenv("XDG_CONFIG_HOME", dir.filePath(u"config"_s).toLocal8Bit());
        qputenv("XDG_DESKTOP_DIR", desktop().toLocal8Bit());
        theApp.g_strTimedMessageText.clear();
    }
    void TearDown() override { theApp.g_strProgramFolder.clear(); }

    QString desktop() const { return dir.filePath(u"我的 桌面"_s); }
    QString launcher() const { return desktop() + u'/' + CMainFrame::DesktopEntryName(); }
    // A program folder below the temporary folder, as the program keeps it (closing '/').
    void UseProgramFolder(const QString& name)
    {
        const QString folder = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        theApp.g_strProgramFolder = folder + u'/';
    }

    QTemporaryDir dir;
    CMainFrame frame{nullptr};
};

TEST_F(Launcher, ExecNamesTheProgramForEveryKindOfFolderName)
{
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is installed by scripts/setup";
    const char16_t* const names[] = {
        u"plain",           u"with blanks  twice",           u"quote\"d 'single'",
        u"100% sure %f %u", u"$HOME and ${PATH} and `id`",   u"back\\slash\\\\two",
        u"学习 程序.mp4",   u"all \" % $ \\ ` 中文 at once",
    };
    for (const char16_t* name : names) {
        const QString folder = QString::fromUtf16(name);
        SCOPED_TRACE(folder.toStdString());
        UseProgramFolder(folder);
        frame.CreateDesktopShortcut();
        EXPECT_EQ(theApp.g_strTimedMessageText, QString());
        const QString text = QString::fromUtf8(ReadFile(launcher()));
        ASSERT_FALSE(text.isEmpty());

        QProcess check;
        check.start(validator, {launcher()});
        ASSERT_TRUE(check.waitForFinished(20000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                       << check.readAllStandardError().toStdString();

        const QString program = dir.filePath(folder) + u"/Velmora"_s;
        EXPECT_EQ(ExecArguments(EntryValue(text, u"Exec"_s)), QStringList{program});
        EXPECT_EQ(EntryValue(text, u"Path"_s), dir.filePath(folder));
        EXPECT_EQ(EntryValue(text, u"Name"_s), CMainFrame::FrameTitle());
        EXPECT_TRUE(QFileInfo(launcher()).isExecutable());
    }
}

TEST_F(Launcher, WrittenAtEveryStartAndInTheUsersOwnDesktopFolder)
{
    UseProgramFolder(u"Velmora"_s);
    frame.CreateDesktopShortcut();
    const QByteArray first = ReadFile(launcher());
    ASSERT_FALSE(first.isEmpty());
    // Removed by the user, or changed: the next start writes it as it was.
    QFile::remove(launcher());
    frame.CreateDesktopShortcut();
    EXPECT_EQ(ReadFile(launcher()), first);
    WriteFile(launcher(), "[Desktop Entry]\nName=old\n");
    frame.CreateDesktopShortcut();
    EXPECT_EQ(ReadFile(launcher()), first);

    // The folder named in the user's user-dirs file wins over the environment.
    const QString named = dir.filePath(u"Schreibtisch"_s);
    WriteFile(dir.filePath(u"config/user-dirs.dirs"_s),
              "XDG_DESKTOP_DIR=\"" + named.toUtf8() + "\"\n");
    EXPECT_EQ(CMainFrame::DesktopFolder(), named);
    frame.CreateDesktopShortcut();
    EXPECT_EQ(ReadFile(named + u'/' + CMainFrame::DesktopEntryName()), first);
}

TEST_F(Launcher, ADesktopThatCannotBeWrittenGivesAMessage)
{
    UseProgramFolder(u"Velmora"_s);
    // A file where the desktop folder should be: nothing can be made below it, even as root.
    WriteFile(dir.filePath(u"blocker"_s), "a file\n");
    qputenv("XDG_DESKTOP_DIR", dir.filePath(u"blocker/Desktop"_s).toLocal8Bit());
    frame.CreateDesktopShortcut();
    EXPECT_TRUE(theApp.g_strTimedMessageText.startsWith(u"无法在桌面创建快捷方式"_s))
        << theApp.g_strTimedMessageText.toStdString();
    EXPECT_EQ(theApp.g_nTimedMessageKind, 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"blocker/Desktop"_s)));
}

} // namespace
