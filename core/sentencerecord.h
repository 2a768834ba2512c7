#pragma once

#include <cstdint>

// One sentence of the current lesson: its number, its time range and where its foreign and
// Chinese texts stand in the transcript text. Lesson databases store exactly these seven fields.
struct SentenceRecord
{
    int32_t linecnt = 0;
    int32_t starttime = 0; // ms
    int32_t endtime = 0;   // ms
    int32_t fgnstartpos = 0;
    int32_t fgntxtlen = 0;
    int32_t chnstartpos = 0;
    int32_t chntxtlen = 0;

    bool operator==(const SentenceRecord&) const = default;
};

// Capacity of the sentence table; every per-sentence array has this size.
inline constexpr int kMaxSentences = 3000;
