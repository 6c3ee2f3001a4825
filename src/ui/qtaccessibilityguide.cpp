#include "ui/qtaccessibilityguide.h"

#include "platform/accessibility/accessibility.h"
#include "settings/localization.h"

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
    delete m_panel;
}

bool QtAccessibilityGuide::runAlert(const AccessibilityGuideTexts &texts)
{
    m_texts = texts;
    QMessageBox box(QMessageBox::Warning, texts.title, texts.title);
    box.setInformativeText(texts.message);
    QPushButton *open = box.addButton(texts.openSettings, QMessageBox::AcceptRole);
    box.addButton(texts.later, QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == open;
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

QPoint QtAccessibilityGuide::cursorPosition() const
{
    return QCursor::pos();
}

}  // namespace parlendo
