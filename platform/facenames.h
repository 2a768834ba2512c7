#pragma once

// The face names that lessons, settings and users' subtitle files name ("Arial", "微软雅黑",
// "宋体", "楷体" and their Latin spellings) are desktop fonts of another system. Each is mapped
// to the matching families installed here, a sans face to a sans CJK family, a serif face to a
// serif one, so Chinese and Japanese text never falls back glyph by glyph to whatever face has
// the characters. Call once, after the QGuiApplication exists; UI thread.
void InstallFaceSubstitutes();

class QFont;
class QString;

// The family the desktop really draws `font` in, after the substitutes above and the font's own
// fallback families: what a font box shows for it.
QString DrawnFamily(const QFont& font);
