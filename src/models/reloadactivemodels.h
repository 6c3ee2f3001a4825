#pragma once

#include "core/scheduler.h"

#include <functional>

namespace parlendo {

class LocalWhisperService;
class ModelWarmupManager;

// What a change of the chosen recogniser or correction model sets off: the Whisper model held in
// memory is dropped and the warm-up loads the models now chosen. A choice writes several settings
// one after another (the model, then its engine or back end), and each write may ask for a reload:
// the reload runs on the next turn of the event loop, once for all the requests of this turn, so
// the warm-up sees the whole choice and warms what serves the next dictation. The references must
// outlive the object; a reload still pending when it goes is dropped. GUI thread.
class ActiveModelReload {
public:
    ActiveModelReload(LocalWhisperService &whisper, ModelWarmupManager &warmups, Scheduler &scheduler);
    ~ActiveModelReload();
    ActiveModelReload(const ActiveModelReload &) = delete;
    ActiveModelReload &operator=(const ActiveModelReload &) = delete;

    void request();

private:
    LocalWhisperService &m_whisper;
    ModelWarmupManager &m_warmups;
    Scheduler &m_scheduler;
    Scheduler::TaskId m_pending = 0;
};

// How pages ask for a reload; tests count the calls.
using ReloadActiveModels = std::function<void()>;

}  // namespace parlendo
