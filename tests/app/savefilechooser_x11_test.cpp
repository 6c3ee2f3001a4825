// The history export's save dialog on a real X server.
#include "dashboard/savefilechooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace parlendo {
namespace {

// The history's export asks where to save starting in the home folder, not the folder the app
// was started from.
TEST(SaveFileChooserTest, TheExportDialogOpensInTheHomeFolder)
{
    QtSaveFileChooser chooser;
    std::optional<std::optional<QString>> answer;
    chooser.chooseSaveFile({QStringLiteral("Export"), QStringLiteral("Parlendo_History.txt"), QStringLiteral("*.txt"),
                            QStringLiteral("txt")},
                           [&answer](std::optional<QString> path) { answer = path; });
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<QFileDialog *>(window); found && found->isVisible())
                dialog = found;
        }
        return dialog != nullptr;
    }));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
}

}  // namespace
}  // namespace parlendo
