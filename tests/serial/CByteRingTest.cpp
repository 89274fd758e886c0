#include "serial/CByteRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Moves the ring's indexes to (put, get) with empty storage in between, by
// storing and taking bytes.
void MoveIndexes(CByteRing& ring, int get) {
    std::uint8_t b = 0;
    for (int i = 0; i < get; ++i) {
        ASSERT_TRUE(ring.Put(0xEE));
        ASSERT_TRUE(ring.Get(b));
    }
}

TEST(CByteRingTest, NewRingIsEmptyAndGetLeavesOutputAlone) {
    CByteRing ring;
    EXPECT_EQ(ring.GetCount(), 0);
    std::uint8_t out = 0x5A;
    EXPECT_FALSE(ring.Get(out));
    EXPECT_EQ(out, 0x5A);
}

TEST(CByteRingTest, HoldsAtMost8191Bytes) {
    CByteRing ring;
    for (int i = 0; i < 8191; ++i) {
        ASSERT_TRUE(ring.Put(static_cast<std::uint8_t>(i)));
    }
    EXPECT_EQ(ring.GetCount(), 8191);
    EXPECT_FALSE(ring.Put(0xFF));
    EXPECT_EQ(ring.GetCount(), 8191);
    // The refused byte left the contents alone: they come out as stored.
    for (int i = 0; i < 8191; ++i) {
        std::uint8_t b = 0;
        ASSERT_TRUE(ring.Get(b));
        ASSERT_EQ(b, static_cast<std::uint8_t>(i)) << "at " << i;
    }
    EXPECT_EQ(ring.GetCount(), 0);
}

TEST(CByteRingTest, CountAndOrderAcrossTheEndOfTheStorage) {
    CByteRing ring;
    MoveIndexes(ring, 8190);  // put and get both at 8190
    for (std::uint8_t v = 1; v <= 7; ++v) {
        ASSERT_TRUE(ring.Put(v));
    }
    // put is now 5, get 8190
    EXPECT_EQ(ring.GetCount(), 7);
    for (std::uint8_t v = 1; v <= 7; ++v) {
        std::uint8_t b = 0;
        ASSERT_TRUE(ring.Get(b));
        EXPECT_EQ(b, v);
    }
    EXPECT_EQ(ring.GetCount(), 0);
}

TEST(CByteRingTest, ZeroBytesAreStoredLikeAnyOther) {
    CByteRing ring;
    ASSERT_TRUE(ring.Put(0));
    ASSERT_TRUE(ring.Put(0x24));
    std::uint8_t b = 0xFF;
    ASSERT_TRUE(ring.Get(b));
    EXPECT_EQ(b, 0);
    ASSERT_TRUE(ring.Get(b));
    EXPECT_EQ(b, 0x24);
}

TEST(CByteRingTest, ResetAfterTrafficLeavesAnEmptyRingAtTheStart) {
    CByteRing ring;
    MoveIndexes(ring, 3000);
    for (int i = 0; i < 5000; ++i) {
        ring.Put(0xAB);
    }
    ring.Reset();
    EXPECT_EQ(ring.GetCount(), 0);
    std::uint8_t b = 1;
    EXPECT_FALSE(ring.Get(b));
    // Both indexes are back at slot 0: a full ring's worth fits in one piece.
    std::vector<std::uint8_t> full(8191, 9);
    ASSERT_TRUE(ring.Put(full.data(), 8191));
    const std::uint8_t* data = nullptr;
    EXPECT_EQ(ring.Peek(data, 9000), 8191);
}

TEST(CByteRingTest, WholeChunksFitOnlyWhenAllTheirBytesDo) {
    // With k bytes stored, a chunk of 8191 - k fits and fills the ring; one of
    // 8192 - k is refused whole.
    for (const int k : {0, 1, 100, 4096, 8190}) {
        CByteRing ring;
        std::vector<std::uint8_t> stored(static_cast<std::size_t>(k), 1);
        ASSERT_TRUE(ring.Put(stored.data(), k));
        std::vector<std::uint8_t> tooBig(static_cast<std::size_t>(8192 - k), 2);
        EXPECT_FALSE(ring.Put(tooBig.data(), 8192 - k)) << "k " << k;
        EXPECT_EQ(ring.GetCount(), k);
        std::vector<std::uint8_t> fits(static_cast<std::size_t>(8191 - k), 3);
        EXPECT_TRUE(ring.Put(fits.data(), 8191 - k)) << "k " << k;
        EXPECT_EQ(ring.GetCount(), 8191);
    }
}

TEST(CByteRingTest, BulkPutPeekAndConsumeWrapAround) {
    CByteRing ring;
    MoveIndexes(ring, 8000);
    std::vector<std::uint8_t> chunk(300);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_TRUE(ring.Put(chunk.data(), 300));
    const std::uint8_t* data = nullptr;
    const int first = ring.Peek(data, 1000);
    EXPECT_EQ(first, 192);  // up to the end of the storage
    EXPECT_EQ(data[0], chunk[0]);
    ring.Consume(first);
    const int second = ring.Peek(data, 1000);
    EXPECT_EQ(second, 108);
    EXPECT_EQ(data[0], chunk[192]);
    EXPECT_EQ(data[107], chunk[299]);
    EXPECT_EQ(ring.Peek(data, 10), 10);
    ring.Consume(second);
    EXPECT_EQ(ring.GetCount(), 0);
}

// One producer and one consumer move 64 MiB of a known sequence through the
// ring, the producer storing whole chunks only when they fit, as the reader
// thread does; the consumer checks every byte, in order.
TEST(CByteRingTest, StressOneProducerOneConsumer) {
    constexpr std::uint64_t kTotal = 64ull << 20;
    CByteRing ring;
    auto value = [](std::uint64_t i) {
        return static_cast<std::uint8_t>((i * 2654435761u) >> 13 ^ i);
    };
    std::atomic<bool> failed{false};

    std::thread producer([&] {
        std::uint8_t chunk[1024];
        std::uint64_t next = 0;
        int size = 1;
        while (next < kTotal) {
            const int n = static_cast<int>(std::min<std::uint64_t>(size, kTotal - next));
            for (int i = 0; i < n; ++i) {
                chunk[i] = value(next + static_cast<std::uint64_t>(i));
            }
            // Alternate the single-byte and the bulk form of storing.
            bool stored = false;
            while (!stored && !failed.load(std::memory_order_relaxed)) {
                if (n < CByteRing::kCapacity - ring.GetCount()) {
                    if (size % 2) {
                        for (int i = 0; i < n; ++i) {
                            if (!ring.Put(chunk[i])) {
                                failed = true;  // a chunk that fitted must go in whole
                            }
                        }
                        stored = true;
                    } else {
                        stored = ring.Put(chunk, n);
                    }
                } else {
                    std::this_thread::yield();
                }
            }
            next += static_cast<std::uint64_t>(n);
            size = size % 1024 + 1;
        }
    });

    std::uint64_t got = 0;
    std::uint64_t firstBad = kTotal;
    while (got < kTotal && !failed.load(std::memory_order_relaxed)) {
        const int n = ring.GetCount();
        if (n == 0) {
            std::this_thread::yield();
            continue;
        }
        for (int i = 0; i < n; ++i) {
            std::uint8_t b = 0;
            if (!ring.Get(b)) {
                failed = true;  // a counted byte must be there
                break;
            }
            if (b != value(got) && firstBad == kTotal) {
                firstBad = got;
            }
            ++got;
        }
    }
    failed = failed || got != kTotal;
    producer.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(got, kTotal);
    EXPECT_EQ(firstBad, kTotal) << "first wrong byte at " << firstBad;
}

}  // namespace
