// The tool's one queue between the stages of a pipeline.
//
// A worker thread beside the caller and a ring of `capacity` reusable slots
// that pass between them in order; item k lives in slot k % capacity, so a
// pipeline holds the memory of `capacity` items however long it runs. The
// worker has one of two roles:
//  - it consumes (encoding, writing): the caller fills slot() and push()es
//    it, the worker runs `consume` on each pushed slot in order, and the slot
//    is free again when that returns;
//  - it produces, running ahead of the caller (decoding): the worker fills
//    the free slots in order with `produce` until that returns false, the
//    caller takes them with next() and hands each back with release().
// When every slot is in use, the side that needs one waits.
//
// An exception from `consume` or `produce` ends the worker. The caller gets
// it from its next call: slot(), trySlot(), push() or drain() of a consuming
// queue, next() of a producing one once the items filled before the failure
// have been taken. Destroying the queue stops the worker: a consumer first
// consumes the slots already pushed, a producer stops once the slot it is
// filling is done. The thread starts with the cleanup signals blocked, so
// that the main thread handles them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/staged_file.h"

namespace lumivex::tool {

// Chooses the constructor of a queue whose worker produces.
struct WorkerProduces {};
inline constexpr WorkerProduces kWorkerProduces{};

template <class Item>
class WorkerQueue {
public:
    // The worker runs `consume` on every slot the caller pushes, in order.
    WorkerQueue(size_t capacity, std::function<void(Item&)> consume)
        : role_(Role::Consumes), slots_(checkedCapacity(capacity)), consume_(std::move(consume)) {
        start();
    }
    // The worker fills slots with `produce` until it returns false (that
    // slot is not handed over), at most `capacity` ahead of the caller.
    WorkerQueue(WorkerProduces, size_t capacity, std::function<bool(Item&)> produce)
        : role_(Role::Produces), slots_(checkedCapacity(capacity)), produce_(std::move(produce)) {
        start();
    }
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

    size_t capacity() const { return slots_.size(); }

    // Consuming queue: the next free slot, waiting while every slot is
    // pushed and not yet consumed. The slot's previous contents are left as
    // they were, for reuse.
    Item& slot() {
        std::unique_lock<std::mutex> lock(mutex_);
        requireRole(Role::Consumes, "slot");
        changed_.wait(lock, [&] { return error_ || hasFreeSlot(); });
        if (error_) std::rethrow_exception(error_);
        return slots_[filled_ % slots_.size()];
    }
    // The same without waiting: nullptr while every slot is in use.
    Item* trySlot() {
        const std::lock_guard<std::mutex> lock(mutex_);
        requireRole(Role::Consumes, "trySlot");
        if (error_) std::rethrow_exception(error_);
        return hasFreeSlot() ? &slots_[filled_ % slots_.size()] : nullptr;
    }
    // Hands the slot filled since slot() to the worker.
    void push() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            requireRole(Role::Consumes, "push");
            if (error_) std::rethrow_exception(error_);
            if (!hasFreeSlot()) throw std::logic_error("WorkerQueue::push without a free slot");
            ++filled_;
        }
        changed_.notify_all();
    }
    // Waits until every pushed slot is consumed.
    void drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        requireRole(Role::Consumes, "drain");
        changed_.wait(lock, [&] { return error_ || emptied_ == filled_; });
        if (error_) std::rethrow_exception(error_);
    }

    // Producing queue: the next item (waiting for it), or nullptr after the
    // last one.
    Item* next() {
        std::unique_lock<std::mutex> lock(mutex_);
        requireRole(Role::Produces, "next");
        changed_.wait(lock, [&] { return filled_ > taken_ || ended_ || error_; });
        if (filled_ > taken_) return &slots_[taken_++ % slots_.size()];
        if (error_) std::rethrow_exception(error_);
        return nullptr;
    }
    // Hands the oldest item taken with next() back for reuse.
    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            requireRole(Role::Produces, "release");
            if (emptied_ == taken_) throw std::logic_error("WorkerQueue::release without an item taken");
            ++emptied_;
        }
        changed_.notify_all();
    }

private:
    enum class Role { Consumes, Produces };

    static size_t checkedCapacity(size_t capacity) {
        if (capacity == 0) throw std::invalid_argument("WorkerQueue needs at least one slot");
        return capacity;
    }

    void requireRole(Role wanted, const char* call) const {
        if (role_ != wanted)
            throw std::logic_error(std::string("WorkerQueue::") + call + " belongs to a queue whose worker " +
                                   (wanted == Role::Consumes ? "consumes" : "produces"));
    }

    // Slots are in use from being filled until the taking side is done with
    // them; the one being produced is not yet counted, so that is checked
    // before it begins.
    bool hasFreeSlot() const { return filled_ - emptied_ < slots_.size(); }

    void start() {
        const CleanupSignalsBlocked block;  // the thread inherits the block and keeps it
        thread_ = std::thread([this] { role_ == Role::Consumes ? consumeAll() : produceAll(); });
    }

    void fail() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            error_ = std::current_exception();
        }
        changed_.notify_all();
    }

    void consumeAll() {
        for (;;) {
            Item* item;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || filled_ > taken_; });
                if (filled_ == taken_) return;  // stopped, and every pushed slot consumed
                item = &slots_[taken_++ % slots_.size()];
            }
            try {
                consume_(*item);
            } catch (...) {
                fail();
                return;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++emptied_;
            }
            changed_.notify_all();
        }
    }

    void produceAll() {
        for (;;) {
            Item* item;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || hasFreeSlot(); });
                if (stop_) return;
                item = &slots_[filled_ % slots_.size()];
            }
            bool more = false;
            try {
                more = produce_(*item);
            } catch (...) {
                fail();
                return;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (more)
                    ++filled_;
                else
                    ended_ = true;
            }
            changed_.notify_all();
            if (!more) return;
        }
    }

    const Role role_;
    std::vector<Item> slots_;
    std::function<void(Item&)> consume_;  // of a consuming queue
    std::function<bool(Item&)> produce_;  // of a producing queue
    size_t filled_ = 0;   // items handed over by the filling side (caller or producer)
    size_t taken_ = 0;    // items the taking side (consumer or caller) has begun
    size_t emptied_ = 0;  // items the taking side is done with: their slots are free
    bool ended_ = false;  // the producer has no more items
    bool stop_ = false;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;  // last: it starts when everything above is set up
};

}  // namespace lumivex::tool
