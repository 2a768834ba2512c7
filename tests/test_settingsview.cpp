// The settings category's view: the help page in the real web engine, filling the view, or a
// message where the page is missing. Under X the window is saved as screens/settings-view.png.
#include "core/velmora.h"
#include "mainframe/mainfrm.h"
#include "mainframe/updateformview.h"
#include "platform/profile.h"
#include "platform/ribbonbar.h"
#include "res/resource.h"
#include "support/frametest.h"
#include "support/testutil.h"
#include "support/videowindowutil.h"
#include "vocabulary/wordonlineview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QWebEnginePage>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSettingsCategory = 4;

class Settings : public ::testing::Test
{
protected:
    void Open(bool withHelp)
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/Help"_s)));
        if (withHelp) {
            ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VELMORA_SOURCE_DIR") +
                                        u"/res/AppData/Help/Help.html"_s,
                                    dir.filePath(u"AppData/Help/Help.html"_s)));
        }
        theApp.SetProgramFolder(dir.path());
        frame = CreateTestFrame(&clock);
        ASSERT_NE(frame, nullptr);
        frame->resize(1280, 760);
        frame->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
        theApp.g_strSettingsPage.clear();
        theApp.g_strActiveView.clear();
    }
    CUpdateFormView* ChooseSettings()
    {
        frame->RibbonBar()->SetActiveCategory(kSettingsCategory);
        QCoreApplication::processEvents();
        return qobject_cast<CUpdateFormView*>(frame->ActiveView());
    }

    QTemporaryDir dir;
    CManualClock clock;
    CMainFrame* frame = nullptr;
};

TEST_F(Settings, TheCategoryShowsTheHelpPageFillingTheView)
{
    Open(true);
    // When each load of the page starts, in ms from the first activation.
    QElapsedTimer clock;
    QList<qint64> loads;
    clock.start();
    // The view is made on the first activation; its page loads when it is first shown.
    CUpdateFormView* view = ChooseSettings();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Browser()->page(), nullptr);
    QObject::connect(view->Browser()->page(), &QWebEnginePage::loadStarted, view,
                     [&] { loads.append(clock.elapsed()); });
    EXPECT_EQ(theApp.g_strActiveView, u"CUpdateFormView"_s);
    EXPECT_EQ(theApp.g_strSettingsPage, u"help"_s);
    ASSERT_TRUE(WaitUntil([&] { return view->Browser()->page()->title() == u"Velmora 使用帮助"_s; }, 30000))
        << view->Browser()->page()->title().toStdString();
    EXPECT_FALSE(view->IsShowingMessage());
    // Loaded again a second later, and only then.
    ASSERT_TRUE(WaitUntil([&] { return loads.size() >= 2; }, 15000)) << loads.size();
    WaitUntil([] { return false; }, 1500);
    ASSERT_EQ(loads.size(), 2);
    EXPECT_GE(loads[1], 900);
    // The page fills the view, also after the window changes size.
    EXPECT_EQ(view->Browser()->geometry(), view->rect());
    frame->resize(1100, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->Browser()->geometry(), view->rect());
    frame->resize(1280, 760);

    // "查看" shows the page again and is checked from then on. Twice within a second: once for
    // each, and once more a second after the second (the first's second load is replaced).
    frame->RunCommandUpdatePass();
    EXPECT_TRUE(frame->RibbonBar()->IsElementChecked(ID_SHOW_HELP));
    loads.clear();
    clock.restart();
    frame->OnCommand(ID_SHOW_HELP);
    ASSERT_TRUE(WaitUntil([&] { return !loads.isEmpty(); }, 500));
    WaitUntil([] { return false; }, 300);
    const qint64 second = clock.elapsed();
    frame->OnCommand(ID_SHOW_HELP);
    ASSERT_LT(second, 1000);
    ASSERT_TRUE(WaitUntil([&] { return loads.size() >= 3; }, 15000)) << loads.size();
    WaitUntil([] { return false; }, 1500);
    ASSERT_EQ(loads.size(), 3);
    EXPECT_LT(loads[1], second + 500);
    EXPECT_GE(loads[2], second + 900);

    // The page drawn: the heading's dark blue stands in the view (not a blank or error page).
    ASSERT_TRUE(
        WaitUntil([&] { return view->Browser()->page()->title() == u"Velmora 使用帮助"_s; }, 20000));
    QImage shot;
    const QRect area(view->mapTo(frame, QPoint(0, 0)), view->size());
    const bool drawn = WaitUntil(
        [&] {
            shot = frame->grab().toImage();
            int blue = 0;
            for (int y = area.top(); y < area.top() + 200 && y < shot.height(); y += 2)
                for (int x = area.left(); x < area.right() && x < shot.width(); x += 2) {
                    const QColor c = shot.pixelColor(x, y);
                    blue += c.blue() > c.red() + 40 && c.value() < 140;
                }
            return blue > 50;
        },
        20000);
    const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR") + u"/screens"_s;
    QDir().mkpath(folder);
    shot.save(folder + u"/settings-view.png"_s);
    EXPECT_TRUE(drawn);
}

TEST_F(Settings, AMissingHelpPageShowsAMessageInTheView)
{
    Open(false);
    CUpdateFormView* view = ChooseSettings();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsShowingMessage());
    EXPECT_TRUE(view->Message().startsWith(u"帮助文件不存在"_s)) << view->Message().toStdString();
    EXPECT_TRUE(view->Message().contains(u"Help.html"_s));
    EXPECT_TRUE(view->findChild<QLabel*>(u"HelpMessage"_s)->isVisible());

    // Once the page is there, "查看" shows it.
    ASSERT_TRUE(
        QFile::copy(qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/res/AppData/Help/Help.html"_s,
                    dir.filePath(u"AppData/Help/Help.html"_s)));
    frame->OnCommand(ID_SHOW_HELP);
    EXPECT_FALSE(view->IsShowingMessage());
    EXPECT_TRUE(
        WaitUntil([&] { return view->Browser()->page()->title() == u"Velmora 使用帮助"_s; }, 30000));
}

} // namespace
