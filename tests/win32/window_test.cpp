// The Win32 window in this process, with scripted runs in place of the
// repair: its geometry, how it maps the progress display onto its controls,
// and clicks, closes and failures through the real message queue. What the
// window does with them is RepairWindow's, tested once for every build in
// tests/ui/core/repair_window_test.cpp.
#include <windows.h>
#include <commctrl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frm_repair_indexes.h"
#include "layout.h"
#include "resource.h"
#include "shared/wide_text.h"

namespace win32 {
namespace {

using testing::HasSubstr;

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A control's rectangle in its dialog's client coordinates.
PixelRect ControlRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

struct Report {
  std::wstring title;
  std::wstring text;
};

// The window, with the parts a test looks at made reachable.
class TestWindow : public FrmRepairIndexes {
 public:
  using FrmRepairIndexes::FrmRepairIndexes;
  using FrmRepairIndexes::Bar;
  using FrmRepairIndexes::IndexNameText;
  HWND Control(int id) const { return GetDlgItem(Handle(), id); }
  int BarPosition() const { return static_cast<int>(SendMessageW(Control(IDC_PRG_BAR), PBM_GETPOS, 0, 0)); }
  int BarHigh() const { return static_cast<int>(SendMessageW(Control(IDC_PRG_BAR), PBM_GETRANGE, FALSE, 0)); }
  int BarWidth() const {
    RECT r{};
    GetClientRect(Control(IDC_PRG_BAR), &r);
    return r.right;
  }
};

TEST(Win32Layout, ScaleToDpiScalesEdgesRoundingHalfAwayFromZero) {
  struct Case {
    int dpi;
    PixelRect in, out;
  };
  const Case cases[] = {
      {96, {48, 80, 89, 25}, {48, 80, 89, 25}},
      // 150 %: the edges 48 -> 72 and 137 -> 205.5 -> 206: 134 wide, not 133.5 rounded from the width.
      {144, {48, 80, 89, 25}, {72, 120, 134, 38}},
      {144, kClientRect, {0, 0, 278, 219}},
      // 125 %: the bar's right edge 183 -> 228.75 -> 229 stays inside the client width 185 -> 231.
      {120, {0, 120, 183, 25}, {0, 150, 229, 31}},
      {192, {8, 32, 169, 25}, {16, 64, 338, 50}},
      {144, {-1, -1, 2, 2}, {-2, -2, 4, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleToDpi(c.in, c.dpi), c.out) << c.dpi << " dpi";
}

class Win32WindowTest : public testing::Test {
 protected:
  using Step = std::function<void(int run, ProgressView& view)>;

  void Script(Step step) { step_ = std::move(step); }
  void PostClick() { PostMessageW(window.Control(IDC_CMD_START), BM_CLICK, 0, 0); }
  void PostClose() { PostMessageW(window.Handle(), WM_CLOSE, 0, 0); }

  // Clicks the button once the message loop runs, runs the loop to its end:
  // the exit status, and what went to standard error.
  std::pair<int, std::string> ClickAndRunProgram() {
    PostClick();
    testing::internal::CaptureStderr();
    const int status = window.Exec(SW_SHOWNORMAL);
    return {status, testing::internal::GetCapturedStderr()};
  }

  std::vector<std::string> log;
  std::vector<Report> reports;
  std::function<void()> while_reporting;
  TestWindow window{
      [this](ProgressView& view) {
        const int run = ++runs;
        log.push_back(std::to_string(run) + " begin");
        if (step_) step_(run, view);
        log.push_back(std::to_string(run) + " end");
      },
      [this](HWND, const std::wstring& title, const std::wstring& text) {
        reports.push_back({title, text});
        if (while_reporting) while_reporting();
      }};
  ProgressView& view = window;
  int runs = 0;

 private:
  Step step_;
};

TEST_F(Win32WindowTest, OpensWithTheFormsClientAreaControlsAndTexts) {
  ShowWindow(window.Handle(), SW_SHOWNORMAL);
  HWND hwnd = window.Handle();
  ASSERT_EQ(GetDpiForWindow(hwnd), 96u) << "the layout below is the one at 96 dpi";
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 185);
  EXPECT_EQ(client.bottom, 146);
  for (const ControlPlace& place : kControlPlaces) EXPECT_EQ(ControlRect(hwnd, place.id), place.rect) << place.id;

  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), DWORD{WS_CAPTION | WS_SYSMENU}) << "a caption with the close box";
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u) << "fixed size, no minimize or maximize";
  EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0) << "the program icon";

  EXPECT_EQ(WindowText(hwnd), L"Repair indexes");
  EXPECT_EQ(WindowText(window.Control(IDC_CMD_START)), L"Repareer");
  EXPECT_EQ(WindowText(window.Control(IDC_LBL_TEXT)), L"Bezig met repareren van index:");
  EXPECT_EQ(WindowText(window.Control(IDC_LBL_INDEX_NAME)), L"");
  EXPECT_EQ(GetWindowLongPtrW(window.Control(IDC_LBL_INDEX_NAME), GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
  // The range 0 to 100 at 0: empty, drawn one step per pixel of the bar.
  EXPECT_EQ(window.Bar().Max(), 100.0f);
  EXPECT_EQ(window.BarHigh(), window.BarWidth());
  EXPECT_EQ(window.BarPosition(), 0);
}

TEST_F(Win32WindowTest, LabelShowsTextAsGivenAndReadsItBack) {
  for (const char* text : {"tblDossierDbRelation", "Alles afgehandeld", "Dossier \xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80"}) {
    view.ShowIndexName(text);
    EXPECT_EQ(WindowText(window.Control(IDC_LBL_INDEX_NAME)), WideFromUtf8(text));
    EXPECT_EQ(window.IndexNameText(), text);
  }
  EXPECT_EQ(WindowText(window.Control(IDC_LBL_INDEX_NAME)), L"Dossier \u00e9\u20ac \U0001F600");
}

TEST_F(Win32WindowTest, BarControlShowsTheStepTheFloatBarDraws) {
  const int steps = window.BarWidth();
  view.SetProgressRange(4);
  EXPECT_EQ(window.BarPosition(), 0);
  view.AdvanceProgress();  // the first move is drawn at once
  EXPECT_EQ(window.BarPosition(), steps / 4);
  for (int i = 0; i < 3; ++i) {
    view.AdvanceProgress();  // within the paint interval: drawn later, or when full
    EXPECT_EQ(window.BarPosition(), window.Bar().DrawnStep());
  }
  EXPECT_EQ(window.BarPosition(), steps) << "full once Value reaches Max";
  view.ResetProgress();
  EXPECT_EQ(window.BarPosition(), 0);
  EXPECT_EQ(window.Bar().Max(), 1.0f);
}

TEST_F(Win32WindowTest, AClickWaitingAtPumpEventsRunsACompleteNestedRunThere) {
  Script([&](int run, ProgressView& v) {
    if (run == 1) PostClick();
    v.PumpEvents();
  });
  PostClick();
  MSG msg{};
  while (runs == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 begin", "2 end", "1 end"}));
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(IsWindowEnabled(window.Control(IDC_CMD_START))) << "the button stays enabled";
}

TEST_F(Win32WindowTest, ClosingStopsEveryRunAtItsPumpEventsAndEndsTheProgram) {
  Script([&](int run, ProgressView& v) {
    if (run == 1) PostClick();
    if (run == 2) {
      PostClose();
      PostClick();  // handled after the close: must run nothing
    }
    v.ShowIndexName("tblDocument");
    v.PumpEvents();
  });
  const auto [status, err] = ClickAndRunProgram();

  EXPECT_EQ(status, ui::RepairWindow::kStatusStopped);
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 begin"}));
  EXPECT_FALSE(IsWindowVisible(window.Handle()));
  EXPECT_TRUE(reports.empty());
  EXPECT_THAT(err, HasSubstr("the repair stopped before it was done"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// During a long table (rows walked with AdvanceProgress only) the window
// answers messages another thread sends it, within a second and never
// judged hung, but takes no click and no close: those wait for the next
// PumpEvents, where the click runs its nested run and the close stops both.
TEST_F(Win32WindowTest, DuringATableTheWindowAnswersSentMessagesButClicksAndClosesWaitForPumpEvents) {
  std::atomic<int> answered{0};
  std::atomic<int> hung{0};
  std::atomic<long long> slowest_ms{0};
  std::atomic<bool> asked{false};
  int runs_after_table = 0;
  bool visible_after_table = false;
  Script([&](int run, ProgressView& v) {
    if (run != 1) return;
    PostClick();
    PostClose();
    v.ShowIndexName("tblDocument");
    v.SetProgressRange(1000000);
    const HWND hwnd = window.Handle();
    std::thread other([&, hwnd] {
      for (int i = 0; i < 5; ++i) {
        Sleep(100);
        const auto start = std::chrono::steady_clock::now();
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0) ++answered;
        if (IsHungAppWindow(hwnd)) ++hung;
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start).count();
        if (ms > slowest_ms) slowest_ms = ms;
      }
      asked = true;
    });
    // The table lasts until the other thread is done asking.
    while (!asked) v.AdvanceProgress();
    other.join();
    runs_after_table = runs;
    visible_after_table = IsWindowVisible(hwnd) != 0;
    v.PumpEvents();
  });
  const auto [status, err] = ClickAndRunProgram();

  EXPECT_EQ(answered, 5);
  EXPECT_EQ(hung, 0);
  EXPECT_LT(slowest_ms, 1000);
  EXPECT_EQ(runs_after_table, 1) << "a click was taken during the table";
  EXPECT_TRUE(visible_after_table) << "a close was taken during the table";
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 begin", "2 end"}));
  EXPECT_EQ(status, ui::RepairWindow::kStatusStopped);
  EXPECT_THAT(err, HasSubstr("the repair stopped before it was done"));
}

TEST_F(Win32WindowTest, ClosingAtTheFinishStopsNothing) {
  Script([&](int, ProgressView& v) {
    v.ShowIndexName("Alles afgehandeld");
    v.ResetProgress();
    PostClose();
    v.PumpEvents();
  });
  const auto [status, err] = ClickAndRunProgram();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "1 end"}));
  EXPECT_THAT(err, testing::Not(HasSubstr("the repair stopped before it was done"))) << err;
}

// What the Restart Manager asks of a program an installer replaces, once
// during a run (a nested one) and once after it, from the message loop.
LRESULT g_close_answer_after_the_run = -1;

void CALLBACK AskToCloseForAnUpgrade(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  g_close_answer_after_the_run = SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
  SendMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
}

TEST_F(Win32WindowTest, AskedToCloseForAnUpgradeItRefusesDuringARunAndEndsAfterIt) {
  LRESULT during = -1;
  Script([&](int run, ProgressView& v) {
    if (run == 1) PostClick();
    v.ShowIndexName("tblDocument");
    v.PumpEvents();
    if (run == 2) during = SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    v.ShowIndexName("Alles afgehandeld");
    v.PumpEvents();
    if (run == 1) SetTimer(window.Handle(), 1, 10, AskToCloseForAnUpgrade);
  });
  const auto [status, err] = ClickAndRunProgram();

  EXPECT_EQ(during, FALSE) << "agreed to close during a run";
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 begin", "2 end", "1 end"})) << "a run was cut short";
  EXPECT_EQ(g_close_answer_after_the_run, TRUE) << "refused to close with no run";
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(IsWindowVisible(window.Handle()));
  EXPECT_THAT(err, testing::Not(HasSubstr("the repair stopped before it was done"))) << err;
}

TEST_F(Win32WindowTest, AFailureInANestedRunIsReportedOnceAndEndsTheProgramWithStatusOne) {
  const std::string what = "Open of the record set on tblDossier failed: [42S02] [driver] no such table";
  Script([&](int run, ProgressView& v) {
    if (run == 1) {
      PostClick();
      v.PumpEvents();
      return;
    }
    v.ShowIndexName("tblDossierRelations");
    throw std::runtime_error(what);
  });
  // A click delivered while the box is up runs nothing.
  while_reporting = [&] {
    PostClick();
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) DispatchMessageW(&msg);
  };
  const auto [status, err] = ClickAndRunProgram();

  EXPECT_EQ(status, 1);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "1 end"), 0) << "no run carries on";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].title, L"KelvarinRepairIndexes");
  EXPECT_THAT(Utf8FromWide(reports[0].text), HasSubstr(what));
  EXPECT_THAT(Utf8FromWide(reports[0].text), HasSubstr("table 5 of 11 (tblDossierRelations)"));
  EXPECT_THAT(err, HasSubstr(Utf8FromWide(reports[0].text)));
}

// The text of the error box's edit control, its line breaks as the report's.
std::wstring BoxText(HWND box) {
  std::wstring text = WindowText(GetDlgItem(box, IDC_FAILURE_TEXT));
  text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
  return text;
}

TEST(Win32FailureBox, IsAnErrorBoxThatStaysUpWhileTheProgramIsAlreadyEnding) {
  const std::wstring text = L"Het repareren is afgebroken door een fout: \u00e9\u20ac";
  std::atomic<bool> seen{false};
  std::atomic<bool> ended{false};
  std::wstring shown;
  // The operator: finds the box, reads it, presses OK; gives up once the
  // program has ended without one.
  std::thread operator_thread([&] {
    while (!seen && !ended) {
      if (HWND box = FindWindowW(L"#32770", L"KelvarinRepairIndexes"); box != nullptr && IsWindowVisible(box)) {
        shown = BoxText(box);
        seen = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
      Sleep(50);
    }
  });
  TestWindow window([&](ProgressView&) {
    PostQuitMessage(0);  // e.g. a close that a nested run already saw
    throw std::runtime_error(Utf8FromWide(text));
  });
  PostMessageW(GetDlgItem(window.Handle(), IDC_CMD_START), BM_CLICK, 0, 0);
  testing::internal::CaptureStderr();
  const int status = window.Exec(SW_SHOWNORMAL);
  ended = true;
  testing::internal::GetCapturedStderr();
  operator_thread.join();

  EXPECT_TRUE(seen) << "no error box \"KelvarinRepairIndexes\" was shown";
  EXPECT_EQ(status, 1);
  EXPECT_NE(shown.find(text), std::wstring::npos);
}

// What the operator finds in the box while it is up.
struct SeenBox {
  bool seen = false;
  bool dismissed_by_key = false;
  RECT window{};
  RECT work{};
  RECT ok{};
  LONG_PTR text_style = 0;
  std::wstring text;
  bool focus_on_ok = false;
  bool has_icon = false;
};

// Shows the box over owner; the operator reads it, then presses key on the
// control that has the focus (OK after 5 s if the key did not close it).
SeenBox ShowAndDismiss(HWND owner, const std::wstring& text, WPARAM key) {
  SeenBox seen;
  std::atomic<bool> done{false};
  std::thread operator_thread([&] {
    for (int i = 0; i < 400 && !done && !seen.seen; ++i, Sleep(25)) {
      HWND box = FindWindowW(L"#32770", L"KelvarinRepairIndexes");
      if (box == nullptr || !IsWindowVisible(box)) continue;
      seen.seen = true;
      GetWindowRect(box, &seen.window);
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor);
      seen.work = monitor.rcWork;
      GetWindowRect(GetDlgItem(box, IDOK), &seen.ok);
      seen.text_style = GetWindowLongPtrW(GetDlgItem(box, IDC_FAILURE_TEXT), GWL_STYLE);
      seen.text = BoxText(box);
      seen.has_icon = SendMessageW(GetDlgItem(box, IDC_FAILURE_ICON), STM_GETICON, 0, 0) != 0;
      GUITHREADINFO info{};
      info.cbSize = sizeof info;
      GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info);
      seen.focus_on_ok = info.hwndFocus == GetDlgItem(box, IDOK);
      PostMessageW(info.hwndFocus, WM_KEYDOWN, key, 1);
      PostMessageW(info.hwndFocus, WM_KEYUP, key, 0xC0000001);
      for (int j = 0; j < 200 && IsWindow(box) && IsWindowVisible(box); ++j) Sleep(25);
      seen.dismissed_by_key = !IsWindow(box) || !IsWindowVisible(box);
      if (!seen.dismissed_by_key) PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  });
  ShowFailureBox(owner, L"KelvarinRepairIndexes", text);
  done = true;
  operator_thread.join();
  return seen;
}

// A text without its line breaks.
std::wstring Unbroken(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'\n'), text.end());
  return text;
}

std::wstring Repeat(const std::wstring& piece, std::size_t length) {
  std::wstring text;
  while (text.size() < length) text += piece;
  text.resize(length);
  return text;
}

// On whatever screen the test runs on (ctest runs it at 640x480, 800x600 and
// 1024x768): the box lies on the work area, title bar and OK button
// included, and a long text wraps and scrolls inside it, whole.
TEST(Win32FailureBox, LiesOnTheWorkAreaWithLongTextWrappedAndScrolledInside) {
  struct Case {
    const char* name;
    std::wstring message;
    WPARAM key;
    int scrolls;  // 1 a scroll bar, 0 none, -1 as the screen's height gives
  };
  const Case cases[] = {
      {"one word of 5,000 ASCII characters", Repeat(L"abcdefghij0123456789", 5000), VK_RETURN, 1},
      {"5,000 characters of words", Repeat(L"fout ", 5000), VK_ESCAPE, -1},
      {"one word of 5,000 non-ASCII characters", Repeat(L"\u00dcn\u00efc\u00f8d\u00e9\u2713fout", 5000), VK_RETURN, 1},
      {"a short report", L"no such table: tblDocument", VK_ESCAPE, 0},
  };
  TestWindow window([](ProgressView&) {});
  ShowWindow(window.Handle(), SW_SHOWNORMAL);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring text = L"Het repareren is afgebroken door een fout.\n\nDe fout: " + c.message +
                              L"\n\nDe rijen die voor de fout gerepareerd zijn, blijven opgeslagen.";
    const SeenBox seen = ShowAndDismiss(window.Handle(), text, c.key);
    ASSERT_TRUE(seen.seen) << "no error box \"KelvarinRepairIndexes\" was shown";
    EXPECT_TRUE(seen.dismissed_by_key) << "the key did not close the box";
    const RECT& w = seen.window;
    const RECT& work = seen.work;
    EXPECT_TRUE(w.left >= work.left && w.top >= work.top && w.right <= work.right && w.bottom <= work.bottom)
        << "box " << w.left << "," << w.top << " - " << w.right << "," << w.bottom << " on the work area "
        << work.right - work.left << "x" << work.bottom - work.top;
    EXPECT_TRUE(seen.ok.left >= w.left && seen.ok.right <= w.right && seen.ok.bottom <= w.bottom && seen.ok.top > w.top)
        << "the OK button lies in the box";
    EXPECT_GE(w.right - w.left, 300);
    EXPECT_TRUE(seen.focus_on_ok);
    EXPECT_TRUE(seen.has_icon);
    // The whole text, uncut; long words broken into lines.
    EXPECT_EQ(Unbroken(seen.text), Unbroken(text));
    EXPECT_EQ(seen.text_style & (ES_AUTOHSCROLL | WS_HSCROLL), 0) << "lines wrap: nothing to the right";
    if (c.scrolls >= 0) {
      EXPECT_EQ((seen.text_style & WS_VSCROLL) != 0, c.scrolls == 1);
    }
    EXPECT_NE(seen.text_style & ES_READONLY, 0);
  }
}

}  // namespace
}  // namespace win32
