// The coefficient hand-over: a reader on another thread only ever sees whole records, in the order
// they were published, and the newest one once the writer stops (also run under ThreadSanitizer).
#include "TripleBuffer.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Every field holds the record's serial number: a torn record has two different numbers in it.
struct Record {
    int64_t serial[24];
};

} // namespace

TEST(TripleBufferTest, ReaderSeesWholeRecordsInPublishingOrderAndTheLastOne) {
    TripleBuffer<Record> buffer;
    constexpr int64_t kRecords = 200000;
    std::atomic<bool> started{false}, done{false};
    int64_t torn = 0, backwards = 0, last = 0, reads = 0;
    std::thread reader([&] {
        bool finished = false;
        while (!finished) {
            finished = done.load(std::memory_order_acquire);
            const Record& r = buffer.read();
            for (const int64_t v : r.serial)
                torn += v != r.serial[0];
            backwards += r.serial[0] < last;
            last = r.serial[0];
            ++reads;
            started.store(true, std::memory_order_release);
        }
    });
    while (!started.load(std::memory_order_acquire)) {
    }
    for (int64_t n = 1; n <= kRecords; ++n) {
        Record& r = buffer.back();
        for (int64_t& v : r.serial)
            v = n;
        buffer.publish();
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(last, kRecords);
    EXPECT_GT(reads, 1);
}

TEST(TripleBufferTest, NothingPublishedKeepsTheRecordReadLast) {
    TripleBuffer<Record> buffer;
    buffer.publish(Record{{7}});
    EXPECT_EQ(buffer.read().serial[0], 7);
    EXPECT_EQ(buffer.read().serial[0], 7); // a second read without a publish: the same record
    buffer.publish(Record{{8}});
    buffer.publish(Record{{9}}); // two publishes between reads: the reader gets the newer
    EXPECT_EQ(buffer.read().serial[0], 9);
}
