/*
 * Checks the conversion of recorded buffers to 16 kHz mono by feeding it synthetic tones and
 * measuring what comes out. A tone is generated as one run of samples, cut into buffers and
 * resampled; the result is then judged by its length, by the strength of single frequencies and by
 * its RMS level. The remaining tests cover input without sound, unusable rates and stopping
 * halfway.
 */
#include "core/log.h"
#include "recognition/resampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace parlendo {
namespace {

std::vector<float> tone(double frequency, double rate, qsizetype frames, float amplitude = 0.5f)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        samples[size_t(i)] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

// The last buffer takes what is left: 33075 frames in blocks of 4096 make eight full buffers and
// one of 307. blockFrames must not be zero, or the loop never advances.
std::vector<AudioBuffer> split(const std::vector<float> &samples, size_t blockFrames)
{
    std::vector<AudioBuffer> buffers;
    for (size_t at = 0; at < samples.size(); at += blockFrames) {
        const auto end = samples.begin() + qsizetype(std::min(samples.size(), at + blockFrames));
        buffers.push_back(AudioBuffer::mono(std::vector<float>(samples.begin() + qsizetype(at), end)));
    }
    return buffers;
}

// Strength of one frequency in the signal (Goertzel), normalised to the amplitude of a sine.
double amplitudeAt(const std::vector<float> &samples, double frequency, double rate)
{
    const double w = 2 * std::numbers::pi * frequency / rate;
    double re = 0, im = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        re += samples[i] * std::cos(w * double(i));
        im -= samples[i] * std::sin(w * double(i));
    }
    // A sine of amplitude A sums to about A·N/2 against its own frequency, hence the factor 2 over
    // the sample count.
    return 2 * std::hypot(re, im) / double(samples.size());
}

// Needs from < to, as the range's length is the divisor.
double rms(const std::vector<float> &samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

TEST(ResampleTo16kMono, OutputLengthIsInputTimesTargetOverSourceRate)
{
    struct Case {
        const char *name;
        double rate;
        qsizetype frames;
        size_t blockFrames;
    };
    const Case cases[] = {
        {"ten 4800-frame buffers at 48 kHz", 48000, 48000, 4800},
        {"44.1 kHz in 4096-frame buffers", 44100, 44100 * 2, 4096},
        {"22.05 kHz espeak rate", 22050, 33075, 4096},
        {"16 kHz passes through", 16000, 16000, 4096},
        {"8 kHz doubles", 8000, 8000, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = resampleTo16kMono(split(tone(440, c.rate, c.frames), c.blockFrames), c.rate);
        ASSERT_TRUE(out.has_value());
        // For example, 33075 frames at 22050 Hz are 1.5 seconds and give 24000 samples; one sample
        // of leeway allows for rounding.
        const double expected = double(c.frames) * 16000.0 / c.rate;
        EXPECT_NEAR(double(out->size()), expected, 1.0);
    }
}

TEST(ResampleTo16kMono, OneKilohertzToneStaysOneKilohertzAtItsLevel)
{
    const auto out = resampleTo16kMono(split(tone(1000, 48000, 48000), 4096), 48000);
    ASSERT_TRUE(out.has_value());
    // Leave out the filter's run-in and run-out at both ends.
    const std::vector<float> middle(out->begin() + 1000, out->end() - 1000);
    EXPECT_NEAR(amplitudeAt(middle, 1000, 16000), 0.5, 0.01);
    EXPECT_LT(amplitudeAt(middle, 3000, 16000), 0.005);
    // The RMS of a sine is its amplitude over √2, here about 0.354.
    EXPECT_NEAR(rms(*out, 1000, out->size() - 1000), 0.5 / std::sqrt(2.0), 0.005);
}

TEST(ResampleTo16kMono, StereoKeepsTheFirstChannelOnlyWithoutMixing)
{
    AudioBuffer stereo;
    stereo.channels = {tone(1000, 48000, 48000, 0.25f), tone(2000, 48000, 48000, 0.9f)};
    const auto out = resampleTo16kMono({stereo}, 48000);
    ASSERT_TRUE(out.has_value());
    const std::vector<float> middle(out->begin() + 1000, out->end() - 1000);
    // Averaging the channels would halve the first tone to 0.125 and let the second through at
    // 0.45, so both checks would fail.
    EXPECT_NEAR(amplitudeAt(middle, 1000, 16000), 0.25, 0.01);
    EXPECT_LT(amplitudeAt(middle, 2000, 16000), 0.005);
}

TEST(ResampleTo16kMono, BuffersWithoutSamplesAreSkipped)
{
    std::vector<AudioBuffer> buffers = split(tone(500, 16000, 8000), 4000);
    // This buffer has no channels at all and sits between two full ones, so the sound after it
    // must still be converted.
    buffers.insert(buffers.begin() + 1, AudioBuffer{});
    const auto out = resampleTo16kMono(buffers, 16000);
    ASSERT_TRUE(out.has_value());
    EXPECT_NEAR(double(out->size()), 8000, 1.0);
}

TEST(ResampleTo16kMono, AbsentOrEmptyAsTheInputDeserves)
{
    // Having no buffers at all is a failure, unlike buffers that hold nothing.
    EXPECT_FALSE(resampleTo16kMono({}, 48000).has_value());
    const std::vector<AudioBuffer> oneSecond = split(tone(440, 48000, 48000), 4800);
    for (double rate : {0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(rate);
        EXPECT_FALSE(resampleTo16kMono(oneSecond, rate).has_value());
    }
    // Buffers that hold no frames are a valid, empty recording.
    const auto empty = resampleTo16kMono({AudioBuffer::mono({}), AudioBuffer{}}, 48000);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(ResampleTo16kMono, SilenceStaysSilent)
{
    const auto out = resampleTo16kMono({AudioBuffer::mono(std::vector<float>(4800, 0.0f))}, 48000);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(rms(*out, 0, out->size()), 0.0);
}

// A recognition given up on stops resampling a long recording within about a second of audio,
// also when it came as one buffer.
TEST(ResampleTo16kMono, AStopIsHeardWithinASecondOfAudio)
{
    const std::vector<AudioBuffer> tenSeconds{AudioBuffer::mono(tone(440, 48000, 48000 * 10))};
    int asked = 0;
    // The third question is answered with stop and no fourth follows, although ten seconds of
    // sound would allow ten.
    EXPECT_FALSE(resampleTo16kMono(tenSeconds, 48000, [&asked] { return ++asked == 3; }).has_value());
    EXPECT_EQ(asked, 3);

    asked = 0;
    // The counter never drops below zero, so this only counts the questions: ten for ten seconds
    // in one buffer.
    const auto whole = resampleTo16kMono(tenSeconds, 48000, [&asked] { return ++asked < 0; });
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(*whole, *resampleTo16kMono(tenSeconds, 48000)) << "the pieces make the same signal";
}

}  // namespace
}  // namespace parlendo
