#pragma once

#include <QDialog>

class QTextEdit;
class QToolButton;

// The one-line message popup with a close button. The application object creates it hidden
// (CVelmoraApp::CreateMessageWindow); the main window keeps it hidden or lays it along its
// bottom edge. UI thread only.
class CShowMsgDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CShowMsgDlg(QWidget* parent = nullptr);

    // The message text, control 1014 (never takes the keyboard focus).
    QTextEdit* RichEdit() const { return m_pRichEdit; }
    // The close button, control 1108: hides the window.
    QToolButton* CloseButton() const { return m_pClose; }

    // Shows `text` bold in 18 points, in the text colour on the background colour (stored
    // values, 0x00BBGGRR); read-only.
    void SetMessage(const QString& text, int backColour, int textColour);
    void OnBnClickedClose();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTextEdit* m_pRichEdit = nullptr;
    QToolButton* m_pClose = nullptr;
};
