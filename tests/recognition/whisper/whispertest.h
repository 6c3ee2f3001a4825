#pragma once

#include "awaitedanswer.h"
#include "hubtestenv.h"
#include "recognition/localwhisperservice.h"
#include "tinymodels.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo::test {

// Receives a service's answers as signals, so a test can wait for them with QSignalSpy.
class Answers : public QObject {
    Q_OBJECT
public:
    LocalWhisperService::Log log()
    {
        return [this](const QString &line) {
            logs << line;
            emit logged(line);
        };
    }
    LocalWhisperService::Completion completion()
    {
        return [this](Result<QString> result) {
            results.push_back(result);
            emit completed();
        };
    }
    // Waits for the next completion.
    bool waitForCompletion(int timeoutMs = kAnswerTimeoutMs)
    {
        if (!results.empty())
            return true;
        QSignalSpy spy(this, &Answers::completed);
        return spy.wait(timeoutMs);
    }

    QStringList logs;
    std::vector<Result<QString>> results;

signals:
    void logged(const QString &line);
    void completed();
};

// A data folder of its own, captured output lines, and tiny fixed-output Whisper models placed
// where the service looks for them.
class WhisperTest : public HubTest {
protected:
    // Writes the model file of `id`: "ggml-<id>.bin" in the models folder.
    void installModel(const QString &id, const QString &text = QStringLiteral(" hello world"))
    {
        TinyWhisperOptions options;
        options.fixedText = text;
        options.fileName = QStringLiteral("ggml-") + id + QStringLiteral(".bin");
        const Result<QString> path = generateTinyWhisper(LocalWhisperService::modelsDirectory(), options);
        ASSERT_TRUE(path.ok()) << path.error().logText().toStdString();
    }
    void installGarbage(const QString &id)
    {
        write(LocalWhisperService::modelPath(id), QByteArray("this is no model", 16));
    }
    static std::vector<AudioBuffer> oneSecondAt(double rate, int buffers = 4)
    {
        std::vector<AudioBuffer> out;
        const int frames = int(rate) / buffers;
        for (int i = 0; i < buffers; ++i)
            out.push_back(AudioBuffer::mono(std::vector<float>(size_t(frames), 0.05f * float(i % 2 ? 1 : -1))));
        return out;
    }
    QStringList printedMatching(const QString &part) const { return lines.filter(part); }
};

}  // namespace parlendo::test
