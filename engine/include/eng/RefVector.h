/*
 * Pairs each stored pointer with one retain and each removal with one release, so an object added
 * twice holds two references. Pointers leave the list before their release, since that may run a
 * destructor that uses this list.
 */
#pragma once
// An ordered list that holds one reference on each element (nulls are refused).
#include <algorithm>
#include <vector>

#include "eng/Ref.h"

namespace eng {

template <class T>
class RefVector : public Ref {
public:
    static RefVector* create() { return makeAutoreleased<RefVector>(); }
    RefVector() = default;
    ~RefVector() override { clear(); }

    void pushBack(T* obj) {
        if (!obj) return;
        obj->retain();
        items_.push_back(obj);
    }
    void insert(size_t index, T* obj) {
        if (!obj) return;
        obj->retain();
        // An index past the end appends: index 9 in a list of 3 inserts at 3.
        items_.insert(items_.begin() + static_cast<long>(std::min(index, items_.size())), obj);
    }
    // Out of range: null.
    T* at(size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool contains(const T* obj) const { return std::find(items_.begin(), items_.end(), obj) != items_.end(); }
    // -1 when absent.
    long indexOf(const T* obj) const {
        auto it = std::find(items_.begin(), items_.end(), obj);
        return it == items_.end() ? -1 : static_cast<long>(it - items_.begin());
    }
    void erase(size_t index) {
        if (index >= items_.size()) return;
        T* old = items_[index];
        items_.erase(items_.begin() + static_cast<long>(index));
        old->release();
    }
    // Removes the first occurrence only; an absent object changes nothing.
    void eraseObject(const T* obj) {
        long i = indexOf(obj);
        if (i >= 0) erase(static_cast<size_t>(i));
    }
    void clear() {
        // Moved to a local so that the loop stays valid if a destructor changes items_; an element
        // added meanwhile stays in the list.
        auto old = std::move(items_);
        items_.clear();
        for (T* o : old) o->release();
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<T*> items_;
};

} // namespace eng
