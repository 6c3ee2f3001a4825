#pragma once

#include "platform/audio/audiosystem.h"

#include <memory>
#include <vector>

struct pa_context;
struct pa_cvolume;
struct pa_server_info;
struct pa_source_info;
struct pa_operation;
struct pa_stream;
struct pa_threaded_mainloop;

namespace parlendo {

// The sound system through the PulseAudio client library (which PipeWire desktops serve as well).
// Sources are identified by their index and, persistently, by their name. The server is reached
// on a threaded main loop; the capture's handler runs on that loop's thread. A lost server
// connection is made again at the next call.
class PulseAudioSystem final : public AudioSystem {
    Q_OBJECT
public:
    explicit PulseAudioSystem(QObject *parent = nullptr);
    ~PulseAudioSystem() override;

    Result<QList<AudioSourceInfo>> sources() override;
    quint32 defaultSource() override;
    std::optional<AudioSourceInfo> source(quint32 id) override;
    std::optional<float> inputVolume(quint32 id, int element) override;
    bool setInputVolume(quint32 id, int element, float volume) override;
    bool hasCaptureUnit() override;
    int setCaptureDevice(quint32 id) override;
    std::optional<AudioDeviceFormat> captureDeviceFormat() override;
    Result<void> beginCapture(double sampleRate, BufferHandler onBuffer) override;
    Result<void> awaitCapture() override;
    void stopCapture() override;
    bool isCapturing() const override;

protected:
    void beginQueryBatch() override;
    void endQueryBatch() override;

private:
    struct MainloopFree {
        void operator()(pa_threaded_mainloop *loop) const;
    };
    struct ContextFree {
        void operator()(pa_context *context) const;
    };
    struct StreamFree {
        void operator()(pa_stream *stream) const;
    };

    class Lock;
    struct SourceState;
    struct ServerView;
    Result<void> connectLocked();
    ServerView *viewLocked();
    // The kept view: filled once connected, then kept up to date from the server's events.
    void followServerLocked();
    void followEventLocked(int facility, int kind, quint32 index);
    void trackRefreshLocked(pa_operation *operation);
    void refreshDoneLocked(bool failed);
    static void onSourceInfo(pa_context *context, const pa_source_info *info, int eol, void *self);
    std::optional<SourceState> sourceStateLocked(quint32 id);
    // A volume write: one waited for, or one sent within a batch (see sendInBatchLocked).
    bool writeLocked(quint32 id, const pa_cvolume &volume);
    bool sendInBatchLocked(quint32 id, const pa_cvolume &volume);
    void waitLocked(pa_operation *operation);
    std::optional<AudioSourceInfo> sourceLocked(quint32 id);
    std::optional<AudioSourceInfo> sourceByNameLocked(const QString &name);
    quint32 defaultSourceLocked();
    void readAvailableLocked();
    void deliverPending(qsizetype frames);
    void endStreamLocked();
    void reportInterruption(const QString &reason);

    static void onContextState(pa_context *context, void *self);
    void onSourceEvent(bool listChanged);
    static void onStreamState(pa_stream *stream, void *self);
    static void onStreamRead(pa_stream *stream, size_t bytes, void *self);
    static void onStreamMoved(pa_stream *stream, void *self);
    static void onStreamSuspended(pa_stream *stream, void *self);

    std::unique_ptr<pa_threaded_mainloop, MainloopFree> m_loop;
    std::unique_ptr<pa_context, ContextFree> m_context;
    std::unique_ptr<pa_stream, StreamFree> m_stream;
    // Touched under the main loop's lock only.
    QString m_captureSourceName;  // empty: the server's default
    BufferHandler m_handler;
    std::vector<float> m_pending;
    bool m_capturing = false;
    // The server as a query batch sees it, kept between batches: the server's source and server
    // events update it on the main loop's thread. A batch waits for the updates under way; after
    // one failed (no view) it looks afresh. Under the lock.
    std::unique_ptr<ServerView> m_view;
    int m_viewRefreshes = 0;
    int m_batchDepth = 0;
    int m_batchWrites = 0;  // volume writes of the open batch the server has not answered yet
    bool m_batchLooked = false;
};

}  // namespace parlendo
