#pragma once

#include "recognition/offlinerecognizerservice.h"

namespace parlendo {

// Paraformer, the Chinese recogniser. Its folder is "paraformer" under the data folder; it has no
// language, so once loaded it stays loaded until unload().
class ParaformerService final : public OfflineRecognizerService {
    Q_OBJECT
public:
    explicit ParaformerService(QObject *parent = nullptr);

    // The folder, created (with its parents) on every call; a failure to create goes unnoticed.
    static QString modelDirectory();
    // Removes the model files, each whatever became of the other; the folder and a loaded model stay.
    static void deleteModel();
};

}  // namespace parlendo
