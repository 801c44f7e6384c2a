// The owners of the Win32 back end's handles, with made-up traits: every
// handle held is released exactly once, whichever way it leaves its owner
// (destruction, Out, Reset, a move onto it), empty values never are, and a
// handle given up with Detach or moved away is not released by its old owner.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/win32/SystemHandle.h"

using namespace zki;

namespace {

// Handles are ints: 0 and -1 hold nothing (as nullptr and
// INVALID_HANDLE_VALUE do for kernel handles); each release is recorded.
std::vector<int> released;

struct TFakeTraits {
    using THandle = int;
    static THandle Empty() { return 0; }
    static bool IsHeld(THandle handle) { return handle != 0 && handle != -1; }
    static void Release(THandle handle) { released.push_back(handle); }
};
using TFakeHandle = TSystemHandle<TFakeTraits>;

class SystemHandle : public testing::Test {
protected:
    void SetUp() override { released.clear(); }
};

TEST_F(SystemHandle, DestructionReleasesAHeldHandleOnceAndAnEmptyOneNever)
{
    struct TCase {
        int handle;
        bool held;
    };
    for (const TCase& c : {TCase {7, true}, TCase {0, false}, TCase {-1, false}}) {
        released.clear();
        {
            const TFakeHandle owner(c.handle);
            EXPECT_EQ(static_cast<bool>(owner), c.held) << c.handle;
            EXPECT_EQ(owner.Get(), c.handle);
        }
        EXPECT_EQ(released, c.held ? std::vector<int> {c.handle} : std::vector<int> {}) << c.handle;
    }
}

TEST_F(SystemHandle, OutReleasesWhatWasHeldBeforeTheCallFillsIt)
{
    {
        TFakeHandle owner(3);
        int* slot = owner.Out();
        EXPECT_EQ(released, std::vector<int> {3});
        EXPECT_EQ(*slot, 0);
        *slot = 4;  // as the system's call would
        EXPECT_EQ(owner.Get(), 4);
    }
    EXPECT_EQ(released, (std::vector<int> {3, 4}));
}

TEST_F(SystemHandle, ResetReleasesThePreviousHandleAndTakesTheNew)
{
    {
        TFakeHandle owner(5);
        owner.Reset(6);
        EXPECT_EQ(released, std::vector<int> {5});
        owner.Reset();
        EXPECT_FALSE(owner);
    }
    EXPECT_EQ(released, (std::vector<int> {5, 6}));
}

TEST_F(SystemHandle, AMovedOrDetachedHandleIsReleasedOnlyByItsNewOwner)
{
    int detached = 0;
    {
        TFakeHandle first(8);
        TFakeHandle second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.Get(), 8);

        TFakeHandle third(9);
        third = std::move(second);  // 9 goes, 8 moves in
        EXPECT_EQ(released, std::vector<int> {9});
        EXPECT_FALSE(second);

        auto& alias = third;
        third = std::move(alias);  // onto itself: kept
        EXPECT_EQ(third.Get(), 8);
        EXPECT_EQ(released, std::vector<int> {9});

        TFakeHandle given(10);
        detached = given.Detach();
        EXPECT_FALSE(given);
    }
    EXPECT_EQ(detached, 10);
    EXPECT_EQ(released, (std::vector<int> {9, 8}));
}

// An interface that counts its releases.
struct TFakeInterface {
    int releases = 0;
    void Release() { ++releases; }
};

TEST(ComPointer, EachReferenceIsReleasedOnceWhicheverWayItLeaves)
{
    TFakeInterface a, b, c;
    {
        TComPointer<TFakeInterface> none;
        EXPECT_EQ(none.Get(), nullptr);  // and nothing to release

        TComPointer<TFakeInterface> pointer;
        *pointer.Out() = &a;
        EXPECT_EQ(pointer.Get(), &a);
        *reinterpret_cast<TFakeInterface**>(pointer.OutVoid()) = &b;  // a released first
        EXPECT_EQ(a.releases, 1);
        EXPECT_EQ(b.releases, 0);

        TComPointer<TFakeInterface> moved(std::move(pointer));
        EXPECT_EQ(pointer.Get(), nullptr);
        EXPECT_EQ(moved.Get(), &b);

        TComPointer<TFakeInterface> other;
        *other.Out() = &c;
        other = std::move(moved);  // c released, b moves in
        EXPECT_EQ(c.releases, 1);
        EXPECT_EQ(b.releases, 0);
    }
    EXPECT_EQ(a.releases, 1);
    EXPECT_EQ(b.releases, 1);
    EXPECT_EQ(c.releases, 1);
}

}  // namespace
