// A word browser in a program set up as the real one: its web view, and with it the engine's
// helper processes, comes with the first showing, and the page asked for before loads then.
#include "support/runtimefolder.h"
#include "support/testutil.h"
#include "vocabulary/wordonlineview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <unistd.h>

namespace {

TEST(WebViewStart, ThePageAskedForBeforeTheFirstShowingLoadsWithTheView)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    WriteFile(page, "<html><head><title>first</title></head><body>first page</body></html>");

    CWordOnlineView view;
    view.resize(400, 300);
    view.Navigate(page);
    EXPECT_FALSE(view.HasWebView());

    view.show();
    ASSERT_TRUE(view.HasWebView());
    QObject* engine = nullptr;
    for (QObject* child : view.findChildren<QObject*>())
        if (child->inherits("QWebEnginePage"))
            engine = child;
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return engine->property("url").toUrl() == QUrl::fromLocalFile(page) &&
                   engine->property("title").toString() == QStringLiteral("first");
        },
        20000));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const auto runtime = UseOwnRuntimeFolder();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
