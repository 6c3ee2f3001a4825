#include "platform/overlay/linux/quickoverlaywindows.h"

#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// The window type its X window carries, as xprop prints it.
QString windowType(const QQuickWindow &window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("_NET_WM_WINDOW_TYPE")});
    xprop.waitForFinished(10000);
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

class QuickOverlayWindowOnX11 : public testing::TestWithParam<OverlayInput> {};

// A wlroots compositor focuses an XWayland override-redirect window as it maps unless its type
// names one that takes no focus: shown, an overlay still names itself a notification.
TEST_P(QuickOverlayWindowOnX11, ShownItIsANotificationNoCompositorFocuses)
{
    QQmlEngine engine;
    QuickOverlayWindow overlay(engine, GetParam());
    overlay.setGeometry({10, 10, 40, 20});

    overlay.showAndRaise();

    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.window()));
    EXPECT_EQ(windowType(*overlay.window()),
              QStringLiteral("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NOTIFICATION"));
}

INSTANTIATE_TEST_SUITE_P(Inputs, QuickOverlayWindowOnX11,
                         testing::Values(OverlayInput::clickable, OverlayInput::clickThrough),
                         [](const testing::TestParamInfo<OverlayInput> &info) {
                             return info.param == OverlayInput::clickable ? "Clickable" : "ClickThrough";
                         });

}  // namespace
}  // namespace parlendo
