// A program that unpacks as the player does, over and over, until it is killed: the tests of
// what a killed unpack leaves behind kill it wherever it is.
//   unpackchild update ARCHIVE FOLDER [TEMP [STOP]]
//                                       an update archive unpacked into FOLDER, its journal in
//                                       TEMP; with STOP ("aside:K" or "in:K") it stops itself
//                                       (SIGSTOP) once the K-th file was moved aside, or once
//                                       its new file is in place, saying "stopping" first
//   unpackchild package PACKAGE MEDIA   a lesson package unpacked beside MEDIA
//   unpackchild download TEMP           a package download into a work file in TEMP, from a
//                                       server that never answers
#include "core/scriptpackagestore.h"
#include "core/velmora.h"
#include "library/updatedlg.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == u"update"_s && args.size() >= 4 && args.size() <= 6) {
        if (args.size() >= 5)
            theApp.g_strTempFolder = args[4] + u'/';
        const QStringList stop = args.value(5).split(u':');
        if (stop.size() == 2) {
            const bool inPlace = stop[0] == u"in"_s;
            const int index = stop[1].toInt();
            CUpdateDlg::s_movingForTests = [inPlace, index](int file, bool placed) {
                if (file == index && placed == inPlace) {
                    // Told first, so the test waits for the word, not for the stop.
                    std::fputs("stopping\n", stdout);
                    std::fflush(stdout);
                    ::raise(SIGSTOP);
                }
            };
        }
        for (;;)
            CUpdateDlg::ExtractArchiveInto(args[2], args[3]);
    }
    if (mode == u"package"_s && args.size() == 4) {
        for (;;)
            CScriptPackageStore::UnpackPackageFile(args[2], args[3]);
    }
    if (mode == u"download"_s && args.size() == 3) {
        // Connections wait in the backlog, never answered.
        const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (silent < 0 || ::bind(silent, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(silent, 4) != 0 ||
            ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 2;
        theApp.g_strTempFolder = args[2] + u'/';
        CUpdateDlg worker;
        worker.DownloadSubtitlePackage(
            "http://127.0.0.1:" + QByteArray::number(ntohs(address.sin_port)) + "/p.zip",
            args[2] + u"/media.mp4"_s, u"fingerprint"_s);
        return app.exec();
    }
    std::fprintf(stderr, "usage: unpackchild update|package|download ...\n");
    return 2;
}
