/*
 * Turns a look's id into its settings and those settings into colours. ForId picks the manager,
 * style and flags; Palette and RibbonColors then each fetch the same row of a fixed colour table,
 * one for the widgets and one for the ribbon. Nothing is cached or shared, so a changed manager or
 * style shows in the next call.
 */
#include "mainframe/visuallook.h"

namespace {

// Values are 0xRRGGBB without alpha, which QColor(QRgb) ignores and takes as opaque. The rows
// below fill the fields by position, so reordering the fields would silently mix up the colours.
struct Colours
{
    QRgb window;
    QRgb button;
    QRgb highlight;
    QRgb text;
    QRgb tabRow;
    QRgb panels;
    QRgb border;
    QRgb tabText;
    QRgb hover;
};

// The style counts only for Office2007, which breaks out to the second switch; every other manager
// returns its one row at once. ObsidianBlack likewise breaks out to the last row.
Colours ColoursOf(CVisualLook::Manager manager, CVisualLook::Office2007Style style)
{
    using M = CVisualLook::Manager;
    using S = CVisualLook::Office2007Style;
    switch (manager) {
    case M::Classic:
        return {0xd4d0c8, 0xd4d0c8, 0x0a246a, 0x000000, 0xd4d0c8,
                0xd4d0c8, 0x808080, 0x000000, 0xe0ddd6};
    case M::OfficeXP:
        return {0xf0eee9, 0xf6f4ef, 0x316ac5, 0x000000, 0xe4e1da,
                0xf6f4ef, 0x9fa8c0, 0x000000, 0xc1d2ee};
    case M::WindowsXP:
        return {0xece9d8, 0xf4f3ee, 0x316ac5, 0x000000, 0xd8d4c0,
                0xf4f3ee, 0x7f9db9, 0x000000, 0xfdeeb3};
    case M::Office2003:
        return {0xdbe8fb, 0xeaf2fd, 0x316ac5, 0x000000, 0xa9c8f5,
                0xe3eefd, 0x6f95d6, 0x0b2f6b, 0xffe7a2};
    case M::VS2005:
        return {0xeeede5, 0xf7f6f1, 0x316ac5, 0x000000, 0xdddbcc,
                0xf7f6f1, 0xa7a6aa, 0x000000, 0xc1d2ee};
    case M::VS2008:
        return {0xe9ecef, 0xf2f4f6, 0x3d6ea8, 0x1e1e1e, 0xcfd5dc,
                0xf2f4f6, 0x9ba6b3, 0x1e1e1e, 0xdde4ec};
    case M::Windows7:
        return {0xf0f0f0, 0xfcfcfc, 0x3399ff, 0x000000, 0xdfe9f5,
                0xffffff, 0xb9c9da, 0x1e395b, 0xe5f1fb};
    case M::Office2007:
        break;
    }
    switch (style) {
    case S::LunaBlue:
        return {0xd5e4f6, 0xe4eefb, 0x3b73b9, 0x15428b, 0xbfdbff,
                0xdbe8f9, 0x8db2e3, 0x15428b, 0xffe8a6};
    case S::Silver:
        return {0xe7eaee, 0xf2f3f5, 0x5a6f8c, 0x000000, 0xd0d4dd,
                0xeef0f3, 0xa4abb8, 0x2f3d4f, 0xfff1c0};
    case S::Aqua:
        return {0xd6e8ec, 0xe6f1f3, 0x2f8ba0, 0x0e3c48, 0xb7d7df,
                0xe2eff2, 0x7fb3c0, 0x0e3c48, 0xfff1c0};
    case S::ObsidianBlack:
        break;
    }
    return {0x535353, 0x646464, 0xe3a53c, 0xffffff, 0x2f2f2f,
            0xd9dadc, 0x6b6b6b, 0xf0f0f0, 0xffe3a0};
}

} // namespace

// Fills a local look and copies it out at the end, so `*look` is unchanged when the result is
// false.
bool CVisualLook::ForId(int id, Office2007Style currentStyle, CVisualLook* look)
{
    if (id < kFirstId || id > kLastId || !look)
        return false;
    CVisualLook l;
    l.id = id;
    // The style is carried along even by looks that ignore it. If 217 has set Silver and the
    // caller passes that style on, 208 keeps it unseen and a later 211 shows Office 2007 in
    // Silver.
    l.style = currentStyle;
    l.windows7Ribbon = id == 219;
    l.smartDocking = !(id == 205 || id == 206 || id == 207);
    l.xpThemedTabs = id == 207;
    switch (id) {
    case 205:
        l.manager = Manager::Classic;
        break;
    case 206:
        l.manager = Manager::OfficeXP;
        break;
    case 207:
        l.manager = Manager::WindowsXP;
        break;
    case 208:
        l.manager = Manager::Office2003;
        break;
    case 209:
        l.manager = Manager::VS2005;
        break;
    case 210:
        l.manager = Manager::VS2008;
        break;
    case 219:
        l.manager = Manager::Windows7;
        break;
    default: // 211 to 218
        l.manager = Manager::Office2007;
        if (id == 215)
            l.style = Office2007Style::LunaBlue;
        else if (id == 216)
            l.style = Office2007Style::ObsidianBlack;
        else if (id == 217)
            l.style = Office2007Style::Silver;
        else if (id == 218)
            l.style = Office2007Style::Aqua;
        break;
    }
    *look = l;
    return true;
}

// QPalette works out the remaining shades from the button and window colours; the roles set
// afterwards override it. Base and Text stay white and black in every look, because the black
// style's white text could not be read in a white input field.
QPalette CVisualLook::Palette() const
{
    const Colours c = ColoursOf(manager, style);
    QPalette p(QColor(c.button), QColor(c.window));
    p.setColor(QPalette::WindowText, QColor(c.text));
    p.setColor(QPalette::ButtonText, QColor(c.text));
    p.setColor(QPalette::Highlight, QColor(c.highlight));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    return p;
}

// The initialiser follows the field order of LookColors. For the black style the panels are
// 0xd9dadc, lightness about 218, so the panel text is dark although the window text is white.
CRibbonBar::LookColors CVisualLook::RibbonColors() const
{
    const Colours c = ColoursOf(manager, style);
    // The panels are light in every look, so their text stays dark.
    const QColor panelText = QColor(c.panels).lightness() > 128 ? QColor(0x1e2a38) : Qt::white;
    return {QColor(c.tabRow), QColor(c.panels),  QColor(c.border),
            panelText,        QColor(c.tabText), QColor(c.hover)};
}
