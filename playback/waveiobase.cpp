#include "playback/waveiobase.h"

#include "platform/queuedcall.h"
#include "platform/sanitizerhints.h"
#include "playback/wavedatastore.h"
#include "playback/waveerrors.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kDeviceReturnPoll = std::chrono::milliseconds(2);

void DeleteBuffer(CWaveHdr* buffer)
{
    delete[] buffer->data;
    delete buffer;
}
} // namespace

CWaveIOBase::CWaveIOBase(std::unique_ptr<CWaveDevice> device) : m_device(std::move(device))
{
    m_submitter.thread = std::thread(&CWaveIOBase::WorkerMain, this, std::ref(m_submitter),
                                     &CWaveIOBase::SubmitterPass);
    m_filler.thread =
        std::thread(&CWaveIOBase::WorkerMain, this, std::ref(m_filler), &CWaveIOBase::FillerPass);
}

CWaveIOBase::~CWaveIOBase()
{
    // The derived destructor has run Terminate; this only covers a worker left running.
    EndDrainer();
    {
        std::lock_guard lock(m_gate);
        m_exit = true;
    }
    m_gateChanged.notify_all();
    for (Worker* worker : {&m_submitter, &m_filler}) {
        if (worker->thread.joinable())
            worker->thread.join();
    }
    // The device goes first: a buffer it kept is not freed while it may still write into it.
    m_device.reset();
    for (CWaveHdr* buffer : m_abandoned)
        DeleteBuffer(buffer);
    for (CWaveHdr* buffer : m_lateReturned)
        DeleteBuffer(buffer);
    ForgetMutex(m_gate);
    ForgetMutex(m_returnLock);
    ForgetMutex(m_headLock);
    ForgetMutex(m_drainLock);
}

int CWaveIOBase::BufferSizeFor(const WaveFormat& format)
{
    return format.AvgBytesPerSec() / 20 * 2;
}

bool CWaveIOBase::Open(CWaveDataStore* store)
{
    if (StoreInUse())
        return false;
    if (m_store)
        Close();
    m_error = Error::None;
    m_store = store;
    if (!store)
        return true;
    m_format = store->GetFormat();
    AllocateBuffers();
    m_done.Reset();
    if (!OpenDevice()) {
        m_error = Error::DeviceOpenFailed;
        return false;
    }
    m_droppedAtOpen = m_device->DroppedBytes();
    return true;
}

bool CWaveIOBase::Start(std::optional<std::chrono::steady_clock::time_point> requestedAt)
{
    if (!m_store || !m_device->IsOpen())
        return false;
    if (!m_pauseRequest)
        return true;
    if (m_workerStuck)
        return false;
    TakeBackLateBuffers();
    // The device gets its buffers before it starts: a wave-in device drops what it captures
    // without one, and on a loaded machine the workers may not run for a while. They are
    // parked, so this thread does their first steps itself.
    while (ReadyFreeBuffer()) {
    }
    while (SubmitReadyBuffer()) {
    }
    // Set before the workers go: the filler reads them as it finishes buffers.
    m_finishedAt = 0;
    m_keepUntil = UINT64_MAX;
    m_ranFor = {};
    m_shortfall = 0;
    m_arrivedAtStart = Arrived();
    m_droppedAtStart = m_device->DroppedBytes();
    m_requestedAt = requestedAt;
    m_firstStretch = DrainsInput() && m_device->CapturedBytes().has_value();
    {
        std::lock_guard lock(m_headLock);
        m_headPending = m_firstStretch;
        m_firstFrameAt.reset();
        m_firstStretchEnd.reset();
    }
    {
        std::lock_guard lock(m_gate);
        m_pauseRequest = false;
        m_filler.go = true;
        m_submitter.go = true;
    }
    m_gateChanged.notify_all();
    StartClock();
    if (!StartDevice()) {
        m_clockRunning = false; // nothing is recorded: Stop has no input to wait for
        ReportError(Error::DeviceStartFailed);
        return false;
    }
    return true;
}

void CWaveIOBase::StartClock()
{
    m_runningSince = std::chrono::steady_clock::now();
    m_clockRunning = true;
}

uint64_t CWaveIOBase::Arrived() const
{
    // Dropped input came too: it only found no buffer.
    return m_device->CapturedBytes().value_or(0) + m_device->DroppedBytes();
}

uint64_t CWaveIOBase::BytesFor(std::chrono::steady_clock::duration time) const
{
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
    if (us <= 0)
        return 0;
    return uint64_t(us * int64_t(m_format.samplesPerSec) / 1'000'000) *
           uint64_t(std::max(1, m_format.BlockAlign()));
}

std::chrono::steady_clock::time_point CWaveIOBase::EndFirstStretch()
{
    // Read under the lock: a head written before has seen a first frame before this.
    std::lock_guard lock(m_headLock);
    m_firstStretchEnd = std::chrono::steady_clock::now();
    return *m_firstStretchEnd;
}

std::chrono::steady_clock::time_point
CWaveIOBase::FirstFrameAt(std::chrono::steady_clock::time_point deadline)
{
    // A device opens, and a sound server's stream starts, a while after the learner's start.
    while (!m_device->FirstCapturedAt() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kDeviceReturnPoll);
    std::lock_guard lock(m_headLock);
    return *LatchFirstFrame(true);
}

std::optional<std::chrono::steady_clock::time_point> CWaveIOBase::LatchFirstFrame(bool givenUp)
{
    if (m_firstFrameAt)
        return m_firstFrameAt;
    std::optional<std::chrono::steady_clock::time_point> first = m_device->FirstCapturedAt();
    if (!first && givenUp)
        first = m_firstStretchEnd; // the stretch held no input: all of it is head
    if (!first)
        return std::nullopt;
    // Between the start asked for and the stretch's end, so head and stretch add up to it.
    if (m_requestedAt)
        first = std::max(*first, *m_requestedAt);
    if (m_firstStretchEnd)
        first = std::min(*first, *m_firstStretchEnd);
    m_firstFrameAt = first;
    return first;
}

uint64_t CWaveIOBase::TakeHeadBytes()
{
    std::lock_guard lock(m_headLock);
    if (!m_headPending)
        return 0;
    const auto first = LatchFirstFrame(false);
    if (!first)
        return 0;
    m_headPending = false;
    return m_requestedAt ? BytesFor(*first - *m_requestedAt) : 0;
}

void CWaveIOBase::DrainInput(bool cut)
{
    if (const std::optional<DrainJob> job = EndClock(cut))
        RunDrain(*job);
}

std::optional<CWaveIOBase::DrainJob> CWaveIOBase::EndClock(bool cut)
{
    if (!m_clockRunning)
        return std::nullopt;
    m_clockRunning = false;
    if (!DrainsInput() || !m_device->CapturedBytes()) {
        m_ranFor += std::chrono::steady_clock::now() - m_runningSince;
        return std::nullopt;
    }
    DrainJob job;
    job.cut = cut;
    job.first = m_firstStretch;
    m_firstStretch = false;
    job.now = job.first ? EndFirstStretch() : std::chrono::steady_clock::now();
    job.deadline = job.now + std::chrono::milliseconds(kInputDrainTimeoutMs);
    return job;
}

void CWaveIOBase::RunDrain(const DrainJob& job)
{
    // The first stretch's clock starts at the device's first frame; the time before it is the
    // take's head.
    m_ranFor += job.now - (job.first ? FirstFrameAt(job.deadline) : m_runningSince);
    const uint64_t bytes = BytesFor(m_ranFor);
    const uint64_t due = bytes - std::min(bytes, m_shortfall);
    if (job.cut) {
        // Counted in bytes that reached a buffer: the dropped ones are not among them.
        const uint64_t dropped = m_device->DroppedBytes() - m_droppedAtStart;
        m_keepUntil = due - std::min(due, dropped);
    }
    // A sound server hands over input late: what was said up to now is still on its way.
    while (Arrived() - m_arrivedAtStart < due && std::chrono::steady_clock::now() < job.deadline)
        std::this_thread::sleep_for(kDeviceReturnPoll);
    // What did not come in time is not waited for again: the clock counts from what came.
    const uint64_t arrived = Arrived() - m_arrivedAtStart;
    if (arrived < due)
        m_shortfall += due - arrived;
}

void CWaveIOBase::PauseWhenDrained()
{
    if (m_pending) {
        m_pending->resume = false;
        return;
    }
    std::optional<DrainJob> job = EndClock(false);
    if (!job) {
        PauseDevice();
        return;
    }
    job->pause = true;
    StartDrain(*job, PendingDrain{});
}

void CWaveIOBase::CloseWhenDrained(std::function<void(bool recorded)> closed)
{
    if (m_pending) {
        // A pause drains now: the close follows it, and nothing after the pause is kept.
        m_pending->close = true;
        m_pending->resume = false;
        m_pending->closed = [first = std::move(m_pending->closed),
                             closed = std::move(closed)](bool recorded) {
            if (first)
                first(recorded);
            if (closed)
                closed(recorded);
        };
        return;
    }
    std::optional<DrainJob> job;
    if (!m_pauseRequest)
        job = EndClock(true);
    if (!job) {
        const bool recorded = Close();
        if (closed)
            closed(recorded);
        return;
    }
    PendingDrain pending;
    pending.close = true;
    pending.closed = std::move(closed);
    StartDrain(*job, std::move(pending));
}

void CWaveIOBase::StartDrain(const DrainJob& job, PendingDrain pending)
{
    m_pending = std::move(pending);
    if (!m_drainer.joinable())
        m_drainer = std::thread(&CWaveIOBase::DrainerMain, this);
    {
        std::lock_guard lock(m_drainLock);
        ++m_drainGeneration;
        m_drainJob = job;
    }
    m_drainChanged.notify_all();
}

void CWaveIOBase::DrainerMain()
{
    std::unique_lock lock(m_drainLock);
    for (;;) {
        m_drainChanged.wait(lock, [this] { return m_drainQuit || m_drainJob; });
        if (!m_drainJob)
            return;
        const DrainJob job = *m_drainJob;
        const uint64_t generation = m_drainGeneration;
        lock.unlock();
        RunDrain(job);
        // Here, not once the end is handled: what the device captures meanwhile is past the
        // pause, and a pause keeps everything.
        if (job.pause)
            PauseDevice();
        lock.lock();
        m_drainJob.reset();
        m_drainChanged.notify_all();
        PostQueuedCall(this, [this, generation] { OnDrained(generation); });
    }
}

void CWaveIOBase::OnDrained(uint64_t generation)
{
    {
        std::lock_guard lock(m_drainLock);
        // Finished already by a call that could not wait for this end.
        if (!m_pending || generation != m_drainGeneration || m_drainJob)
            return;
    }
    PendingDrain pending = std::move(*m_pending);
    m_pending.reset();
    FinishPendingDrain(std::move(pending));
}

void CWaveIOBase::SettlePendingDrain()
{
    if (!m_pending)
        return;
    {
        std::unique_lock lock(m_drainLock);
        m_drainChanged.wait(lock, [this] { return !m_drainJob; });
        ++m_drainGeneration; // the end it posted is stale now
    }
    PendingDrain pending = std::move(*m_pending);
    m_pending.reset();
    FinishPendingDrain(std::move(pending));
}

void CWaveIOBase::FinishPendingDrain(PendingDrain pending)
{
    if (pending.close) {
        const bool recorded = Close();
        if (pending.closed)
            pending.closed(recorded);
        return;
    }
    if (pending.resume)
        Resume();
}

void CWaveIOBase::EndDrainer()
{
    if (!m_drainer.joinable())
        return;
    {
        std::lock_guard lock(m_drainLock);
        m_drainQuit = true;
    }
    m_drainChanged.notify_all();
    m_drainer.join();
}

uint32_t CWaveIOBase::KeepBytes(uint32_t length)
{
    const uint64_t begin = m_finishedAt;
    m_finishedAt += length;
    const uint64_t until = m_keepUntil.load();
    return begin >= until ? 0 : uint32_t(std::min<uint64_t>(length, until - begin));
}

void CWaveIOBase::Pause()
{
    SettlePendingDrain();
    // Everything is kept here, so the recording goes on without a gap; Stop keeps it to the
    // whole time recorded.
    DrainInput(false);
    PauseDevice();
}

void CWaveIOBase::Resume()
{
    if (m_pending) {
        m_pending->resume = !m_pending->close;
        return;
    }
    if (m_store && !m_clockRunning && !m_pauseRequest)
        StartClock();
    ResumeDevice();
}

bool CWaveIOBase::Stop()
{
    SettlePendingDrain();
    if (m_workerStuck)
        return false;
    // The workers go on filling buffers while the device catches up.
    if (!m_pauseRequest)
        DrainInput(true);
    {
        std::unique_lock lock(m_gate);
        m_pauseRequest = true;
        m_submitter.go = false;
        m_filler.go = false;
        m_gateChanged.notify_all();
        // A worker's step never waits on the device, but a store call may hang with its disk:
        // the user interface does not wait for it past the bound.
        if (!m_gateChanged.wait_for(lock, std::chrono::milliseconds(kWorkerStopTimeoutMs),
                                    [this] { return m_submitter.idle && m_filler.idle; })) {
            lock.unlock();
            m_workerStuck = true;
            ResetDevice();
            ReportError(Error::StoreStalled);
            return false;
        }
    }

    // Both workers are parked now: the queues are this thread's alone until the next Start.
    ResetDevice();
    while (!m_ready.Empty()) {
        m_free.Push(m_ready.Front());
        m_ready.Pop();
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeviceReturnTimeoutMs);
    while (m_done.Read() < m_deviceQueue.Size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kDeviceReturnPoll);

    int returned = 0;
    {
        // Under the return lock: a buffer comes back either counted here or as a late one.
        std::lock_guard lock(m_returnLock);
        returned = std::min(m_done.Read(), m_deviceQueue.Size());
        m_done.Reset();
        for (int i = m_deviceQueue.Size() - returned; i > 0; --i) {
            m_abandoned.push_back(m_deviceQueue.Back());
            m_deviceQueue.PopBack();
            --m_bufferCount;
        }
    }
    for (int i = 0; i < returned; ++i) {
        CWaveHdr* buffer = m_deviceQueue.Front();
        m_deviceQueue.Pop();
        FinishGuarded(buffer);
        m_free.Push(buffer);
    }
    if (m_device->DroppedBytes() > m_droppedAtOpen)
        ReportError(Error::InputLost);
    {
        std::lock_guard lock(m_returnLock);
        if (m_abandoned.empty())
            return true;
    }
    ReportError(Error::DeviceStalled);
    return false;
}

bool CWaveIOBase::Close()
{
    if (m_workerStuck) {
        StoreInUse();
        return false;
    }
    const bool stopped = Stop();
    CloseDevice();
    if (m_workerStuck)
        return false; // the store and the buffers stay until the worker is back
    m_store = nullptr;
    TakeBackLateBuffers();
    FreeBuffers();
    return stopped && m_error == Error::None;
}

bool CWaveIOBase::StoreInUse()
{
    if (!m_workerStuck)
        return false;
    if (!WorkersIdle())
        return true;
    // The device was closed when the store hung, so every buffer is the engine's again; what
    // they held is lost, as the StoreStalled error said.
    m_workerStuck = false;
    CloseDevice();
    while (!m_ready.Empty()) {
        m_free.Push(m_ready.Front());
        m_ready.Pop();
    }
    while (!m_deviceQueue.Empty()) {
        m_free.Push(m_deviceQueue.Front());
        m_deviceQueue.Pop();
    }
    m_done.Reset();
    m_store = nullptr;
    TakeBackLateBuffers();
    FreeBuffers();
    return false;
}

bool CWaveIOBase::WorkersIdle()
{
    std::lock_guard lock(m_gate);
    return m_submitter.idle && m_filler.idle;
}

void CWaveIOBase::TakeBackLateBuffers()
{
    std::lock_guard lock(m_returnLock);
    for (CWaveHdr* buffer : m_lateReturned) {
        m_free.Push(buffer);
        ++m_bufferCount;
    }
    m_lateReturned.clear();
}

bool CWaveIOBase::Rewind()
{
    return Seek(0, true);
}

bool CWaveIOBase::Seek(int64_t position, bool fromStart)
{
    if (!m_store)
        return false;
    Stop();
    try {
        return m_store->Seek(position, fromStart);
    } catch (const WaveErrors::Error&) {
        ReportError(Error::StoreFailed);
        return false;
    }
}

void CWaveIOBase::Terminate()
{
    if (m_exit)
        return;
    Close();
    EndDrainer();
    // A worker stuck in its store is waited for here: the engine cannot end under it.
    {
        std::lock_guard lock(m_gate);
        m_exit = true;
    }
    m_gateChanged.notify_all();
    m_submitter.thread.join();
    m_filler.thread.join();
    m_store = nullptr;
}

void CWaveIOBase::OnBufferDone(CWaveHdr* buffer)
{
    std::lock_guard lock(m_returnLock);
    // A buffer given up at a stalled Stop is not the front of today's device queue.
    const auto late = std::find(m_abandoned.begin(), m_abandoned.end(), buffer);
    if (late != m_abandoned.end()) {
        m_abandoned.erase(late);
        m_lateReturned.push_back(buffer);
        return;
    }
    m_done.Increment();
}

CWaveDevice::DoneCallback CWaveIOBase::DeviceCallback()
{
    return [this](CWaveHdr* buffer) { OnBufferDone(buffer); };
}

void CWaveIOBase::ClearBuffer(CWaveHdr* buffer) const
{
    char* data = buffer->data;
    *buffer = CWaveHdr{};
    buffer->data = data;
    buffer->bufferLength = static_cast<uint32_t>(m_bufferSize);
}

bool CWaveIOBase::QueueOnDevice(CWaveHdr* buffer)
{
    m_device->Prepare(buffer);
    return m_device->Add(buffer);
}

void CWaveIOBase::ReportError(Error error)
{
    Error none = Error::None;
    if (!m_error.compare_exchange_strong(none, error))
        return;
    PostQueuedCall(this, [this, error] { emit errorOccurred(error); });
}

void CWaveIOBase::AllocateBuffers()
{
    m_bufferSize = BufferSizeFor(m_format);
    for (int i = 0; i < kBufferCount; ++i) {
        auto* buffer = new CWaveHdr;
        buffer->data = new char[static_cast<size_t>(m_bufferSize)]();
        m_free.Push(buffer);
        ++m_bufferCount;
    }
}

void CWaveIOBase::FreeBuffers()
{
    while (!m_free.Empty()) {
        DeleteBuffer(m_free.Front());
        m_free.Pop();
        --m_bufferCount;
    }
}

void CWaveIOBase::WorkerMain(Worker& worker, void (CWaveIOBase::*pass)())
{
    // A worker starts parked, whatever the flags say by the time it runs: Stop takes its
    // initial idle flag for the truth.
    Park(worker);
    for (;;) {
        if (m_exit)
            return;
        (this->*pass)();
        {
            std::unique_lock lock(m_gate);
            m_gateChanged.wait_for(lock, kPollInterval,
                                   [this] { return m_exit || m_pauseRequest; });
        }
        if (m_pauseRequest)
            Park(worker);
    }
}

void CWaveIOBase::Park(Worker& worker)
{
    // Waiting on the flag under the lock, not suspending the thread: a Start that comes between
    // the pause request and the wait is not lost.
    std::unique_lock lock(m_gate);
    worker.idle = true;
    m_gateChanged.notify_all();
    m_gateChanged.wait(lock, [&] { return worker.go || m_exit; });
    worker.idle = false;
}

void CWaveIOBase::SubmitterPass()
{
    SubmitReadyBuffer();
}

bool CWaveIOBase::SubmitReadyBuffer()
{
    CWaveHdr* buffer = nullptr;
    {
        std::lock_guard readyLock(m_ready);
        if (m_ready.Empty())
            return false;
        buffer = m_ready.Front();
        m_ready.Pop();
        // Queued before the device has it, so its return always finds it there.
        std::lock_guard deviceLock(m_deviceQueue);
        m_deviceQueue.Push(buffer);
    }
    if (SubmitBuffer(buffer))
        return true;
    {
        // Only one thread at a time adds to the device queue (Start while the submitter is
        // parked, else the submitter), and the device never had this buffer, so it is still the
        // last one.
        std::lock_guard deviceLock(m_deviceQueue);
        m_deviceQueue.PopBack();
    }
    {
        std::lock_guard freeLock(m_free);
        m_free.Push(buffer);
    }
    ReportError(Error::DeviceRefusedBuffer);
    return false;
}

bool CWaveIOBase::ReadyFreeBuffer()
{
    std::lock_guard freeLock(m_free);
    if (m_free.Empty())
        return false;
    CWaveHdr* buffer = m_free.Front();
    PrepareGuarded(buffer);
    // A playback buffer the store had nothing for stays in front and is tried again.
    if (buffer->bufferLength == 0)
        return false;
    m_free.Pop();
    std::lock_guard readyLock(m_ready);
    m_ready.Push(buffer);
    return true;
}

void CWaveIOBase::FillerPass()
{
    ReadyFreeBuffer();
    if (m_done.Read() == 0)
        return;
    CWaveHdr* finished = nullptr;
    {
        std::lock_guard deviceLock(m_deviceQueue);
        if (m_deviceQueue.Empty())
            return;
        finished = m_deviceQueue.Front();
        m_deviceQueue.Pop();
        m_done.Decrement();
    }
    // Finished outside the device queue's lock: the store's write does not hold up the
    // submitter, and no lock is taken while the device queue's is held.
    FinishGuarded(finished);
    std::lock_guard freeLock(m_free);
    m_free.Push(finished);
}

void CWaveIOBase::PrepareGuarded(CWaveHdr* buffer)
{
    try {
        PrepareBuffer(buffer);
    } catch (const WaveErrors::Error&) {
        buffer->bufferLength = 0;
        ReportError(Error::StoreFailed);
    }
}

void CWaveIOBase::FinishGuarded(CWaveHdr* buffer)
{
    try {
        FinishBuffer(buffer);
    } catch (const WaveErrors::Error&) {
        ReportError(Error::StoreFailed);
    }
}

void CWaveIOBase::CloseDevice()
{
    Device().Close();
}

void CWaveIOBase::ResetDevice()
{
    Device().Reset();
}
