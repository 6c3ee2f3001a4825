/*
 * Supplies the shared offline recogniser with the Paraformer profile: its name, its folder and the
 * function that enters the model path.
 */
#include "recognition/paraformerservice.h"

namespace parlendo {

namespace {

const QString kFolder = QStringLiteral("paraformer");

// Only the pointer is stored, so it is valid just as long as the caller's string.
void configureParaformer(SherpaOnnxOfflineModelConfig &config, const char *modelPath, const char *)
{
    config.paraformer.model = modelPath;
}

}  // namespace

ParaformerService::ParaformerService(QObject *parent)
    : OfflineRecognizerService({QStringLiteral("Paraformer"), kFolder, false, &configureParaformer}, parent)
{}

QString ParaformerService::modelDirectory() { return OfflineRecognizerService::modelDirectory(kFolder); }

void ParaformerService::deleteModel() { deleteModelFiles(kFolder); }

}  // namespace parlendo
