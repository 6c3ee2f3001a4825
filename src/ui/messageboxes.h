#pragma once

#include <QString>

#include <functional>

class QMessageBox;

namespace parlendo {

struct TwoButtonWarningTexts {
    QString title;  // also the box's main text
    QString informativeText;
    QString accept;  // the default button
    QString reject;
};

// Opens a warning box with an accepting and a rejecting button and returns at once; `answered`
// runs once the box closes, with true for the accepting button. The box deletes itself after
// closing. Needs a QApplication.
QMessageBox *openTwoButtonWarning(const TwoButtonWarningTexts &texts, std::function<void(bool accepted)> answered);

struct InformationTexts {
    QString message;
    QString informativeText;
    QString button;
};

// Opens an information box with one button and returns at once; `dismissed` runs once the box
// closes, however it was closed. The box deletes itself after closing. Needs a QApplication.
QMessageBox *openInformation(const InformationTexts &texts, std::function<void()> dismissed);

// Deletes a box that is still open without answering it.
void discardMessageBox(QMessageBox *box);
// Closes a box that is still open as its Escape key would: its caller hears the rejecting answer
// (or the dismissal) before this returns.
void dismissMessageBox(QMessageBox *box);

}  // namespace parlendo
