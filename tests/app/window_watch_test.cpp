// The window-watching helpers of the bench, on a message box of this process:
// the tests of the program's own boxes rely on them.
#include <gtest/gtest.h>

#include "tests/bench/window_watch.h"

// Runs the capture helper against real message boxes. MessageBoxW blocks the test's thread in its
// own modal loop, so the watcher that finds, reads and dismisses the box has to start first, on
// another thread. The capture is read only after join(), when the watcher no longer writes to it.
TEST(WindowWatch, CapturesAndClosesABoxShownOnThisThread)
{
    WindowCapture capture;
    WindowQuery query;
    query.className = L"#32770";
    query.caption = L"watch test";
    query.processId = GetCurrentProcessId();
    std::thread watcher = CaptureWindowAsync(query, &capture);
    int result = MessageBoxW(nullptr, L"first line\nsecond line", L"watch test", MB_ICONERROR);
    watcher.join();
    ASSERT_NE(nullptr, capture.window);
    EXPECT_EQ(L"watch test", capture.caption);
    EXPECT_EQ(L"first line\nsecond line", capture.text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), capture.icon);
    EXPECT_TRUE(capture.closed);
    EXPECT_NE(0, result);
}

TEST(WindowWatch, ClicksAButtonAndReportsNothingWhenNoWindowComes)
{
    WindowCapture capture;
    WindowQuery query;
    query.className = L"#32770";
    query.caption = L"watch buttons";
    // An MB_YESNO box can be ended only by one of its buttons, so IDNO as the result shows which
    // one was pressed.
    std::thread watcher = CaptureWindowAsync(query, &capture, DismissByButton, IDNO);
    int result = MessageBoxW(nullptr, L"question", L"watch buttons", MB_YESNO | MB_ICONWARNING);
    watcher.join();
    EXPECT_EQ(IDNO, result);
    EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), capture.icon);

    WindowCapture none;
    query.caption = L"never shown";
    std::thread idle = CaptureWindowAsync(query, &none, DismissByClose, IDOK, 300);
    // No box with this caption is shown, so join() returns only because the watcher gives up by
    // itself.
    idle.join();
    EXPECT_EQ(nullptr, none.window);
}
