#pragma once
// The level record the audio thread publishes after every block, and the
// per-module registry through which a controller finds its processor's record.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vl::shell {

struct MeterData {
    std::atomic<double> inputPeakDb{-120.0};
    std::atomic<double> outputPeakDb{-120.0};
    std::atomic<double> reductionDb{0.0};
    // Raised with release ordering after the three values of a block are stored.
    std::atomic<std::uint64_t> updateCount{0};
};

// Maps link tokens to records. Holds records weakly: a record lives only as long
// as its processor or controller. Main thread only; the audio thread never calls it.
template <class Record>
class Registry
{
public:
    static Registry& instance()
    {
        static Registry registry;
        return registry;
    }

    std::uint64_t add(const std::shared_ptr<Record>& record)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto entry = entries.begin(); entry != entries.end();) {
            if (entry->second.expired())
                entry = entries.erase(entry);
            else
                ++entry;
        }
        const std::uint64_t token = nextToken++;
        entries[token] = record;
        return token;
    }

    std::shared_ptr<Record> get(std::uint64_t token)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto entry = entries.find(token);
        return entry == entries.end() ? nullptr : entry->second.lock();
    }

    std::size_t entryCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries.size();
    }

private:
    Registry() { entries.max_load_factor(1.0f); }

    std::mutex mutex;
    std::uint64_t nextToken = 1;
    std::unordered_map<std::uint64_t, std::weak_ptr<Record>> entries;
};

using MeterRegistry = Registry<MeterData>;

} // namespace vl::shell
