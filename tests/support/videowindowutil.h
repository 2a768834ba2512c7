#pragma once

// Helpers for the tests that need a real X window for a native video area.

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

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
