/*
 * Places each output frame at input position outIndex * m_fromRate / m_toRate, counted from the
 * last Reset, and blends the two input frames around it. Convert advances the running counters and
 * keeps its final input frame, so the next call can interpolate across the join. InputFramesFor
 * reads the same counters, so it must be asked before the Convert it prepares.
 */
#include "platform/pcmconverter.h"

#include <algorithm>

CPcm16Converter::CPcm16Converter(int fromRate, int fromChannels, int toRate, int toChannels)
    : m_fromRate(std::max(fromRate, 1)), m_fromChannels(std::max(fromChannels, 1)),
      m_toRate(std::max(toRate, 1)), m_toChannels(std::max(toChannels, 1)),
      m_last(static_cast<size_t>(m_toChannels), 0)
{
}

void CPcm16Converter::Reset()
{
    m_inCount = 0;
    m_outCount = 0;
    std::fill(m_last.begin(), m_last.end(), 0);
}

int64_t CPcm16Converter::LastNeeded(int64_t outIndex) const
{
    // With rates 3 to 2, output frame 1 is at 3 / 2, between input frames 1 and 2, and needs frame
    // 2; output frame 2 falls exactly on input frame 3.
    const int64_t position = outIndex * m_fromRate;
    const int64_t index = position / m_toRate;
    return position % m_toRate == 0 ? index : index + 1;
}

void CPcm16Converter::MappedFrame(int64_t index, const int16_t* input, int16_t* out) const
{
    // Convert leaves no output pending that needs anything older than the last frame, so an index
    // below m_inCount can only mean the kept one.
    if (index < m_inCount) {
        std::copy(m_last.begin(), m_last.end(), out);
        return;
    }
    const int16_t* frame = input + (index - m_inCount) * m_fromChannels;
    if (m_toChannels == 1 && m_fromChannels > 1) {
        int64_t sum = 0;
        for (int c = 0; c < m_fromChannels; ++c)
            sum += frame[c];
        out[0] = static_cast<int16_t>(sum / m_fromChannels);
        return;
    }
    // Clamping repeats the last input channel: mono to stereo copies channel 0 to both sides.
    for (int c = 0; c < m_toChannels; ++c)
        out[c] = frame[std::min(c, m_fromChannels - 1)];
}

void CPcm16Converter::Convert(const int16_t* input, size_t frames, std::vector<int16_t>& output)
{
    if (frames == 0)
        return;
    const int64_t available = m_inCount + static_cast<int64_t>(frames); // exclusive end
    std::vector<int16_t> a(static_cast<size_t>(m_toChannels)), b(a.size());
    // An output frame whose right-hand neighbour has not arrived waits for the next call.
    while (LastNeeded(m_outCount) < available) {
        const int64_t position = m_outCount * m_fromRate;
        const int64_t index = position / m_toRate;
        const int64_t fraction = position % m_toRate;
        MappedFrame(index, input, a.data());
        if (fraction == 0) {
            output.insert(output.end(), a.begin(), a.end());
        } else {
            MappedFrame(index + 1, input, b.data());
            for (int c = 0; c < m_toChannels; ++c)
                output.push_back(static_cast<int16_t>(a[c] + (b[c] - a[c]) * fraction / m_toRate));
        }
        ++m_outCount;
    }
    // Must come before m_inCount moves, because MappedFrame finds the frame in `input` relative to
    // the old count.
    MappedFrame(available - 1, input, m_last.data());
    m_inCount = available;
}

size_t CPcm16Converter::InputFramesFor(size_t outFrames) const
{
    if (outFrames == 0)
        return 0;
    const int64_t last = LastNeeded(m_outCount + static_cast<int64_t>(outFrames) - 1);
    return static_cast<size_t>(std::max<int64_t>(last + 1 - m_inCount, 0));
}

std::vector<WaveFormat> CPcm16Converter::Candidates(const WaveFormat& wanted, int deviceChannels,
                                                    int deviceRate)
{
    std::vector<WaveFormat> out{wanted};
    if (wanted.bitsPerSample != 16)
        return out;
    // Zero makes add() skip the formats that depend on an unknown channel count. For stereo 44100
    // on a mono 48000 device the order is 44100/2, 44100/1, 48000/2, 48000/1.
    const int channels = deviceChannels > 0 ? std::min(wanted.channels, deviceChannels) : 0;
    auto add = [&](int rate, int count) {
        const WaveFormat format{rate, 16, count};
        if (rate > 0 && count > 0 && std::find(out.begin(), out.end(), format) == out.end())
            out.push_back(format);
    };
    add(wanted.samplesPerSec, channels);
    add(deviceRate, wanted.channels);
    add(deviceRate, channels);
    return out;
}
