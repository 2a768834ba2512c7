#include "playback/velmoraview.h"

CVelmoraView::CVelmoraView(CVelmoraDoc* document, QWidget* parent)
    : QWidget(parent), m_pDocument(document)
{
}

CVelmoraView::~CVelmoraView() = default;
