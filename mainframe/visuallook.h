#pragma once

#include "platform/ribbonbar.h"

#include <QPalette>

// One of the program's visual styles ("looks", ids 205 to 219): the family of window colours,
// the Office 2007 colour style, whether the ribbon takes the flat Windows 7 look and whether
// the docking markers are set again. Pure data; the frame applies it.
class CVisualLook
{
public:
    enum class Manager {
        Classic,
        OfficeXP,
        WindowsXP,
        Office2003,
        VS2005,
        VS2008,
        Windows7,
        Office2007
    };
    enum class Office2007Style { LunaBlue, ObsidianBlack, Silver, Aqua };

    static constexpr int kFirstId = 205;
    static constexpr int kLastId = 219;
    static constexpr int kDefaultId = 216;

    // The look of `id`; ids 211 to 214 keep `currentStyle`. False for an id outside 205..219.
    static bool ForId(int id, Office2007Style currentStyle, CVisualLook* look);

    int id = kDefaultId;
    Manager manager = Manager::Office2007;
    Office2007Style style = Office2007Style::ObsidianBlack;
    bool windows7Ribbon = false;
    bool smartDocking = true;
    bool xpThemedTabs = false;

    // The window colours of the look (the text views keep their own).
    QPalette Palette() const;
    CRibbonBar::LookColors RibbonColors() const;
};
