#include "engine/call_lock.h"

#include <pthread.h>

namespace lumivex {
namespace {

// Statically initialised: no heap, no constructor to run at load, usable from
// the first call on any thread.
pthread_mutex_t gCallMutex = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

// A default mutex fails only on misuse: relocking from the thread that holds
// it or unlocking from another. The engine never calls itself and the guard
// unlocks on the thread that locked, so the results are not checked.
CallLock::CallLock() { pthread_mutex_lock(&gCallMutex); }

CallLock::~CallLock() { pthread_mutex_unlock(&gCallMutex); }

}  // namespace lumivex
