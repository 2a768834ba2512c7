#pragma once

#include <QByteArrayView>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QFont;
class QFrame;
class QToolButton;
class QStackedWidget;
class QTabBar;
class QHBoxLayout;
class QXmlStreamReader;

// The part of a "description\ntitle" text that a tooltip shows: the title, or the whole text
// when it has one part.
QString ToolTipPart(const QString& text);

// The main window's tool band: a row of category tabs (with a few tab-row elements on the right)
// over the panels of the active category. Built from an XML description (res/ribbon.xml) in which
// every element carries its command name (ID_...) and number. Elements are found by number; one
// number may stand on several elements (the same command in two categories). A category's panels
// that do not fit the band's width collapse, from the right, each into a button that opens the
// panel's own elements in a popup; the elements stay the same widgets. UI thread only.
class CRibbonBar : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Button, Check, Combo, FontCombo, Edit, Slider, MenuItem, Color };

    // The colours a look gives the band: tab row, panels, borders and text.
    struct LookColors
    {
        QColor tabRow;
        QColor panels;
        QColor border;
        QColor text;
        QColor tabText;
        QColor hover;
    };

    explicit CRibbonBar(QWidget* parent = nullptr);
    ~CRibbonBar() override;

    // Replaces the content with the description in `xml`. False (with `error` set, content
    // empty) when the XML is malformed or an element lacks its number.
    bool LoadFromXml(QByteArrayView xml, QString* error = nullptr);
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    // Folder (or resource prefix) of the icon files, ending with "/"; ":/icons/" by default.
    void SetIconFolder(const QString& folder) { m_strIconFolder = folder; }

    int GetCategoryCount() const;
    QString GetCategoryName(int index) const; // empty when out of range
    int FindCategory(const QString& name) const; // -1 when no category has that name
    int GetActiveCategory() const;            // -1 when there is none
    // False when the index is out of range or the category hidden.
    bool SetActiveCategory(int index);
    // A hidden category's tab is not drawn and it cannot become active; hiding the active one
    // activates the first visible category.
    void ShowCategory(int index, bool show);
    bool IsCategoryVisible(int index) const;
    QList<int> VisibleCategories() const;

    // Compact mode: only the row of tabs is shown.
    void SetPanelsHidden(bool hidden);
    bool ArePanelsHidden() const;

    // The first element with this command number, null when none. Menu items are QActions and
    // are found with FindMenuItem.
    QWidget* FindById(int id) const;
    QList<QWidget*> FindAllById(int id) const;
    QAction* FindMenuItem(int id) const;
    Kind ElementKind(int id) const; // Kind::Button when unknown
    bool HasElement(int id) const;
    // The number of an ID_ name in the description, 0 when unknown.
    int IdNumber(const QString& name) const;
    QList<int> ElementIds() const;
    // The widgets of a category's elements (menu items are reached through their buttons); the
    // tab row's with index -1.
    QList<QWidget*> CategoryElements(int index) const;
    // The button that stands for the collapsed panel holding `element`; null while that panel
    // shows in the band (or for an element of no panel).
    QToolButton* CollapsedPanelButton(const QWidget* element) const;

    // Update pass: enabled and checked state on every element with the number.
    void SetElementEnabled(int id, bool enabled);
    void SetElementChecked(int id, bool checked);
    bool IsElementChecked(int id) const;
    bool IsElementEnabled(int id) const;
    // The text of an edit or combo box (its caption for other elements).
    QString ElementText(int id) const;
    // A font box takes a face name, and shows the family that face is drawn in.
    void SetElementText(int id, const QString& text);
    // A font box shows the family `font` is really drawn in, which may not be the face the font
    // names (a face of another desktop mapped to one installed here, or a fallback).
    void SetElementFont(int id, const QFont& font);
    // The chosen colour of a colour button as a stored colour value (red in the lowest byte);
    // -1 is its automatic choice (also for an unknown id).
    int ElementColor(int id) const;
    void SetElementColor(int id, int colorRef);

    // The band's colours; the flat Windows 7 look draws the tabs without rounded corners and
    // the panels without a top border.
    void SetLookColors(const LookColors& colors);
    void SetWindows7Look(bool on);
    bool IsWindows7Look() const { return m_bWindows7Look; }

signals:
    // The active category changed (by the user or by SetActiveCategory).
    void categoryChanged(int index);
    // A button, check box, menu item was chosen, or an edit/combo/slider value committed.
    void commandTriggered(int id);
    // A collapsed panel is about to show its elements, as a menu is about to show its items.
    void panelPopupAboutToShow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry
    {
        int id = 0;
        QString name;
        Kind kind = Kind::Button;
        QPointer<QWidget> widget;
        QPointer<QAction> action;
        int category = -1;
    };
    struct Panel
    {
        int category = 0;
        QWidget* content = nullptr;    // the panel with its elements and title
        QWidget* separator = nullptr;  // the line before it; null for a category's first
        QToolButton* button = nullptr; // stands for the panel while it is collapsed
        QFrame* popup = nullptr;       // holds the content while the panel is collapsed; made
                                       // at its first collapse
        bool collapsed = false;
    };

    void Clear();
    bool ReadTabRow(QXmlStreamReader& xml, QString* error);
    bool ReadCategory(QXmlStreamReader& xml, QString* error);
    bool ReadPanel(QXmlStreamReader& xml, QHBoxLayout* page, QString* error);
    QWidget* ReadElement(QXmlStreamReader& xml, QWidget* parent, bool& large, QString* error);
    void Register(Entry entry);
    QList<QWidget*> WidgetsWhere(const std::function<bool(const Entry&)>& match) const;
    QToolButton* MakePanelButton(QWidget* page, const QString& name, int panel);
    // Collapses, from the right, the panels each category cannot show in the band's width, and
    // sets the least width of each category; a band not yet laid out only takes that width.
    void FitPanels(bool laidOut = true);
    void SetCollapsed(Panel& panel, bool collapsed);
    void OpenPanel(int panel);
    // Whether `w` is this band or inside it, a collapsed panel's popup included.
    bool Holds(const QWidget* w) const;
    QIcon LoadIcon(const QString& name) const;
    QWidget* MakeColorButton(QWidget* parent, int id, const QString& text, const QString& icon);
    void ApplyStyleSheet();
    // Whether keys typed into this element are its text (an edit or a combo box that can be
    // typed into) rather than keys for the window.
    static bool TakesTyping(const QWidget* element);
    void SetFocusRule(QWidget* element);
    // A value was committed in a box of the band: the keyboard goes back where it was before.
    void ReturnFocus();

    QTabBar* m_pTabs = nullptr;
    QStackedWidget* m_pStack = nullptr;
    QHBoxLayout* m_pTabRowTools = nullptr;
    QList<QString> m_categoryNames;
    QList<Entry> m_entries;
    QList<Panel> m_panels;
    int m_nReadingCategory = -1;
    QHash<QString, int> m_names;
    QString m_strIconFolder = QStringLiteral(":/icons/");
    LookColors m_look;
    bool m_bWindows7Look = false;
    QPointer<QWidget> m_lastOutsideFocus;
};
