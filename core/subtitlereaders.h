#pragma once

#include "core/sentencerecord.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// One sentence read from a subtitle file: its times in ms and its two texts, cleaned and
// trimmed, without a final line feed (the Chinese text may be empty).
struct SubtitleSentence
{
    int32_t starttime = 0;
    int32_t endtime = 0;
    QString foreign;
    QString chinese;
    // Neither text holds a line break of any kind, so the loader need not look for one.
    bool oneLine = false;
};

// What a reader found, in file order. `truncated` says the file held more sentences than the
// reader was allowed to take; the rest were not read. `longLines` says a line longer than
// kMaxLineChars was read as a blank one.
struct SubtitleSentences
{
    std::vector<SubtitleSentence> sentences;
    bool truncated = false;
    bool longLines = false;
};

// The SubRip, ASS (and SubStation Alpha v4) and LRC readers and the text rules they share. They
// work on text already decoded from the file's bytes (DecodeLegacyText), with lines ending in
// "\n", "\r\n" or "\r"; they never touch the file. Pure functions: any thread, no state.
// A text that fits no reader's pattern simply yields no sentences. Texts keep their case; style
// names, tags and markers match in any case. No sentence ends before it starts.
class CSubtitleReaders
{
public:
    // Characters a line of a subtitle file may have; a longer line reads as a blank line. No
    // subtitle comes near it, and the lists a reader keeps stay small whatever the file holds.
    static constexpr qsizetype kMaxLineChars = 2048;
    // Lines (and time tags) an LRC file may have before the rest of it is not read (`truncated`),
    // and Chinese lines an ASS reading pairs its foreign lines with: many times the sentences a
    // lesson holds.
    static constexpr int kMaxTimeTags = 100000;
    static constexpr int kMaxChineseLines = 100000;

    // More than half of the trimmed text's code page 936 bytes are single-byte characters.
    // An empty text answers no.
    static bool IsMostlySingleByte(QStringView text);
    // The credit filter: true for a text shorter than two code page 936 bytes, or one that holds
    // a subtitle group's credit marker after its first character.
    static bool IsCreditLine(QStringView text);
    // Trims, removes line breaks, "*" becomes "'", the full-width dash becomes "--", and the
    // italic tags, margin remnants, "\N" and "{\r}" are removed.
    static QString CleanSubtitleText(QStringView text);
    // Removes the markup that old transcripts carry: "<i>", "</i>", the margin remnants
    // "0000,," and "0000,", "\N" and "{\r}".
    static void RemoveMarkup(QString& text);

    // A cue's text lines run to its next time line; markup ({\an8}, <font>, <b>...) is removed
    // before its lines are judged.
    static SubtitleSentences ReadSrt(QStringView text, int maxSentences = kMaxSentences);
    // Japanese lines are told by their style or name field; the others give the Chinese text of
    // the foreign line with the same start (the first in the file).
    static SubtitleSentences ReadAss(QStringView text, int maxSentences = kMaxSentences);
    // A line with several time tags is a sentence at each time, "[offset:...]" moves every time,
    // and sentences come in time order; word times ("<00:12.30>") are no text.
    static SubtitleSentences ReadLrc(QStringView text, int maxSentences = kMaxSentences);

    // The leading-digits integer conversion the stored formats rely on: blanks, an optional
    // sign, then digits ("12x" is 12, "abc" is 0); saturates at the 32-bit range.
    static int32_t LeadingInt(QStringView text);
    // Trims ASCII white space and the no-break space; full-width blanks belong to the text.
    static QStringView TrimBlanks(QStringView text);
    // Where the first line break (line feed, carriage return, Unicode line or paragraph
    // separator) stands, or the text's size when it holds none.
    static qsizetype FindLineBreak(QStringView text);
};
