// A word browser in a program set up as the real one: no shared OpenGL context at start and the
// web engine not linked. The engine comes with the first page, and the page loads.
#include "support/testutil.h"
#include "vocabulary/wordonlineview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QUrl>

#include <unistd.h>

namespace {

TEST(WebViewStart, TheFirstPageLoadsTheEngineWithoutAnOpenGLDriver)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    WriteFile(page, "<html><head><title>first</title></head><body>first page</body></html>");

    CWordOnlineView view;
    view.resize(400, 300);
    view.Navigate(page);
    EXPECT_FALSE(view.HasWebView());
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);

    view.show();
    ASSERT_TRUE(view.HasWebView());
    // Reached by name: this test links no web engine.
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
    // The context the engine asks for is there, and was never made, so no GL driver loaded.
    ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_FALSE(QOpenGLContext::globalShareContext()->isValid());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
