// The downloader program that the player starts: Downloader/PelkSoftDownloader below the
// program folder. Options: --hidden (start without the task list), --low-speed-time SECONDS,
// --player-pid PID (end with that player once nothing is left to do).
#include "downloaderservice.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int g_signalFds[2] = {-1, -1};

void OnTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalFds[0], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so downloads stop and the lock is released.
void QuitOnSignals(QApplication& app)
{
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Descriptors the starting program left open go first: the player's web engine keeps its helper
// processes waiting on its sockets, so a downloader holding them would keep those running.
void CloseInheritedDescriptors()
{
    if (::close_range(3, ~0U, 0) == 0)
        return;
    const long end = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < end; ++fd)
        ::close(fd);
}

// Each running download holds its file and its connection: a list of a thousand talks needs more
// descriptors than the usual soft limit of 1024.
void RaiseDescriptorLimit()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    CloseInheritedDescriptors();
    RaiseDescriptorLimit();
    // Started without a display (a session without X), the task list lives offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QuitOnSignals(app);

    CDownloaderService::Options options;
    const QStringList args = app.arguments();
    options.showWindow = !args.contains(u"--hidden"_s);
    const qsizetype lowSpeed = args.indexOf(u"--low-speed-time"_s);
    if (lowSpeed > 0 && lowSpeed + 1 < args.size())
        options.lowSpeedSeconds = qMax(1, args.at(lowSpeed + 1).toInt());

    // The program folder is the folder above Downloader/.
    QDir programFolder(QCoreApplication::applicationDirPath());
    programFolder.cdUp();
    CDownloaderService service(programFolder.absolutePath(), options);
    if (!service.Start())
        return 0; // another downloader serves this program folder
    const qsizetype player = args.indexOf(u"--player-pid"_s);
    if (player > 0 && player + 1 < args.size())
        service.EndWithPlayer(args.at(player + 1).toLongLong());
    return app.exec();
}
