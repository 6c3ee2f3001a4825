#pragma once

#include "core/result.h"

#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace parlendo {

// One user-interface element of another application (or of ours), as the accessibility layer
// sees it. Each read asks the element's application again, under a short time-out, and answers
// nothing when the application does not answer in time or no longer has the element.
// GUI thread only.
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;

    // Process that owns the element.
    virtual std::optional<qint64> processId() const = 0;
    // The accessibility application the element belongs to (AT-SPI: the bus name of its
    // application); empty when unknown. Two elements of one application give the same id.
    virtual QString applicationId() const = 0;
    // Frame in global screen coordinates (y down); nothing unless both position and size read.
    virtual std::optional<QRect> frame() const = 0;
    // The text the element holds: nothing when it holds no text or is a password field (whose
    // text is never read); fails with accessibility.read-failed when the application does not
    // answer in time (busy or stopped) or no longer has the element. A failed read says nothing
    // about the text: never take it for an empty field.
    virtual Result<std::optional<QString>> readText() const = 0;
    // readText() with a failure folded into "nothing".
    std::optional<QString> textValue() const
    {
        Result<std::optional<QString>> read = readText();
        return read ? *read : std::nullopt;
    }

    // Whether the element is a password field; unknown when its role cannot be read.
    enum class Secrecy { plain, password, unknown };
    virtual Secrecy secrecy() const = 0;
    // Unknown counts as a password field: such an element is never read or written.
    bool isPassword() const { return secrecy() != Secrecy::plain; }
    // The accessibility role's name, e.g. "text", "entry", "terminal", "push button"; empty
    // when unknown.
    virtual QString role() const = 0;

    // Replaces the element's whole text. Success says only that the application took the request,
    // not that the text shows: read it back. Fails with accessibility.not-editable when the element
    // takes no text this way, accessibility.password for a password field (never written),
    // accessibility.write-failed when the application refuses, answers with an error or is gone
    // (the text stays as it was), and accessibility.write-unknown when the application, still
    // there, did not answer in time: a busy or stopped application applies the write once it gets
    // to it, so the text may still change later.
    virtual Result<void> setTextValue(const QString &value) = 0;
    // Inserts `text` before the character at `position` (0 = start; the text's length in
    // characters = end), leaving the rest of the field as it is. Characters are Unicode code
    // points, as accessibility offsets count them (QString::size() counts one outside the Basic
    // Multilingual Plane twice). Same failures as setTextValue.
    virtual Result<void> insertText(int position, const QString &text) = 0;

    // Removes `length` characters from `position`. Same failures as setTextValue.
    virtual Result<void> deleteText(int position, int length) = 0;
    // Where the caret stands, in characters; fails with accessibility.no-text where the element
    // shows no caret, accessibility.read-failed where the application does not answer.
    virtual Result<int> caretOffset() const = 0;
    // Puts the caret before the character at `position`.
    virtual Result<void> setCaretOffset(int position) = 0;
};

using AccessibleElementPtr = std::shared_ptr<AccessibleElement>;

}  // namespace parlendo
