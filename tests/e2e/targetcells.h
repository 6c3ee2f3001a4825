// What the target matrix dictates into each app: the document it opens, what the user types
// during the recording, and the three languages with their recordings and expected texts.
#pragma once

#include "dictationrig.h"

#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace parlendo {

// Without a final line break: editors that keep one out of the text they show would differ.
const QString kDocument = QStringLiteral("first line\nsecond line");
// What the user types while the recording runs: at the start of the document's second line.
const QString kTyped = QStringLiteral("zz");

enum class Language { english, mandarin, mixed };

inline QString dictatedText(Language language)
{
    switch (language) {
    case Language::english:
        break;
    case Language::mandarin:
        return test::DictationRig::kDictatedMandarin;
    case Language::mixed:
        return test::DictationRig::kDictatedMixed;
    }
    return test::DictationRig::kDictatedText;
}

inline QString wavOf(Language language)
{
    return language == Language::mandarin ? test::DictationRig::mandarinWav() : test::DictationRig::englishWav();
}

inline const char *nameOf(Language language)
{
    switch (language) {
    case Language::english:
        break;
    case Language::mandarin:
        return "Mandarin";
    case Language::mixed:
        return "Mixed";
    }
    return "English";
}

// One app of the matrix in one language.
template <typename App>
struct Cell {
    App app;
    Language language;
};

template <typename App>
void PrintTo(const Cell<App> &cell, std::ostream *os)
{
    *os << cell.app.name << " in " << nameOf(cell.language);
}

template <typename App>
std::string cellName(const testing::TestParamInfo<Cell<App>> &info)
{
    return std::string(info.param.app.name) + '_' + nameOf(info.param.language);
}

template <typename App>
std::vector<Cell<App>> inEachLanguage(const std::vector<App> &apps)
{
    std::vector<Cell<App>> cells;
    for (const App &app : apps) {
        for (Language language : {Language::english, Language::mandarin, Language::mixed})
            cells.push_back({app, language});
    }
    return cells;
}

}  // namespace parlendo
