#pragma once
// The workers that decode and write file entries while the planner goes on through the
// archive. The planner hands each job over in archive order, with its file created under the
// planner's name; a worker runs it with buffers and an engine of its own (which only relays
// the decoder's progress), and the planner collects the jobs in archive order on its own
// thread: itemFinished for each complete one, the first failure in archive order rethrown as
// one thread would have thrown it. A failure stops the later jobs at their next buffer and
// removes their files; the earlier jobs end as they would have on one thread, and a failure
// among them is the one reported instead. What the workers share with the planner is this
// pool's record of the jobs (under its lock), the archive file (read at positions, never
// through its file pointer) and the CRC-32 tables (built before the first worker starts).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "readers/zip_entry_job.h"

namespace stream {
class FileOutput;
class SeekableInput;
}  // namespace stream

namespace engine5 {

class Engine;

// The number of workers extraction uses; 1 (the default) extracts on the caller's thread
// alone, job after job.
void setExtractionWorkers(unsigned count);
unsigned extractionWorkers();

class ZipEntryPool {
public:
    // Starts `workers` threads reading `archive`; progress and itemFinished go to `engine`.
    ZipEntryPool(Engine& engine, stream::SeekableInput& archive, unsigned workers);
    // Stops every job still running, removes its file and ends the workers.
    ~ZipEntryPool();
    ZipEntryPool(const ZipEntryPool&) = delete;
    ZipEntryPool& operator=(const ZipEntryPool&) = delete;

    // False when no worker could be started: the planner then runs its jobs itself.
    bool running() const { return threadCount_ != 0; }
    // Hands over the next file entry in archive order; `file` was created at `path`. `data`
    // is what the planner read of the entry's data already. Waits (collecting, see below)
    // while enough jobs are under way.
    void submit(const ZipEntryWork& work, std::unique_ptr<stream::FileOutput> file,
                const std::string& path, const std::uint8_t* data, std::uint32_t count);
    // Adds the bytes of a skipped entry to the progress position.
    void account(std::uint64_t bytes);
    // The uncompressed bytes accounted for so far: written by the jobs and skipped.
    std::uint64_t position();
    // Raises itemFinished for every job complete in archive order since the last call and
    // rethrows the first failure in archive order; raises progress when a report's worth of
    // bytes came since the last one, or with `report` (after each wait), so that the shell
    // hears a stop request while it waits.
    void collect(bool report = false);
    // Waits for every job handed over, collecting as above (also when the planner failed
    // after them: they end as they would on one thread, and a failure among them replaces the
    // planner's).
    void finish();
    // Stops every job at its next buffer (a stop request): their files are removed.
    void stopAll();

private:
    struct Job;
    struct Body;
    static DWORD WINAPI runWorker(LPVOID pool);
    static bool onProgress(std::uint32_t position, void* job);
    void work();
    Job& job(std::size_t index);
    // Whether the job must stop now; under the lock.
    bool mustStop(const Job& job) const;
    // Closes and deletes a job's file (it was handed over but never written, or another job
    // failed first).
    static void removeFile(Job& job);
    // Waits for a change of the jobs at most `milliseconds`, then collects.
    void waitAndCollect(std::uint32_t milliseconds);
    // Raises progress at `now` (the position) when a report's worth came since the last one,
    // or always.
    void raiseProgress(bool always, std::uint64_t now);
    void endWorkers();

    Engine& engine_;
    stream::SeekableInput& archive_;
    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE workAdded_;
    CONDITION_VARIABLE jobEnded_;
    std::unique_ptr<HANDLE[]> threads_;
    unsigned threadCount_ = 0;
    // The jobs not collected yet, in archive order from first_ on: from next_ on no worker has
    // taken them, and submitted_ is the next one to come. ended_ counts those that have ended
    // (done or failed), collected or not: at most window_ jobs are under way (queued or
    // running, each with its file open), at most lookahead_ not collected.
    std::unique_ptr<std::deque<Job>> jobs_;
    std::size_t first_ = 0;
    std::size_t next_ = 0;
    std::size_t submitted_ = 0;
    std::size_t ended_ = 0;
    // Whether another job may be handed over, as the last collection found.
    bool roomForMore_ = true;
    // The bodies of the jobs under way: window_ of them, either lent to a job, given back by
    // a worker (under the lock) or ready for the planner's next job (the planner's alone).
    std::unique_ptr<Body[]> bodies_;
    std::vector<Body*> bodiesGivenBack_;
    std::vector<Body*> spareBodies_;
    // Jobs after this archive index stop (the earliest failure so far); all of them on a stop
    // request.
    std::size_t stopAfter_;
    bool stopAll_ = false;
    bool closing_ = false;
    std::uint64_t accounted_ = 0;
    // The folders the planner made while this pool ran, in order; when a job's failure is
    // reported, those made after its file go again with the later files.
    std::vector<std::string> foldersMade_;
    std::size_t removeFoldersFrom_;
    std::uint64_t lastReported_ = 0;
    const std::size_t window_;
    const std::size_t lookahead_;
};

}  // namespace engine5
