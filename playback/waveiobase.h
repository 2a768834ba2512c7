#pragma once

#include "platform/wavedevice.h"
#include "playback/donecounter.h"
#include "playback/lockedqueue.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class CWaveDataStore;

// Moves fixed-size audio buffers between a data store and a wave device. Eight buffers of a
// tenth of a second each circulate through three queues (free, ready, device): a filler thread
// prepares free buffers and takes back the ones the device has finished, a submitter thread hands
// ready buffers to the device, and the device's callback only counts what it gives back.
//
// Every public call comes from the thread that created the object (the UI thread). The workers
// never touch anything outside the engine, its store and its device; errors they meet are
// reported by errorOccurred, emitted on the creating thread through a queued call.
//
// Order of use: Open(store), Start, then Pause and Resume at will, then Close. Close may be
// called when nothing is open. A derived class calls Terminate in its destructor.
class CWaveIOBase : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBufferCount = 8;
    // How long Stop waits for the device to give back its buffers, and for a worker to come
    // back from the store.
    static constexpr int kDeviceReturnTimeoutMs = 2000;
    static constexpr int kWorkerStopTimeoutMs = 2000;
    // How long a recording's Pause and Stop wait for the device to hand over the input of the
    // time recorded (a sound server delivers it a second or more late).
    static constexpr int kInputDrainTimeoutMs = 3000;

    enum class Error {
        None,
        DeviceOpenFailed,    // no device takes the store's format (or there is no sound card)
        DeviceStartFailed,   // the device would not start; Close follows
        DeviceRefusedBuffer, // the device would not take a buffer; it went back to the free queue
        DeviceStalled,       // the device kept buffers past the bound at Stop; their audio is lost
        StoreFailed,         // the store would not take samples (disk full, file gone)
        InputLost,           // the device captured audio while no buffer was queued for it
        StoreStalled,        // a store call outlasted Stop's wait (a hung disk); see StoreInUse
    };
    Q_ENUM(Error)

    ~CWaveIOBase() override;

    // Bytes in each buffer: a tenth of a second, rounded down to an even count.
    static int BufferSizeFor(const WaveFormat& format);

    // Closes what is open, then takes `store` (not owned; it must outlive the next Close) and
    // opens the device for its format. True with a null store, which opens nothing. False when
    // the device cannot be opened (LastError says DeviceOpenFailed); then Start must not follow.
    bool Open(CWaveDataStore* store);
    // Prepares every buffer and queues it on the device, then starts the workers and the
    // device. False without a store or an open device, and when the device will not start
    // (LastError says DeviceStartFailed; the caller closes). A recording holds the time from
    // `requestedAt` (the learner's start, taken before Open) on: what passed before the
    // device's first input frame is silence. Without it, from that first frame.
    bool Start(std::optional<std::chrono::steady_clock::time_point> requestedAt = std::nullopt);
    // Stops and restarts the device only; the workers go on. A recording's Pause first waits for
    // the device's input of the time recorded (see kInputDrainTimeoutMs).
    void Pause();
    // After a PauseWhenDrained whose wait is still on, the device restarts once it has paused.
    void Resume();
    // A recording's pause and close that do not hold up this thread: the time recorded ends
    // now, the wait for the device's input of it runs on the engine's drain thread, and what
    // follows (the device paused; Close, then `closed` with its result) comes back through a
    // queued call on this thread; a pause stops the device at once when the input came, on the
    // drain thread, which has the device while this thread leaves it alone (IsDraining). Without
    // input to wait for they act at once. While one waits, IsDraining is true; a close asked
    // meanwhile follows the pending pause, and a second pause is dropped. Any other call that
    // needs the device (Pause, Stop, Close, Seek, Terminate) first waits for the pending one and
    // finishes it.
    void PauseWhenDrained();
    void CloseWhenDrained(std::function<void(bool recorded)> closed);
    bool IsDraining() const { return m_pending.has_value(); }
    // Pauses the workers and resets the device; every buffer returned is finished (written to a
    // recording store) in order. Waits at most kDeviceReturnTimeoutMs for the device: false when
    // it kept buffers (LastError says DeviceStalled), and at most kWorkerStopTimeoutMs for a
    // worker inside a store call: false when it is still there (StoreStalled; the device is
    // reset and the buffers stay where they are).
    bool Stop();
    // Stop, close the device, release the store and the buffers. False when anything failed
    // since Open (see LastError), lost input included. After a StoreStalled the store stays in
    // use until StoreInUse says otherwise: the caller keeps it alive until then, and Open
    // fails meanwhile.
    bool Close();
    // True while a worker that outlasted Stop's wait is still inside a store call. Once it has
    // come back, finishes the clean-up Close left and returns false.
    bool StoreInUse();
    // Stop, then move within the store. False without a store or when the store cannot move.
    bool Rewind();
    bool Seek(int64_t position, bool fromStart);
    // Close and end both workers; a second call does nothing.
    void Terminate();

    WaveFormat Format() const { return m_format; }
    int BufferSize() const { return m_bufferSize; }
    // Buffers the engine owns now: kBufferCount while a store is open (fewer while a stalled
    // device keeps some), none after Close.
    int BufferCount() const { return m_bufferCount; }
    // The first error since the last Open.
    Error LastError() const { return m_error.load(); }

signals:
    // Once per Open, for the first error a worker meets.
    void errorOccurred(CWaveIOBase::Error error);

protected:
    // Creates both workers, waiting. `device` is owned from here on.
    explicit CWaveIOBase(std::unique_ptr<CWaveDevice> device);

    // Worker threads: hand a buffer to the device; fill in a free buffer's length (and its
    // samples, for playback); take back a buffer the device has finished. Both directions
    // submit by queueing on the device.
    virtual bool SubmitBuffer(CWaveHdr* buffer) { return QueueOnDevice(buffer); }
    virtual void PrepareBuffer(CWaveHdr* buffer) = 0;
    virtual void FinishBuffer(CWaveHdr* buffer) = 0;
    // Creating thread.
    virtual bool OpenDevice() = 0;
    virtual void CloseDevice();
    virtual bool StartDevice() = 0;
    virtual void PauseDevice() = 0;
    virtual void ResumeDevice() = 0;
    virtual void ResetDevice();
    // Device callback: a buffer came back.
    virtual void OnBufferDone(CWaveHdr* buffer);
    // True for a recording: Pause and Stop first wait until the device has handed over as much
    // as the time it ran, and what it captured past that is not kept at Stop (see KeepBytes).
    virtual bool DrainsInput() const { return false; }
    // Worker threads, and Stop's thread once they are parked: one at a time, in order. Of
    // `length` bytes captured, the count to keep: past the recorded time's bytes nothing is.
    uint32_t KeepBytes(uint32_t length);
    // Same threads. Bytes of silence that go before the first input kept: the time from the
    // start asked for to the device's first frame. Once per Start; nothing until that frame
    // came (or the first pause or the stop gave up waiting for it).
    uint64_t TakeHeadBytes();

    CWaveDevice& Device() { return *m_device; }
    CWaveDataStore* Store() const { return m_store; }
    CWaveDevice::DoneCallback DeviceCallback();
    // Clears a buffer's header for its next trip, keeping its block; its length becomes
    // BufferSize().
    void ClearBuffer(CWaveHdr* buffer) const;
    // Prepares a buffer with the device and queues it there.
    bool QueueOnDevice(CWaveHdr* buffer);
    // Any thread: records the first error and reports it on the creating thread.
    void ReportError(Error error);

private:
    struct Worker
    {
        std::thread thread;
        bool go = false;  // may run; set by Start, cleared by Stop (under m_gate)
        bool idle = true; // parked and waiting for go (under m_gate)
    };

    // The time recorded up to a pause or stop, and how long its input is waited for.
    struct DrainJob
    {
        bool cut = false;
        bool pause = false; // the drain thread pauses the device once the input came
        bool first = false; // the first stretch since Start
        std::chrono::steady_clock::time_point now{};
        std::chrono::steady_clock::time_point deadline{};
    };
    // What waits for a drain on the drain thread.
    struct PendingDrain
    {
        bool close = false;
        bool resume = false;
        std::function<void(bool)> closed;
    };

    void AllocateBuffers();
    void StartClock();
    // Waits for the device's input up to the time run. With `cut`, bytes past it are not kept.
    void DrainInput(bool cut);
    // Creating thread: stops the clock; a job when there is input to wait for.
    std::optional<DrainJob> EndClock(bool cut);
    // The wait itself, on whichever thread waits: the creating thread's Pause and Stop, or the
    // drain thread while the creating thread leaves the clock's members alone (IsDraining).
    void RunDrain(const DrainJob& job);
    void StartDrain(const DrainJob& job, PendingDrain pending);
    void DrainerMain();
    void OnDrained(uint64_t generation);
    // Waits for a pending drain's job and does what waited for it, here and now.
    void SettlePendingDrain();
    void FinishPendingDrain(PendingDrain pending);
    void EndDrainer();
    // Input bytes the device has handed over since Open, with those that found no buffer.
    uint64_t Arrived() const;
    // At the first pause or the stop: now, after which the first stretch ends; then when that
    // stretch began, the device's first frame, waited for until `deadline`.
    std::chrono::steady_clock::time_point EndFirstStretch();
    std::chrono::steady_clock::time_point FirstFrameAt(std::chrono::steady_clock::time_point deadline);
    // With m_headLock held: the first frame's time, fixed once the device told it or, with
    // `givenUp`, once the first stretch ended without it.
    std::optional<std::chrono::steady_clock::time_point> LatchFirstFrame(bool givenUp);
    uint64_t BytesFor(std::chrono::steady_clock::duration time) const;
    void FreeBuffers();
    void TakeBackLateBuffers();
    bool WorkersIdle();
    void WorkerMain(Worker& worker, void (CWaveIOBase::*pass)());
    void Park(Worker& worker);
    void SubmitterPass();
    void FillerPass();
    // One step of each worker: moves the ready queue's front buffer to the device, or prepares
    // the free queue's front buffer and moves it to the ready queue. False when nothing moved.
    bool SubmitReadyBuffer();
    bool ReadyFreeBuffer();
    void PrepareGuarded(CWaveHdr* buffer);
    void FinishGuarded(CWaveHdr* buffer);

    std::unique_ptr<CWaveDevice> m_device;
    WaveFormat m_format;
    int m_bufferSize = 0;
    int m_bufferCount = 0;
    CWaveDataStore* m_store = nullptr;
    LockedQueue m_free;
    LockedQueue m_deviceQueue;
    LockedQueue m_ready;
    DoneCounter m_done;
    // Buffers a stalled device kept at Stop: not the engine's until the device gives them back
    // (then they wait in m_lateReturned for the next Start), freed after the device otherwise.
    std::mutex m_returnLock;
    std::vector<CWaveHdr*> m_abandoned;
    std::vector<CWaveHdr*> m_lateReturned;
    uint64_t m_droppedAtOpen = 0;
    // The time the device ran since Start (stopped by Pause and Stop), and the bytes it stands
    // for: what is kept of the input.
    std::chrono::steady_clock::time_point m_runningSince{};
    bool m_clockRunning = false;
    std::chrono::steady_clock::duration m_ranFor{};
    uint64_t m_arrivedAtStart = 0;
    uint64_t m_droppedAtStart = 0;
    // Input a drain gave up on: a device that fell behind the clock is not waited for twice.
    uint64_t m_shortfall = 0;
    // The first stretch since Start runs from the device's first frame, and the time from the
    // start asked for to that frame is the take's silent head. The worker that writes the head
    // and the first pause or stop agree on that frame under m_headLock.
    std::optional<std::chrono::steady_clock::time_point> m_requestedAt;
    bool m_firstStretch = false;
    std::mutex m_headLock;
    bool m_headPending = false;
    std::optional<std::chrono::steady_clock::time_point> m_firstFrameAt;
    std::optional<std::chrono::steady_clock::time_point> m_firstStretchEnd;
    // Bytes that reached a buffer since Start, of the buffers finished, and how many of them
    // are kept: Stop's drain cuts what the device captured past the time it ran.
    uint64_t m_finishedAt = 0;
    std::atomic<uint64_t> m_keepUntil{UINT64_MAX};
    bool m_workerStuck = false; // a worker outlasted Stop's wait
    std::atomic<Error> m_error{Error::None};

    // The drain thread, made at the first PauseWhenDrained or CloseWhenDrained. The job is
    // handed over and taken back under m_drainLock; each has its generation, so an end posted
    // for a drain already finished by SettlePendingDrain is dropped.
    std::thread m_drainer;
    std::mutex m_drainLock;
    std::condition_variable m_drainChanged;
    std::optional<DrainJob> m_drainJob;
    bool m_drainQuit = false;
    uint64_t m_drainGeneration = 0;
    std::optional<PendingDrain> m_pending; // creating thread

    std::mutex m_gate;
    std::condition_variable m_gateChanged;
    Worker m_submitter;
    Worker m_filler;
    std::atomic<bool> m_exit{false};
    std::atomic<bool> m_pauseRequest{true};
};
