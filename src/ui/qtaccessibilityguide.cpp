#include "ui/qtaccessibilityguide.h"

#include "platform/accessibility/accessibility.h"
#include "settings/localization.h"
#include "ui/messageboxes.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace parlendo {

QtAccessibilityGuide::QtAccessibilityGuide(Accessibility &accessibility) : m_accessibility(accessibility) {}

QtAccessibilityGuide::~QtAccessibilityGuide()
{
    discardMessageBox(m_alert);
    delete m_panel;
}

void QtAccessibilityGuide::openAlert(const AccessibilityGuideTexts &texts, std::function<void(bool)> answered)
{
    m_texts = texts;
    // A second alert replaces one still open; its caller hears "later" first, so nothing waits on it.
    dismissMessageBox(m_alert);
    m_alert = openTwoButtonWarning({texts.title, texts.message, texts.openSettings, texts.later}, std::move(answered));
}

void QtAccessibilityGuide::showPanel(const QRect &launch)
{
    closePanel();
    m_previousWindow = QApplication::activeWindow();
    const AppSupportedLocale locale =
        appSupportedLocaleFromRawValue(m_localeIdentifier).value_or(AppSupportedLocale::en);
    auto *panel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(localizedText(QStringLiteral("accessibility_guide.title"), locale));
    auto *layout = new QVBoxLayout(panel);
    auto *message = new QLabel(localizedText(QStringLiteral("accessibility_guide.message"), locale), panel);
    message->setWordWrap(true);
    auto *status = new QLabel(panel);
    status->setWordWrap(true);
    auto *enable = new QPushButton(localizedText(QStringLiteral("accessibility_guide.open_settings"), locale), panel);
    QObject::connect(enable, &QPushButton::clicked, panel, [this, status] {
        // Applications started before the switch may need a restart to expose their fields.
        const Result<void> switched = m_accessibility.requestEnable();
        status->setText(switched ? QString() : switched.error().message);
    });
    layout->addWidget(message);
    layout->addWidget(enable);
    layout->addWidget(status);
    panel->resize(360, panel->sizeHint().height());
    panel->move(launch.center() - QPoint(panel->width() / 2, 0));
    panel->show();
    m_panel = panel;
}

void QtAccessibilityGuide::closePanel()
{
    if (m_panel)
        m_panel->close();
    if (m_previousWindow)
        m_previousWindow->activateWindow();
}

QPoint QtAccessibilityGuide::cursorPosition() const { return QCursor::pos(); }

}  // namespace parlendo
