// The floor of this stack for the start and memory figures: one Qt window showing one line of
// Chinese text in the application's font, and one libvlc instance with the arguments the
// program gives libvlc, made on a thread while the window is built, as the program makes its
// own. Given a media, it plays it in the window.
//   plainplayer CONFIG [MEDIA]
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QScreen>
#include <QWidget>

#include <vlc/vlc.h>

#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    std::vector<QByteArray> args = {"--no-ignore-config",
                                    "--config=" + QFileInfo(QString::fromLocal8Bit(argv[1]))
                                                      .absoluteFilePath()
                                                      .toUtf8()};
    for (const QString& word :
         qEnvironmentVariable("VELMORA_VLC_ARGS").split(u' ', Qt::SkipEmptyParts))
        args.push_back(word.toUtf8());
    std::vector<const char*> vlcArgv;
    for (const QByteArray& a : args)
        vlcArgv.push_back(a.constData());
    libvlc_instance_t* vlc = nullptr;
    std::thread prepare([&] { vlc = libvlc_new(int(vlcArgv.size()), vlcArgv.data()); });

    QWidget window;
    window.setWindowTitle(QStringLiteral("plain player"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("週末はどこかへ行きましたか？ 周末你去哪儿了吗？")));
    layout->addStretch();
    prepare.join();
    if (!vlc)
        return 1;
    libvlc_media_player_t* player = libvlc_media_player_new(vlc);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    if (argc > 2) {
        libvlc_media_t* media = libvlc_media_new_path(vlc, argv[2]);
        libvlc_media_player_set_media(player, media);
        libvlc_media_release(media);
        libvlc_media_player_set_xwindow(player, uint32_t(window.winId()));
        libvlc_media_player_play(player);
    }
    const int rc = QApplication::exec();
    libvlc_media_player_release(player);
    libvlc_release(vlc);
    return rc;
}
