// The ribbon widget built from its description, and the status bar.
#include "platform/ribbonbar.h"
#include "platform/ribbonstatusbar.h"
#include "support/ribbonreach.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kSmall = R"(<ribbon>
  <tabrow><button id="ID_APP_ABOUT" number="57664" text="" icon="help"/></tabrow>
  <category name="A">
    <panel name="P1">
      <button id="ID_BIG" number="100" text="大" size="large">
        <item id="ID_ONE" number="101" text="一" check="true"/>
        <item id="ID_TWO" number="102" text="二" check="true"/>
      </button>
      <check id="ID_CHECK" number="103" text="开关"/>
      <edit id="ID_EDIT" number="104" text="偏移量" width="50"/>
    </panel>
  </category>
  <category name="B"><panel name="P2">
    <button id="ID_BIG" number="100" text="again" size="small"/></panel></category>
  <category name="C"><panel name="P3"><combo id="ID_COMBO" number="105" items="1;2;3"/>
    <combo id="ID_SIZE" number="106" items="12;16;48" editable="true"/></panel></category>
</ribbon>)";

TEST(Ribbon, BuildsCategoriesAndFindsElementsByNumber)
{
    CRibbonBar ribbon;
    QString error;
    ASSERT_TRUE(ribbon.LoadFromXml(kSmall, &error)) << error.toStdString();
    ASSERT_EQ(ribbon.GetCategoryCount(), 3);
    EXPECT_EQ(ribbon.GetCategoryName(1), u"B"_s);
    EXPECT_EQ(ribbon.GetActiveCategory(), 0);

    // One number on two elements: both are found, the first first; state reaches both.
    EXPECT_EQ(ribbon.FindAllById(100).size(), 2);
    EXPECT_EQ(qobject_cast<QToolButton*>(ribbon.FindById(100))->text(), u"大"_s);
    ribbon.SetElementEnabled(100, false);
    for (QWidget* w : ribbon.FindAllById(100))
        EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(ribbon.IdNumber(u"ID_TWO"_s), 102);
    EXPECT_EQ(ribbon.IdNumber(u"ID_NONE"_s), 0);
    EXPECT_EQ(ribbon.FindById(999), nullptr);

    // Menu items are exclusive check items and report their own numbers.
    QSignalSpy commands(&ribbon, &CRibbonBar::commandTriggered);
    ribbon.FindMenuItem(102)->trigger();
    ribbon.SetElementChecked(101, true);
    EXPECT_TRUE(ribbon.IsElementChecked(101));
    EXPECT_FALSE(ribbon.IsElementChecked(102));
    qobject_cast<QCheckBox*>(ribbon.FindById(103))->click();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0][0].toInt(), 102);
    EXPECT_EQ(commands[1][0].toInt(), 103);

    // Edit and combo texts.
    ribbon.SetElementText(104, u"600"_s);
    EXPECT_EQ(qobject_cast<QLineEdit*>(ribbon.FindById(104))->text(), u"600"_s);
    ribbon.SetElementText(105, u"3"_s);
    EXPECT_EQ(ribbon.ElementText(105), u"3"_s);
    EXPECT_EQ(ribbon.ElementKind(105), CRibbonBar::Kind::Combo);
    // An editable box: a text of its list is its current item (where its list opens), any
    // other text only stands in the box.
    auto* size = qobject_cast<QComboBox*>(ribbon.FindById(106));
    ribbon.SetElementText(106, u"16"_s);
    EXPECT_EQ(size->currentIndex(), 1);
    ribbon.SetElementText(106, u"30"_s);
    EXPECT_EQ(ribbon.ElementText(106), u"30"_s);
    ribbon.SetElementText(106, u"48"_s);
    EXPECT_EQ(size->currentIndex(), 2);
    EXPECT_EQ(commands.size(), 2) << "setting a text is no command";
}

TEST(Ribbon, HiddenCategoryNeverBecomesActiveAndChangesAreSignalled)
{
    CRibbonBar ribbon;
    ASSERT_TRUE(ribbon.LoadFromXml(kSmall));
    QSignalSpy changes(&ribbon, &CRibbonBar::categoryChanged);
    ASSERT_TRUE(ribbon.SetActiveCategory(1));
    ribbon.ShowCategory(1, false); // hiding the active one moves to the first visible
    EXPECT_EQ(ribbon.GetActiveCategory(), 0);
    EXPECT_FALSE(ribbon.SetActiveCategory(1));
    EXPECT_EQ(ribbon.VisibleCategories(), (QList<int>{0, 2}));
    ASSERT_TRUE(ribbon.SetActiveCategory(2));
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0][0].toInt(), 1);
    EXPECT_EQ(changes[1][0].toInt(), 0);
    EXPECT_EQ(changes[2][0].toInt(), 2);

    ribbon.SetPanelsHidden(true);
    EXPECT_TRUE(ribbon.ArePanelsHidden());
    ribbon.SetPanelsHidden(false);
    EXPECT_FALSE(ribbon.ArePanelsHidden());
}

TEST(Ribbon, BrokenDescriptionLeavesAnEmptyRibbon)
{
    const QByteArray cases[] = {
        "<ribbon><category name=\"A\"><panel name=\"P\"><button id=\"ID_X\"/></panel>"
        "</category></ribbon>",                // no number
        "<ribbon><category name=\"A\"><panel", // truncated
        "<ribbon><category name=\"A\"><panel name=\"P\"><wheel number=\"5\"/></panel>"
        "</category></ribbon>", // unknown element
        "",
    };
    for (const QByteArray& xml : cases) {
        CRibbonBar ribbon;
        ASSERT_TRUE(ribbon.LoadFromXml(kSmall));
        QString error;
        EXPECT_FALSE(ribbon.LoadFromXml(xml, &error)) << xml.constData();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ribbon.GetCategoryCount(), 0);
        EXPECT_TRUE(ribbon.ElementIds().isEmpty());
    }
}

// The shipped description: its five categories load, and a command name keeps one number.
TEST(Ribbon, ShippedDescriptionIsConsistent)
{
    const QString path = qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/res/ribbon.xml"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    CRibbonBar ribbon;
    QString error;
    ASSERT_TRUE(ribbon.LoadFromXml(bytes, &error)) << error.toStdString();
    ASSERT_EQ(ribbon.GetCategoryCount(), 5);
    const QStringList names = {u"主页"_s, u"播放列表"_s, u"词汇管理"_s, u"口语练习"_s, u"配置"_s};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ribbon.GetCategoryName(i), names[i]);

    QHash<QString, QString> numberOf;
    QHash<QString, QString> nameOf;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.attributes().value(u"id"_s).toString();
        const QString number = xml.attributes().value(u"number"_s).toString();
        if (name.isEmpty())
            continue;
        EXPECT_EQ(numberOf.value(name, number), number) << name.toStdString();
        EXPECT_EQ(nameOf.value(number, name), name) << number.toStdString();
        numberOf.insert(name, number);
        nameOf.insert(number, name);
    }
    EXPECT_FALSE(xml.hasError());
    EXPECT_EQ(ribbon.IdNumber(u"ID_SCRIPT_DIFF_NEW"_s), 33337);
    EXPECT_EQ(ribbon.ElementKind(33337), CRibbonBar::Kind::Edit);
}

// The shipped description in a band `width` pixels wide, shown in a window that gives it that
// width, as the main window does whatever the band would ask for.
struct ShownRibbon
{
    QWidget window;
    CRibbonBar& ribbon = *new CRibbonBar(&window);

    explicit ShownRibbon(int width)
    {
        const QString path = qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/res/ribbon.xml"_s;
        QString error;
        EXPECT_TRUE(ribbon.LoadFromFile(path, &error)) << error.toStdString();
        window.show();
        Resize(width);
    }
    void Resize(int width)
    {
        window.resize(width, ribbon.sizeHint().height());
        ribbon.setGeometry(window.rect());
        QApplication::processEvents();
    }
};

// At the main window's smallest width (1063 px) every element stays reachable: panels that do
// not fit collapse into buttons whose popups hold the same elements, with their numbers, their
// state and their commands; a wide band collapses nothing, and a narrow one again collapses.
TEST(Ribbon, EveryElementIsReachableAtTheSmallestWidthAndNothingCollapsesWhenWide)
{
    ShownRibbon shown(1063);
    CRibbonBar& ribbon = shown.ribbon;
    EXPECT_GT(ExpectEveryRibbonElementReachable(ribbon), 0) << "something collapses at 1063 px";

    ASSERT_TRUE(ribbon.SetActiveCategory(0));
    QApplication::processEvents();
    QSignalSpy commands(&ribbon, &CRibbonBar::commandTriggered);
    QSignalSpy opened(&ribbon, &CRibbonBar::panelPopupAboutToShow);
    // The layouts' panel, the rightmost of the home category, is the first to collapse.
    auto* chinese = qobject_cast<QCheckBox*>(ribbon.FindById(33136));
    ASSERT_NE(chinese, nullptr);
    QToolButton* layouts = ribbon.CollapsedPanelButton(chinese);
    ASSERT_NE(layouts, nullptr);
    EXPECT_EQ(layouts->text(), u"字幕显示"_s);
    // The update pass reaches an element in a collapsed panel.
    ribbon.SetElementChecked(33136, true);
    ribbon.SetElementEnabled(33134, false);
    QWidget* popup = OpenCollapsedPanel(layouts);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(chinese->isChecked());
    EXPECT_FALSE(ribbon.FindById(33134)->isEnabled());
    QTest::mouseClick(chinese, Qt::LeftButton, {}, chinese->rect().center());
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0][0].toInt(), 33136);
    EXPECT_FALSE(ribbon.IsElementChecked(33136));
    EXPECT_FALSE(popup->isVisible()) << "the popup closes on a command";

    // A box typed into in a collapsed panel commits its text.
    auto* size = qobject_cast<QComboBox*>(ribbon.FindById(32798));
    ASSERT_NE(size, nullptr);
    {
        QToolButton* font = ribbon.CollapsedPanelButton(size);
        ASSERT_NE(font, nullptr) << "the font panel, next from the right, collapses too";
        ASSERT_NE(popup = OpenCollapsedPanel(font), nullptr);
        size->lineEdit()->selectAll();
        QTest::keyClicks(size->lineEdit(), u"30"_s);
        QTest::keyClick(size->lineEdit(), Qt::Key_Return);
        ASSERT_GE(commands.size(), 2);
        EXPECT_EQ(commands.last()[0].toInt(), 32798);
        EXPECT_EQ(ribbon.ElementText(32798), u"30"_s);
        EXPECT_FALSE(popup->isVisible());
    }

    shown.Resize(1920);
    EXPECT_EQ(ExpectEveryRibbonElementReachable(ribbon), 0) << "nothing collapses at 1920 px";
    EXPECT_FALSE(ribbon.FindById(33134)->isEnabled()) << "the state stays with the element";
    shown.Resize(1063);
    EXPECT_GT(ExpectEveryRibbonElementReachable(ribbon), 0);
}

// The panel (its elements and title) that holds `element`, in the band or in its popup.
QWidget* PanelOf(QWidget* element)
{
    QWidget* w = element;
    while (w && w->parentWidget() && w->parentWidget()->objectName() != "RibbonPanelPopup"_L1 &&
           !qobject_cast<QStackedWidget*>(w->parentWidget()->parentWidget()))
        w = w->parentWidget();
    return w && w->parentWidget() ? w : nullptr;
}

// The parents each widget was given, in turn, while it was watched.
struct ParentWatch : QObject
{
    QHash<QObject*, QList<QWidget*>> parents;

    ParentWatch() { qApp->installEventFilter(this); }
    ~ParentWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange && watched->isWidgetType())
            parents[watched].append(static_cast<QWidget*>(watched)->parentWidget());
        return false;
    }
};

// Panels are fitted to the width the window gives the band when it first shows: from the load
// through that show a panel that fits goes into its category's page once and never moves, and
// one that does not fit moves once, into its popup.
TEST(Ribbon, APanelThatFitsNeverMovesFromLoadThroughTheFirstShow)
{
    const struct
    {
        int width;
        bool fitsAll;
    } cases[] = {{1063, false}, {1280, true}, {1920, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ParentWatch watch;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* ribbon = new CRibbonBar;
        layout->addWidget(ribbon);
        layout->addStretch(1);
        const QString path = qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/res/ribbon.xml"_s;
        QString error;
        ASSERT_TRUE(ribbon->LoadFromFile(path, &error)) << error.toStdString();
        window.resize(c.width, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(ribbon->width(), c.width);

        const auto* stack = ribbon->findChild<QStackedWidget*>(u"RibbonPanels"_s);
        ASSERT_NE(stack, nullptr);
        int panels = 0;
        int collapsed = 0;
        for (int category = 0; category < ribbon->GetCategoryCount(); ++category) {
            QSet<QWidget*> seen;
            for (QWidget* element : ribbon->CategoryElements(category)) {
                QWidget* panel = PanelOf(element);
                ASSERT_NE(panel, nullptr) << element->property("ribbonId").toInt();
                if (seen.contains(panel))
                    continue;
                seen.insert(panel);
                ++panels;
                QList<QWidget*> expected = {stack->widget(category)};
                if (ribbon->CollapsedPanelButton(element)) {
                    ++collapsed;
                    expected.append(panel->parentWidget());
                }
                EXPECT_EQ(watch.parents.value(panel), expected)
                    << ribbon->GetCategoryName(category).toStdString() << " / "
                    << panel->objectName().toStdString() << " moved "
                    << watch.parents.value(panel).size() << " times";
            }
        }
        EXPECT_GT(panels, 0);
        EXPECT_EQ(collapsed == 0, c.fitsAll) << collapsed << " panels collapsed";
    }
}

// Every panel collapsed at the smallest width, its popup open, comes back into the band when
// the band widens, and no popup stays open (an empty one would take the next click).
TEST(Ribbon, APanelBroughtBackIntoTheBandLeavesNoPopupOpen)
{
    ShownRibbon shown(1063);
    CRibbonBar& ribbon = shown.ribbon;
    int reopened = 0;
    for (const int category : ribbon.VisibleCategories()) {
        ASSERT_TRUE(ribbon.SetActiveCategory(category));
        QApplication::processEvents();
        QSet<QToolButton*> done;
        for (QWidget* element : ribbon.CategoryElements(category)) {
            QToolButton* button = ribbon.CollapsedPanelButton(element);
            if (!button || done.contains(button))
                continue;
            done.insert(button);
            const std::string what = button->text().toStdString();
            QWidget* popup = OpenCollapsedPanel(button);
            ASSERT_NE(popup, nullptr) << what;
            shown.Resize(1920);
            EXPECT_EQ(ribbon.CollapsedPanelButton(element), nullptr) << what;
            EXPECT_FALSE(popup->isVisible()) << what;
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << what;
            EXPECT_TRUE(element->isVisible() && InRibbonBand(ribbon, element)) << what;
            if (QWidget* left = QApplication::activePopupWidget())
                left->hide();
            ++reopened;
            shown.Resize(1063);
        }
    }
    EXPECT_GT(reopened, 0) << "nothing collapses at 1063 px";
}

// A check box looks the same in a collapsed panel's popup as in the band, enabled or greyed.
TEST(Ribbon, ACheckBoxInACollapsedPanelsPopupLooksAsInTheBand)
{
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        ShownRibbon shown(1920);
        CRibbonBar& ribbon = shown.ribbon;
        constexpr int kParagraphs = 33134; // in the home category's rightmost panel
        ASSERT_TRUE(ribbon.SetActiveCategory(0));
        ribbon.SetElementEnabled(kParagraphs, enabled);
        QApplication::processEvents();
        auto* box = qobject_cast<QCheckBox*>(ribbon.FindById(kParagraphs));
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(ribbon.CollapsedPanelButton(box), nullptr);
        const QImage inBand = box->grab().toImage();

        shown.Resize(1063);
        QToolButton* button = ribbon.CollapsedPanelButton(box);
        ASSERT_NE(button, nullptr);
        QWidget* popup = OpenCollapsedPanel(button);
        ASSERT_NE(popup, nullptr);
        const QImage inPopup = box->grab().toImage();
        popup->hide();
        ASSERT_EQ(inPopup.size(), inBand.size());
        EXPECT_TRUE(inPopup == inBand);
    }
}

TEST(RibbonStatusBar, ElementsKeepOrderTextsAndSeparators)
{
    CRibbonStatusBar bar;
    bar.AddTextPane(1, QString());
    bar.AddSeparator();
    bar.AddButton(2, QIcon(), u"Play"_s);
    bar.AddSlider(3, 100, 0, 10000, 0);
    bar.AddSeparator();
    EXPECT_EQ(bar.ElementIds(), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(bar.HasSeparatorAfter(1));
    EXPECT_FALSE(bar.HasSeparatorAfter(2));
    EXPECT_TRUE(bar.HasSeparatorAfter(3));
    bar.SetElementText(1, u"未载入文件"_s);
    bar.SetElementToolTip(2, u"停止播放\nStop"_s);
    EXPECT_EQ(bar.ElementText(1), u"未载入文件"_s);
    EXPECT_EQ(bar.ElementToolTip(2), u"停止播放\nStop"_s);
    EXPECT_EQ(bar.ElementLabel(2), u"Play"_s);
    ASSERT_NE(bar.FindSlider(3), nullptr);
    EXPECT_EQ(bar.FindSlider(3)->maximum(), 10000);
    EXPECT_EQ(bar.FindSlider(2), nullptr);

    QSignalSpy commands(&bar, &CRibbonStatusBar::commandTriggered);
    qobject_cast<QToolButton*>(bar.FindElement(2))->click();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0][0].toInt(), 2);
}

} // namespace
