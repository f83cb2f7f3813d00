#pragma once
// A box of normalized values handed between the host's main thread and the
// audio thread without locks: one writer at a time, readers never block it.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vl::shell {

template <std::size_t N>
class StateMailbox
{
public:
    static_assert(std::atomic<double>::is_always_lock_free, "state boxes must not lock");

    // The sequence is odd while the values are being written.
    void publish(const std::array<double, N>& newValues)
    {
        sequence.fetch_add(1);
        for (std::size_t id = 0; id < N; ++id)
            values[id].store(newValues[id]);
        sequence.fetch_add(1);
    }

    // One consistent read: fails on a write in progress or a write that
    // happened during the read. On success seen holds the values' sequence.
    bool read(std::array<double, N>& out, std::uint64_t& seen) const
    {
        const std::uint64_t s = sequence.load();
        if (s & 1u)
            return false;
        std::array<double, N> copy;
        for (std::size_t id = 0; id < N; ++id)
            copy[id] = values[id].load();
        if (sequence.load() != s)
            return false;
        out = copy;
        seen = s;
        return true;
    }

    std::array<std::atomic<double>, N> values{};
    std::atomic<std::uint64_t> sequence{0};
};

} // namespace vl::shell
