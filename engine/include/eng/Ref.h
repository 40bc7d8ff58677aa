#pragma once
// Reference-counted base object and the autorelease pool.
//
// An object is born with one reference. autorelease() hands that reference to the
// pool, which releases it at the end of the frame (the last step of Director::step).
// An object dies at the release that takes its count to zero, wherever that is.
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace eng {

class Ref {
public:
    Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    Ref* autorelease();
    unsigned getReferenceCount() const { return refs_; }

    // Accounting for tests: objects alive now, by dynamic class name.
    static size_t liveCount();
    static std::map<std::string, size_t> liveByClass();
    static int overReleases();

private:
    unsigned refs_ = 1;
};

class AutoreleasePool {
public:
    static AutoreleasePool& instance();
    void add(Ref* obj) { objects_.push_back(obj); }
    // Releases everything added so far; objects added while draining wait for the next drain.
    void drain();
    size_t size() const { return objects_.size(); }
    bool contains(const Ref* obj) const;

private:
    std::vector<Ref*> objects_;
};

// Holds one reference for as long as it lives: the guard the engine keeps on an
// object while calling into it, and game code's owning pointer.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }                       // NOLINT(implicit)
    RefPtr(const RefPtr& o) : p_(o.p_) { if (p_) p_->retain(); }
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~RefPtr() { if (p_) p_->release(); }
    RefPtr& operator=(RefPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset(T* p = nullptr) { RefPtr(p).swap(*this); }
    void swap(RefPtr& o) noexcept { std::swap(p_, o.p_); }

private:
    T* p_ = nullptr;
};

// Allocates an object and hands its first reference to the pool.
template <class T, class... Args>
T* makeAutoreleased(Args&&... args) {
    T* obj = new T(std::forward<Args>(args)...);
    obj->autorelease();
    return obj;
}

} // namespace eng
