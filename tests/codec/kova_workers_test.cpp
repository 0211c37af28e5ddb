// The encoder's helper threads: every part of every batch runs exactly once, whatever
// the number of threads and parts, also past the parts a single claim word holds.
#include "codec/kova_workers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Counts {
    std::vector<std::atomic<int>> runs;
    explicit Counts(unsigned parts) : runs(parts) {}
};

TEST(KovaWorkers, EveryPartRunsOnceInEveryBatch) {
    for (unsigned helpers : {0u, 1u, 3u, 7u}) {
        KovaWorkers workers(helpers);
        EXPECT_EQ(workers.Threads(), helpers + 1);
        for (unsigned parts : {0u, 1u, 2u, 5u, 24u, 31u, 32u, 33u, 70u}) {
            for (int batch = 0; batch < 50; ++batch) {
                Counts counts(parts);
                workers.Run(
                    parts,
                    [](void* context, unsigned part) {
                        static_cast<Counts*>(context)->runs[part].fetch_add(1);
                    },
                    &counts);
                for (unsigned i = 0; i < parts; ++i)
                    ASSERT_EQ(counts.runs[i].load(), 1)
                        << helpers << " helpers, part " << i << " of " << parts;
            }
        }
    }
}

} // namespace
