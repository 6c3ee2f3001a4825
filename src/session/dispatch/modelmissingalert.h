#pragma once

#include <QString>

#include <functional>

namespace parlendo {

// The texts of the model-missing alert, already in the interface language.
struct ModelMissingAlertTexts {
    QString title;
    QString message;
    QString downloadNow;
    QString later;
};

// The warning that a recogniser's model is not downloaded, offering the download. Does not block
// the caller. GUI thread.
class ModelMissingAlert {
public:
    virtual ~ModelMissingAlert() = default;

    // Opens the alert and returns; `answered` runs once it is dismissed, with true when the user
    // chose the download.
    virtual void open(const ModelMissingAlertTexts &texts, std::function<void(bool download)> answered) = 0;
};

}  // namespace parlendo
