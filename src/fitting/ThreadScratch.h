#pragma once
// Working storage that the calls on one thread lend each other. A caller fitting many short runs
// would otherwise pay an allocation for every vector of every call; with the thread's storage a
// call starts with the capacity the calls before it grew.

#include <memory>

namespace ZuvUz::detail {

// The thread's T while a call holds it. A call started while another holds it on the same thread
// (from a progress callback) gets a T of its own. When the lease ends, T::Trim() may give back
// storage that an unusually long input grew, rather than have the thread hold it for good.
template <class T>
class ThreadScratch {
public:
    ThreadScratch() {
        Slot& slot = Shared();
        if (slot.inUse) {
            own_ = std::make_unique<T>();
        } else {
            slot.inUse = true;
        }
    }
    ~ThreadScratch() {
        if (own_ != nullptr) return;
        Slot& slot = Shared();
        slot.inUse = false;
        slot.value.Trim();
    }
    ThreadScratch(const ThreadScratch&) = delete;
    ThreadScratch& operator=(const ThreadScratch&) = delete;

    T& Get() { return own_ != nullptr ? *own_ : Shared().value; }

private:
    struct Slot {
        T value;
        bool inUse = false;
    };
    static Slot& Shared() {
        thread_local Slot slot;
        return slot;
    }
    std::unique_ptr<T> own_;
};

}  // namespace ZuvUz::detail
