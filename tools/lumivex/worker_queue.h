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

#include "lumivex/staged_file.h"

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

}  // namespace lumivex::tool
