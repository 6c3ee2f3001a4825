#pragma once

#include <QString>

namespace parlendo {

// Release notes as rich text for a Qt Quick Text: only inline Markdown is read (strong and
// emphasis with * or _, code spans, [links](address), backslash escapes); everything else is the
// notes' own text, HTML-escaped, with its line breaks, blank lines and runs of blanks kept. Block
// syntax (headings, lists) stays as written. Links become anchors only for http(s) addresses;
// any other link shows its label alone.
QString inlineMarkdownToHtml(const QString &markdown);

}  // namespace parlendo
