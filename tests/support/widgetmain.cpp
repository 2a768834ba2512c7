// Test entry for windows: a QApplication on the offscreen platform unless one was chosen.
// QtWebEngine needs its OpenGL contexts shared before the QApplication exists, and as root
// Chromium runs only with its sandbox off.
#include "support/runtimefolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <unistd.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const auto runtime = UseOwnRuntimeFolder();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The main window's start-up step writes the desktop launcher: into a folder of the run.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DESKTOP_DIR", home.filePath(QStringLiteral("Desktop")).toLocal8Bit());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
