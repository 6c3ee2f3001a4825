#pragma once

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

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace parlendo::test {

// Collects one answer posted back by a service and lets the test wait for it.
class Answer : public QObject {
    Q_OBJECT
signals:
    void arrived();
};

template <typename T>
class Awaited {
public:
    std::function<void(T)> callback()
    {
        return [this](T value) {
            m_value = std::move(value);
            emit m_answer.arrived();
        };
    }
    // The answer, waiting for it when it has not come yet.
    const T &get()
    {
        if (!m_value) {
            QSignalSpy spy(&m_answer, &Answer::arrived);
            spy.wait(30'000);
        }
        EXPECT_TRUE(m_value.has_value()) << "no answer from the service";
        return *m_value;
    }

private:
    Answer m_answer;
    std::optional<T> m_value;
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
