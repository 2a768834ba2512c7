#include "library/panhtmlview.h"

CPanHtmlView::CPanHtmlView(QWidget* parent) : QWidget(parent) {}
