// Linked into every screenshot test binary (parlendo_add_screenshot_checks): a QML warning printed
// anywhere in the run fails the test that printed it, and what would make two renders of one view
// differ is held still: the caret does not blink and the pointer rests off every window.
#include "qmlwarningguard.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ScreenshotEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        m_guard = std::make_unique<parlendo::test::QmlWarningGuard>();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            QCursor::setPos(screen, screen->geometry().bottomRight());
    }
    void TearDown() override { m_guard.reset(); }

private:
    std::unique_ptr<parlendo::test::QmlWarningGuard> m_guard;
};

[[maybe_unused]] testing::Environment *const screenshotEnvironment =
    testing::AddGlobalTestEnvironment(new ScreenshotEnvironment);

}  // namespace
