// The tray's pop-up menu on a real X server: its state line follows the session while it is open.
#include "app/appmenu.h"
#include "app/fake/appdoubles.h"
#include "app/recordingstatus.h"
#include "app/traymenu.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/usagecountssync.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Drives the tray through the real AppMenu and RecordingStatus, so a change of state travels the
// whole way to the open QMenu.
TEST(TrayMenuOnX11, TheOpenMenusStateLineFollowsTheSession)
{
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    RecordingIndicatorsHide indicators;
    NoUsageCountsSync usageSync;
    ASRSettings settings{defaults, loginItem, indicators, usageSync};
    RecordingStatus status;
    RecordingTranslatorPanel translator;
    AppMenu menu{settings, status, translator, {[] {}, [] {}}};
    TrayMenu tray(menu);
    tray.popup(QPoint(40, 40));
    QMenu *open = nullptr;
    // The condition assigns and tests at once: open stays null until the active popup is a QMenu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (open = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }));
    // Kept to tell an updated text from a rebuilt menu, whose list would hold other action
    // pointers.
    const QList<QAction *> before = open->actions();

    status.setStateText(QStringLiteral("Recording"));

    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(open->actions(), before);
    QStringList texts;
    for (QAction *action : open->actions())
        texts << action->text();
    // contains() on a list compares whole entries, so one action's text must be exactly
    // "Recording".
    EXPECT_TRUE(texts.contains(QStringLiteral("Recording"))) << texts.join(QLatin1Char('|')).toStdString();
    open->close();
}

}  // namespace
}  // namespace parlendo
