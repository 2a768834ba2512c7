/*
 * Each override appends a short tag to one shared list, so a test can check both which steps a
 * load took and their order.
 */
#pragma once

#include "core/transcriptviewhooks.h"

#include <QString>
#include <QStringList>

// Records what a load asked of the transcript view.
class CFakeTranscriptView : public CTranscriptViewHooks
{
public:
    void SetUnwrappedLineWidth() override { calls << QStringLiteral("unwrap"); }
    void ClearLessonMarks() override { calls << QStringLiteral("clearmarks"); }
    void SetTranscriptText(const QString& t) override
    {
        calls << QStringLiteral("text");
        text = t;
    }
    void ApplyTextFormat() override { calls << QStringLiteral("format"); }
    void StartPositionTimer() override { calls << QStringLiteral("timer"); }

    // Never cleared here, so tags of successive loads run on.
    QStringList calls;
    QString text;
};
