/*
 * Lists, adjusts and records PulseAudio sources through a threaded main loop. Public methods take
 * the loop's lock and the helpers ending in Locked expect it held; library callbacks run on the
 * loop's thread under the same lock and signal the callers that wait. connectLocked() makes or
 * renews the connection, and within a query batch reads can come from a view of the sources that
 * events keep current. A recording goes through beginCapture(), awaitCapture() and stopCapture(),
 * while device changes and interruptions leave the loop's thread as queued signals.
 */
#include "platform/audio/linux/pulseaudiosystem.h"

#include <QMetaObject>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace parlendo {

namespace {

constexpr char kClientName[] = "ParlendoAi";
constexpr char kStreamName[] = "ParlendoAi recording";

// The server's name for the source becomes the uid, which lookups by name compare against, and its
// index becomes the id. The last field is true for a monitor, a source that records what a sink
// plays.
AudioSourceInfo sourceInfo(const pa_source_info &info)
{
    return AudioSourceInfo{info.index,
                           QString::fromUtf8(info.name),
                           QString::fromUtf8(info.description),
                           int(info.sample_spec.channels),
                           double(info.sample_spec.rate),
                           info.monitor_of_sink != PA_INVALID_INDEX};
}

// The answer to one source query, filled on the main loop's thread.
struct SourceAnswer {
    pa_threaded_mainloop *loop;
    std::optional<AudioSourceInfo> info;
    pa_cvolume volume{};
};

// Called once per source with eol 0, then once more with a nonzero eol that carries no source.
// Only that last call wakes the waiting caller; info stays empty if the server knows no such
// source.
void collectSource(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *answer = static_cast<SourceAnswer *>(data);
    if (eol == 0 && info) {
        answer->info = sourceInfo(*info);
        answer->volume = info->volume;
    }
    if (eol != 0)
        pa_threaded_mainloop_signal(answer->loop, 0);
}

struct SourceListAnswer {
    pa_threaded_mainloop *loop;
    QList<AudioSourceInfo> sources = {};
    bool failed = false;
};

// A negative eol ends the list with an error and a positive one ends it normally; both must
// signal, or the caller would go on waiting.
void collectSourceList(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *answer = static_cast<SourceListAnswer *>(data);
    if (eol == 0 && info)
        answer->sources.append(sourceInfo(*info));
    if (eol < 0)
        answer->failed = true;
    if (eol != 0)
        pa_threaded_mainloop_signal(answer->loop, 0);
}

struct SuccessAnswer {
    pa_threaded_mainloop *loop;
    bool success = false;
};

void collectSuccess(pa_context *, int success, void *data)
{
    auto *answer = static_cast<SuccessAnswer *>(data);
    answer->success = success != 0;
    pa_threaded_mainloop_signal(answer->loop, 0);
}

struct ServerAnswer {
    pa_threaded_mainloop *loop;
    QString defaultSource;
};

void collectServer(pa_context *, const pa_server_info *info, void *data)
{
    auto *answer = static_cast<ServerAnswer *>(data);
    if (info && info->default_source_name)
        answer->defaultSource = QString::fromUtf8(info->default_source_name);
    pa_threaded_mainloop_signal(answer->loop, 0);
}

// Without a context there is no error number to read, so a refused connection stands in for it.
QString contextErrorText(pa_context *context)
{
    return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED));
}

}  // namespace

struct PulseAudioSystem::SourceState {
    AudioSourceInfo info;
    pa_cvolume volume{};
};

// Holds one entry per source index. Pointers from find() and findByName() point into the vector,
// so an event that adds or removes a source can invalidate them: use them only under the lock and
// with no wait in between.
struct PulseAudioSystem::ServerView {
    std::vector<SourceState> sources;

    SourceState *find(quint32 id)
    {
        const auto found =
            std::find_if(sources.begin(), sources.end(), [id](const SourceState &s) { return s.info.id == id; });
        return found != sources.end() ? &*found : nullptr;
    }
    const SourceState *findByName(const QString &name) const
    {
        const auto found =
            std::find_if(sources.begin(), sources.end(), [&name](const SourceState &s) { return s.info.uid == name; });
        return found != sources.end() ? &*found : nullptr;
    }
};

// Holds the main loop's lock for a scope. A null loop, left when creating or starting it failed,
// makes both ends do nothing, and connectLocked() then reports the error.
class PulseAudioSystem::Lock {
public:
    explicit Lock(pa_threaded_mainloop *loop) : m_loop(loop)
    {
        if (m_loop)
            pa_threaded_mainloop_lock(m_loop);
    }
    ~Lock()
    {
        if (m_loop)
            pa_threaded_mainloop_unlock(m_loop);
    }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

// Stopping joins the loop's thread, so this must run without the lock held: the thread needs the
// lock to finish.
void PulseAudioSystem::MainloopFree::operator()(pa_threaded_mainloop *loop) const
{
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

// The callbacks are cleared first because disconnecting changes the state, which would otherwise
// call back into an object that may be on its way out.
void PulseAudioSystem::ContextFree::operator()(pa_context *context) const
{
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

// As with the context, callbacks go first so that disconnecting is not reported as an
// interruption. Only a stream that is connecting or ready is disconnected; a failed or unconnected
// one is just released.
void PulseAudioSystem::StreamFree::operator()(pa_stream *stream) const
{
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

PulseAudioSystem::PulseAudioSystem(QObject *parent) : AudioSystem(parent)
{
    m_loop.reset(pa_threaded_mainloop_new());
    if (m_loop && pa_threaded_mainloop_start(m_loop.get()) < 0) {
        // The loop's thread never started, so the loop is released from its owner and freed
        // without the deleter's stop. m_loop is then null.
        pa_threaded_mainloop_free(m_loop.release());
    }
    // Connect now so that device changes are reported from the start; a missing server is tried
    // again at each later call.
    Lock lock(m_loop.get());
    (void)connectLocked();
}

PulseAudioSystem::~PulseAudioSystem()
{
    {
        Lock lock(m_loop.get());
        // Cleared before the teardown, so that nothing from here on counts as an interruption. The
        // stream goes before the context it belongs to.
        m_capturing = false;
        endStreamLocked();
        m_context.reset();
    }
    // Outside the scope above because stopping the loop while holding its lock would deadlock.
    m_loop.reset();
}

// Returns at once when the context is ready; otherwise drops everything tied to the old one and
// connects anew, blocking until the server accepts or refuses. On success the subscription and a
// first look at the sources have been sent, but their answers are not awaited.
Result<void> PulseAudioSystem::connectLocked()
{
    if (!m_loop)
        return Error::make(QStringLiteral("audio.no-server"), QStringLiteral("no PulseAudio main loop"),
                           QStringLiteral("无法连接到 PulseAudio 音频服务"));
    if (m_context && pa_context_get_state(m_context.get()) == PA_CONTEXT_READY)
        return {};
    // A stream cannot outlive its context's connection, so it is released while the old context
    // still exists.
    endStreamLocked();
    m_view.reset();  // indices name other sources on another server
    m_context.reset(pa_context_new(pa_threaded_mainloop_get_api(m_loop.get()), kClientName));
    if (!m_context)
        return Error::make(QStringLiteral("audio.no-server"), QStringLiteral("pa_context_new failed"),
                           QStringLiteral("无法连接到 PulseAudio 音频服务"));
    // Set before connecting: the wait below depends on onContextState() signalling each state
    // change.
    pa_context_set_state_callback(m_context.get(), &PulseAudioSystem::onContextState, this);
    if (pa_context_connect(m_context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // The state is checked again after every wake-up, since signals on this loop are shared by
        // all waiters. Waiting releases the lock, which lets the loop's thread make progress.
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context.get());
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state))
                break;
            pa_threaded_mainloop_wait(m_loop.get());
        }
    }
    if (pa_context_get_state(m_context.get()) != PA_CONTEXT_READY) {
        // The error text is read from the context, so it must be taken before the reset.
        const QString detail = QStringLiteral("PulseAudio: ") + contextErrorText(m_context.get());
        m_context.reset();
        return Error::make(QStringLiteral("audio.no-server"), detail,
                           QStringLiteral("无法连接到 PulseAudio 音频服务（%1）").arg(detail));
    }
    pa_context_set_subscribe_callback(
        m_context.get(),
        [](pa_context *, pa_subscription_event_type_t type, quint32 index, void *self) {
            const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            auto *system = static_cast<PulseAudioSystem *>(self);
            system->followEventLocked(facility, kind, index);
            // A source's own changes (its volume above all) are no change of the device list; a
            // server change may be a new default source.
            system->onSourceEvent((facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind != PA_SUBSCRIPTION_EVENT_CHANGE)
                                  || facility == PA_SUBSCRIPTION_EVENT_SERVER);
        },
        this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    // Dropping the reference does not cancel the request; the subscription goes ahead without
    // being waited for.
    if (pa_operation *operation = pa_context_subscribe(m_context.get(), mask, nullptr, nullptr))
        pa_operation_unref(operation);
    followServerLocked();
    return {};
}

// The questions go out after the subscription, so every event that could change an answer comes
// after that answer and is applied on top of it.
void PulseAudioSystem::followServerLocked()
{
    // The view starts empty and fills as onSourceInfo() is called, so it is complete only once
    // m_viewRefreshes is back at 0.
    m_view = std::make_unique<ServerView>();
    m_viewRefreshes = 0;
    trackRefreshLocked(pa_context_get_source_info_list(m_context.get(), &PulseAudioSystem::onSourceInfo, this));
}

void PulseAudioSystem::followEventLocked(int facility, int kind, quint32 index)
{
    if (!m_view)
        return;  // nothing kept: the next batch looks afresh
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        // A removal needs no question to the server: the index in the event is enough.
        std::erase_if(m_view->sources, [index](const SourceState &source) { return source.info.id == index; });
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
        // New and changed sources are both asked for again, because the event carries only the
        // index. If the source is gone before the answer, the query fails and refreshDoneLocked()
        // discards the view.
        trackRefreshLocked(
            pa_context_get_source_info_by_index(m_context.get(), index, &PulseAudioSystem::onSourceInfo, this));
    }
}

// Counts one outstanding question so that viewLocked() knows to wait for it. A null operation
// means the question was never sent, which would leave the view out of date, so the view is
// dropped instead.
void PulseAudioSystem::trackRefreshLocked(pa_operation *operation)
{
    if (!operation) {
        m_view.reset();
        return;
    }
    ++m_viewRefreshes;
    pa_operation_unref(operation);
}

void PulseAudioSystem::refreshDoneLocked(bool failed)
{
    // Kept from going below 0, as followServerLocked() restarts the count whatever is still on its
    // way.
    m_viewRefreshes = std::max(0, m_viewRefreshes - 1);
    if (failed)
        m_view.reset();
    pa_threaded_mainloop_signal(m_loop.get(), 0);  // a batch may be waiting for the view
}

// Receives both the full list and single refreshes. An entry with a known index is overwritten, so
// a source reported by the list and again by its own event appears once. The view may have been
// dropped since the question was sent; the answer's entries are then ignored, but its end is still
// counted.
void PulseAudioSystem::onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *self)
{
    auto *system = static_cast<PulseAudioSystem *>(self);
    if (eol == 0 && info && system->m_view) {
        SourceState *kept = system->m_view->find(info->index);
        const SourceState seen{sourceInfo(*info), info->volume};
        if (kept)
            *kept = seen;
        else
            system->m_view->sources.push_back(seen);
    }
    if (eol != 0)
        system->refreshDoneLocked(eol < 0);
}

// Blocks until the operation is done or cancelled, then releases it. Callers pass the address of a
// local answer to the callback, so they may not return earlier. It must not run on the loop's
// thread, which has to be free to receive the answer.
void PulseAudioSystem::waitLocked(pa_operation *operation)
{
    if (!operation)
        return;
    // A lost connection cancels the operation and wakes us through the context's state change.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_loop.get());
    pa_operation_unref(operation);
}

void PulseAudioSystem::beginQueryBatch()
{
    Lock lock(m_loop.get());
    // Batches nest: only the outermost end waits for writes and lets the next batch look again.
    ++m_batchDepth;
}

void PulseAudioSystem::endQueryBatch()
{
    Lock lock(m_loop.get());
    if (--m_batchDepth > 0)
        return;
    m_batchLooked = false;
    // A lost connection cancels the writes; their callbacks then never come.
    while (m_batchWrites > 0 && m_context && pa_context_get_state(m_context.get()) == PA_CONTEXT_READY)
        pa_threaded_mainloop_wait(m_loop.get());
    // Callbacks that were cancelled never lowered the count, so it is set to 0 for the next batch.
    m_batchWrites = 0;
}

// Gives the view to answer from, or null when the caller must ask the server: outside a batch,
// without a connection, or when a refresh failed. The pointer holds only while the lock is kept
// and nothing waits.
PulseAudioSystem::ServerView *PulseAudioSystem::viewLocked()
{
    if (m_batchDepth == 0 || !connectLocked())
        return nullptr;
    // Within a batch one look holds: the updates its own volume writes set off change nothing it
    // has not already written into the view.
    if (!m_batchLooked) {
        if (!m_view)
            followServerLocked();  // an update failed: look afresh
        // The server answers in order, so once the updates asked for so far are in, the view is
        // as fresh as a new look would be.
        while (m_view && m_viewRefreshes > 0 && pa_context_get_state(m_context.get()) == PA_CONTEXT_READY)
            pa_threaded_mainloop_wait(m_loop.get());
    }
    if (!m_view || pa_context_get_state(m_context.get()) != PA_CONTEXT_READY)
        return nullptr;  // each query then asks the server itself
    // Later calls in this batch skip the waiting above; endQueryBatch() clears the flag.
    m_batchLooked = true;
    return m_view.get();
}

Result<QList<AudioSourceInfo>> PulseAudioSystem::sources()
{
    Lock lock(m_loop.get());
    if (Result<void> connected = connectLocked(); !connected)
        return connected.error();
    if (const ServerView *view = viewLocked()) {
        QList<AudioSourceInfo> sources;
        for (const SourceState &source : view->sources)
            sources.append(source.info);
        return sources;
    }
    SourceListAnswer answer{m_loop.get()};
    // The answer lives on this stack frame and is filled by the loop's thread during the wait.
    waitLocked(pa_context_get_source_info_list(m_context.get(), collectSourceList, &answer));
    if (answer.failed)
        return Error::make(QStringLiteral("audio.list-failed"), contextErrorText(m_context.get()));
    return answer.sources;
}

// Returns a copy, so the result stays valid after the view changes. Within a batch the view
// answers if it has the source; otherwise one question goes to the server.
std::optional<PulseAudioSystem::SourceState> PulseAudioSystem::sourceStateLocked(quint32 id)
{
    if (id == kNoAudioDevice || !connectLocked())
        return std::nullopt;
    // A source the view lacks may have come just now, its event still on the way: the server says.
    if (ServerView *view = viewLocked(); view && view->find(id))
        return *view->find(id);
    SourceAnswer answer{m_loop.get(), {}};
    waitLocked(pa_context_get_source_info_by_index(m_context.get(), id, collectSource, &answer));
    if (!answer.info)
        return std::nullopt;
    return SourceState{*answer.info, answer.volume};
}

std::optional<AudioSourceInfo> PulseAudioSystem::sourceLocked(quint32 id)
{
    const std::optional<SourceState> source = sourceStateLocked(id);
    return source ? std::optional(source->info) : std::nullopt;
}

std::optional<AudioSourceInfo> PulseAudioSystem::sourceByNameLocked(const QString &name)
{
    if (name.isEmpty() || !connectLocked())
        return std::nullopt;
    if (const ServerView *view = viewLocked(); view && view->findByName(name))
        return view->findByName(name)->info;
    SourceAnswer answer{m_loop.get(), {}};
    // Kept in a variable so that the bytes outlive the call that reads them.
    const QByteArray utf8 = name.toUtf8();
    waitLocked(pa_context_get_source_info_by_name(m_context.get(), utf8.constData(), collectSource, &answer));
    return answer.info;
}

quint32 PulseAudioSystem::defaultSourceLocked()
{
    if (!connectLocked())
        return kNoAudioDevice;
    // Asked every time, not taken from the view: the event of a default just changed by another
    // client may still be on the way, and a dictation must use what the user has just chosen.
    ServerAnswer answer{m_loop.get(), {}};
    waitLocked(pa_context_get_server_info(m_context.get(), collectServer, &answer));
    // The server names its default instead of giving an index, so a second lookup turns the name
    // into an id. An empty name, meaning no answer or no default, ends as kNoAudioDevice.
    const std::optional<AudioSourceInfo> source = sourceByNameLocked(answer.defaultSource);
    return source ? source->id : kNoAudioDevice;
}

quint32 PulseAudioSystem::defaultSource()
{
    Lock lock(m_loop.get());
    return defaultSourceLocked();
}

std::optional<AudioSourceInfo> PulseAudioSystem::source(quint32 id)
{
    Lock lock(m_loop.get());
    return sourceLocked(id);
}

std::optional<float> PulseAudioSystem::inputVolume(quint32 id, int element)
{
    Lock lock(m_loop.get());
    const std::optional<SourceState> source = sourceStateLocked(id);
    // Elements run from 0 to the channel count: for a stereo source 0, 1 and 2 are valid and 3 is
    // not.
    if (!source || element < 0 || element > source->volume.channels)
        return std::nullopt;
    // Element 0 is the device's overall level: its loudest channel, as the server shows it.
    const pa_volume_t volume = element == 0 ? pa_cvolume_max(&source->volume) : source->volume.values[element - 1];
    // PA_VOLUME_NORM, 65536, is full volume, so a raw 32768 gives 0.5. Sources amplified beyond it
    // give more than 1.
    return float(double(volume) / double(PA_VOLUME_NORM));
}

// Changes one channel or, for element 0, all of them, by reading the current volumes, altering a
// copy and sending the whole set. Outside a batch, true means the server accepted it; inside one
// that uses the view, true means only that the request was sent.
bool PulseAudioSystem::setInputVolume(quint32 id, int element, float volume)
{
    Lock lock(m_loop.get());
    // NaN, infinities and negative levels are turned away before rounding, which has no meaningful
    // result for them.
    if (!std::isfinite(volume) || volume < 0)
        return false;
    const std::optional<SourceState> source = sourceStateLocked(id);
    if (!source || element < 0 || element > source->volume.channels)
        return false;
    // A volume of 0.5 becomes 0.5 * 65536 = 32768. Values above 1 amplify and are allowed up to
    // the library's limit, checked next.
    const auto raw = pa_volume_t(std::lround(double(volume) * double(PA_VOLUME_NORM)));
    if (!PA_VOLUME_IS_VALID(raw))
        return false;
    pa_cvolume changed = source->volume;
    // Scaling sets the loudest channel to raw and the others in proportion: channels at 1.0 and
    // 0.5 set to 0.5 become 0.5 and 0.25.
    if (element == 0)
        pa_cvolume_scale(&changed, raw);  // keeps the balance between channels
    else
        changed.values[element - 1] = raw;
    const bool written = m_batchDepth > 0 && m_view ? sendInBatchLocked(id, changed) : writeLocked(id, changed);
    // Writing the new volume into the view lets later reads in the batch see it before the server
    // has confirmed it.
    if (written && m_view) {
        if (SourceState *seen = m_view->find(id))
            seen->volume = changed;
    }
    return written;
}

// Waits for the server's verdict. If the request could not be sent or was cancelled, the callback
// never ran and success is still false.
bool PulseAudioSystem::writeLocked(quint32 id, const pa_cvolume &volume)
{
    SuccessAnswer done{m_loop.get()};
    waitLocked(pa_context_set_source_volume_by_index(m_context.get(), id, &volume, collectSuccess, &done));
    return done.success;
}

// Within a batch a write does not wait for the server: the server carries out requests in the
// order they were sent, so whatever the batch asks afterwards (a recording above all) already
// meets the new volume, and the batch's end waits for what is still outstanding.
bool PulseAudioSystem::sendInBatchLocked(quint32 id, const pa_cvolume &volume)
{
    pa_operation *operation = pa_context_set_source_volume_by_index(
        m_context.get(), id, &volume,
        [](pa_context *, int success, void *self) {
            auto *system = static_cast<PulseAudioSystem *>(self);
            --system->m_batchWrites;
            if (!success)
                system->m_view.reset();  // the view wrote down a volume the server refused
            pa_threaded_mainloop_signal(system->m_loop.get(), 0);
        },
        this);
    if (!operation)
        return false;
    pa_operation_unref(operation);
    // Counting after the send is no race: the callback that lowers the count needs the lock held
    // here.
    ++m_batchWrites;
    return true;
}

// Recording needs nothing but a reachable server, so this tries to connect and reports whether
// that worked.
bool PulseAudioSystem::hasCaptureUnit()
{
    Lock lock(m_loop.get());
    return connectLocked().ok();
}

// Remembers the source for the next beginCapture(); a running stream is not moved. The result is 0
// or a negated PulseAudio error code, and a failure keeps the earlier choice.
int PulseAudioSystem::setCaptureDevice(quint32 id)
{
    Lock lock(m_loop.get());
    if (Result<void> connected = connectLocked(); !connected)
        return -PA_ERR_CONNECTIONREFUSED;
    const std::optional<AudioSourceInfo> source = sourceLocked(id);
    if (!source)
        return -PA_ERR_NOENTITY;
    // The name is kept, not the index, because an index may mean another source after a reconnect.
    m_captureSourceName = source->uid;
    return 0;
}

std::optional<AudioDeviceFormat> PulseAudioSystem::captureDeviceFormat()
{
    Lock lock(m_loop.get());
    // With no device chosen, or the chosen one gone, the format of the server's default source is
    // given instead.
    std::optional<AudioSourceInfo> source = sourceByNameLocked(m_captureSourceName);
    if (!source)
        source = sourceLocked(defaultSourceLocked());
    if (!source)
        return std::nullopt;
    return AudioDeviceFormat{source->nominalRate, source->channelCount};
}

// Prepares a mono float stream and sends the connect request without waiting for it.
// awaitCapture() must follow to learn whether recording started. An earlier capture is dropped
// first, and samples it had not yet delivered are discarded.
Result<void> PulseAudioSystem::beginCapture(double sampleRate, BufferHandler onBuffer)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE,
                              quint32(std::isfinite(sampleRate) && sampleRate > 0 ? sampleRate : 0), 1};
    // Catches what the conversion to a whole number lost: 44100.5 becomes 44100 and no longer
    // matches. NaN and negative rates became 0 and differ too, while a rate of 0 matches and is
    // refused by the library's check.
    if (double(spec.rate) != sampleRate || !pa_sample_spec_valid(&spec))
        return Error::make(kFormatRefused, QStringLiteral("PulseAudio cannot record at %1 Hz").arg(sampleRate));

    Lock lock(m_loop.get());
    if (Result<void> connected = connectLocked(); !connected)
        return connected.error();
    m_capturing = false;
    endStreamLocked();
    m_stream.reset(pa_stream_new(m_context.get(), kStreamName, &spec, nullptr));
    if (!m_stream)
        return Error::make(QStringLiteral("audio.capture-failed"), contextErrorText(m_context.get()),
                           QStringLiteral("无法开始录音"));
    // The callbacks are in place before the connect, so no state change goes unseen by
    // awaitCapture().
    pa_stream_set_state_callback(m_stream.get(), &PulseAudioSystem::onStreamState, this);
    pa_stream_set_read_callback(m_stream.get(), &PulseAudioSystem::onStreamRead, this);
    pa_stream_set_moved_callback(m_stream.get(), &PulseAudioSystem::onStreamMoved, this);
    pa_stream_set_suspended_callback(m_stream.get(), &PulseAudioSystem::onStreamSuspended, this);
    m_handler = std::move(onBuffer);
    m_pending.clear();

    // The server's default fragment is about two seconds, far too coarse for levels and silence
    // detection: ask for one capture buffer per fragment.
    pa_buffer_attr attributes;
    // Sets every field to the largest 32-bit value, which PulseAudio takes as a request for its
    // default.
    std::memset(&attributes, 0xff, sizeof attributes);
    // Counted in bytes: a mono float frame takes 4.
    attributes.fragsize = quint32(kCaptureBufferFrames * qsizetype(sizeof(float)));
    // Empty when no device was chosen; null is then passed on, which leaves the choice of source
    // to the server.
    const QByteArray device = m_captureSourceName.toUtf8();
    // A refused connect leaves the stream unconnected: awaitCapture() reports it.
    pa_stream_connect_record(m_stream.get(), device.isEmpty() ? nullptr : device.constData(), &attributes,
                             PA_STREAM_ADJUST_LATENCY);
    return {};
}

// Blocks until the stream is ready or has failed; onStreamState() wakes it. On failure the stream
// and handler are dropped, so a later call reports that no capture was asked for.
Result<void> PulseAudioSystem::awaitCapture()
{
    Lock lock(m_loop.get());
    if (!m_stream)
        return Error::make(QStringLiteral("audio.capture-failed"), QStringLiteral("no capture was asked for"),
                           QStringLiteral("无法开始录音"));
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream.get());
        if (state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state))
            break;
        pa_threaded_mainloop_wait(m_loop.get());
    }
    if (pa_stream_get_state(m_stream.get()) != PA_STREAM_READY) {
        const QString detail = contextErrorText(m_context.get());
        endStreamLocked();
        return Error::make(QStringLiteral("audio.capture-failed"), QStringLiteral("PulseAudio: ") + detail,
                           QStringLiteral("无法开始录音（PulseAudio: %1）").arg(detail));
    }
    // From here on a lost server, a failed stream, a move or a suspension is reported as an
    // interruption. Samples do not depend on this flag and may reach the handler earlier.
    m_capturing = true;
    return {};
}

// Hands over what is left, then drops the stream. An interruption clears m_capturing but keeps the
// stream, so calling this afterwards still delivers the remaining samples. The handler runs here
// on the caller's thread with the lock held.
void PulseAudioSystem::stopCapture()
{
    Lock lock(m_loop.get());
    if (!m_stream)
        return;
    m_capturing = false;
    // What the server has already sent belongs to the recording: the end of the last word.
    if (pa_stream_get_state(m_stream.get()) == PA_STREAM_READY)
        readAvailableLocked();
    // The rest is shorter than kCaptureBufferFrames, as readAvailableLocked() and earlier reads
    // have taken out every full block.
    if (!m_pending.empty())
        deliverPending(qsizetype(m_pending.size()));
    endStreamLocked();
}

bool PulseAudioSystem::isCapturing() const
{
    Lock lock(m_loop.get());
    return m_capturing;
}

// The stream goes first: its read callback is cleared with it, so nothing can ask for the handler
// once that is gone.
void PulseAudioSystem::endStreamLocked()
{
    m_stream.reset();
    m_handler = nullptr;
    m_pending.clear();
}

// Moves everything the server has sent into m_pending, then delivers it in blocks of
// kCaptureBufferFrames. A fragment of one and a half blocks gives one call to the handler, and the
// remaining half waits for the next read or for stopCapture().
void PulseAudioSystem::readAvailableLocked()
{
    pa_stream *stream = m_stream.get();
    for (;;) {
        const size_t readable = pa_stream_readable_size(stream);
        // The largest size_t is the library's error value, not a length.
        if (readable == size_t(-1) || readable == 0)
            break;
        const void *data = nullptr;
        size_t bytes = 0;
        // Zero bytes means the buffer is empty, and then there is nothing to drop.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            break;
        // A hole (no data, a length) is skipped: it carries no samples.
        if (data) {
            const auto *samples = static_cast<const float *>(data);
            m_pending.insert(m_pending.end(), samples, samples + bytes / sizeof(float));
        }
        // Each fragment that was peeked must be dropped, holes included, or the next peek would
        // return the same one.
        pa_stream_drop(stream);
    }
    while (qsizetype(m_pending.size()) >= kCaptureBufferFrames)
        deliverPending(kCaptureBufferFrames);
}

// Takes the oldest frames out of m_pending and passes them on. The caller makes sure that many are
// there; the samples are removed even if no handler is set.
void PulseAudioSystem::deliverPending(qsizetype frames)
{
    std::vector<float> block(m_pending.begin(), m_pending.begin() + frames);
    m_pending.erase(m_pending.begin(), m_pending.begin() + frames);
    if (m_handler)
        m_handler(AudioBuffer::mono(std::move(block)));
}

void PulseAudioSystem::reportInterruption(const QString &reason)
{
    // Only the first report of a capture counts; the capture is over for its owner.
    m_capturing = false;
    // Queued, because this runs on the loop's thread with the lock held: the signal is emitted
    // later on the object's own thread, where a slot may call methods that take the lock.
    QMetaObject::invokeMethod(
        this, [this, reason] { emit captureInterrupted(reason); }, Qt::QueuedConnection);
}

// Signals on every state change, good or bad, since connectLocked() and the other waits check the
// context or their operation only when woken. A loss is reported only while a capture runs.
void PulseAudioSystem::onContextState(pa_context *context, void *self)
{
    auto *system = static_cast<PulseAudioSystem *>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && system->m_capturing)
        system->reportInterruption(QStringLiteral("server connection lost: ") + contextErrorText(context));
    pa_threaded_mainloop_signal(system->m_loop.get(), 0);
}

// Runs on the loop's thread, so the signal is queued to the object's thread.
void PulseAudioSystem::onSourceEvent(bool listChanged)
{
    if (listChanged)
        QMetaObject::invokeMethod(
            this, [this] { emit devicesChanged(); }, Qt::QueuedConnection);
}

// Wakes awaitCapture() on every change. A stream that fails before m_capturing is set is reported
// there as an error, and not here as an interruption.
void PulseAudioSystem::onStreamState(pa_stream *stream, void *self)
{
    auto *system = static_cast<PulseAudioSystem *>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && system->m_capturing)
        system->reportInterruption(QStringLiteral("capture stream failed: ")
                                   + contextErrorText(pa_stream_get_context(stream)));
    pa_threaded_mainloop_signal(system->m_loop.get(), 0);
}

void PulseAudioSystem::onStreamRead(pa_stream *, size_t, void *self)
{
    static_cast<PulseAudioSystem *>(self)->readAvailableLocked();
}

// The stream goes on recording from the new device, but the capture counts as over. Its samples
// still reach the handler until stopCapture().
void PulseAudioSystem::onStreamMoved(pa_stream *stream, void *self)
{
    auto *system = static_cast<PulseAudioSystem *>(self);
    if (system->m_capturing)
        system->reportInterruption(QStringLiteral("capture moved to ")
                                   + QString::fromUtf8(pa_stream_get_device_name(stream)));
}

// Called when the device is suspended and also when it resumes. Only a positive answer means
// suspended; 0 is running and a negative value is an error.
void PulseAudioSystem::onStreamSuspended(pa_stream *stream, void *self)
{
    auto *system = static_cast<PulseAudioSystem *>(self);
    if (system->m_capturing && pa_stream_is_suspended(stream) > 0)
        system->reportInterruption(QStringLiteral("capture device suspended"));
}

}  // namespace parlendo
