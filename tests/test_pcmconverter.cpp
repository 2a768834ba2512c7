/*
 * Pushes a synthetic sine through CPcm16Converter and compares the result with the same sine
 * generated directly at the output rate. Sine supplies both input and reference, and Case names
 * the two formats. The other tests cover how much input a wanted output needs and which formats to
 * try on a device.
 */
#include "platform/pcmconverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A slow sine in every channel, channel c shifted by c * 100.
std::vector<int16_t> Sine(int rate, int channels, int frames)
{
    std::vector<int16_t> out;
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
            out.push_back(int16_t(8000 * std::sin(2 * M_PI * 220 * k / rate) + c * 100));
    return out;
}

struct Case
{
    int fromRate, fromChannels, toRate, toChannels;
};

class PcmConverterTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(PcmConverterTest, PiecesGiveTheWholeAndTheSignalSurvives)
{
    const Case c = GetParam();
    const int frames = c.fromRate; // one second
    const std::vector<int16_t> input = Sine(c.fromRate, c.fromChannels, frames);

    CPcm16Converter whole(c.fromRate, c.fromChannels, c.toRate, c.toChannels);
    std::vector<int16_t> once;
    whole.Convert(input.data(), frames, once);

    // Pieces of odd sizes, as a sound card's periods come.
    CPcm16Converter pieces(c.fromRate, c.fromChannels, c.toRate, c.toChannels);
    std::vector<int16_t> piecewise;
    // The position moves by the old size before the next is picked: 1, 4, 13, 40, 121, 364, 72. A
    // size is never 0, so the loop advances, and min trims the last piece.
    for (int at = 0, size = 1; at < frames; at += size, size = size * 3 % 1021 + 1) {
        const int n = std::min(size, frames - at);
        pieces.Convert(input.data() + at * c.fromChannels, n, piecewise);
    }
    // Equality is exact, so the converter must carry its resampling position across calls;
    // restarting at each piece would disturb the seams.
    EXPECT_EQ(piecewise, once);

    // One second in is one second out, within a frame.
    const double outFrames = double(once.size()) / c.toChannels;
    EXPECT_NEAR(outFrames, c.toRate, 1.0);

    // The output is the sine at the output's rate, mixed or spread by channel.
    const std::vector<int16_t> expected = Sine(c.toRate, 1, int(outFrames));
    double offset = 0;
    // Mixing to mono averages the shifts: channels at 0 and 100 give 100 * 1 / 2 = 50.
    if (c.toChannels == 1)
        offset = 100.0 * (c.fromChannels - 1) / 2;
    for (size_t k = 0; k < expected.size(); ++k) {
        for (int ch = 0; ch < c.toChannels; ++ch) {
            const double channelOffset =
                c.toChannels == 1 ? offset : 100.0 * std::min(ch, c.fromChannels - 1);
            // The tolerance allows for interpolation and rounding, yet stays below 50, so passing
            // on one channel instead of mixing two fails.
            ASSERT_NEAR(once[k * c.toChannels + ch], expected[k] + channelOffset, 40)
                << "frame " << k << " channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PcmConverterTest,
                         ::testing::Values(Case{44100, 2, 44100, 2}, // the device takes it
                                           Case{48000, 1, 44100, 2}, // mono 48 kHz microphone
                                           Case{44100, 2, 48000, 1}, // playing to such a device
                                           Case{44100, 2, 48000, 2}, Case{48000, 2, 44100, 1},
                                           Case{22050, 1, 44100, 2}));

TEST(PcmConverter, InputFramesForCompletesExactlyTheAskedOutput)
{
    for (const Case c :
         {Case{44100, 2, 48000, 1}, Case{44100, 2, 44100, 2}, Case{44100, 2, 8000, 2}}) {
        CPcm16Converter converter(c.fromRate, c.fromChannels, c.toRate, c.toChannels);
        const std::vector<int16_t> input = Sine(c.fromRate, c.fromChannels, 10000);
        size_t used = 0;
        // The periods share one converter, so each InputFramesFor answer must fit the position
        // left by the Convert calls before it.
        for (size_t period : {1u, 256u, 441u, 480u, 1000u}) {
            const size_t need = converter.InputFramesFor(period);
            std::vector<int16_t> out;
            converter.Convert(input.data() + used * c.fromChannels, need, out);
            used += need;
            EXPECT_EQ(out.size(), period * c.toChannels) << c.toRate << " " << period;
        }
    }
}

TEST(PcmConverter, CandidatesForADeviceThatTakesLess)
{
    const WaveFormat cd{44100, 16, 2};
    using V = std::vector<WaveFormat>;
    // The order is a preference: the source format, then only the channels changed, then only the
    // rate, then both.
    EXPECT_EQ(CPcm16Converter::Candidates(cd, 1, 48000),
              (V{cd, {44100, 16, 1}, {48000, 16, 2}, {48000, 16, 1}}));
    EXPECT_EQ(CPcm16Converter::Candidates(cd, 2, 44100), (V{cd}));
    // Neither 8 nor 0 becomes a channel count to try; the source's 2 channels stay and only the
    // rate changes.
    EXPECT_EQ(CPcm16Converter::Candidates(cd, 8, 48000), (V{cd, {48000, 16, 2}}));
    EXPECT_EQ(CPcm16Converter::Candidates(cd, 0, 48000), (V{cd, {48000, 16, 2}}));
    const WaveFormat eightBit{44100, 8, 2};
    EXPECT_EQ(CPcm16Converter::Candidates(eightBit, 1, 48000), (V{eightBit}));
}

} // namespace
