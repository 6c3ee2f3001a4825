#pragma once

#include "session/dispatch/modelmissingalert.h"

#include <QPointer>

class QMessageBox;

namespace parlendo {

// The alert as a warning message box, opened without a nested event loop; the answer comes
// through the callback once the box closes. Closing this object closes an open box unanswered.
// Needs a QApplication. GUI thread only.
class QtModelMissingAlert final : public ModelMissingAlert {
public:
    QtModelMissingAlert() = default;
    ~QtModelMissingAlert() override;
    QtModelMissingAlert(const QtModelMissingAlert &) = delete;
    QtModelMissingAlert &operator=(const QtModelMissingAlert &) = delete;

    void open(const ModelMissingAlertTexts &texts, std::function<void(bool download)> answered) override;

private:
    QPointer<QMessageBox> m_box;
};

}  // namespace parlendo
