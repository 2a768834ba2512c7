// Every way the program can end runs the frame's close sequence: the frame's own close, the last
// window closed, a session end (all through QCoreApplication::aboutToQuit), and SIGTERM, SIGINT
// or SIGHUP, which become an orderly quit.
#include "mainframe/mainfrm.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_quitPipe[2] = {-1, -1};

void OnQuitSignal(int)
{
    // Only async-signal-safe work here; the event loop does the rest.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_quitPipe[1], &byte, 1);
}

// Turns the quit signals into QCoreApplication::quit on the UI thread; once per process.
void InstallQuitSignals()
{
    if (g_quitPipe[0] >= 0 || ::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        while (::read(g_quitPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

void CMainFrame::WatchForQuit()
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &CMainFrame::RunCloseSequence);
    InstallQuitSignals();
}
