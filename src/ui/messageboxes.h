#pragma once

#include <QString>

#include <functional>

class QMessageBox;

namespace parlendo {

class ThemeColors;

struct TwoButtonWarningTexts {
    QString title;  // also the box's main text
    QString informativeText;
    QString accept;  // the default button
    QString reject;
};

// Opens a warning box with an accepting and a rejecting button and returns at once; `answered`
// runs once the box closes, with true for the accepting button. The box deletes itself after
// closing. Needs a QApplication. Every box is titled with the app's name (its own title, which a
// title bar would cut, leads its text) and drawn in the colours and appearance of `theme`, else
// of the one setMessageBoxTheme() named, read when it opens.
QMessageBox *openTwoButtonWarning(const TwoButtonWarningTexts &texts, std::function<void(bool accepted)> answered,
                                  const ThemeColors *theme = nullptr);

struct InformationTexts {
    QString message;
    QString informativeText;
    QString button;
};

// Opens an information box with one button and returns at once; `dismissed` runs once the box
// closes, however it was closed. The box deletes itself after closing. Needs a QApplication.
QMessageBox *openInformation(const InformationTexts &texts, std::function<void()> dismissed,
                             const ThemeColors *theme = nullptr);

// The colours every box takes when it opens where its caller names none: the app's theme, once
// the app has one (null: Qt's own). Must outlive the boxes opened meanwhile or be reset.
void setMessageBoxTheme(const ThemeColors *theme);

// Deletes a box that is still open without answering it.
void discardMessageBox(QMessageBox *box);
// Closes a box that is still open as its Escape key would: its caller hears the rejecting answer
// (or the dismissal) before this returns.
void dismissMessageBox(QMessageBox *box);

}  // namespace parlendo
