/*
 * Pins down how a scrolled document reports its position: which edge fades show at a given offset,
 * and when the text counts as read. The ScrollEdges tests feed in an offset and the largest
 * possible offset, then read both flags back; the ReadProgress tests send a first frame and later
 * scrolls. Signal counts check that updates with an unchanged outcome stay silent.
 */
#include "legal/reading_state.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using twk::legal::ReadProgress;
using twk::legal::ScrollEdges;

TEST(ScrollEdges, FlagsFollowTheOffset)
{
    struct Case {
        double offset, maxOffset;
        bool top, bottom;
    };
    // The margin is 4 at both ends and inclusive. With an extent of 300, offset 4 hides the top
    // fade and 4.1 shows it; 296 leaves exactly 4 and hides the bottom fade, 295.9 leaves 4.1 and
    // shows it.
    const Case cases[] = {
        {0, 300, false, true}, {4, 300, false, true}, {4.1, 300, true, true}, {296, 300, true, false},
        {295.9, 300, true, true}, {0, 0, false, false}, // shorter than its page
    };
    for (const Case &c : cases) {
        ScrollEdges edges;
        edges.update(true, c.offset, c.maxOffset);
        EXPECT_EQ(edges.topFade(), c.top) << c.offset << " of " << c.maxOffset;
        EXPECT_EQ(edges.bottomFade(), c.bottom) << c.offset << " of " << c.maxOffset;
    }
}

TEST(ScrollEdges, SignalsOnlyWhenAFlagChanges)
{
    ScrollEdges edges;
    QSignalSpy spy(&edges, &ScrollEdges::changed);
    // Before layout nothing moves: the bottom fade starts visible.
    edges.update(false, 50, 0);
    EXPECT_FALSE(edges.topFade());
    EXPECT_TRUE(edges.bottomFade());
    // Offsets 0 and 2 give the same flags as the state before layout, so the spy must still be
    // empty.
    edges.update(true, 0, 500);
    edges.update(true, 2, 500);
    EXPECT_EQ(spy.count(), 0);
    // Offset 10 turns the top fade on, which is the single signal; 20 changes no flag.
    edges.update(true, 10, 500);
    edges.update(true, 20, 500);
    EXPECT_EQ(spy.count(), 1);
    // A short document after its first frame: the bottom fade goes, the top one never shows.
    ScrollEdges shortPage;
    shortPage.update(true, 0, 0);
    EXPECT_FALSE(shortPage.bottomFade());
    EXPECT_FALSE(shortPage.topFade());
}

TEST(ReadProgress, ReadNearTheEndOrWhenNothingScrolls)
{
    struct Case {
        const char *name;
        double firstFrameMax;
        std::vector<std::pair<double, double>> scrolls;
        bool read;
    };
    // The limit is 20 before the end: 900 - 879 leaves 21 and stays unread, 900 - 880 leaves 20
    // and is read.
    const Case cases[] = {
        {"fits", 0, {}, true},
        {"fits, negative extent", -12, {}, true},
        {"long, unread", 900, {{0, 900}, {500, 900}, {879, 900}}, false},
        {"20 px before the end", 900, {{880, 900}}, true},
        {"back up again", 900, {{890, 900}, {0, 900}}, true},
    };
    for (const Case &c : cases) {
        ReadProgress p;
        p.firstFrame(c.firstFrameMax);
        for (auto [offset, max] : c.scrolls)
            p.scrolled(offset, max);
        EXPECT_EQ(p.read(), c.read) << c.name;
    }
}

TEST(ReadProgress, BecomesReadOnce)
{
    ReadProgress p;
    QSignalSpy spy(&p, &ReadProgress::changed);
    // This scroll already reaches the end, so neither going back nor a first frame with nothing to
    // scroll may signal again.
    p.scrolled(100, 100);
    p.scrolled(0, 100);
    p.firstFrame(0);
    EXPECT_TRUE(p.read());
    EXPECT_EQ(spy.count(), 1);
}
