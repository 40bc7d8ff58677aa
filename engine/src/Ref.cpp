/*
 * Reference counting with a pool for deferred releases. Constructor and destructor keep a registry
 * of live addresses; drain looks there before touching a pooled pointer, and the live counts are
 * read from it.
 */
#include "eng/Ref.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>

#include "eng/Log.h"
#include "eng/Thread.h"

namespace eng {
namespace {
std::unordered_set<const Ref*>& live() {
    // Deliberately never deleted, so objects destroyed during static teardown can still
    // unregister.
    static auto* s = new std::unordered_set<const Ref*>;
    return *s;
}
int g_overReleases = 0;
} // namespace

Ref::Ref() { live().insert(this); }

Ref::~Ref() { live().erase(this); }

void Ref::retain() {
    ENG_ASSERT(refs_ > 0, "retain of a dead object");
    ++refs_;
}

void Ref::release() {
    if (refs_ == 0) {
        ++g_overReleases;
        log("Ref: over-release of %p", static_cast<void*>(this));
        ENG_ASSERT(false, "over-release");
        return;
    }
    if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::instance().add(this);
    return this;
}

size_t Ref::liveCount() { return live().size(); }

std::map<std::string, size_t> Ref::liveByClass() {
    std::map<std::string, size_t> out;
    // typeid gives the dynamic class; the text of its name depends on the compiler.
    for (const Ref* r : live()) ++out[typeid(*r).name()];
    return out;
}

int Ref::overReleases() { return g_overReleases; }

AutoreleasePool& AutoreleasePool::instance() {
    static auto* pool = new AutoreleasePool;
    return *pool;
}

void AutoreleasePool::drain() {
    std::vector<Ref*> batch;
    // Take the list first: destructors run by the releases may autorelease more objects, which
    // then wait for the next drain instead of disturbing this loop.
    batch.swap(objects_);
    for (Ref* obj : batch) {
        // The pool's reference was taken by someone else: the object is gone already.
        if (!live().count(obj)) {
            ++g_overReleases;
            log("Ref: over-release of %p, dead before the autorelease drain", static_cast<void*>(obj));
            continue;
        }
        obj->release();
    }
}

bool AutoreleasePool::contains(const Ref* obj) const {
    // Compares addresses only, so obj is not dereferenced.
    return std::find(objects_.begin(), objects_.end(), obj) != objects_.end();
}

} // namespace eng
