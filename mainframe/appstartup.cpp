// Start-up and exit of the application object: the parts that create windows.
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "library/updatedlg.h"
#include "mainframe/mainfrm.h"
#include "platform/contextmenumanager.h"
#include "platform/facenames.h"
#include "platform/profile.h"
#include "playback/velmoraview.h"
#include "playback/vlcplayer.h"
#include "res/resource.h"
#include "vocabulary/minihtmldlg.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kProfileKey = u"应用程序向导生成的本地应用程序"_s;
constexpr int kRecentFiles = 4;
} // namespace

bool CVelmoraApp::InitInstance()
{
    if (!m_openUrl)
        m_openUrl = &CVelmoraApp::OpenWithDesktop;
    // libvlc loads its plug-ins while the windows are built; the main player takes it.
    CVlcPlayer::PrepareInstance();
    InstallFaceSubstitutes();

    const QString folder = ProgramFolder();
    m_pProfile =
        std::make_unique<CProfile>(folder + u"AppData/UserData/Profile.ini"_s, kProfileKey);
    m_pRecentFileList = std::make_unique<CRecentFileList>(kRecentFiles);
    m_pRecentFileList->ReadList(*m_pProfile);
    PreLoadState();

    QCommandLineParser parser;
    parser.addPositionalArgument(u"file"_s, u"Velmora Files (*.Velmora)"_s, u"[file]"_s);
    parser.parse(QCoreApplication::arguments());

    m_pDocument = new CVelmoraDoc;
    if (!m_pDocument->OnNewDocument()) {
        delete m_pDocument;
        m_pDocument = nullptr;
        return false;
    }
    auto* frame = new CMainFrame(m_pDocument);
    m_pMainWnd = frame;
    if (!frame->LoadFrame()) {
        ExitInstance();
        return false;
    }
    // Package work files of a run that was killed before its close sequence (the frame has
    // built the program's paths by now); before a lesson is opened, so it finds the files an
    // unpack had moved aside back in place.
    CUpdateDlg::RemoveStaleWorkFiles(g_strTempFolder, CUpdateDlg::kStaleWorkFileSeconds);
    const QStringList args = parser.positionalArguments();
    if (!args.isEmpty() && m_pDocument->OnOpenDocument(args.first()))
        m_pRecentFileList->Add(QFileInfo(args.first()).absoluteFilePath());

    // Without a window manager nothing maximises the window, so it starts at the screen's size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        frame->setGeometry(screen->availableGeometry());
    frame->showMaximized();
    frame->setAcceptDrops(true);
    return true;
}

int CVelmoraApp::ExitInstance()
{
    if (m_pRecentFileList && m_pProfile) {
        m_pRecentFileList->WriteList(*m_pProfile);
        m_pProfile->Flush();
    }
    // An opener still waiting on the program it started ends with this one, untold.
    if (m_pOpeners) {
        const QList<QProcess*> openers = m_pOpeners->findChildren<QProcess*>();
        for (QProcess* opener : openers) {
            opener->disconnect();
            opener->terminate();
        }
        for (QProcess* opener : openers)
            opener->waitForFinished(2000);
        m_pOpeners.reset(); // kills what is left
    }
    m_openFailureTexts.clear();
    // Windows go before the QApplication does; the document goes with the main window.
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    delete g_dlgWordBrowser;
    g_dlgWordBrowser = nullptr;
    for (const QPointer<QObject>& w : m_ownedWindows)
        delete w.data();
    m_ownedWindows.clear();
    g_pMessageWindow = nullptr;
    g_pAuxPlayerDialog = nullptr;
    g_strMessageWindowCreated.clear();
    delete m_pDocument;
    m_pDocument = nullptr;
    m_pRecentFileList.reset();
    m_pProfile.reset();
    CVlcPlayer::DropPreparedInstance();
    // Web views hand their render widgets to deleteLater; they must go while the app exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

void CVelmoraApp::PreLoadState()
{
    // The transcript view's right-click menu, found by the view under this name.
    CContextMenuManager::Instance().AddMenu(u"编辑"_s, IDR_POPUP_EDIT);
    CVelmoraView::RegisterEditMenu();
}

void CVelmoraApp::OnAppAbout()
{
    // A missing help page is silent: nothing is handed to the desktop.
    if (!QFileInfo::exists(g_strHelpPagePath))
        return;
    OpenUrlOrSay(QUrl::fromLocalFile(g_strHelpPagePath),
                 u"没有可以打开帮助页面的程序：%1"_s.arg(g_strHelpPagePath));
}

bool CVelmoraApp::OpenWithDesktop(const QUrl& url)
{
    // Qt starts xdg-open detached, so an opener that finds no program for the address would
    // go unnoticed; run as a child, its exit status tells.
    const QString opener = QStandardPaths::findExecutable(u"xdg-open"_s);
    if (opener.isEmpty()) {
        const bool opened = QDesktopServices::openUrl(url);
        if (opened)
            theApp.OpenUrlOpened(url);
        return opened;
    }
    if (!theApp.m_pOpeners)
        theApp.m_pOpeners = std::make_unique<QObject>();
    auto* process = new QProcess(theApp.m_pOpeners.get());
    process->setProgram(opener);
    process->setArguments(
        {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, url](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             theApp.OpenUrlFailed(url);
                         else
                             theApp.OpenUrlOpened(url);
                         process->deleteLater();
                     });
    process->start();
    if (process->waitForStarted())
        return true;
    delete process;
    return false;
}

void CVelmoraApp::OnFileNew()
{
    if (m_pDocument)
        m_pDocument->OnNewDocument();
}

void CVelmoraApp::OnFileOpen()
{
    const QString path = QFileDialog::getOpenFileName(m_pMainWnd, QString(), QString(),
                                                      u"Velmora Files (*.Velmora)"_s);
    if (path.isEmpty() || !m_pDocument)
        return;
    if (m_pDocument->OnOpenDocument(path) && m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

QString CVelmoraApp::BrowseForFolder(QWidget* owner, const QString& title) const
{
    return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
}
