#include "ui/qtmodelmissingalert.h"

#include "ui/messageboxes.h"

#include <QMessageBox>

namespace parlendo {

QtModelMissingAlert::~QtModelMissingAlert() { discardMessageBox(m_box); }

void QtModelMissingAlert::open(const ModelMissingAlertTexts &texts, std::function<void(bool)> answered)
{
    // A second alert replaces one still open; its caller hears "later" first, so nothing waits on it.
    dismissMessageBox(m_box);
    m_box = openTwoButtonWarning({texts.title, texts.message, texts.downloadNow, texts.later}, std::move(answered));
}

}  // namespace parlendo
