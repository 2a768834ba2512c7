/*
 * Fallbacks for a store that overrides only one direction: writing fails, reading reports the end.
 */
#include "playback/wavedatastore.h"

CWaveDataStore::~CWaveDataStore() = default;

bool CWaveDataStore::Write(const char*, uint32_t)
{
    return false;
}

void CWaveDataStore::Read(char*, uint32_t& length)
{
    length = 0;
}
