#include "playback/playerdlg.h"

CPlayerDlg::CPlayerDlg(QWidget* parent) : QWidget(parent)
{
    m_pVideo = new QWidget(this);
    m_pVideo->setObjectName(QStringLiteral("video"));
    resize(500, 500);
    m_pVideo->resize(500, 500);
}

CPlayerDlg::~CPlayerDlg() = default;
