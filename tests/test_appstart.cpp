#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "core/workfiles.h"
#include "mainframe/mainfrm.h"
#include "platform/contextmenumanager.h"
#include "platform/ribbonbar.h"
#include "res/resource.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

QList<CMainFrame*> MainFrames()
{
    QList<CMainFrame*> frames;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<CMainFrame*>(w); f && f->isVisible())
            frames.append(f);
    return frames;
}

TEST(AppStart, PlainStartShowsOneMaximisedFrameAndExitsCleanly)
{
    QTemporaryDir programFolder;
    ASSERT_TRUE(programFolder.isValid());
    theApp.SetProgramFolder(programFolder.path());
    QList<QUrl> opened;
    theApp.m_openUrl = [&](const QUrl& url) {
        opened.append(url);
        return true;
    };

    // A package work file a killed run left behind goes at the next start, however fresh; one
    // that another instance holds while it writes it stays.
    const QString temp = programFolder.path() + u"/AppData/Temp/"_s;
    ASSERT_TRUE(QDir().mkpath(temp));
    for (const char* name : {"tmpjpg-Old123.jpg", "tmpjpg-New123.jpg", "tmpjpg-Live12.jpg"}) {
        QFile work(temp + QString::fromLatin1(name));
        ASSERT_TRUE(work.open(QIODevice::WriteOnly));
        work.write("partial");
    }
    {
        QFile old(temp + u"tmpjpg-Old123.jpg"_s);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                    QFileDevice::FileModificationTime));
    }

    const CWorkLock live(temp + u"tmpjpg-Live12.jpg"_s);
    ASSERT_TRUE(live.Held());

    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_FALSE(QFileInfo::exists(temp + u"tmpjpg-Old123.jpg"_s));
    EXPECT_FALSE(QFileInfo::exists(temp + u"tmpjpg-New123.jpg"_s));
    EXPECT_TRUE(QFileInfo::exists(temp + u"tmpjpg-Live12.jpg"_s));
    const QList<CMainFrame*> frames = MainFrames();
    ASSERT_EQ(frames.size(), 1);
    CMainFrame* frame = frames.first();
    EXPECT_EQ(theApp.m_pMainWnd, frame);
    EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(frame->acceptDrops());
    ASSERT_NE(frame->GetActiveDocument(), nullptr);
    EXPECT_EQ(frame->GetActiveDocument()->GetTitle(), u"未载入文件"_s);
    EXPECT_EQ(frame->windowTitle(), u"未载入文件 - PelkJapanese[岚沃日语]"_s);
    EXPECT_EQ(theApp.g_strHelpPagePath, programFolder.path() + u"/AppData/Help/Help.html"_s);

    // About with no help page is silent; with one it hands the page to the desktop.
    frame->CommandAction(ID_APP_ABOUT)->trigger();
    EXPECT_TRUE(opened.isEmpty());
    QDir().mkpath(programFolder.path() + u"/AppData/Help"_s);
    QFile help(theApp.g_strHelpPagePath);
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("<html></html>");
    help.close();
    frame->CommandAction(ID_APP_ABOUT)->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(theApp.g_strHelpPagePath));
    // The same from the ribbon's tab row.
    auto* about = qobject_cast<QToolButton*>(frame->RibbonBar()->FindById(ID_APP_ABOUT));
    ASSERT_NE(about, nullptr);
    about->click();
    EXPECT_EQ(opened.size(), 2);

    // The transcript view's context menu is registered under its name.
    EXPECT_EQ(CContextMenuManager::Instance().GetMenuId(u"编辑"_s), IDR_POPUP_EDIT);

    // Save stores nothing; New keeps the empty title.
    frame->CommandAction(ID_FILE_SAVE)->trigger();
    frame->CommandAction(ID_FILE_NEW)->trigger();
    EXPECT_EQ(frame->GetActiveDocument()->GetTitle(), u"未载入文件"_s);

    // The accelerator table.
    EXPECT_EQ(frame->CommandAction(ID_EDIT_COPY)->shortcuts(),
              (QList<QKeySequence>{QKeySequence(u"Ctrl+C"_s), QKeySequence(u"Ctrl+Ins"_s)}));
    EXPECT_EQ(frame->CommandAction(ID_PREV_PANE)->shortcuts().first(), QKeySequence(u"Shift+F6"_s));

    QTimer::singleShot(0, frame, &QWidget::close);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(theApp.ExitInstance(), 0);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_EQ(theApp.m_pDocument, nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_TRUE(QFile::exists(programFolder.path() + u"/AppData/UserData/Profile.ini"_s));
}

// The desktop's own opener, as the program's start sets it, is watched to its end: one that finds
// no program for the page (as xdg-open does with no browser set, ending with status 3) is told
// like a missing one; what a successful open would have said is not told by a later failure; an
// opener still running when the program ends goes with it.
TEST(AppStart, HelpAndFoldersSayWhenTheDesktopsOpenerOpensNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString opener = dir.filePath(u"xdg-open"_s);
    struct Restore
    {
        QByteArray path = qgetenv("PATH");
        ~Restore()
        {
            qputenv("PATH", path);
            theApp.ExitInstance();
            theApp.m_openUrl = nullptr;
            theApp.SetProgramFolder(QString());
        }
    } restore;
    qputenv("PATH", dir.path().toLocal8Bit() + ':' + restore.path);
    theApp.SetProgramFolder(dir.filePath(u"program"_s));
    theApp.m_openUrl = nullptr;
    ASSERT_TRUE(theApp.InitInstance());
    theApp.g_strHelpPagePath = dir.filePath(u"Help.html"_s);
    WriteFile(theApp.g_strHelpPagePath, "<html></html>");
    const QString folder = dir.filePath(u"folder"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString handedFile = dir.filePath(u"handed"_s);
    // The opener writes its process id and what it was handed, then does `then`.
    auto writeOpener = [&](const QByteArray& then) {
        QFile::remove(handedFile);
        const QByteArray to = handedFile.toLocal8Bit();
        WriteFile(opener, "#!/bin/sh\nprintf '%s\\n%s' $$ \"$1\" > '" + to + ".part'\nmv '" + to +
                              ".part' '" + to + "'\n" + then + "\n");
        // Still writable by its owner: the next case writes it again, and only root may write
        // a file without the right.
        ASSERT_TRUE(QFile::setPermissions(opener,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
    // What the opener was handed, once it has: its process id and the address.
    auto handed = [&] {
        QStringList lines;
        WaitUntil(
            [&] {
                QFile f(handedFile);
                lines = f.open(QIODevice::ReadOnly)
                            ? QString::fromLocal8Bit(f.readAll()).split(u'\n')
                            : QStringList();
                return lines.size() == 2;
            },
            60000);
        return lines;
    };

    const struct
    {
        const char* what;
        int status;
        std::function<void()> open;
        QString handed;
        QString message;
    } cases[] = {
        {"help opened", 0, [] { theApp.OnAppAbout(); }, theApp.g_strHelpPagePath, QString()},
        {"help with no program", 3, [] { theApp.OnAppAbout(); }, theApp.g_strHelpPagePath,
         u"没有可以打开帮助页面的程序："_s + theApp.g_strHelpPagePath},
        {"folder with no program", 4, [&] { theApp.OpenFolderOrSay(folder); }, folder,
         u"没有可以打开文件夹的程序："_s + folder},
        {"folder opened", 0, [&] { theApp.OpenFolderOrSay(folder); }, folder, QString()},
        {"the same folder handed on its own, not opened", 4,
         [&] { theApp.m_openUrl(QUrl::fromLocalFile(folder)); }, folder, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeOpener("exit " + QByteArray::number(c.status));
        theApp.g_strTimedMessageText.clear();
        c.open();
        const QStringList lines = handed();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[1], c.handed);
        // Once the opener has been reaped, its end has been handled.
        EXPECT_TRUE(WaitUntil([&] { return !QFileInfo::exists(u"/proc/"_s + lines[0]); }, 60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), c.message.toStdString());
    }

    // An opener that waits on what it started (a browser, say) ends with the program, untold.
    writeOpener("exec sleep 300");
    theApp.g_strTimedMessageText.clear();
    theApp.OnAppAbout();
    const QStringList lines = handed();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(theApp.ExitInstance(), 0);
    EXPECT_FALSE(QFileInfo::exists(u"/proc/"_s + lines[0]));
    EXPECT_TRUE(theApp.g_strTimedMessageText.isEmpty());
}

} // namespace
