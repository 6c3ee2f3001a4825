// Resampling of one minute of 48 kHz mono audio in 4096-frame capture buffers: our whole step
// against a bare libsoxr call on the same samples, and the step's speed in times real time.
#include "benchtiming.h"
#include "recognition/resampling.h"

#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace {

constexpr double kRate = 48000;
constexpr int kSeconds = 60;
using parlendo::bench::bestSeconds;
using parlendo::bench::kRuns;

}  // namespace

int main()
{
    // The fixed seed makes the noise repeat from one start of the bench to the next with the same
    // standard library, so figures from separate starts describe the same input.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> samples(size_t(kRate) * kSeconds);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 220 * double(i) / kRate)) + noise(random);

    std::vector<parlendo::AudioBuffer> buffers;
    for (size_t at = 0; at < samples.size(); at += 4096) {
        // The 2,880,000 samples do not divide evenly by 4096: 703 full buffers are followed by one
        // of 512, which this bound keeps inside the vector.
        const size_t end = std::min(samples.size(), at + 4096);
        buffers.push_back(parlendo::AudioBuffer::mono(
            std::vector<float>(samples.begin() + std::ptrdiff_t(at), samples.begin() + std::ptrdiff_t(end))));
    }

    size_t ours = 0;
    const double oursSeconds = bestSeconds([&] { ours = parlendo::resampleTo16kMono(buffers, kRate)->size(); });
    size_t bare = 0;
    const double bareSeconds = bestSeconds([&] {
        // Allocated inside the timed work, so the bare figure includes obtaining and zeroing its
        // output. 48 kHz to 16 kHz is a division by 3, giving 960,000 samples plus 100 spare.
        std::vector<float> output(samples.size() / 3 + 100);
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        // The null specifications select libsoxr's default quality and runtime settings.
        soxr_oneshot(kRate, 16000, 1, samples.data(), samples.size(), nullptr, output.data(), output.size(), &bare, &io,
                     nullptr, nullptr);
    });

    std::printf("resampling %d s of 48 kHz mono (%zu buffers), best of %d runs\n", kSeconds, buffers.size(), kRuns);
    std::printf("  resampleTo16kMono: %.2f ms, %zu samples\n", oursSeconds * 1e3, ours);
    std::printf("  bare soxr_oneshot: %.2f ms, %zu samples\n", bareSeconds * 1e3, bare);
    std::printf("  ratio ours/bare: %.3f (target <= 1.05)\n", oursSeconds / bareSeconds);
    // Audio seconds over processing seconds: 60 s handled in 0.02 s prints 3000x.
    std::printf("  whole step (buffers joined and resampled): %.0fx real time\n", kSeconds / oursSeconds);
    return 0;
}
