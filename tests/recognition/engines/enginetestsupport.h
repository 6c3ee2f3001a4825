#pragma once

#include "awaitedanswer.h"
#include "core/log.h"
#include "core/result.h"
#include "sherpamodels.h"

#include <QMutex>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <type_traits>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace parlendo::test {

// Collects one answer posted back by a service and lets the test wait for it; an answer that
// comes after the wait gave up is stored harmlessly (see AwaitedAnswer).
template <typename T>
class Awaited {
public:
    std::function<void(T)> callback() { return m_answer.callback(); }
    // The answer, waiting for it when it has not come yet.
    const T &get()
    {
        const std::optional<T> &value = m_answer.wait();
        if (!value) {
            ADD_FAILURE() << "no answer from the service";
            static const T none = [] {
                if constexpr (std::is_constructible_v<T, Error>)
                    return T(Error::make(QStringLiteral("no answer")));
                else
                    return T();
            }();
            return none;
        }
        return *value;
    }

private:
    AwaitedAnswer<T> m_answer;
};

// The tiny fixed-output models, generated once per test process.
const SherpaModels &fixedSherpaModels();

// A fresh data folder per test, the printed lines captured.
class EngineTest : public ::testing::Test {
protected:
    EngineTest();
    ~EngineTest() override;

    // Lines printed so far (from any thread), cleared for the next step.
    QStringList takePrinted();
    // Copies a generated file to name inside the folder, creating the folder.
    static void install(const QString &from, const QString &folder, const QString &name);
    static void writeFile(const QString &folder, const QString &name, const QByteArray &bytes);
    void installSenseVoice();
    void installParaformer();
    void installPunctuation();

    QTemporaryDir m_data;

private:
    QByteArray m_previousDataHome;
    QMutex m_printedMutex;
    QStringList m_printed;
};

}  // namespace parlendo::test
