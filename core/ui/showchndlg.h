#pragma once

#include <QDialog>

class QTextEdit;

// The caption window without caption bar or border in which the transcript view shows the
// Chinese text of the current sentence. The view creates it hidden, places it and writes the
// text into RichEdit(). UI thread only.
class CShowChnDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CShowChnDlg(QWidget* parent = nullptr);

    // The text, control 1014.
    QTextEdit* RichEdit() const { return m_pRichEdit; }
    // The subtitle font of the display settings (face g_strSubtitleFontFace, g_nSubtitleFontSize
    // points, bold) in blue on orange; the text becomes read-only.
    void ApplySubtitleFont();
    // The view writes the text itself; this keeps the call it makes while placing the window.
    void SetText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTextEdit* m_pRichEdit = nullptr;
};
