#pragma once
// A list of callbacks run in the order they were connected.
#include <functional>
#include <vector>

namespace eng {

template <class... A>
class Signal {
public:
    void connect(std::function<void(A...)> fn) { slots_.push_back(std::move(fn)); }
    void clear() { slots_.clear(); }
    bool empty() const { return slots_.empty(); }
    void emit(A... args) const {
        // A slot may connect more slots: run over a copy.
        auto slots = slots_;
        for (auto& s : slots) s(args...);
    }

private:
    std::vector<std::function<void(A...)>> slots_;
};

}  // namespace eng
