// The recording list's merge of overlapping clips: each bound keeps its own millisecond value, a
// bridging clip joins every clip it touches into the earliest, merged entries stay counted.
#include <gtest/gtest.h>
#include <vector>

#include "app/player_state.h"
#include "cutter/recording_list.h"

namespace {

struct Span {
    int startMs;
    int endMs;
};

// Clips whose byte positions are their milliseconds times 1000.
void setClips(const std::vector<Span>& spans)
{
    initPlayerState(player);
    for (const Span& s : spans) {
        ClipEntry& e = player.clipList[player.clipCount++];
        e = { s.startMs, s.endMs, 1, int64_t(s.startMs) * 1000, int64_t(s.endMs) * 1000, -1, -1 };
    }
}

std::vector<Span> validClips()
{
    std::vector<Span> result;
    for (int i = 0; i < player.clipCount; ++i) {
        if (player.clipList[i].valid)
            result.push_back({ player.clipList[i].startMs, player.clipList[i].endMs });
    }
    return result;
}

TEST(RecordingList, MergesOverlappingClips)
{
    const struct {
        const char* name;
        std::vector<Span> recorded;
        std::vector<Span> expected;
    } cases[] = {
        { "later clip overlaps the end", { { 10, 20 }, { 15, 30 } }, { { 10, 30 } } },
        { "clip inside an earlier one", { { 10, 20 }, { 12, 14 } }, { { 10, 20 } } },
        { "clip around an earlier one", { { 12, 14 }, { 10, 20 } }, { { 10, 20 } } },
        { "bridge joins all into the first", { { 0, 10 }, { 20, 30 }, { 5, 25 } }, { { 0, 30 } } },
        { "touching bounds overlap", { { 0, 10 }, { 10, 20 } }, { { 0, 20 } } },
        { "disjoint clips stay", { { 0, 10 }, { 11, 20 } }, { { 0, 10 }, { 11, 20 } } },
    };
    for (const auto& c : cases) {
        setClips(c.recorded);
        mergeOverlappingClips();
        const std::vector<Span> got = validClips();
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].startMs, c.expected[i].startMs) << c.name;
            EXPECT_EQ(got[i].endMs, c.expected[i].endMs) << c.name;
        }
        EXPECT_EQ(player.clipCount, int(c.recorded.size())) << c.name; // merged entries stay
    }
}

TEST(RecordingList, BoundsCarryTheirOwnMilliseconds)
{
    // Byte ranges decide; each bound brings its own millisecond value along.
    initPlayerState(player);
    player.clipList[0] = { 1000, 2000, 1, 500, 900, -1, -1 };
    player.clipList[1] = { 7000, 9000, 1, 800, 1500, -1, -1 };
    player.clipCount = 2;
    mergeOverlappingClips();
    EXPECT_EQ(player.clipList[0].startByte, 500);
    EXPECT_EQ(player.clipList[0].startMs, 1000);
    EXPECT_EQ(player.clipList[0].endByte, 1500);
    EXPECT_EQ(player.clipList[0].endMs, 9000);
    EXPECT_EQ(player.clipList[1].valid, 0);
}

} // namespace
