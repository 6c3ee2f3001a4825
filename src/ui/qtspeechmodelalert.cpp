#include "ui/qtspeechmodelalert.h"

#include "ui/messageboxes.h"

#include <QMessageBox>

namespace parlendo {

QtSpeechModelAlert::~QtSpeechModelAlert() { discardMessageBox(m_box); }

void QtSpeechModelAlert::open(const SpeechModelAlertTexts &texts, std::function<void()> dismissed)
{
    // A second notice replaces one still open; its caller hears the dismissal first.
    dismissMessageBox(m_box);
    m_box = openInformation({texts.message, texts.informativeText, texts.button}, std::move(dismissed));
}

}  // namespace parlendo
