// The worker queue's contract: order, the bound of `capacity` slots in use,
// errors carried to the caller, what destruction waits for, the signal
// block of its thread and the calls each role refuses. The threads meet
// through the queue itself, promises and atomic waits; nothing sleeps.
#include "support/worker_queue.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumivex::tool::test {
namespace {

// Keeps its promise when destroyed: as a thread_local, at the end of its thread.
struct ThreadEnd {
    explicit ThreadEnd(std::promise<void>& ended) : ended_(ended) {}
    ~ThreadEnd() { ended_.set_value(); }
    std::promise<void>& ended_;
};

struct Sizes {
    size_t capacity;
    int items;
};
const Sizes kSizes[] = {{1, 50}, {2, 51}, {3, 200}, {7, 7}, {8, 3}};

// Every pushed item reaches the consumer once, in order, in the very slot
// the caller filled; the slots are reused round the ring, `capacity` of them.
TEST(WorkerQueue, TheConsumerGetsEveryItemInOrderInTheSlotTheCallerFilled) {
    for (const Sizes& c : kSizes) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", items " + std::to_string(c.items));
        std::vector<int> consumed;
        std::vector<const int*> consumedAt, filledAt;
        WorkerQueue<int> queue(c.capacity, [&](int& item) {
            consumed.push_back(item);
            consumedAt.push_back(&item);
        });
        EXPECT_EQ(queue.capacity(), c.capacity);
        for (int k = 0; k < c.items; ++k) {
            int& slot = queue.slot();
            slot = k;
            filledAt.push_back(&slot);
            queue.push();
        }
        queue.drain();  // the consumer's writes happen before drain() returns
        std::vector<int> expected(static_cast<size_t>(c.items));
        for (int k = 0; k < c.items; ++k) expected[static_cast<size_t>(k)] = k;
        EXPECT_EQ(consumed, expected);
        EXPECT_EQ(consumedAt, filledAt);
        for (size_t k = 0; k < filledAt.size(); ++k) {
            EXPECT_EQ(filledAt[k], filledAt[k % c.capacity]) << k;
            for (size_t j = k % c.capacity + 1; j < c.capacity && j < filledAt.size(); ++j)
                EXPECT_NE(filledAt[k % c.capacity], filledAt[j]) << k << " shares a slot with " << j;
        }
    }
}

// The producer's items come out in order, then nullptr for good; produce()
// runs once more (returning false) and never again.
TEST(WorkerQueue, TheProducerHandsOverItsItemsInOrderThenNothing) {
    for (const Sizes& c : kSizes) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", items " + std::to_string(c.items));
        std::atomic<int> produced{0}, released{0};
        std::atomic<bool> ranAhead{false};
        WorkerQueue<int> queue(kWorkerProduces, c.capacity, [&](int& item) {
            const int k = produced++;
            // Item k may be filled only once k + 1 - capacity items are back.
            if (k >= released.load() + static_cast<int>(c.capacity)) ranAhead = true;
            item = k;
            return k < c.items;
        });
        std::vector<int> taken;
        for (int* item; (item = queue.next()) != nullptr;) {
            taken.push_back(*item);
            ++released;  // counted before the slot is free, so the check above is safe
            queue.release();
        }
        EXPECT_EQ(queue.next(), nullptr);
        std::vector<int> expected(static_cast<size_t>(c.items));
        for (int k = 0; k < c.items; ++k) expected[static_cast<size_t>(k)] = k;
        EXPECT_EQ(taken, expected);
        EXPECT_EQ(produced.load(), c.items + 1);
        EXPECT_FALSE(ranAhead.load()) << "the producer filled more than `capacity` slots ahead";
    }
}

// With the consumer held on its first item, the caller gets exactly
// `capacity` slots and then none until the consumer catches up; the slot
// it gets then is the first one again, with its old contents.
TEST(WorkerQueue, TheCallerGetsNoMoreThanCapacitySlotsAhead) {
    for (size_t capacity : {size_t{1}, size_t{2}, size_t{5}}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        std::promise<void> open;
        const std::shared_future<void> gate = open.get_future().share();
        std::vector<int> consumed;
        WorkerQueue<int> queue(capacity, [&](int& item) {
            if (item == 0) gate.wait();
            consumed.push_back(item);
        });
        std::vector<int*> slots;
        for (size_t k = 0; k < capacity; ++k) {
            int* slot = queue.trySlot();
            ASSERT_NE(slot, nullptr) << "slot " << k << " of " << capacity << " refused";
            *slot = static_cast<int>(k);
            slots.push_back(slot);
            queue.push();
        }
        EXPECT_EQ(queue.trySlot(), nullptr) << "a slot beyond the capacity";
        EXPECT_THROW(queue.push(), std::logic_error);  // and no push past it either
        open.set_value();
        queue.drain();
        EXPECT_EQ(consumed.size(), capacity);
        int* again = queue.trySlot();
        EXPECT_EQ(again, slots.front());
        EXPECT_EQ(queue.trySlot(), again);  // the same slot until it is pushed
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(*again, 0);
    }
}

// A consumer that throws ends the work: the item pushed after the failing
// one is never consumed, and every later call of the caller rethrows the
// error. The consumer holds the failing item until that next item is pushed.
TEST(WorkerQueue, AConsumersErrorReachesTheCallerAndEndsTheWork) {
    for (int failing : {0, 1, 6}) {
        SCOPED_TRACE("fails at item " + std::to_string(failing));
        std::promise<void> open;
        const std::shared_future<void> gate = open.get_future().share();
        std::vector<int> consumed;
        WorkerQueue<int> queue(2, [&](int& item) {
            if (item == failing) {
                gate.wait();
                throw std::runtime_error("item " + std::to_string(item));
            }
            consumed.push_back(item);
        });
        for (int k = 0; k <= failing + 1; ++k) {
            queue.slot() = k;
            queue.push();
        }
        open.set_value();
        const auto rethrows = [&](auto call, const char* name) {
            try {
                call();
                ADD_FAILURE() << name << " returned after the failure";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "item " + std::to_string(failing)) << name;
            }
        };
        rethrows([&] { queue.drain(); }, "drain");
        rethrows([&] { queue.slot(); }, "slot");
        rethrows([&] { queue.trySlot(); }, "trySlot");
        rethrows([&] { queue.push(); }, "push");
        rethrows([&] { queue.drain(); }, "drain again");
        std::vector<int> expected;
        for (int k = 0; k < failing; ++k) expected.push_back(k);
        EXPECT_EQ(consumed, expected);
    }
}

// A producer that throws: the items it filled before come out first, then
// the error, again on every later next().
TEST(WorkerQueue, AProducersErrorComesAfterTheItemsBeforeIt) {
    for (int failing : {0, 1, 2}) {  // below the capacity, so it fails before anything is taken
        SCOPED_TRACE("fails at item " + std::to_string(failing));
        std::atomic<int> calls{0};
        std::promise<void> workerEnded;
        WorkerQueue<int> queue(kWorkerProduces, 3, [&](int& item) {
            const int k = calls++;
            if (k == failing) {
                // Destroyed when the worker thread ends, after the queue has
                // taken the error.
                thread_local const ThreadEnd end(workerEnded);
                throw std::runtime_error("item " + std::to_string(k));
            }
            item = k;
            return true;
        });
        workerEnded.get_future().wait();  // every item and the error are in place
        std::vector<int> taken;
        std::string caught;
        try {
            for (int* item; (item = queue.next()) != nullptr;) {
                taken.push_back(*item);
                queue.release();
            }
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, "item " + std::to_string(failing));
        std::vector<int> expected;
        for (int k = 0; k < failing; ++k) expected.push_back(k);
        EXPECT_EQ(taken, expected);
        EXPECT_THROW(queue.next(), std::runtime_error);
        EXPECT_EQ(calls.load(), failing + 1);
    }
}

// Destroying a consuming queue consumes what was pushed before it, even
// when the consumer is busy as the destruction begins.
TEST(WorkerQueue, DestructionConsumesThePushedItemsFirst) {
    std::atomic<bool> destroying{false};
    std::vector<int> consumed;
    auto queue = std::make_unique<WorkerQueue<int>>(4, [&](int& item) {
        destroying.wait(false);  // item 0 is held until the destruction begins
        consumed.push_back(item);
    });
    for (int k = 0; k < 4; ++k) {
        queue->slot() = k;
        queue->push();
    }
    std::thread destroy([&] {
        destroying = true;
        destroying.notify_all();
        queue.reset();
    });
    destroy.join();
    EXPECT_EQ(consumed, (std::vector<int>{0, 1, 2, 3}));
}

// Destroying a producing queue whose slots are all full (nobody takes them)
// stops the producer where it waits: it fills nothing more.
TEST(WorkerQueue, DestructionStopsAProducerThatWaitsForASlot) {
    for (size_t capacity : {size_t{1}, size_t{4}}) {
        std::atomic<int> produced{0};
        {
            WorkerQueue<int> queue(kWorkerProduces, capacity, [&](int& item) {
                item = 0;
                const int k = ++produced;
                produced.notify_all();
                return k <= static_cast<int>(capacity);  // a queue that let it run on ends here
            });
            for (int seen = 0; seen < static_cast<int>(capacity); seen = produced.load()) produced.wait(seen);
        }
        EXPECT_EQ(produced.load(), static_cast<int>(capacity));
    }
}

bool cleanupSignalsBlocked() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        if (sigismember(&mask, signal) != 1) return false;
    return true;
}

// The worker runs with the cleanup signals blocked, so that the main thread
// handles them; the caller's own mask is left as it was.
TEST(WorkerQueue, TheWorkerRunsWithTheCleanupSignalsBlocked) {
    ASSERT_FALSE(cleanupSignalsBlocked()) << "the test runs with the signals already blocked";
    std::atomic<bool> consumerBlocked{false}, producerBlocked{false};
    {
        WorkerQueue<int> consumer(1, [&](int&) { consumerBlocked = cleanupSignalsBlocked(); });
        consumer.slot() = 1;
        consumer.push();
        consumer.drain();
        WorkerQueue<int> producer(kWorkerProduces, 1, [&](int&) {
            producerBlocked = cleanupSignalsBlocked();
            return false;
        });
        EXPECT_EQ(producer.next(), nullptr);
        EXPECT_FALSE(cleanupSignalsBlocked());
    }
    EXPECT_TRUE(consumerBlocked.load());
    EXPECT_TRUE(producerBlocked.load());
}

// Each role refuses the other's calls, and calls out of turn.
TEST(WorkerQueue, RefusesCallsThatDoNotFitItsRole) {
    // A consumer that has failed and a producer that has ended: the calls of
    // the other role return or throw something else there, and do not wait.
    WorkerQueue<int> consumer(2, [](int&) { throw std::runtime_error("consumer failed"); });
    consumer.slot() = 0;
    consumer.push();
    EXPECT_THROW(consumer.drain(), std::runtime_error);
    WorkerQueue<int> producer(kWorkerProduces, 2, [](int&) { return false; });
    EXPECT_EQ(producer.next(), nullptr);
    const struct {
        const char* name;
        std::function<void()> call;
    } refused[] = {
        {"next on a consuming queue", [&] { consumer.next(); }},
        {"release on a consuming queue", [&] { consumer.release(); }},
        {"slot on a producing queue", [&] { producer.slot(); }},
        {"trySlot on a producing queue", [&] { producer.trySlot(); }},
        {"drain on a producing queue", [&] { producer.drain(); }},
        {"push on a producing queue", [&] { producer.push(); }},
        {"release before next", [&] { producer.release(); }},
    };
    for (const auto& c : refused) EXPECT_THROW(c.call(), std::logic_error) << c.name;
    EXPECT_THROW(WorkerQueue<int>(0, [](int&) {}), std::invalid_argument);
    EXPECT_THROW(WorkerQueue<int>(kWorkerProduces, 0, [](int&) { return false; }), std::invalid_argument);
}

}  // namespace
}  // namespace lumivex::tool::test
