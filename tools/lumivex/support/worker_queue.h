// Queues between the stages of a pipeline.
//
// A consumer on a thread of its own, fed through a small bounded queue of
// reusable slots: the caller fills slot() and push()es it, the thread
// consumes the slots in order. The thread starts with the cleanup signals
// blocked, so that the main thread handles them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/staged_file.h"

namespace lumivex::tool {

template <class Item>
class WorkerQueue {
public:
    WorkerQueue(size_t capacity, std::function<void(Item&)> consume)
        : slots_(capacity), consume_(std::move(consume)) {
        const CleanupSignalsBlocked block;
        thread_ = std::thread([this] { run(); });
    }
    // Stops the thread; items not yet consumed are dropped.
    ~WorkerQueue() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // The next free slot (waits while all are taken); rethrows the
    // consumer's error.
    Item& slot() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return error_ || pushed_ - consumed_ < slots_.size(); });
        if (error_) std::rethrow_exception(error_);
        return slots_[pushed_ % slots_.size()];
    }
    // Hands the slot filled since slot() to the consumer.
    void push() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (error_) std::rethrow_exception(error_);
            ++pushed_;
        }
        changed_.notify_all();
    }
    // Waits until every pushed slot is consumed; rethrows the consumer's error.
    void drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return error_ || consumed_ == pushed_; });
        if (error_) std::rethrow_exception(error_);
    }

private:
    void run() {
        for (size_t next = 0;; ++next) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || pushed_ > next; });
                if (pushed_ <= next) return;  // stopped with nothing left
            }
            try {
                consume_(slots_[next % slots_.size()]);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex_);
                error_ = std::current_exception();
                changed_.notify_all();
                return;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                consumed_ = next + 1;
            }
            changed_.notify_all();
        }
    }

    std::vector<Item> slots_;
    std::function<void(Item&)> consume_;
    size_t pushed_ = 0;
    size_t consumed_ = 0;
    bool stop_ = false;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

// A producer on a thread of its own, running ahead of the caller through a
// small bounded queue of reusable slots: the thread fills the slots in order
// with produce() until it returns false, the caller takes them with next()
// and hands each back with release(). Started like WorkerQueue's thread.
template <class Item>
class ReadAhead {
public:
    ReadAhead(size_t capacity, std::function<bool(Item&)> produce)
        : slots_(capacity), produce_(std::move(produce)) {
        const CleanupSignalsBlocked block;
        thread_ = std::thread([this] { run(); });
    }
    // Stops the thread once its current produce() returns.
    ~ReadAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next item (waits for it), or nullptr after the last; rethrows the
    // producer's error once the items before it are taken.
    Item* next() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return produced_ > taken_ || ended_ || error_; });
        if (produced_ > taken_) return &slots_[taken_++ % slots_.size()];
        if (error_) std::rethrow_exception(error_);
        return nullptr;
    }
    // Hands the item from next() back for reuse.
    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++released_;
        }
        changed_.notify_all();
    }

private:
    void run() {
        for (size_t next = 0;; ++next) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || next - released_ < slots_.size(); });
                if (stop_) return;
            }
            bool more = false;
            try {
                more = produce_(slots_[next % slots_.size()]);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex_);
                error_ = std::current_exception();
                changed_.notify_all();
                return;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (more)
                    produced_ = next + 1;
                else
                    ended_ = true;
            }
            changed_.notify_all();
            if (!more) return;
        }
    }

    std::vector<Item> slots_;
    std::function<bool(Item&)> produce_;
    size_t produced_ = 0;
    size_t taken_ = 0;
    size_t released_ = 0;
    bool ended_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace lumivex::tool
