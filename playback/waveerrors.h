#pragma once

#include <exception>

// Errors of the WAV file classes, thrown by value. They are the program's only exceptions: the
// engine and the code that creates writers and readers catch them; none crosses into the event
// loop.
namespace WaveErrors {
struct Error : std::exception
{
};
// The file cannot be opened (missing, unreadable, or held elsewhere).
struct FileOperation : Error
{
};
// The first 4 bytes are not "RIFF".
struct RiffDoesntMatch : Error
{
};
// Bytes 8 to 11 are not "WAVE".
struct WaveDoesntMatch : Error
{
};
// Bytes 12 to 15 are not "fmt ", or the fmt chunk does not describe PCM that can be read.
struct FmtDoesntMatch : Error
{
};
// No "data" chunk follows.
struct DataDoesntMatch : Error
{
};
} // namespace WaveErrors
