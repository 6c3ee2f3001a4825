#pragma once

#include <functional>

namespace parlendo {

class LocalWhisperService;
class ModelWarmupManager;

// Drops the Whisper model held in memory and asks the warm-up to load the models now chosen: what
// a change of the chosen recogniser or correction model sets off. Pages take it as a callback, so
// tests count the calls.
void reloadActiveModels(LocalWhisperService &whisper, ModelWarmupManager &warmups);

using ReloadActiveModels = std::function<void()>;

}  // namespace parlendo
