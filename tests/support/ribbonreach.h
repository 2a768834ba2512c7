#pragma once

// Whether every ribbon command can be reached at the band's current width.

#include "platform/ribbonbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>

// Whether `w` lies wholly inside `ribbon`'s own rectangle, so no part of it is cut off.
inline bool InRibbonBand(const CRibbonBar& ribbon, const QWidget* w)
{
    return ribbon.rect().contains(QRect(w->mapTo(&ribbon, QPoint(0, 0)), w->size()));
}

// Clicks a collapsed panel's button; its popup once it shows, else null.
inline QWidget* OpenCollapsedPanel(QToolButton* button)
{
    button->click();
    QApplication::processEvents();
    QWidget* popup = QApplication::activePopupWidget();
    return popup && popup->isVisible() ? popup : nullptr;
}

// Every element of the tab row and of each visible category is shown inside the band, or its
// panel is collapsed into a button inside the band whose popup shows it whole; the number of
// elements reached through such a button. Leaves the last visible category active.
inline int ExpectEveryRibbonElementReachable(CRibbonBar& ribbon)
{
    int collapsed = 0;
    for (QWidget* w : ribbon.CategoryElements(-1))
        EXPECT_TRUE(w->isVisible() && InRibbonBand(ribbon, w)) << w->toolTip().toStdString();
    for (const int c : ribbon.VisibleCategories()) {
        EXPECT_TRUE(ribbon.SetActiveCategory(c));
        QApplication::processEvents();
        for (QWidget* w : ribbon.CategoryElements(c)) {
            const std::string what =
                QString(ribbon.GetCategoryName(c) + u' ' + w->property("ribbonId").toString() +
                        u' ' + QString::fromLatin1(w->metaObject()->className()))
                    .toStdString();
            QToolButton* button = ribbon.CollapsedPanelButton(w);
            if (!button) {
                EXPECT_TRUE(w->isVisible()) << what;
                EXPECT_TRUE(InRibbonBand(ribbon, w)) << what << " is cut off";
                continue;
            }
            ++collapsed;
            EXPECT_TRUE(button->isVisible() && InRibbonBand(ribbon, button)) << what;
            QWidget* popup = OpenCollapsedPanel(button);
            if (!popup) {
                ADD_FAILURE() << what << ": its panel's button opens nothing";
                continue;
            }
            EXPECT_NE(popup, ribbon.window()) << what;
            EXPECT_TRUE(w->isVisible() && popup->isAncestorOf(w)) << what;
            EXPECT_TRUE(popup->rect().contains(QRect(w->mapTo(popup, QPoint(0, 0)), w->size())))
                << what;
            popup->hide();
        }
    }
    return collapsed;
}
