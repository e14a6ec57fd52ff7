// Window lists of real windows in a helper process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Fixtures.h"
#include "HookActions.h"
#include "HookRecord.h"
#include "JCLUtils.h"
#include "WinAPIUtils.h"

namespace {

using fixtures::HelperProcess;

std::int32_t Id(HWND wnd) { return static_cast<std::int32_t>(Handle32(wnd)); }

// The entries of the list that are windows of the helper, in list order.
std::vector<std::string> TitlesOf(const TWinRecArray& list, const HelperProcess& helper) {
  std::vector<std::string> titles;
  for (const TWinRec& rec : list) {
    if (std::find(helper.Windows().begin(), helper.Windows().end(), rec.Wnd) != helper.Windows().end())
      titles.push_back(rec.Title);
  }
  return titles;
}

// The list once it holds `count` windows of the helper and two walks agree: Wine settles
// the activation of new windows late, and a window that moves in Z order during a walk
// cuts the walk short.
TWinRecArray ListedWithHelper(const HelperProcess& helper, size_t count, HWND main = nullptr, HWND app = nullptr) {
  TWinRecArray list{{nullptr, "replaced"}}, previous;
  const auto handles = [](const TWinRecArray& l) {
    std::vector<HWND> h;
    for (const TWinRec& rec : l) h.push_back(rec.Wnd);
    return h;
  };
  fixtures::WaitUntil([&] {
    previous = std::move(list);
    GetTopLevelWindows(list, main, app);
    return TitlesOf(list, helper).size() >= count && handles(list) == handles(previous);
  });
  return list;
}

bool Above(HWND upper, HWND lower) {
  for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
    if (w == lower) return true;
  return false;
}

// One of each kind of top-level window; the numbers are the indexes used below.
class ProcessWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    helper_ = HelperProcess::WinHost({
        "visible|Main",            // 0
        "owned|Dialog||0",         // 1
        "tool|Tool",               // 2
        "noactivate|NoActivate",   // 3
        "hidden|Hidden",           // 4
        "child|Child||0",          // 5
        "popup|Popup",             // 6
        "tool|OwnedTool||0",       // 7
    });
    ASSERT_EQ(helper_.Windows().size(), 8u);
  }
  HWND W(size_t i) const { return helper_.Window(i); }
  HelperProcess helper_;
};

TEST_F(ProcessWindows, EnumProcessWindowsGivesEveryVisibleTopLevelWindowInZOrder) {
  TIntegerDynArray windows{12345};  // replaced, not appended to
  EnumProcessWindows(helper_.Pid(), windows);

  TIntegerDynArray expected;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    for (size_t i : {0, 1, 2, 3, 6, 7})
      if (w == W(i)) expected.push_back(Id(w));
  }
  ASSERT_EQ(expected.size(), 6u);
  EXPECT_EQ(windows, expected);
}

TEST_F(ProcessWindows, EnumProcessAppWindowsLeavesOutOwnedToolAndNoActivateWindows) {
  TIntegerDynArray windows{12345};
  EnumProcessAppWindows(helper_.Pid(), windows);
  std::sort(windows.begin(), windows.end());
  TIntegerDynArray expected{Id(W(0)), Id(W(6))};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(windows, expected);
}

TEST_F(ProcessWindows, IsAppWindowByKind) {
  const struct {
    size_t index;
    bool app;
  } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true}, {5, false}, {6, true}, {7, false}};
  for (const auto& c : cases) EXPECT_EQ(IsAppWindow(W(c.index)), c.app) << "window " << c.index;
}

TEST(ProcessWindowsEmpty, AProcessWithoutVisibleWindowsGivesEmptyLists) {
  HelperProcess helper = HelperProcess::WinHost({"hidden|Nothing to see", "hidden|Nor here"});
  TIntegerDynArray windows{1}, appWindows{1};
  EnumProcessWindows(helper.Pid(), windows);
  EnumProcessAppWindows(helper.Pid(), appWindows);
  EXPECT_TRUE(windows.empty());
  EXPECT_TRUE(appWindows.empty());
}

TEST(HideShow, TheProgmanWindowIsNeverHiddenOrShown) {
  HelperProcess helper =
      HelperProcess::WinHost({"visible|One", "visible|Program Manager|Progman", "visible|Two", "hidden|Three"});
  ASSERT_EQ(FindWindowA("Progman", nullptr), helper.Window(1));
  const TIntegerDynArray all{Id(helper.Window(0)), Id(helper.Window(1)), Id(helper.Window(2))};

  // Another program's windows change when it gets to them, in the order they were asked:
  // once the last one has changed, "Progman" would have too.
  const auto becomes = [&](size_t i, bool visible) {
    return fixtures::WaitUntil([&] { return (IsWindowVisible(helper.Window(i)) != FALSE) == visible; });
  };
  EXPECT_TRUE(SetWindowsHidden(all));
  EXPECT_TRUE(becomes(0, false));
  EXPECT_TRUE(becomes(2, false));
  EXPECT_TRUE(IsWindowVisible(helper.Window(1)));

  ShowWindow(helper.Window(1), SW_HIDE);
  SetWindowsShown(all);
  EXPECT_TRUE(becomes(0, true));
  EXPECT_TRUE(becomes(2, true));
  EXPECT_FALSE(IsWindowVisible(helper.Window(1)));
  EXPECT_FALSE(IsWindowVisible(helper.Window(3)));
}

TEST(HideShow, EmptyListsAndStaleHandlesChangeNothing) {
  HelperProcess helper = HelperProcess::WinHost({"visible|Stays"});
  EXPECT_TRUE(SetWindowsHidden({}));
  SetWindowsShown({});
  HelperProcess gone = HelperProcess::WinHost({"visible|Gone"});
  const std::int32_t stale = Id(gone.Window());
  gone.End();
  EXPECT_TRUE(SetWindowsHidden({stale}));
  SetWindowsShown({stale});
  EXPECT_TRUE(IsWindowVisible(helper.Window()));
}

TEST(TopLevelWindows, ListsOnlyTitledUnownedApplicationWindows) {
  const std::string longTitle(200, 'L');
  HelperProcess helper = HelperProcess::WinHost({
      "visible|Listed",                       // 0
      "visible|",                             // 1 no title
      "hidden|Hidden",                        // 2
      "owned|Owned||0",                       // 3
      "tool|Tool",                            // 4
      "noactivate|NoActivate",                // 5
      "visible|Program Manager|NotProgman",   // 6
      "visible|The application window",       // 7
      "visible|" + longTitle,                 // 8
      "visible|program manager",              // 9 the test is case-sensitive
  });
  ASSERT_EQ(helper.Windows().size(), 10u);
  const TWinRecArray list = ListedWithHelper(helper, 3, helper.Window(0), helper.Window(7));
  EXPECT_EQ(TitlesOf(list, helper), (std::vector<std::string>{longTitle, "Listed", "program manager"}));
  for (const TWinRec& rec : list) EXPECT_NE(rec.Wnd, nullptr);
}

TEST(TopLevelWindows, SortsByTitleOrdinallyWithTheExchangeSortsOrderForEqualTitles) {
  HelperProcess helper = HelperProcess::WinHost(
      {"visible|Editor", "visible|Mail", "visible|Mail", "visible|beta", "visible|alpha", "visible|Alpha"});
  ASSERT_EQ(helper.Windows().size(), 6u);
  // Each window above the one before it, so the second Mail lies above the first. Shown in
  // turn they end so, but Wine settles their activation late and may raise an earlier one
  // again: they are stacked so until a walk finds them so before and after.
  const auto stacked = [&] {
    for (size_t i = 1; i < helper.Windows().size(); ++i)
      if (!Above(helper.Window(i), helper.Window(i - 1))) return false;
    return true;
  };
  TWinRecArray list;
  ASSERT_TRUE(fixtures::WaitUntil([&] {
    if (!stacked()) {
      for (HWND w : helper.Windows()) SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return false;
    }
    list = ListedWithHelper(helper, 6);
    return stacked();
  })) << "the windows do not stay in the order they were stacked in";
  std::vector<HWND> order;
  for (const TWinRec& rec : list)
    if (std::find(helper.Windows().begin(), helper.Windows().end(), rec.Wnd) != helper.Windows().end())
      order.push_back(rec.Wnd);
  const std::vector<HWND> expected{helper.Window(5), helper.Window(0), helper.Window(1),
                                   helper.Window(2), helper.Window(4), helper.Window(3)};
  EXPECT_EQ(order, expected);  // Alpha, Editor, Mail (lower), Mail (upper), alpha, beta
}

TEST(TopLevelWindows, TitlesAreCutAt255AndCaptionsAt127) {
  const std::string title(300, 'x');
  const std::string title200(200, 'y');
  HelperProcess helper = HelperProcess::WinHost({"visible|" + title, "visible|" + title200});
  const auto titles = TitlesOf(ListedWithHelper(helper, 2), helper);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0], std::string(255, 'x'));
  EXPECT_EQ(titles[1], title200);
  EXPECT_EQ(WindowCaptionText(helper.Window(1)), std::string(127, 'y'));
  EXPECT_EQ(WindowCaptionText(helper.Window(0)), std::string(127, 'x'));
}

TEST(WindowCaptionText, ShortAndMissingTitles) {
  HelperProcess helper = HelperProcess::WinHost({"visible|Short one", "visible|"});
  EXPECT_EQ(WindowCaptionText(helper.Window(0)), "Short one");
  EXPECT_EQ(WindowCaptionText(helper.Window(1)), "");
  const HWND stale = helper.Window(0);
  helper.End();
  EXPECT_EQ(WindowCaptionText(stale), "");
}

TEST(GetWindowClassName, TheRegisteredNameWholeOrEmpty) {
  const std::string longClass(200, 'C');
  HelperProcess helper = HelperProcess::WinHost({"visible|Classy|VelmoraTestClass", "hidden|Long|" + longClass});
  EXPECT_EQ(GetWindowClassName(helper.Window(0)), "VelmoraTestClass");
  EXPECT_EQ(GetWindowClassName(helper.Window(1)), longClass);
  const HWND stale = helper.Window(0);
  helper.End();
  EXPECT_EQ(GetWindowClassName(stale), "");
}

}  // namespace
