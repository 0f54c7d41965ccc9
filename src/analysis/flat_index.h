// Values by a 64-bit key in one open-addressed block, for the few codes,
// patterns and classes a table holds: no allocation per key looked up,
// only when the block grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class Value>
class FlatIndex {
public:
    FlatIndex() : slots_(16) {}
    // The value of the key, nullptr when none was added.
    const Value* find(std::uint64_t key) const {
        for (std::size_t i = home(key); slots_[i].used; i = next(i))
            if (slots_[i].key == key) return &slots_[i].value;
        return nullptr;
    }
    // The value of the key, added (value-initialised) when new.
    Value& operator[](std::uint64_t key) {
        std::size_t i = home(key);
        for (; slots_[i].used; i = next(i))
            if (slots_[i].key == key) return slots_[i].value;
        if (2 * (size_ + 1) > slots_.size()) {
            grow();
            return (*this)[key];
        }
        ++size_;
        slots_[i].used = true;
        slots_[i].key = key;
        return slots_[i].value;
    }
    template <class Fn>
    void each(Fn&& fn) const {
        for (const Slot& s : slots_)
            if (s.used) fn(s.key, s.value);
    }

private:
    struct Slot {
        bool used = false;
        std::uint64_t key = 0;
        Value value{};
    };
    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        size_ = 0;
        for (const Slot& s : old)
            if (s.used) (*this)[s.key] = s.value;
    }
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};
