// The encoder's helper threads: every part of every batch runs exactly once, whatever
// the number of threads and parts, also past the parts a single claim word holds.
#include "codec/kova_workers.h"

#include "codec/helper_step_aside.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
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

// Helpers that find the machine crowded step aside after their first batch and leave
// their parts to the calling thread, which still finishes every batch.
TEST(KovaWorkers, HelpersThatStepAsideLeaveTheirPartsToTheCaller) {
    HelperStepAside::SetShareForTests([] { return 0.0; });
    {
        KovaWorkers workers(3);
        struct Runs {
            std::vector<std::atomic<int>> counts = std::vector<std::atomic<int>>(24);
            std::thread::id caller = std::this_thread::get_id();
            std::atomic<unsigned> byCaller{0}, all{0};
        } runs;
        for (int batch = 0; batch < 400; ++batch) {
            for (auto& c : runs.counts)
                c.store(0);
            workers.Run(
                24,
                [](void* context, unsigned part) {
                    auto& r = *static_cast<Runs*>(context);
                    r.counts[part].fetch_add(1);
                    r.all.fetch_add(1);
                    if (std::this_thread::get_id() == r.caller)
                        r.byCaller.fetch_add(1);
                },
                &runs);
            for (unsigned i = 0; i < 24; ++i)
                ASSERT_EQ(runs.counts[i].load(), 1) << "batch " << batch << ", part " << i;
        }
        // The helpers come back only now and then, for a batch, after pauses that grow.
        EXPECT_GT(runs.byCaller.load(), runs.all.load() * 3 / 4);
    }
    HelperStepAside::SetShareForTests(nullptr);
}

} // namespace
