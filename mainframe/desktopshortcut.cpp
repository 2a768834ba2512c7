// The program's launcher on the user's desktop, written at every start so that one the user
// removed comes back.
#include "core/velmora.h"
#include "core/wholefile.h"
#include "mainframe/mainfrm.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The program's executable in the program folder.
const QString kProgramName = u"Velmora"_s;
// The program's icon, below the program folder.
const QString kIconPath = u"AppData/Icons/velmora.svg"_s;

// A value of type string or localestring: backslashes and control characters escaped.
QString EscapeValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One argument of an Exec line: quoted, with the quoting rule's escapes and "%" as "%%". The
// string escaping of the whole value comes on top.
QString QuoteExecArgument(const QString& argument)
{
    QString quoted = u"\""_s;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

} // namespace

QString CMainFrame::DesktopEntryName()
{
    return u"PelkJapanese.desktop"_s;
}

QString CMainFrame::DesktopEntryText(const QString& program, const QString& folder,
                                     const QString& icon)
{
    QString text = u"[Desktop Entry]\n"
                   "Type=Application\n"
                   "Version=1.4\n"_s;
    text += u"Name="_s + EscapeValue(FrameTitle()) + u'\n';
    text += u"Comment=日语学习播放器\n"_s;
    text += u"Exec="_s + EscapeValue(QuoteExecArgument(program)) + u'\n';
    text += u"Path="_s + EscapeValue(folder) + u'\n';
    if (!icon.isEmpty())
        text += u"Icon="_s + EscapeValue(icon) + u'\n';
    text += u"Terminal=false\n"
            "Categories=Education;Languages;\n"_s;
    return text;
}

QString CMainFrame::DesktopFolder()
{
    const QString tool = QStandardPaths::findExecutable(u"xdg-user-dir"_s);
    if (!tool.isEmpty()) {
        QProcess process;
        process.start(tool, {u"DESKTOP"_s});
        if (process.waitForFinished(2000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0) {
            const QString folder =
                QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
            if (QDir::isAbsolutePath(folder))
                return QDir::cleanPath(folder);
        } else {
            process.kill();
            process.waitForFinished(500);
        }
    }
    return QDir::homePath() + u"/Desktop"_s;
}

void CMainFrame::CreateDesktopShortcut()
{
    const QString folder = theApp.g_strProgramFolder;
    if (folder.isEmpty())
        return;
    const QString program = folder + kProgramName;
    const QString icon = QFileInfo::exists(folder + kIconPath) ? folder + kIconPath : QString();
    // The working folder without its closing separator.
    const QString workFolder = QDir::cleanPath(folder);
    const QString desktop = DesktopFolder();
    const QString path = desktop + u'/' + DesktopEntryName();

    if (!QDir().mkpath(desktop) ||
        !WriteWholeFile(path, DesktopEntryText(program, workFolder, icon).toUtf8())) {
        const QString message = u"无法在桌面创建快捷方式：%1"_s.arg(QDir::toNativeSeparators(path));
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        theApp.ShowTimedMessageCode(2, message, 5);
        return;
    }
    // A launcher on the desktop starts only when it may be executed.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
}
