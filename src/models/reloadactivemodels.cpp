#include "models/reloadactivemodels.h"

#include "correction/modelwarmupmanager.h"
#include "recognition/localwhisperservice.h"

namespace parlendo {

void reloadActiveModels(LocalWhisperService &whisper, ModelWarmupManager &warmups)
{
    whisper.unloadModel();
    warmups.warmupAll();
}

}  // namespace parlendo
