// The window of VXInstall: the pages before an install (the licence, the
// folder), the progress (the target, a bar, the entry being installed, a
// Cancel button) and the last page (the closing message, a note, the "run
// it now" box and a Finish button). The pages themselves are in
// InstallPages.cpp; this file holds the window's life and its thread.
//
// Two threads meet here. The installing thread calls the TInstallUi
// operations; the window lives on a thread of its own, started by
// ChoosePages (or by Begin when there are no pages), which creates it and
// runs its message loop, so the window stays alive while files are
// written. What the installing thread reports goes into one record under a
// lock (TShared); the window thread is told by a private posted message,
// at most one of which is ever waiting, and redraws at most once per
// kRedrawInterval however often Progress is called. No call of the
// installing thread waits for the window except ChoosePages (until the
// user leaves the pages), Begin (until the window exists) and Finish (until
// the user has closed it).
//
// Plain Win32 and the common controls (version 6, through the program's
// manifest), wide calls throughout: texts are UTF-8 inside the program and
// converted at each call. The layout is in pixels at 96 DPI, scaled by the
// window's DPI, and redone when the window moves to a monitor of another
// DPI; the font is the system's message font at that DPI.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "platform/Threads.h"
#include "platform/win32/Handles.h"
#include "platform/win32/WideText.h"
#include "programs/installer/InstallUi.h"
#include "programs/installer/InstallerStrings.h"
#include "programs/installer/ProgressScale.h"
#include "programs/installer/win32/InstallPages.h"

namespace zki {

std::wstring WideLabel(const std::string& text)
{
    try {
        return WideFromText(text);
    } catch (const EInvalidText&) {
        return WideFromText(Utf8FromWindows1252(text));
    }
}

TDpiCalls::TDpiCalls()
{
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    if (!user) return;
    GetDpiForWindow = ProcAddress<TGetDpiForWindow>(user, "GetDpiForWindow");
    SystemParametersInfoForDpi = ProcAddress<TSystemParametersInfoForDpi>(user, "SystemParametersInfoForDpi");
    AdjustWindowRectExForDpi = ProcAddress<TAdjustWindowRectExForDpi>(user, "AdjustWindowRectExForDpi");
}

namespace {

// After a redraw, the next waits this long (kRedrawTimer), so that a flood
// of Progress calls costs the window at most 25 redraws a second.
constexpr UINT kRedrawInterval = 40;  // milliseconds

constexpr wchar_t kWindowClassName[] = L"ZkiInstallProgressWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
constexpr int kBaseDpi = 96;

// The fallback font when the system names none: 9 points.
constexpr int kFallbackFontPoints = 9;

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
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    bool found = calls.SystemParametersInfoForDpi &&
                 calls.SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi);
    if (!found && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        // Given at the system's DPI: scaled to the window's.
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
        found = true;
    }
    LOGFONTW font = metrics.lfMessageFont;
    if (!found) {
        font = LOGFONTW {};
        font.lfHeight = -MulDiv(kFallbackFontPoints, static_cast<int>(dpi), 72);
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfQuality = CLEARTYPE_QUALITY;
        lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    }
    if (bold) font.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&font);
}

}  // namespace

TInstallWindow::TInstallWindow(TShared& shared, const TInstallerStrings& strings, TWindowStart start)
        : shared_(shared), strings_(strings), start_(std::move(start)), flow_(PageSetOf(start_.Pages)),
          page_(start_.Pages ? flow_.Current() : TPage::Progress)
{
}

TInstallWindow::~TInstallWindow()
{
    // Normally the window is gone by now; when an exception cut its life
    // short, it is destroyed without calling back into this object.
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

HWND TInstallWindow::Create()
{
    INITCOMMONCONTROLSEX controls {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));      // IDI_APPLICATION
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;

    const std::wstring title =
        WideLabel(FillText(start_.Uninstall ? strings_.UninstallTitle : strings_.WindowTitle, {start_.PackageName}));
    // Hidden until laid out: its DPI is known only once it exists.
    if (!CreateWindowExW(kWindowExStyle, kWindowClassName, title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                         100, 100, nullptr, nullptr, instance, this))
        return nullptr;

    CreateControls();
    LoadImages();
    dpi_ = dpiCalls_.GetDpiForWindow ? dpiCalls_.GetDpiForWindow(window_) : SystemDpi();
    if (dpi_ == 0) dpi_ = kBaseDpi;
    CreateFonts();
    ShowPage(page_);
    Layout(true);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    UpdateWindow(window_);
    return window_;
}

void TInstallWindow::Run()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window_ && IsDialogMessageW(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

HWND TInstallWindow::CreateChild(const wchar_t* className, DWORD style, const std::string& text, int id, DWORD exStyle)
{
    const HWND control =
        CreateWindowExW(exStyle, className, WideLabel(text).c_str(), WS_CHILD | style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control) controls_.push_back(control);
    return control;
}

void TInstallWindow::CreateFonts()
{
    font_.Reset();
    boldFont_.Reset();
    font_.Reset(CreateMessageFont(dpiCalls_, dpi_, false));
    boldFont_.Reset(CreateMessageFont(dpiCalls_, dpi_, true));
    for (HWND control : controls_)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(control == heading_ ? boldFont_.Get() : font_.Get()),
                     FALSE);
}

void TInstallWindow::PlaceWindow(int width, int height, bool center)
{
    RECT frame {0, 0, width, height};
    if (!dpiCalls_.AdjustWindowRectExForDpi ||
        !dpiCalls_.AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi_))
        AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int left = 0, top = 0;
    if (center) {
        MONITORINFO monitor {};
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

void TInstallWindow::ShowProgress()
{
    int64_t done, total;
    std::string file;
    bool fileChanged;
    {
        const zki::TLockHolder lock(shared_.Lock);
        if (!shared_.ProgressChanged) return;
        shared_.ProgressChanged = false;
        done = shared_.Done;
        total = shared_.Total;
        fileChanged = shared_.File != shownFile_;
        if (fileChanged) file = shared_.File;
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

void TInstallWindow::OnRedrawTimer()
{
    KillTimer(window_, kRedrawTimer);
    {
        const zki::TLockHolder lock(shared_.Lock);
        if (!shared_.ProgressChanged) {
            shared_.WindowTold = false;  // quiet: the next Progress posts again
            return;
        }
    }
    ShowProgress();
    SetTimer(window_, kRedrawTimer, kRedrawInterval, nullptr);
}

void TInstallWindow::RequestCancel()
{
    if (page_ != TPage::Progress || cancelShown_) return;
    shared_.CancelRequested = true;
    cancelShown_ = true;
    SetWindowTextW(cancel_, WideLabel(strings_.CancellingButton).c_str());
    EnableWindow(cancel_, FALSE);
    SendMessageW(progressBar_, PBM_SETSTATE, PBST_PAUSED, 0);
    SetFocus(window_);
}

void TInstallWindow::OnDestroy()
{
    KillTimer(window_, kRedrawTimer);
    {
        const zki::TLockHolder lock(shared_.Lock);
        shared_.Window = nullptr;
        shared_.Phase = TShared::TPhase::Closed;
    }
    shared_.Changed.WakeAll();
    window_ = nullptr;
    PostQuitMessage(0);
}

LRESULT CALLBACK TInstallWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TInstallWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TInstallWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->window_) return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT TInstallWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kShowProgressMessage:
        ShowProgress();
        SetTimer(window_, kRedrawTimer, kRedrawInterval, nullptr);
        return 0;
    case WM_TIMER:
        if (wParam == kRedrawTimer) OnRedrawTimer();
        if (wParam == kFreeSpaceTimer) RefreshFolder();
        return 0;
    case kBeginMessage: OnBegin(); return 0;
    case kShowFinishMessage: ShowFinish(); return 0;
    case kCloseMessage: DestroyWindow(window_); return 0;
    case DM_GETDEFID:
        // What Enter presses (IsDialogMessage asks): Next, Install or Finish
        // while that button is shown; while installing, nothing.
        return (GetWindowLongPtrW(next_, GWL_STYLE) & WS_VISIBLE) ? MAKELRESULT(IDOK, DC_HASDEFID) : 0;
    case WM_COMMAND:
        // The buttons, Enter (IDOK), Escape (IDCANCEL) and the pages' controls.
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        // The close box does what Cancel (or, at the end, Finish) does.
        OnCommand(IDCANCEL, BN_CLICKED);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window_, &paint);
        if (dc) PaintImages(dc);
        EndPaint(window_, &paint);
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        // The labels on the window's own face; the read-only licence text
        // on the face of a text box; the folder's problem in red. Beside
        // the side image the page is white, and so is the header's strip
        // under the heading.
        const HDC dc = reinterpret_cast<HDC>(wParam);
        const HWND control = reinterpret_cast<HWND>(lParam);
        const bool white = control == licenseText_ || (ShowsSideImage() && control != separator_) ||
                           (ShowsHeaderImage() && control == heading_);
        SetBkColor(dc, GetSysColor(white ? COLOR_WINDOW : COLOR_BTNFACE));
        SetTextColor(dc, control == problem_ ? RGB(0xC0, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(white ? textBackground_ : background_);
    }
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        CreateFonts();
        Layout(false);
        return 0;
    }
    case WM_DESTROY: OnDestroy(); return 0;
    default: return DefWindowProcW(window_, message, wParam, lParam);
    }
}

namespace {

// The window's thread: the window from creation to destruction. Whatever
// happens, the phase ends as Closed, so that no call of the installing
// thread waits for a window that is not there.
void RunWindow(TShared& shared, const TInstallerStrings& strings, TWindowStart start)
{
    try {
        TInstallWindow installWindow(shared, strings, std::move(start));
        const HWND window = installWindow.Create();
        {
            const zki::TLockHolder lock(shared.Lock);
            shared.Window = window;
            shared.Phase = window ? TShared::TPhase::Open : TShared::TPhase::Closed;
        }
        shared.Changed.WakeAll();
        if (window) installWindow.Run();
    } catch (...) {
        // The window could not go on (out of memory): the install goes on
        // without it.
    }
    {
        const zki::TLockHolder lock(shared.Lock);
        shared.Window = nullptr;
        shared.Phase = TShared::TPhase::Closed;
    }
    shared.Changed.WakeAll();
}

class TWindowUi final : public TInstallUi {
public:
    TWindowUi(std::string iconFile, const TInstallerStrings& strings)
            : iconFile_(std::move(iconFile)), strings_(strings)
    {
    }

    ~TWindowUi() override
    {
        {
            const zki::TLockHolder lock(shared_.Lock);
            if (shared_.Phase == TShared::TPhase::Open) PostMessageW(shared_.Window, kCloseMessage, 0, 0);
        }
        thread_.reset();  // waits for the window's thread to end
    }

    // The window opens on the pages and stays open after them, for Begin.
    // When it cannot open, the install goes on into the proposed folder.
    std::optional<TPagesChoice> ChoosePages(const TPagesRequest& request) override
    {
        const zki::TLockHolder lock(shared_.Lock);
        if (shared_.Phase != TShared::TPhase::Idle) return ProposedChoice(request);
        if (!StartWindow({request.PackageName, request.Target, false, request})) return ProposedChoice(request);
        while (!shared_.PagesDone && shared_.Phase == TShared::TPhase::Open) shared_.Changed.Wait(shared_.Lock);
        if (!shared_.PagesDone) return ProposedChoice(request);  // the window went away by itself
        return shared_.Chosen;
    }

    void Begin(const std::string& packageName, const std::string& targetDirectory, TUiAction action) override
    {
        const zki::TLockHolder lock(shared_.Lock);
        if (shared_.Phase == TShared::TPhase::Open) {
            // After the pages: the progress page shows this target.
            shared_.Target = targetDirectory;
            PostMessageW(shared_.Window, kBeginMessage, 0, 0);
            return;
        }
        if (shared_.Phase != TShared::TPhase::Idle) return;
        StartWindow(
            {packageName, targetDirectory, action == TUiAction::Uninstall, std::nullopt, action == TUiAction::Extract});
    }

    void Progress(int64_t done, int64_t total, const std::string& file) override
    {
        const zki::TLockHolder lock(shared_.Lock);
        if (shared_.Phase != TShared::TPhase::Open) return;
        shared_.Done = done;
        shared_.Total = total;
        if (shared_.File != file) shared_.File = file;
        shared_.ProgressChanged = true;
        if (!shared_.WindowTold) shared_.WindowTold = PostMessageW(shared_.Window, kShowProgressMessage, 0, 0) != 0;
    }

    bool CancelRequested() override { return shared_.CancelRequested; }

    // A message box in front of the window (when it is open), which stays
    // responsive meanwhile: it runs on a thread of its own.
    bool Ask(const std::string& text, TQuestion question) override
    {
        HWND owner = nullptr;
        std::wstring caption;
        {
            const zki::TLockHolder lock(shared_.Lock);
            if (shared_.Phase == TShared::TPhase::Open) owner = shared_.Window;
            caption = caption_;
        }
        const UINT buttons =
            question == TQuestion::YesNo ? MB_YESNO | MB_ICONQUESTION : MB_RETRYCANCEL | MB_ICONWARNING;
        const int answer = MessageBoxW(owner, WideLabel(text).c_str(), caption.c_str(), buttons | MB_SETFOREGROUND);
        return answer == IDYES || answer == IDRETRY;
    }

    // The three-way question about programs that hold files: a task dialog
    // with a button of each answer, in front of the window; where the
    // system has no task dialog (common controls before version 6), a
    // Retry/Cancel message box.
    TAnswer Answer(const std::string& text, TQuestion question) override
    {
        if (question != TQuestion::CloseRetryCancel) return TInstallUi::Answer(text, question);
        using TTaskDialogIndirect = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
        const HMODULE controls = GetModuleHandleW(L"comctl32.dll");
        const auto taskDialog = controls ? ProcAddress<TTaskDialogIndirect>(controls, "TaskDialogIndirect") : nullptr;
        if (!taskDialog) return TInstallUi::Answer(text, question);
        HWND owner = nullptr;
        std::wstring caption;
        {
            const zki::TLockHolder lock(shared_.Lock);
            if (shared_.Phase == TShared::TPhase::Open) owner = shared_.Window;
            caption = caption_;
        }
        constexpr int kCloseProgramsButton = 100;  // any id apart from the system's IDs
        const std::wstring content = WideLabel(text);
        const std::wstring close = WideLabel(strings_.CloseProgramsButton);
        const std::wstring retry = WideLabel(strings_.RetryButton);
        const std::wstring cancel = WideLabel(strings_.CancelButton);
        const TASKDIALOG_BUTTON buttons[] = {
            {kCloseProgramsButton, close.c_str()}, {IDRETRY, retry.c_str()}, {IDCANCEL, cancel.c_str()}};
        TASKDIALOGCONFIG config {};
        config.cbSize = sizeof(config);
        config.hwndParent = owner;
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | (owner ? TDF_POSITION_RELATIVE_TO_WINDOW : 0);
        config.pszWindowTitle = caption.c_str();
        config.pszMainIcon = TD_WARNING_ICON;
        config.pszContent = content.c_str();
        config.cButtons = static_cast<UINT>(std::size(buttons));
        config.pButtons = buttons;
        config.nDefaultButton = kCloseProgramsButton;
        int pressed = IDCANCEL;
        if (FAILED(taskDialog(&config, &pressed, nullptr, nullptr))) return TInstallUi::Answer(text, question);
        return pressed == kCloseProgramsButton ? TAnswer::ClosePrograms
               : pressed == IDRETRY            ? TAnswer::Retry
                                               : TAnswer::Cancel;
    }

    bool Finish(bool succeeded, const std::string& message, const TFinishOffer& offer) override
    {
        const zki::TLockHolder lock(shared_.Lock);
        if (shared_.Phase != TShared::TPhase::Open) return false;
        shared_.Succeeded = succeeded;
        shared_.Message = message;
        shared_.Offer = offer;
        if (!PostMessageW(shared_.Window, kShowFinishMessage, 0, 0)) return false;
        while (shared_.Phase != TShared::TPhase::Closed) shared_.Changed.Wait(shared_.Lock);
        return shared_.RunChecked;
    }

private:
    // Starts the window's thread and waits until the window is open (true)
    // or could not be (false: the install goes on without it).
    // REQUIRES: shared_.Lock held, phase Idle.
    bool StartWindow(TWindowStart start)
    {
        shared_.Phase = TShared::TPhase::Starting;
        shared_.Target = start.Target;
        caption_ =
            WideLabel(FillText(start.Uninstall ? strings_.UninstallTitle : strings_.WindowTitle, {start.PackageName}));
        thread_ = std::make_unique<zki::TThread>(
            [this, start = std::move(start)]() mutable { RunWindow(shared_, strings_, std::move(start)); });
        if (!thread_->Started()) {
            shared_.Phase = TShared::TPhase::Closed;
            return false;
        }
        while (shared_.Phase == TShared::TPhase::Starting) shared_.Changed.Wait(shared_.Lock);
        if (shared_.Phase != TShared::TPhase::Open) return false;
        if (!iconFile_.empty()) ShowIconOf(shared_.Window);
        return true;
    }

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
    const TInstallerStrings strings_;  // a copy: the table of pointers to constant texts
    std::wstring caption_;             // the window's title, for the message boxes
    TShared shared_;
    std::unique_ptr<zki::TThread> thread_;
};

}  // namespace

std::unique_ptr<TInstallUi> CreateWindowUi(const std::string& iconFile, const TInstallerStrings& strings)
{
    return std::make_unique<TWindowUi>(iconFile, strings);
}

}  // namespace zki
