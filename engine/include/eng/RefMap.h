#pragma once
// A string-keyed dictionary that holds one reference on each element.
// Storing replaces (and releases) an earlier element of the same key; the new element
// is retained before the old one is released, so storing an element under its own key
// is safe.
#include <string>
#include <unordered_map>
#include <vector>

#include "eng/Ref.h"

namespace eng {

template <class T>
class RefMap : public Ref {
public:
    static RefMap* create() { return makeAutoreleased<RefMap>(); }
    RefMap() = default;
    ~RefMap() override { removeAllObjects(); }

    void setObject(T* obj, const std::string& key) {
        if (!obj) { removeObjectForKey(key); return; }
        obj->retain();
        auto [it, added] = map_.try_emplace(key, obj);
        if (!added) {
            T* old = it->second;
            it->second = obj;
            old->release();
        }
    }
    T* objectForKey(const std::string& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : it->second;
    }
    void removeObjectForKey(const std::string& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return;
        T* old = it->second;
        map_.erase(it);
        old->release();
    }
    void removeAllObjects() {
        auto old = std::move(map_);
        map_.clear();
        for (auto& [k, v] : old) v->release();
    }
    size_t count() const { return map_.size(); }
    std::vector<std::string> allKeys() const {
        std::vector<std::string> keys;
        keys.reserve(map_.size());
        for (const auto& [k, v] : map_) keys.push_back(k);
        return keys;
    }
    auto begin() const { return map_.begin(); }
    auto end() const { return map_.end(); }

private:
    std::unordered_map<std::string, T*> map_;
};

} // namespace eng
