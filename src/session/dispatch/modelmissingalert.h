#pragma once

#include <QString>

namespace parlendo {

// The texts of the model-missing alert, already in the interface language.
struct ModelMissingAlertTexts {
    QString title;
    QString message;
    QString downloadNow;
    QString later;
};

// The warning that a recogniser's model is not downloaded, offering the download. GUI thread.
class ModelMissingAlert {
public:
    virtual ~ModelMissingAlert() = default;

    // Runs the alert modally; true when the user chose the download.
    virtual bool run(const ModelMissingAlertTexts &texts) = 0;
};

}  // namespace parlendo
