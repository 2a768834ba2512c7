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
    // The view's first load waits for the next turn of the event loop, so a test can watch the
    // page from its first load on.
    CUpdateFormView* ChooseSettings()
    {
        frame->RibbonBar()->SetActiveCategory(kSettingsCategory);
        return qobject_cast<CUpdateFormView*>(frame->ActiveView());
    }

    QTemporaryDir dir;
    CManualClock clock;
    CMainFrame* frame = nullptr;
};

TEST_F(Settings, TheCategoryShowsTheHelpPageFillingTheView)
{
    Open(true);
    // The view is made on the first activation; its page loads when it is first shown.
    CUpdateFormView* view = ChooseSettings();
    ASSERT_NE(view, nullptr);
    QWebEnginePage* page = view->Browser()->page();
    ASSERT_NE(page, nullptr);
    int started = 0;
    int finished = 0;
    QObject::connect(page, &QWebEnginePage::loadStarted, view, [&] { ++started; });
    QObject::connect(page, &QWebEnginePage::loadFinished, view, [&](bool ok) { finished += ok; });
    // Each load is waited for before the clock moves on: the engine reports loads that overlap
    // as one.
    const auto loaded = [&](int count) {
        return WaitUntil([&] { return started == count && finished == count; }, 60000);
    };
    const auto address = [](const QString& path) {
        return QUrl::fromLocalFile(path).toString().toStdString();
    };
    // Points the help page at a copy of it under another name, so that the address the view
    // asks for tells whether it has loaded the page again since.
    const QString help = dir.filePath(u"AppData/Help/Help.html"_s);
    const auto helpAt = [&](const QString& name) {
        const QString path = dir.filePath(u"AppData/Help/"_s + name);
        EXPECT_TRUE(QFile::copy(help, path));
        theApp.g_strHelpPagePath = path;
        return address(path);
    };
    const auto requested = [&] { return view->Browser()->RequestedUrl().toString().toStdString(); };
    const auto shown = [&] { return page->url().toString().toStdString(); };
    EXPECT_EQ(theApp.g_strActiveView, u"CUpdateFormView"_s);
    EXPECT_EQ(theApp.g_strSettingsPage, u"help"_s);
    const std::string first = requested();
    EXPECT_EQ(first, address(help));
    ASSERT_TRUE(loaded(1)) << started << " " << finished;
    ASSERT_TRUE(WaitUntil([&] { return page->title() == u"Velmora 使用帮助"_s; }, 60000))
        << page->title().toStdString();
    EXPECT_FALSE(view->IsShowingMessage());
    // Loaded again a second later, and only then.
    const std::string again = helpAt(u"Again.html"_s);
    clock.Advance(CUpdateFormView::kReloadDelayMs - 1);
    EXPECT_EQ(requested(), first);
    clock.Advance(1);
    EXPECT_EQ(requested(), again);
    ASSERT_TRUE(loaded(2)) << started << " " << finished;
    EXPECT_EQ(shown(), again);
    const std::string command = helpAt(u"Command.html"_s);
    clock.Advance(10 * CUpdateFormView::kReloadDelayMs);
    EXPECT_EQ(requested(), again);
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
    frame->OnCommand(ID_SHOW_HELP);
    EXPECT_EQ(requested(), command);
    ASSERT_TRUE(loaded(3)) << started << " " << finished;
    clock.Advance(300);
    const std::string second = helpAt(u"Second.html"_s);
    frame->OnCommand(ID_SHOW_HELP);
    EXPECT_EQ(requested(), second);
    ASSERT_TRUE(loaded(4)) << started << " " << finished;
    const std::string reload = helpAt(u"Reload.html"_s);
    clock.Advance(CUpdateFormView::kReloadDelayMs - 300);
    EXPECT_EQ(requested(), second) << "the first command's second load is replaced";
    clock.Advance(299);
    EXPECT_EQ(requested(), second);
    clock.Advance(1);
    EXPECT_EQ(requested(), reload);
    ASSERT_TRUE(loaded(5)) << started << " " << finished;
    EXPECT_EQ(shown(), reload);
    helpAt(u"Later.html"_s);
    clock.Advance(10 * CUpdateFormView::kReloadDelayMs);
    EXPECT_EQ(requested(), reload);

    // The page drawn: the heading's dark blue stands in the view (not a blank or error page).
    ASSERT_TRUE(WaitUntil([&] { return page->title() == u"Velmora 使用帮助"_s; }, 60000));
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
        60000);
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
        WaitUntil([&] { return view->Browser()->page()->title() == u"Velmora 使用帮助"_s; }, 60000));
}

} // namespace
