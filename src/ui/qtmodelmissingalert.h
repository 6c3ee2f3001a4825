#pragma once

#include "session/dispatch/modelmissingalert.h"

namespace parlendo {

// The alert as a modal warning message box. Needs a QApplication.
class QtModelMissingAlert final : public ModelMissingAlert {
public:
    bool run(const ModelMissingAlertTexts &texts) override;
};

}  // namespace parlendo
