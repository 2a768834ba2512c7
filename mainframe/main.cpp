#include "core/velmora.h"
#include "mainframe/qttranslations.h"
#include "playback/vlcplayer.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char* argv[])
{
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // libvlc embeds its video in an X window, so prefer xcb when a display is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Web views draw through Qt Quick; its software renderer works wherever the window shows,
    // while the OpenGL one leaves the window black, or crashes, where GL is only emulated.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // No shared OpenGL context at start: it would load the GL driver (tens of MB) before any
    // page is needed; the web-engine module is loaded with the first web view.

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    InstallQtTranslations();

    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        return 1;
    }
    const int rc = QApplication::exec();
    const int exitRc = theApp.ExitInstance();
    const int result = rc != 0 ? rc : exitRc;
    // A libvlc stop that never ended still holds its thread and the player: the program ends
    // without the static clean-up that would meet them.
    if (CVlcPlayer::StopsStillRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
