// Linked into every screenshot test binary (parlendo_add_screenshot_checks): a QML warning printed
// anywhere in the run fails the test that printed it.
#include "qmlwarningguard.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class QmlWarningGuardEnvironment : public testing::Environment {
public:
    void SetUp() override { m_guard = std::make_unique<parlendo::test::QmlWarningGuard>(); }
    void TearDown() override { m_guard.reset(); }

private:
    std::unique_ptr<parlendo::test::QmlWarningGuard> m_guard;
};

[[maybe_unused]] testing::Environment *const qmlWarningGuard =
    testing::AddGlobalTestEnvironment(new QmlWarningGuardEnvironment);

}  // namespace
