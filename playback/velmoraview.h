#pragma once

#include <QWidget>

class CVelmoraDoc;

// The central transcript view (view id 501): the lesson's transcript in the chosen layout,
// following playback sentence by sentence. UI thread only.
class CVelmoraView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kViewId = 501;

    explicit CVelmoraView(CVelmoraDoc* document, QWidget* parent = nullptr);
    ~CVelmoraView() override;

    CVelmoraDoc* GetDocument() const { return m_pDocument; }

private:
    CVelmoraDoc* m_pDocument = nullptr;
};
