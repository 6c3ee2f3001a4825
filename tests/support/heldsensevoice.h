#pragma once

#include "awaitedanswer.h"
#include "recognition/offlinerecognizerservice.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace parlendo::test {

// Holds model loads in place until the test releases them: a recognition that runs for exactly as
// long as the test wants, with nothing but the real library on either side of the wait. The first
// `held` loads wait, in the order they start; release() lets the next one go.
struct LoadGate {
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    int entered = 0;
    int released = 0;

    void reset(int holding)
    {
        std::lock_guard lock(mutex);
        held = holding;
        entered = 0;
        released = 0;
    }
    void pass()
    {
        std::unique_lock lock(mutex);
        const int mine = ++entered;
        changed.notify_all();
        changed.wait(lock, [&] { return mine > held || mine <= released; });
    }
    bool waitEntered(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kAnswerTimeoutMs), [&] { return entered >= count; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        ++released;
        changed.notify_all();
    }
    // Before a service whose worker may wait here goes.
    void releaseAll()
    {
        std::lock_guard lock(mutex);
        released = held;
        changed.notify_all();
    }
};

inline LoadGate g_loadGate;

// SenseVoice for Chinese (its model folder and fields) whose loads pass through g_loadGate.
class HeldSenseVoice final : public OfflineRecognizerService {
public:
    HeldSenseVoice()
        : OfflineRecognizerService({QStringLiteral("SenseVoice"), QStringLiteral("sensevoice"), true, &configure},
                                   nullptr)
    {}

protected:
    QString currentLanguage() const override { return QStringLiteral("zh"); }

private:
    static void configure(SherpaOnnxOfflineModelConfig &config, const char *modelPath, const char *language)
    {
        g_loadGate.pass();
        config.sense_voice.model = modelPath;
        config.sense_voice.language = language;
        config.sense_voice.use_itn = 1;
    }
};

}  // namespace parlendo::test
