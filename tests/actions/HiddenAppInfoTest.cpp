// Hidden entries and their stacks, with real windows of a helper process.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "EngineFixture.h"
#include "Fixtures.h"
#include "HiddenAppInfo.h"
#include "HookRecord.h"

namespace {

using actions_test::Hides;
using actions_test::Host;
using actions_test::Id;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

TEST(HiddenAppInfo, ConstructorsRecordWithoutHiding) {
  HelperProcess helper = Host({"visible|One", "visible|Two"});
  std::unique_ptr<THiddenAppInfo> one(THiddenAppInfo::CreateForWindow(helper.Window(0), 42, "one.exe"));
  EXPECT_EQ(one->HiddenWindows, TIntegerDynArray{Id(helper.Window(0))});
  EXPECT_EQ(one->ProcessId, 42u);
  EXPECT_EQ(one->ExeName, "one.exe");
  EXPECT_EQ(one->Caption, "");
  EXPECT_TRUE(one->TrayButtons.empty());
  EXPECT_EQ(one->Wnd, 0u);

  const TIntegerDynArray both{Id(helper.Window(1)), Id(helper.Window(0))};
  std::unique_ptr<THiddenAppInfo> two(THiddenAppInfo::CreateForWindows(both, 7, ""));
  EXPECT_EQ(two->HiddenWindows, both);
  EXPECT_TRUE(IsWindowVisible(helper.Window(0)));
  EXPECT_TRUE(IsWindowVisible(helper.Window(1)));
}

TEST(HiddenAppInfo, HideVisibleAndAnyVisibleFollowTheWindows) {
  HelperProcess helper = Host({"visible|One", "visible|Two", "hidden|Three"});
  std::unique_ptr<THiddenAppInfo> entry(THiddenAppInfo::CreateForWindows(
      {Id(helper.Window(0)), Id(helper.Window(1)), Id(helper.Window(2))}, helper.Pid(), "actionhost.exe"));
  EXPECT_TRUE(entry->AnyVisible());
  entry->HideVisible();
  EXPECT_FALSE(entry->AnyVisible()) << "hides on their way count as done";
  EXPECT_TRUE(Hides(helper.Window(0)));
  EXPECT_TRUE(Hides(helper.Window(1)));
  EXPECT_FALSE(entry->AnyVisible());

  ShowWindow(helper.Window(1), SW_SHOWNOACTIVATE);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(helper.Window(1)) != 0; }));
  EXPECT_TRUE(entry->AnyVisible());
  entry->HideVisible();
  EXPECT_FALSE(entry->AnyVisible());
  EXPECT_TRUE(Hides(helper.Window(1)));
}

// A window that shows itself while its program is busy: hidden again as soon as the
// program gets to it, and as good as hidden until then, so that the tray menus keep it.
TEST(HiddenAppInfo, AWindowOfABusyProgramIsHiddenWithoutWaitingAndCountsAsHidden) {
  HelperProcess helper = Host({"visible|Busy"});
  const HWND wnd = helper.Window(0);
  std::unique_ptr<THiddenAppInfo> entry(THiddenAppInfo::CreateForWindow(wnd, helper.Pid(), "actionhost.exe"));
  entry->HideVisible();
  ASSERT_TRUE(Hides(wnd));

  SendMessageA(wnd, WinHostBusy, 3000, 1);  // shows itself, then answers nothing for 3 s
  ASSERT_TRUE(IsWindowVisible(wnd));
  EXPECT_TRUE(entry->AnyVisible());
  const auto start = std::chrono::steady_clock::now();
  entry->HideVisible();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(entry->AnyVisible()) << "its hide is on its way";
  EXPECT_TRUE(IsWindowVisible(wnd)) << "the program is busy";
  EXPECT_TRUE(Hides(wnd));

  // Shown again by its program once the hide is done: visible, not stuck as hidden.
  ShowWindow(wnd, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(WaitUntil([&] { return entry->AnyVisible(); }));
}

// Hidden and shown again while its program is busy: the show comes last, so the window is
// one to hide again, not one whose hide is still on its way.
TEST(HiddenAppInfo, AShowAfterAHideStillOnItsWayMakesTheWindowOneToHideAgain) {
  HelperProcess helper = Host({"visible|Busy"});
  const HWND wnd = helper.Window(0);
  SendMessageA(wnd, WinHostBusy, 2000, 0);  // answers nothing for 2 s
  ShowWindowNoWait(wnd, SW_HIDE);
  EXPECT_FALSE(IsWindowShown(wnd)) << "its hide is on its way";
  ShowWindowNoWait(wnd, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(IsWindowShown(wnd));
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutA(wnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer));  // after both requests
  EXPECT_TRUE(IsWindowVisible(wnd));
  EXPECT_TRUE(IsWindowShown(wnd));
}

// The keep-hidden timer walks entries that a tray menu may free: nothing the walk calls may
// handle a send (a tray click) in the middle of it.
TEST(HiddenAppInfo, HideVisibleAndAnyVisibleHandleNoSendThatArrives) {
  HelperProcess helper = Host({"visible|One", "visible|Two"});
  std::unique_ptr<THiddenAppInfo> entry(THiddenAppInfo::CreateForWindows(
      {Id(helper.Window(0)), Id(helper.Window(1))}, helper.Pid(), "actionhost.exe"));
  actions_test::SendCatcher click;
  click.QueueSend();
  EXPECT_TRUE(entry->AnyVisible());
  entry->HideVisible();
  EXPECT_FALSE(entry->AnyVisible());
  EXPECT_EQ(click.Handled, 0);
  EXPECT_TRUE(WaitUntil([&] { return click.Handled == 1; }));
  EXPECT_TRUE(Hides(helper.Window(0)) && Hides(helper.Window(1)));
}

TEST(HiddenAppInfo, EmptyAndDestroyedWindowsAreNotVisible) {
  std::unique_ptr<THiddenAppInfo> empty(THiddenAppInfo::CreateForWindows({}, 1, ""));
  EXPECT_FALSE(empty->AnyVisible());
  empty->HideVisible();

  HelperProcess helper = Host({"visible|Gone"});
  std::unique_ptr<THiddenAppInfo> gone(THiddenAppInfo::CreateForWindow(helper.Window(0), helper.Pid(), ""));
  ASSERT_TRUE(gone->AnyVisible());
  helper.End();
  EXPECT_FALSE(gone->AnyVisible());
  gone->HideVisible();  // a stale handle is passed over
}

TEST(HiddenAppInfo, TheDesktopsProgmanWindowGetsNoExceptionHere) {
  // Stands in for the shell's desktop window, which is the one FindWindowA would find.
  HelperProcess desktop = Host({"visible|Program Manager|Progman"});
  std::unique_ptr<THiddenAppInfo> entry(THiddenAppInfo::CreateForWindow(desktop.Window(0), desktop.Pid(), ""));
  EXPECT_TRUE(entry->AnyVisible());
  entry->HideVisible();
  EXPECT_TRUE(Hides(desktop.Window(0)));
}

TEST(OwnedObjectStack, LastInFirstOutWithTheOldestAtIndexZero) {
  THiddenAppInfo a({}, 1, "a"), b({}, 2, "b"), c({}, 3, "c");
  TOwnedObjectStack stack;
  EXPECT_EQ(stack.Count(), 0);
  stack.Push(&a);
  stack.Push(&b);
  stack.Push(&c);
  EXPECT_EQ(stack.Count(), 3);
  EXPECT_EQ(stack[0], &a);
  EXPECT_EQ(stack[2], &c);
  EXPECT_EQ(stack.Peek(), &c);
  EXPECT_EQ(stack.Count(), 3);
  EXPECT_EQ(stack.Pop(), &c);
  EXPECT_EQ(stack.Pop(), &b);
  EXPECT_EQ(stack.Pop(), &a);
  EXPECT_EQ(stack.Count(), 0);
}

TEST(OwnedObjectStack, DeleteMovesTheUpperEntriesDownAndFreesNothing) {
  auto a = std::make_unique<THiddenAppInfo>(TIntegerDynArray{}, 1, "a");
  auto b = std::make_unique<THiddenAppInfo>(TIntegerDynArray{}, 2, "b");
  auto c = std::make_unique<THiddenAppInfo>(TIntegerDynArray{}, 3, "c");
  {
    TOwnedObjectStack stack;
    stack.Push(a.get());
    stack.Push(b.get());
    stack.Push(c.get());
    stack.Delete(1);
    ASSERT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack[0], a.get());
    EXPECT_EQ(stack[1], c.get());
    stack.Delete(5);  // outside the stack: nothing happens
    EXPECT_EQ(stack.Count(), 2);
  }
  // The stack is gone, the entries are the caller's and still whole.
  EXPECT_EQ(b->ExeName, "b");
  EXPECT_EQ(a->ProcessId, 1u);
  EXPECT_EQ(c->ExeName, "c");
}

}  // namespace
