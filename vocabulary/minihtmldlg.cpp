#include "vocabulary/minihtmldlg.h"

CMiniHtmlDlg::CMiniHtmlDlg(QWidget* parent) : QDialog(parent) {}

CMiniHtmlDlg::~CMiniHtmlDlg() = default;

void CMiniHtmlDlg::Navigate(const QString&) {}
