#pragma once

// Helpers for the tests that need a real X window for a native video area.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include "support/testutil.h"

// Set before main creates the QApplication: without an X server the tests skip, on offscreen.
inline const bool kHaveDisplay = [] {
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!display)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return display;
}();

// Sampled points of `video`'s window that are not dark: the generated test picture is
// colourful, the windows' own background black.
inline int ColouredSamples(QWidget* video)
{
    const QImage shot = video->screen()->grabWindow(video->winId()).toImage();
    int coloured = 0;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            coloured += qGray(shot.pixel(x, y)) > 40 ? 1 : 0;
    return coloured;
}

// A window manager on the test's X server for as long as it lives; none when one already runs.
struct WindowManager
{
    QProcess process;
    WindowManager()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            return;
        process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        process.waitForStarted();
        // It has taken the screen over once it names itself on the root window.
        WaitUntil(
            [this] {
                QProcess xprop;
                xprop.start(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                xprop.waitForFinished(10000);
                return !Running() || xprop.readAllStandardOutput().contains("window id");
            },
            60000);
    }
    ~WindowManager()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(3000);
        }
    }
    bool Running() const { return process.state() == QProcess::Running; }
};

// The names of the top-level X windows that are shown.
inline QStringList ShownTopLevelNames()
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral(".")});
    tool.waitForFinished(5000);
    QStringList names;
    for (const QByteArray& id : tool.readAllStandardOutput().split('\n')) {
        if (id.isEmpty())
            continue;
        QProcess name;
        name.start(QStringLiteral("xdotool"),
                   {QStringLiteral("getwindowname"), QString::fromLatin1(id)});
        name.waitForFinished(5000);
        names << QString::fromUtf8(name.readAllStandardOutput()).trimmed();
    }
    return names;
}

// The screen's own picture: the X server's root window, as the user sees it; null when it
// could not be read.
inline QImage ScreenPicture()
{
    QProcess tool;
    tool.start(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!tool.waitForFinished(10000))
        return {};
    return QImage::fromData(tool.readAllStandardOutput(), "PNG");
}

// Sampled points of the screen's own picture inside `rect` (global coordinates) in the test
// picture's strong colours: the windows' white, grey and black around and behind the video do not
// count.
inline int ColouredScreenSamples(const QRect& rect)
{
    const QImage shot = ScreenPicture();
    if (shot.isNull())
        return -1;
    const QRect area = rect.intersected(shot.rect());
    int coloured = 0;
    for (int y = area.top(); y <= area.bottom(); y += 8) {
        for (int x = area.left(); x <= area.right(); x += 8) {
            const QColor colour = shot.pixelColor(x, y);
            coloured += colour.hsvSaturation() > 100 && colour.value() > 60 ? 1 : 0;
        }
    }
    return coloured;
}

// Where the X server shows `widget`'s own window on the screen; empty while it is not viewable.
inline QRect ShownOnScreen(QWidget* widget)
{
    QProcess tool;
    tool.start(QStringLiteral("xwininfo"),
               {QStringLiteral("-id"), QString::number(widget->winId())});
    if (!tool.waitForFinished(10000))
        return {};
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
    for (const QByteArray& raw : tool.readAllStandardOutput().split('\n')) {
        const QByteArray line = raw.trimmed();
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        if (line.startsWith("Absolute upper-left X:"))
            x = value.toInt();
        else if (line.startsWith("Absolute upper-left Y:"))
            y = value.toInt();
        else if (line.startsWith("Width:"))
            width = value.toInt();
        else if (line.startsWith("Height:"))
            height = value.toInt();
        else if (line.startsWith("Map State:"))
            viewable = value == "IsViewable";
    }
    return viewable ? QRect(x, y, width, height) : QRect();
}

// Runs xdotool with `args` and waits for it.
inline void XDoTool(const QStringList& args)
{
    QProcess::execute(QStringLiteral("xdotool"), args);
}
