#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class CWordOnlineView;
class QComboBox;
class QListWidget;

// The dictionary form view (form 422): a word combo box over one browser, or two one above the
// other while split. It carries the layout only; the look-up logic lives elsewhere.
// UI thread only.
class CDictionaryFormView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kViewId = 422;

    explicit CDictionaryFormView(QWidget* parent = nullptr);
    ~CDictionaryFormView() override;

    // Two browsers when set; one (the second shrunk to a pixel) when clear, as it starts.
    void SetSplit(bool split);
    bool IsSplit() const { return m_bSplit; }
    QComboBox* WordCombo() const { return m_pCombo; }
    CWordOnlineView* Browser() const { return m_pBrowser; }
    CWordOnlineView* SecondBrowser() const { return m_pSecond; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    bool m_bSplit = false;
    QComboBox* m_pCombo = nullptr;
    CWordOnlineView* m_pBrowser = nullptr;
    CWordOnlineView* m_pSecond = nullptr;
};

// The word-list form view (form 314): two sorted lists side by side, the first a fifth of the
// width, in green text on white. UI thread only.
class CDictView : public QWidget
{
    Q_OBJECT
public:
    explicit CDictView(QWidget* parent = nullptr);
    ~CDictView() override;

    QListWidget* KeyList() const { return m_pKeys; }
    QListWidget* WordList() const { return m_pWords; }
    // Both lists in the regular font, 30 pixels high at a 1280-pixel-wide screen, scaled.
    void SetListFont();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QListWidget* m_pKeys = nullptr;
    QListWidget* m_pWords = nullptr;
};

// Keeps the text of the last clicked link of a page: a click is given as the chain of elements
// from the clicked one up to the root. UI thread only.
class SDocEvtHandler
{
public:
    struct Element
    {
        QString tagName;
        QString innerText;
    };
    void OnClick(const QList<Element>& fromSourceUp);
    QString KeptText() const { return m_strKeptText; }

private:
    QString m_strKeptText;
};
