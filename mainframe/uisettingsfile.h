#pragma once

#include <QString>

class CVelmoraApp;

// The display settings file (AppData/UserData/UI.data): fourteen values one a line, then five
// reserved lines "999". Old files in code page 936 still read; the file is written in UTF-8 with
// "\n" line ends, through a temporary file that replaces the old one only when complete.
class CUiSettingsFile
{
public:
    static constexpr int kLineCount = 19;
    static constexpr int kLeastLines = 16;
    static constexpr int kDefaultTextColor = 15793151; // RGB(255, 251, 240)
    static constexpr int kDefaultBackColor = 5460819;  // RGB(83, 83, 83)
    // A larger file is damaged.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;
    // The longest value line the file keeps; the longest the program writes is a font family
    // name, a few dozen characters.
    static constexpr int kMaxValueChars = 255;

    // Fills the display members of `app` from the file. A missing file, one of fewer than 16
    // lines, one above kMaxFileBytes, no regular file, or a file whose value lines hold what
    // the program never writes (characters of no text, a line above kMaxValueChars) leaves
    // every value but the font, which gets "Arial", 16 and the default colours; returns whether
    // the file was read.
    static bool Load(const QString& path, CVelmoraApp& app);
    // Writes all 19 lines; false (and nothing replaced) when the file cannot be written.
    static bool Save(const QString& path, CVelmoraApp& app);

    // The C library's decimal conversion: leading blanks, an optional sign, digits up to the
    // first other character; no digits give 0.
    static int ToInt(const QString& text);
};
