#pragma once

#include <QString>

// What a transcript load asks of the view that shows the transcript. The transcript view
// implements it; the loader holds no widget. Every call comes on the UI thread, during a load.
class CTranscriptViewHooks
{
public:
    virtual ~CTranscriptViewHooks() = default;

    // Each sentence's text must begin a line of its own (it may wrap at the window edge).
    virtual void SetUnwrappedLineWidth() = 0;
    // Switches off the lesson word, phrase and sentence-word marks and forgets the
    // sentence-word pairs: they belong to the lesson being replaced.
    virtual void ClearLessonMarks() = 0;
    // Replaces the whole transcript text.
    virtual void SetTranscriptText(const QString& text) = 0;
    // Re-applies the transcript's character format to the whole text.
    virtual void ApplyTextFormat() = 0;
    // Starts the view's 500 ms timer that measures the sentence positions once playback runs.
    virtual void StartPositionTimer() = 0;
};
