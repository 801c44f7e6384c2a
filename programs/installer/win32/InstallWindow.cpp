// The progress window of VXInstall: the package's name, the target
// directory, a progress bar, the entry being installed and a Cancel button;
// at the end the closing message and a Close button.
//
// Two threads meet here. The installing thread calls the TInstallUi
// operations; the window lives on a thread of its own, started by Begin,
// which creates it and runs its message loop, so the window stays alive
// while files are written. What the installing thread reports goes into
// one record under a lock (TShared); the window thread is told by a
// private posted message, at most one of which is ever waiting, and redraws
// at most once per kRedrawInterval however often Progress is called. No
// call of the installing thread waits for the window except Begin (until
// the window exists) and Finish (until the user has closed it).
//
// Plain Win32 and the common controls (version 6, through the program's
// manifest), wide calls throughout: texts are UTF-8 inside the program and
// converted at each call. The layout is in pixels at 96 DPI, scaled by the
// window's DPI, and redone when the window moves to a monitor of another
// DPI; the font is the system's message font at that DPI.
#include <windows.h>
#include <shellapi.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/Threads.h"
#include "platform/win32/WideText.h"
#include "programs/installer/InstallUi.h"
#include "programs/installer/InstallerStrings.h"
#include "programs/installer/ProgressScale.h"

namespace zki {

namespace {

// Private messages to the window.
constexpr UINT kShowProgressMessage = WM_APP + 1;  // TShared's progress has changed
constexpr UINT kShowFinishMessage = WM_APP + 2;    // TShared holds the closing message
constexpr UINT kCloseMessage = WM_APP + 3;         // the TInstallUi is going away

// After a redraw, the next waits this long, so that a flood of Progress
// calls costs the window at most 25 redraws a second.
constexpr UINT_PTR kRedrawTimer = 1;
constexpr UINT kRedrawInterval = 40;  // milliseconds

// The one button: Cancel, then Close. Escape sends its ID, as in a dialog.
constexpr int kButtonId = IDCANCEL;

constexpr wchar_t kWindowClassName[] = L"ZkiInstallProgressWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

// The layout, in pixels at 96 DPI.
constexpr int kBaseDpi = 96;
constexpr int kMargin = 12;            // around the contents
constexpr int kClientWidth = 480;      // the window's inside
constexpr int kSectionGap = 12;        // between the blocks of the window
constexpr int kRowGap = 8;             // between the progress bar and the line under it
constexpr int kCaptionGap = 6;         // between a caption and its text
constexpr int kProgressHeight = 18;
constexpr int kButtonMinWidth = 88;
constexpr int kButtonMinHeight = 26;
constexpr int kButtonTextPadding = 24;  // around the widest button text
constexpr int kMessageMaxLines = 12;    // a longer message is cut

// The fallback font when the system names none: 9 points.
constexpr int kFallbackFontPoints = 9;

// What both threads see, under lock.
struct TShared {
    enum class TPhase { Idle, Starting, Open, Closed };

    zki::TLock lock;
    zki::TCondition changed;  // phase changes
    TPhase phase = TPhase::Idle;
    HWND window = nullptr;            // while Open
    bool uninstall = false;           // set before the window's thread starts

    int64_t done = 0;
    int64_t total = 0;
    std::string file;
    bool progressChanged = false;     // since the window last took it
    bool windowTold = false;          // a progress message waits, or a redraw is due

    bool succeeded = false;
    std::string message;              // the closing message, once finished

    std::atomic<bool> cancelRequested{false};
};

// A text for the system: UTF-8 as it should be; other bytes, which the
// program's texts should never hold, are shown as Windows-1252 rather than
// not at all.
std::wstring WideLabel(const std::string& text)
{
    try {
        return WideFromText(text);
    } catch (const EInvalidText&) {
        return WideFromText(Utf8FromWindows1252(text));
    }
}

// The user32 calls of Windows 10 (1607) for per-monitor DPI, looked up at
// run time so that the program still starts on older systems.
struct TDpiCalls {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

    TGetDpiForWindow GetDpiForWindow = nullptr;
    TSystemParametersInfoForDpi SystemParametersInfoForDpi = nullptr;
    TAdjustWindowRectExForDpi AdjustWindowRectExForDpi = nullptr;

    TDpiCalls()
    {
        const HMODULE user = GetModuleHandleW(L"user32.dll");
        if (!user) return;
        Find(user, "GetDpiForWindow", GetDpiForWindow);
        Find(user, "SystemParametersInfoForDpi", SystemParametersInfoForDpi);
        Find(user, "AdjustWindowRectExForDpi", AdjustWindowRectExForDpi);
    }

    template <typename TFunction>
    static void Find(HMODULE module, const char* name, TFunction& function)
    {
        function = reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

// The DPI that the whole screen is drawn at (what a system-aware program
// sees), 96 when the screen does not say.
UINT SystemDpi()
{
    const HDC screen = GetDC(nullptr);
    if (!screen) return kBaseDpi;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

// The system's message font at dpi, bold or not.
HFONT CreateMessageFont(const TDpiCalls& calls, UINT dpi, bool bold)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    bool found = calls.SystemParametersInfoForDpi &&
                 calls.SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi);
    if (!found && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        // Given at the system's DPI: scaled to the window's.
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                                static_cast<int>(SystemDpi()));
        found = true;
    }
    LOGFONTW font = metrics.lfMessageFont;
    if (!found) {
        font = LOGFONTW{};
        font.lfHeight = -MulDiv(kFallbackFontPoints, static_cast<int>(dpi), 72);
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfQuality = CLEARTYPE_QUALITY;
        lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    }
    if (bold) font.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&font);
}

// The width of text and the height of a line in font.
struct TTextMeasure {
    explicit TTextMeasure(HWND window, HFONT font) : window_(window), dc_(GetDC(window))
    {
        previous_ = SelectObject(dc_, font);
    }
    ~TTextMeasure()
    {
        SelectObject(dc_, previous_);
        ReleaseDC(window_, dc_);
    }
    TTextMeasure(const TTextMeasure&) = delete;
    TTextMeasure& operator=(const TTextMeasure&) = delete;

    HDC Dc() const { return dc_; }
    int Width(const std::string& text) const
    {
        const std::wstring wide = WideLabel(text);
        SIZE size{};
        GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
        return size.cx;
    }
    int LineHeight() const
    {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc_, &metrics);
        return metrics.tmHeight;
    }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ previous_;
};

// The window, on its own thread: everything here runs on that thread.
class TProgressWindow {
public:
    TProgressWindow(TShared& shared, std::string packageName, std::string targetDirectory)
        : shared_(shared), packageName_(std::move(packageName)), targetDirectory_(std::move(targetDirectory))
    {
    }
    ~TProgressWindow()
    {
        // Normally the window is gone by now; when an exception cut its
        // life short, it is destroyed without calling back into this object.
        if (window_) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
        DeleteFonts();
    }
    TProgressWindow(const TProgressWindow&) = delete;
    TProgressWindow& operator=(const TProgressWindow&) = delete;

    // Creates and shows the window; nullptr when the system refuses.
    HWND Create();

    // The message loop, until the window is destroyed.
    void Run();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    HWND CreateChild(const wchar_t* className, DWORD style, const std::string& text, int id = 0);
    void CreateFonts();
    void DeleteFonts();
    int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), kBaseDpi); }
    // Places every control for the current DPI, font and phase, and sizes
    // the window to hold them (its top left corner stays, unless center).
    void Layout(bool center);

    void ShowProgress();
    void OnRedrawTimer();
    void ShowFinish();
    void RequestCancel();
    void OnDestroy();

    TShared& shared_;
    const std::string packageName_;
    const std::string targetDirectory_;
    const TDpiCalls dpiCalls_;

    HWND window_ = nullptr;
    HWND name_ = nullptr;
    HWND targetCaption_ = nullptr;
    HWND target_ = nullptr;
    HWND progressBar_ = nullptr;
    HWND fileCaption_ = nullptr;
    HWND file_ = nullptr;
    HWND message_ = nullptr;
    HWND button_ = nullptr;

    UINT dpi_ = kBaseDpi;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    HBRUSH background_ = GetSysColorBrush(COLOR_BTNFACE);

    std::wstring messageText_;
    int shownPosition_ = -1;
    std::string shownFile_;
    bool finished_ = false;
    bool cancelShown_ = false;
};

HWND TProgressWindow::Create()
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;

    const std::wstring title = WideLabel(FillText(
        shared_.uninstall ? kInstallerStrings.UninstallTitle : kInstallerStrings.WindowTitle, {packageName_}));
    // Hidden until laid out: its DPI is known only once it exists.
    if (!CreateWindowExW(kWindowExStyle, kWindowClassName, title.c_str(), kWindowStyle, CW_USEDEFAULT,
                         CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, this))
        return nullptr;

    constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
    name_ = CreateChild(L"STATIC", kLabel | SS_ENDELLIPSIS, packageName_);
    targetCaption_ = CreateChild(L"STATIC", kLabel, kInstallerStrings.TargetLabel);
    target_ = CreateChild(L"STATIC", kLabel | SS_PATHELLIPSIS, targetDirectory_);
    progressBar_ = CreateChild(PROGRESS_CLASSW, PBS_SMOOTH, "");
    fileCaption_ = CreateChild(L"STATIC", kLabel,
                               shared_.uninstall ? kInstallerStrings.RemovingLabel : kInstallerStrings.InstallingLabel);
    file_ = CreateChild(L"STATIC", kLabel | SS_PATHELLIPSIS, kInstallerStrings.Preparing);
    // The closing message, on as many lines as it takes; a word longer
    // than a line (a long path) is broken where the line ends.
    message_ = CreateChild(L"STATIC", kLabel | SS_EDITCONTROL, "");
    ShowWindow(message_, SW_HIDE);
    button_ = CreateChild(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, kInstallerStrings.CancelButton, kButtonId);
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, kProgressBarRange);

    dpi_ = dpiCalls_.GetDpiForWindow ? dpiCalls_.GetDpiForWindow(window_) : SystemDpi();
    if (dpi_ == 0) dpi_ = kBaseDpi;
    CreateFonts();
    Layout(true);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    UpdateWindow(window_);
    return window_;
}

void TProgressWindow::Run()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window_ && IsDialogMessageW(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

HWND TProgressWindow::CreateChild(const wchar_t* className, DWORD style, const std::string& text, int id)
{
    return CreateWindowExW(0, className, WideLabel(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                           window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                           nullptr);
}

void TProgressWindow::CreateFonts()
{
    DeleteFonts();
    font_ = CreateMessageFont(dpiCalls_, dpi_, false);
    boldFont_ = CreateMessageFont(dpiCalls_, dpi_, true);
    for (HWND control : {targetCaption_, target_, fileCaption_, file_, message_, button_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(name_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
}

void TProgressWindow::DeleteFonts()
{
    if (font_) DeleteObject(font_);
    if (boldFont_) DeleteObject(boldFont_);
    font_ = boldFont_ = nullptr;
}

void TProgressWindow::Layout(bool center)
{
    const TTextMeasure measure(window_, font_);
    const int lineHeight = measure.LineHeight();
    const int nameHeight = TTextMeasure(window_, boldFont_).LineHeight();
    const int captionWidth =
        std::max({measure.Width(kInstallerStrings.TargetLabel), measure.Width(kInstallerStrings.InstallingLabel),
                  measure.Width(kInstallerStrings.RemovingLabel)});
    const int buttonTextWidth =
        std::max({measure.Width(kInstallerStrings.CancelButton), measure.Width(kInstallerStrings.CancellingButton),
                  measure.Width(kInstallerStrings.CloseButton)});
    // The height of the closing message wrapped at width, as the static
    // control draws it (SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL).
    const auto messageHeight = [&](int width) {
        RECT bounds{0, 0, width, 0};
        DrawTextW(measure.Dc(), messageText_.c_str(), static_cast<int>(messageText_.size()), &bounds,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
        return static_cast<int>(bounds.bottom - bounds.top);
    };
    const int margin = Scale(kMargin);
    const int width = Scale(kClientWidth);
    const int inner = width - 2 * margin;
    const int textLeft = margin + captionWidth + Scale(kCaptionGap);
    const int textWidth = width - margin - textLeft;

    int y = margin;
    MoveWindow(name_, margin, y, inner, nameHeight, FALSE);
    y += nameHeight + Scale(kSectionGap);
    MoveWindow(targetCaption_, margin, y, captionWidth, lineHeight, FALSE);
    MoveWindow(target_, textLeft, y, textWidth, lineHeight, FALSE);
    y += lineHeight + Scale(kSectionGap);
    MoveWindow(progressBar_, margin, y, inner, Scale(kProgressHeight), FALSE);
    y += Scale(kProgressHeight) + Scale(kRowGap);
    if (finished_) {
        const int height = std::clamp(messageHeight(inner), lineHeight, lineHeight * kMessageMaxLines);
        MoveWindow(message_, margin, y, inner, height, FALSE);
        y += height;
    } else {
        MoveWindow(fileCaption_, margin, y, captionWidth, lineHeight, FALSE);
        MoveWindow(file_, textLeft, y, textWidth, lineHeight, FALSE);
        y += lineHeight;
    }
    y += Scale(kSectionGap);
    const int buttonWidth = std::max(Scale(kButtonMinWidth), buttonTextWidth + Scale(kButtonTextPadding));
    const int buttonHeight = std::max(Scale(kButtonMinHeight), lineHeight + Scale(10));
    MoveWindow(button_, width - margin - buttonWidth, y, buttonWidth, buttonHeight, FALSE);
    y += buttonHeight + margin;

    RECT frame{0, 0, width, y};
    if (!dpiCalls_.AdjustWindowRectExForDpi ||
        !dpiCalls_.AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi_))
        AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int left = 0, top = 0;
    if (center) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& work = monitor.rcWork;
        left = work.left + std::max(0L, (work.right - work.left - frameWidth) / 2);
        top = work.top + std::max(0L, (work.bottom - work.top - frameHeight) / 2);
    } else {
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(window_, nullptr, left, top, frameWidth, frameHeight, flags);
    InvalidateRect(window_, nullptr, TRUE);
}

void TProgressWindow::ShowProgress()
{
    int64_t done, total;
    std::string file;
    bool fileChanged;
    {
        const zki::TLockHolder lock(shared_.lock);
        if (!shared_.progressChanged) return;
        shared_.progressChanged = false;
        done = shared_.done;
        total = shared_.total;
        fileChanged = shared_.file != shownFile_;
        if (fileChanged) file = shared_.file;
    }
    const int position = ProgressBarPosition(done, total);
    if (position != shownPosition_) {
        SendMessageW(progressBar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        shownPosition_ = position;
    }
    // An empty name (between entries, or after the last) leaves the last
    // one shown; before the first, Preparing shows.
    if (fileChanged && !file.empty()) SetWindowTextW(file_, WideLabel(file).c_str());
    if (fileChanged) shownFile_ = file;
}

void TProgressWindow::OnRedrawTimer()
{
    KillTimer(window_, kRedrawTimer);
    {
        const zki::TLockHolder lock(shared_.lock);
        if (!shared_.progressChanged) {
            shared_.windowTold = false;  // quiet: the next Progress posts again
            return;
        }
    }
    ShowProgress();
    SetTimer(window_, kRedrawTimer, kRedrawInterval, nullptr);
}

void TProgressWindow::ShowFinish()
{
    KillTimer(window_, kRedrawTimer);
    ShowProgress();
    bool succeeded;
    std::string message;
    {
        const zki::TLockHolder lock(shared_.lock);
        succeeded = shared_.succeeded;
        message = shared_.message;
    }
    finished_ = true;
    if (succeeded) {
        SendMessageW(progressBar_, PBM_SETSTATE, PBST_NORMAL, 0);
        SendMessageW(progressBar_, PBM_SETPOS, kProgressBarRange, 0);
    } else {
        SendMessageW(progressBar_, PBM_SETSTATE, PBST_ERROR, 0);
    }
    ShowWindow(fileCaption_, SW_HIDE);
    ShowWindow(file_, SW_HIDE);
    messageText_ = WideLabel(message);
    SetWindowTextW(message_, messageText_.c_str());
    ShowWindow(message_, SW_SHOWNA);
    SetWindowTextW(button_, WideLabel(kInstallerStrings.CloseButton).c_str());
    SendMessageW(button_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EnableWindow(button_, TRUE);
    Layout(false);
    SetFocus(button_);
    if (GetForegroundWindow() != window_) FlashWindow(window_, TRUE);
}

void TProgressWindow::RequestCancel()
{
    if (finished_ || cancelShown_) return;
    shared_.cancelRequested = true;
    cancelShown_ = true;
    SetWindowTextW(button_, WideLabel(kInstallerStrings.CancellingButton).c_str());
    EnableWindow(button_, FALSE);
    SendMessageW(progressBar_, PBM_SETSTATE, PBST_PAUSED, 0);
    SetFocus(window_);
}

void TProgressWindow::OnDestroy()
{
    KillTimer(window_, kRedrawTimer);
    {
        const zki::TLockHolder lock(shared_.lock);
        shared_.window = nullptr;
        shared_.phase = TShared::TPhase::Closed;
    }
    shared_.changed.WakeAll();
    window_ = nullptr;
    PostQuitMessage(0);
}

LRESULT CALLBACK TProgressWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TProgressWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TProgressWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->window_) return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT TProgressWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kShowProgressMessage:
        ShowProgress();
        SetTimer(window_, kRedrawTimer, kRedrawInterval, nullptr);
        return 0;
    case WM_TIMER:
        if (wParam == kRedrawTimer) OnRedrawTimer();
        return 0;
    case kShowFinishMessage:
        ShowFinish();
        return 0;
    case kCloseMessage:
        DestroyWindow(window_);
        return 0;
    case WM_COMMAND:
        // The button, Escape (IDCANCEL) or, once finished, Enter (IDOK).
        if (LOWORD(wParam) == kButtonId || LOWORD(wParam) == IDOK) {
            if (finished_) {
                DestroyWindow(window_);
            } else if (LOWORD(wParam) == kButtonId) {
                RequestCancel();
            }
        }
        return 0;
    case WM_CLOSE:
        // The close box: while installing it asks to cancel, like the button.
        if (finished_) {
            DestroyWindow(window_);
        } else {
            RequestCancel();
        }
        return 0;
    case WM_CTLCOLORSTATIC:
        // The labels and the read-only message on the window's own face.
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(background_);
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        CreateFonts();
        Layout(false);
        return 0;
    }
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

// The window's thread: the window from creation to destruction. Whatever
// happens, the phase ends as Closed, so that no call of the installing
// thread waits for a window that is not there.
void RunWindow(TShared& shared, std::string packageName, std::string targetDirectory)
{
    try {
        TProgressWindow progressWindow(shared, std::move(packageName), std::move(targetDirectory));
        const HWND window = progressWindow.Create();
        {
            const zki::TLockHolder lock(shared.lock);
            shared.window = window;
            shared.phase = window ? TShared::TPhase::Open : TShared::TPhase::Closed;
        }
        shared.changed.WakeAll();
        if (window) progressWindow.Run();
    } catch (...) {
        // The window could not go on (out of memory): the install goes on
        // without it.
    }
    {
        const zki::TLockHolder lock(shared.lock);
        shared.window = nullptr;
        shared.phase = TShared::TPhase::Closed;
    }
    shared.changed.WakeAll();
}

class TWindowUi final : public TInstallUi {
public:
    explicit TWindowUi(std::string iconFile) : iconFile_(std::move(iconFile)) {}

    ~TWindowUi() override
    {
        {
            const zki::TLockHolder lock(shared_.lock);
            if (shared_.phase == TShared::TPhase::Open) PostMessageW(shared_.window, kCloseMessage, 0, 0);
        }
        thread_.reset();  // waits for the window's thread to end
    }

    void Begin(const std::string& packageName, const std::string& targetDirectory, TUiAction action) override
    {
        const zki::TLockHolder lock(shared_.lock);
        if (shared_.phase != TShared::TPhase::Idle) return;
        shared_.phase = TShared::TPhase::Starting;
        shared_.uninstall = action == TUiAction::Uninstall;
        caption_ = WideLabel(FillText(shared_.uninstall ? kInstallerStrings.UninstallTitle : kInstallerStrings.WindowTitle,
                                      {packageName}));
        thread_ = std::make_unique<zki::TThread>(
            [this, packageName, targetDirectory] { RunWindow(shared_, packageName, targetDirectory); });
        if (!thread_->Started()) {
            shared_.phase = TShared::TPhase::Closed;  // no window: the install goes on without it
            return;
        }
        while (shared_.phase == TShared::TPhase::Starting) shared_.changed.Wait(shared_.lock);
        if (shared_.phase == TShared::TPhase::Open && !iconFile_.empty()) ShowIconOf(shared_.window);
    }

    void Progress(int64_t done, int64_t total, const std::string& file) override
    {
        const zki::TLockHolder lock(shared_.lock);
        if (shared_.phase != TShared::TPhase::Open) return;
        shared_.done = done;
        shared_.total = total;
        if (shared_.file != file) shared_.file = file;
        shared_.progressChanged = true;
        if (!shared_.windowTold) shared_.windowTold = PostMessageW(shared_.window, kShowProgressMessage, 0, 0) != 0;
    }

    bool CancelRequested() override { return shared_.cancelRequested; }

    // A message box in front of the window (when it is open), which stays
    // responsive meanwhile: it runs on a thread of its own.
    bool Ask(const std::string& text, TQuestion question) override
    {
        HWND owner = nullptr;
        {
            const zki::TLockHolder lock(shared_.lock);
            if (shared_.phase == TShared::TPhase::Open) owner = shared_.window;
        }
        const UINT buttons = question == TQuestion::YesNo ? MB_YESNO | MB_ICONQUESTION : MB_RETRYCANCEL | MB_ICONWARNING;
        const int answer = MessageBoxW(owner, WideLabel(text).c_str(), caption_.c_str(), buttons | MB_SETFOREGROUND);
        return answer == IDYES || answer == IDRETRY;
    }

    std::optional<std::string> ChoosePages(const TPagesRequest& request) override { return request.Target; }

    bool Finish(bool succeeded, const std::string& message, const TFinishOffer&) override
    {
        const zki::TLockHolder lock(shared_.lock);
        if (shared_.phase != TShared::TPhase::Open) return false;
        shared_.succeeded = succeeded;
        shared_.message = message;
        if (!PostMessageW(shared_.window, kShowFinishMessage, 0, 0)) return false;
        while (shared_.phase != TShared::TPhase::Closed) shared_.changed.Wait(shared_.lock);
        return false;
    }

private:
    // The window takes the icon of iconFile (the package), when it has one.
    void ShowIconOf(HWND window)
    {
        HICON large = nullptr, small = nullptr;
        try {
            if (ExtractIconExW(SystemFileName(iconFile_).c_str(), 0, &large, &small, 1) == 0) return;
        } catch (const std::exception&) {
            return;  // a name that is not text: the default icon stays
        }
        if (large) PostMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
        if (small) PostMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }

    std::string iconFile_;
    std::wstring caption_;  // the window's title, for the message boxes
    TShared shared_;
    std::unique_ptr<zki::TThread> thread_;
};

} // namespace

std::unique_ptr<TInstallUi> CreateWindowUi(const std::string& iconFile, const TInstallerStrings&)
{
    return std::make_unique<TWindowUi>(iconFile);
}

} // namespace zki
