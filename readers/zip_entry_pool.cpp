// The entry jobs' workers and the planner's collection of their results.
#include "readers/zip_entry_pool.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "codecs/crc32.h"
#include "codecs/decoder_buffers.h"
#include "codecs/method_decoder.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "io/file.h"
#include "io/file_name_calls.h"
#include "stream/file_output.h"

namespace engine5 {

namespace {

unsigned workerCount = 1;

// How long the planner waits for a job before it lets the shell look at its window again
// (progress dispatches the window's messages): about as often as one thread reports while it
// decodes, so that the window answers as it does there and a stop request is heard at once.
constexpr std::uint32_t WAIT_SLICE_MS = 5;

// Jobs under way (queued or running) per worker: enough that a worker never waits for the
// planner between small files, few enough that the open files stay few.
constexpr std::size_t JOBS_PER_WORKER = 8;

// Jobs handed over and not collected yet, per worker: the planner goes on past a large entry
// that one worker decodes while the others write the small files after it, whose
// itemFinished waits for the large one. A job that has ended keeps only its record (about
// 200 bytes with its path) until it is collected.
constexpr std::size_t LOOKAHEAD_PER_WORKER = 2048;

class Locked {
public:
    explicit Locked(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~Locked() { LeaveCriticalSection(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

}  // namespace

void setExtractionWorkers(unsigned count) {
    workerCount = std::max(1u, count);
}

unsigned extractionWorkers() {
    return workerCount;
}

// What a job under way needs besides its record: one of window_, lent by the planner and
// given back by the worker when the job ends, so that neither the work nor the copy of the
// data read ahead is allocated again for each job (nor freed on another thread than the one
// that allocated it).
struct ZipEntryPool::Body {
    ZipEntryWork work;
    std::string data;
};

struct ZipEntryPool::Job {
    enum State { QUEUED, RUNNING, DONE, FAILED };
    ZipEntryPool* pool = nullptr;
    std::size_t index = 0;
    // While the job is under way.
    Body* body = nullptr;
    std::unique_ptr<stream::FileOutput> file;
    std::string path;
    State state = QUEUED;
    std::exception_ptr failure;
    // The job's progress as last reported by its decoder (its low 32 bits).
    std::uint32_t reported = 0;
    std::uint64_t written = 0;
    // How many folders the planner had made once this job's file existed.
    std::size_t foldersMade = 0;
};

ZipEntryPool::ZipEntryPool(Engine& engine, stream::SeekableInput& archive, unsigned workers)
    : engine_(engine),
      archive_(archive),
      stopAfter_(~std::size_t{0}),
      removeFoldersFrom_(~std::size_t{0}),
      window_(JOBS_PER_WORKER * workers),
      lookahead_(LOOKAHEAD_PER_WORKER * workers) {
    io::filenamecalls::noteFoldersMade(&foldersMade_);
    // The tables are built once, here, before any worker could race to build them.
    algorithm::Crc32::advance(0, nullptr, 0);
    InitializeCriticalSection(&lock_);
    InitializeConditionVariable(&workAdded_);
    InitializeConditionVariable(&jobEnded_);
    jobs_ = std::make_unique<std::deque<Job>>();
    bodies_ = std::make_unique<Body[]>(window_);
    spareBodies_.reserve(window_);
    bodiesGivenBack_.reserve(window_);
    for (std::size_t i = 0; i < window_; ++i) spareBodies_.push_back(&bodies_[i]);
    threads_ = std::make_unique<HANDLE[]>(workers);
    for (unsigned i = 0; i < workers; ++i) {
        threads_[threadCount_] = CreateThread(nullptr, 0, runWorker, this, 0, nullptr);
        // Fewer workers than asked for still extract; none at all leaves the planner to it.
        if (threads_[threadCount_] == nullptr) break;
        ++threadCount_;
    }
}

ZipEntryPool::~ZipEntryPool() {
    stopAll();
    endWorkers();
    // A file stays only once its itemFinished was raised: the jobs not collected are those
    // after the first failure (or all under way at a stop request), which one thread would
    // not have written. Those that failed removed their own files.
    for (std::size_t i = first_; i < submitted_; ++i)
        if (job(i).state != Job::FAILED) removeFile(job(i));
    io::filenamecalls::noteFoldersMade(nullptr);
    // Newest first, so that a folder is empty when its turn comes; one that is not (it holds
    // something one thread would have made too) stays.
    for (std::size_t i = foldersMade_.size(); i > removeFoldersFrom_ && i > 0; --i)
        io::filenamecalls::removeDirectory(foldersMade_[i - 1]);
    DeleteCriticalSection(&lock_);
}

void ZipEntryPool::endWorkers() {
    {
        const Locked locked(lock_);
        closing_ = true;
        WakeAllConditionVariable(&workAdded_);
    }
    for (unsigned i = 0; i < threadCount_; ++i) {
        WaitForSingleObject(threads_[i], INFINITE);
        CloseHandle(threads_[i]);
    }
    threadCount_ = 0;
}

DWORD WINAPI ZipEntryPool::runWorker(LPVOID pool) {
    static_cast<ZipEntryPool*>(pool)->work();
    return 0;
}

ZipEntryPool::Job& ZipEntryPool::job(std::size_t index) {
    return (*jobs_)[index - first_];
}

bool ZipEntryPool::mustStop(const Job& job) const {
    return stopAll_ || job.index > stopAfter_;
}

void ZipEntryPool::work() {
    // The worker's own engine relays its decoder's progress to the pool.
    Engine relay;
    Job* current = nullptr;
    relay.progress.connect(onProgress, &current);
    std::unique_ptr<algorithm::DecoderBuffers> buffers =
        std::make_unique<algorithm::DecoderBuffers>();
    for (;;) {
        Job* job = nullptr;
        {
            const Locked locked(lock_);
            while (next_ == submitted_ && !closing_)
                SleepConditionVariableCS(&workAdded_, &lock_, INFINITE);
            if (next_ == submitted_) return;
            job = &this->job(next_++);
            if (mustStop(*job)) {
                job->state = Job::FAILED;
                ++ended_;
                bodiesGivenBack_.push_back(job->body);
                job->body = nullptr;
                removeFile(*job);
                WakeAllConditionVariable(&jobEnded_);
                continue;
            }
            job->state = Job::RUNNING;
        }
        current = job;
        std::exception_ptr failure;
        std::uint64_t written = 0;
        try {
            ZipEntryJob entry(relay, archive_, job->body->work, std::move(job->file), buffers);
            entry.preload(reinterpret_cast<const std::uint8_t*>(job->body->data.data()),
                          static_cast<std::uint32_t>(job->body->data.size()));
            entry.run();
            written = entry.progressEnd();
        } catch (...) {
            failure = std::current_exception();
        }
        current = nullptr;
        const Locked locked(lock_);
        ++ended_;
        // An ended job keeps only its record until it is collected; its body keeps its room
        // for the next job (at most a read-ahead's worth).
        bodiesGivenBack_.push_back(job->body);
        job->body = nullptr;
        if (failure) {
            job->state = Job::FAILED;
            job->failure = failure;
            stopAfter_ = std::min(stopAfter_, job->index);
        } else {
            job->state = Job::DONE;
            // What the decoder wrote since its last report.
            accounted_ += written - job->written;
        }
        // The planner waits for the first job it has not collected, or for room for half a
        // window of jobs (see submit); a wake for anything less would cost a call to the
        // system for each job. It looks again every few milliseconds in any case.
        if (job->index == first_ || submitted_ - ended_ <= window_ / 2)
            WakeAllConditionVariable(&jobEnded_);
    }
}

bool ZipEntryPool::onProgress(std::uint32_t position, void* current) {
    Job& job = **static_cast<Job**>(current);
    ZipEntryPool& pool = *job.pool;
    const std::uint32_t delta = position - job.reported;
    job.reported = position;
    const Locked locked(pool.lock_);
    job.written += delta;
    pool.accounted_ += delta;
    return !pool.mustStop(job);
}

void ZipEntryPool::removeFile(Job& job) {
    try {
        // Released, the file is closed.
        job.file.reset();
        io::File(job.path).unlink();
    } catch (const generic::exception&) {
    }
}

void ZipEntryPool::submit(const ZipEntryWork& work, std::unique_ptr<stream::FileOutput> file,
                          const std::string& path, const std::uint8_t* data, std::uint32_t count) {
    // There is one: fewer than window_ jobs are under way (see collect).
    Body* body = spareBodies_.back();
    spareBodies_.pop_back();
    body->work = work;
    body->work.progressStart = 0;
    // The job reads no more of it than its own compressed bytes.
    const std::uint32_t own =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(count, work.sizes.compressed));
    body->data.assign(reinterpret_cast<const char*>(data), own);
    Job next;
    next.pool = this;
    next.index = submitted_;
    next.body = body;
    next.file = std::move(file);
    next.path = path;
    next.foldersMade = foldersMade_.size();
    {
        const Locked locked(lock_);
        // Adding at the end moves none of the jobs the workers hold.
        jobs_->push_back(std::move(next));
        ++submitted_;
        // Workers are woken for half a window of jobs at a time (or when the planner is about
        // to wait), not for each: a wake and a wait cost the system a call each.
        if (submitted_ - next_ >= window_ / 2) WakeAllConditionVariable(&workAdded_);
    }
    collect();
    // Once the window is full the workers wake the planner when half of it is free again,
    // not for each job that ends.
    while (!roomForMore_) waitAndCollect(WAIT_SLICE_MS);
}

void ZipEntryPool::account(std::uint64_t bytes) {
    const Locked locked(lock_);
    accounted_ += bytes;
}

std::uint64_t ZipEntryPool::position() {
    const Locked locked(lock_);
    return accounted_;
}

void ZipEntryPool::raiseProgress(bool always, std::uint64_t now) {
    if (!always && now - lastReported_ < algorithm::MethodDecoder::PROGRESS_INTERVAL) return;
    lastReported_ = now;
    if (!engine_.progress.raise(static_cast<std::uint32_t>(now)))
        generic::raise<corvalt5::exception::Evacuation>();
}

void ZipEntryPool::collect(bool report) {
    // What the jobs came to is taken under the lock once; the notifications follow outside
    // it, in the same order.
    std::size_t finished = 0;
    bool failed = false;
    std::exception_ptr failure;
    std::uint64_t now = 0;
    {
        const Locked locked(lock_);
        while (first_ != next_) {
            Job& first = job(first_);
            // The jobs after it stop; the pool's end removes what they wrote.
            if (first.state == Job::FAILED) {
                removeFoldersFrom_ = first.foldersMade;
                failure = first.failure;
                failed = true;
                break;
            }
            if (first.state != Job::DONE) break;
            jobs_->pop_front();
            ++first_;
            ++finished;
        }
        spareBodies_.insert(spareBodies_.end(), bodiesGivenBack_.begin(), bodiesGivenBack_.end());
        bodiesGivenBack_.clear();
        roomForMore_ = submitted_ - ended_ < window_ && submitted_ - first_ < lookahead_;
        now = accounted_;
    }
    for (; finished > 0; --finished) engine_.itemFinished.raise();
    if (failed) std::rethrow_exception(failure);
    raiseProgress(report, now);
}

void ZipEntryPool::waitAndCollect(std::uint32_t milliseconds) {
    {
        const Locked locked(lock_);
        if (next_ != submitted_) WakeAllConditionVariable(&workAdded_);
        SleepConditionVariableCS(&jobEnded_, &lock_, milliseconds);
    }
    // After a wait, whatever came of it: the shell's window is looked at every few
    // milliseconds.
    collect(true);
}

void ZipEntryPool::finish() {
    for (;;) {
        collect();
        {
            const Locked locked(lock_);
            if (first_ == submitted_) break;
        }
        waitAndCollect(WAIT_SLICE_MS);
    }
    raiseProgress(true, position());
}

void ZipEntryPool::stopAll() {
    const Locked locked(lock_);
    stopAll_ = true;
}

}  // namespace engine5
