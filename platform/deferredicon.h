#pragma once

#include <QIcon>
#include <QStyle>

#include <functional>

// An icon whose pictures are made when it is first drawn or asked about: an icon read from
// an SVG file parses the file when made, and a style's standard icon looks through the icon
// theme, work that windows not yet shown need not do at start.
// `make` is called at most once per icon (and once more per copy changed before its first
// use), on the thread that uses the icon; what it captures must still be valid then.
// Widgets ask whether an icon is null to lay themselves out: `null` answers that without
// making the icon, and must be what the made icon's isNull() would say.
QIcon DeferredIcon(std::function<QIcon()> make, bool null);

// The standard icon of `widget`'s style, or of `theme` in the desktop's icon theme with that
// one standing in when the theme has none. Never null: the style has a picture for each.
QIcon DeferredStandardIcon(QWidget* widget, QStyle::StandardPixmap icon,
                           const QString& theme = QString());

// The icon of an image file (by its suffix, as QIcon(path) reads it), read on first use;
// null when the file does not exist (for files the program ships, whose pictures are sound).
QIcon DeferredFileIcon(const QString& path);
