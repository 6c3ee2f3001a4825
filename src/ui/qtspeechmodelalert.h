#pragma once

#include "session/dispatch/systemspeechsession.h"

#include <QPointer>

class QMessageBox;

namespace parlendo {

// The system recogniser's missing-model notice as an information box with one button, opened
// without a nested event loop; `dismissed` runs once the box closes. Closing this object closes an
// open box without calling it. Needs a QApplication. GUI thread only.
class QtSpeechModelAlert final : public SpeechModelAlert {
public:
    QtSpeechModelAlert() = default;
    ~QtSpeechModelAlert() override;
    QtSpeechModelAlert(const QtSpeechModelAlert &) = delete;
    QtSpeechModelAlert &operator=(const QtSpeechModelAlert &) = delete;

    void open(const SpeechModelAlertTexts &texts, std::function<void()> dismissed) override;

private:
    QPointer<QMessageBox> m_box;
};

}  // namespace parlendo
