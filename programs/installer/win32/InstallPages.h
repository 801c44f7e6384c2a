// The insides of VXInstall's window, shared by its two files and by no one
// else: InstallWindow.cpp (the window's thread, its life and the record
// both threads see) and InstallPages.cpp (the pages: their controls, their
// layout, their buttons and the folder picker).
#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/Threads.h"
#include "platform/win32/Handles.h"
#include "programs/installer/InstallUi.h"
#include "programs/installer/InstallerStrings.h"
#include "programs/installer/PagePixels.h"
#include "programs/installer/Pages.h"

namespace zki {

// Private messages to the window.
constexpr UINT kShowProgressMessage = WM_APP + 1;  // TShared's progress has changed
constexpr UINT kShowFinishMessage = WM_APP + 2;    // TShared holds the closing message
constexpr UINT kCloseMessage = WM_APP + 3;         // the TInstallUi is going away
constexpr UINT kBeginMessage = WM_APP + 4;         // Begin after the pages: TShared's Target is the one to show

// The window's timers.
constexpr UINT_PTR kRedrawTimer = 1;     // the next progress redraw is due
constexpr UINT_PTR kFreeSpaceTimer = 2;  // the folder changed: time to ask for its free space

// What the window's thread starts with.
struct TWindowStart {
    std::string PackageName;
    std::string Target;
    bool Uninstall = false;
    std::optional<TPagesRequest> Pages;  // the pages before the install; nothing: the progress at once
    bool Extract = false;                // /EXTRACT=: files written into a folder, nothing installed
};

// What both threads see, under lock.
struct TShared {
    enum class TPhase { Idle, Starting, Open, Closed };

    zki::TLock Lock;
    zki::TCondition Changed;  // phase changes, the pages end
    TPhase Phase = TPhase::Idle;
    HWND Window = nullptr;  // while Open

    bool PagesDone = false;              // the user has left the pages
    std::optional<TPagesChoice> Chosen;  // then: the choice, or nothing when cancelled
    std::string Target;                  // Begin's, for the progress page

    int64_t Done = 0;
    int64_t Total = 0;
    std::string File;
    bool ProgressChanged = false;  // since the window last took it
    bool WindowTold = false;       // a progress message waits, or a redraw is due

    bool Succeeded = false;
    std::string Message;  // the closing message, once finished
    TFinishOffer Offer;
    bool RunChecked = false;  // the finish page's box was shown and left checked

    std::atomic<bool> CancelRequested {false};
};

// A text for the system: UTF-8 as it should be; other bytes, which the
// program's texts should never hold, are shown as Windows-1252 rather than
// not at all.
std::wstring WideLabel(const std::string& text);

// The pages request shows (none when there is no request).
TPageSet PageSetOf(const std::optional<TPagesRequest>& request);

// The user32 calls of Windows 10 (1607) for per-monitor DPI, looked up at
// run time so that the program still starts on older systems.
struct TDpiCalls {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

    TGetDpiForWindow GetDpiForWindow = nullptr;
    TSystemParametersInfoForDpi SystemParametersInfoForDpi = nullptr;
    TAdjustWindowRectExForDpi AdjustWindowRectExForDpi = nullptr;

    TDpiCalls();
};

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
        SIZE size {};
        GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
        return size.cx;
    }
    // The height of text wrapped at width, as a static control draws it
    // (SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL).
    int WrappedHeight(const std::wstring& text, int width) const
    {
        RECT bounds {0, 0, width, 0};
        DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &bounds,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
        return static_cast<int>(bounds.bottom - bounds.top);
    }
    int LineHeight() const
    {
        TEXTMETRICW metrics {};
        GetTextMetricsW(dc_, &metrics);
        return metrics.tmHeight;
    }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ previous_;
};

// The window, on its own thread: everything here runs on that thread.
class TInstallWindow {
public:
    TInstallWindow(TShared& shared, const TInstallerStrings& strings, TWindowStart start);
    ~TInstallWindow();
    TInstallWindow(const TInstallWindow&) = delete;
    TInstallWindow& operator=(const TInstallWindow&) = delete;

    // Creates and shows the window; nullptr when the system refuses.
    HWND Create();

    // The message loop, until the window is destroyed.
    void Run();

private:
    // InstallWindow.cpp: the window itself.
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateChild(const wchar_t* className, DWORD style, const std::string& text, int id = 0, DWORD exStyle = 0);
    void CreateFonts();
    int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), kBaseDpi); }
    // Sizes the window to a client area of width by height (its top left
    // corner stays, unless center).
    void PlaceWindow(int width, int height, bool center);
    void ShowProgress();
    void OnRedrawTimer();
    void RequestCancel();
    void OnDestroy();

    // InstallPages.cpp: the pages.
    void CreateControls();
    // Places every control for the current DPI, font and page, and sizes
    // the window to hold them.
    void Layout(bool center);
    // The sizes the pages are laid out with (InstallPages.cpp).
    struct TLayoutMetrics;
    TLayoutMetrics MeasureLayout(const TTextMeasure& measure) const;
    // Each page's contents from y down: places its controls and returns the
    // height they take, at least minHeight (the licence box grows to fill it).
    int LayoutWelcomePage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight);
    int LayoutLicensePage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight);
    int LayoutScopePage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight);
    // The components or tasks page: intro above a box per option.
    int LayoutOptionsPage(HWND intro, const std::vector<HWND>& boxes, const TTextMeasure& measure,
                          const TLayoutMetrics& m, int y, int minHeight);
    int LayoutFolderPage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight);
    int LayoutProgressPage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight);
    int LayoutFinishPage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight);
    // The line and the buttons under the contents, from y; returns the buttons' top.
    int LayoutButtonRow(const TLayoutMetrics& m, int y);
    void ShowPage(TPage page);
    // The publisher's images: decoded once, when the window is made; which
    // the page shown has; each sized for the layout just made; drawn.
    void LoadImages();
    bool ShowsSideImage() const { return !sideImage_.Empty() && PageImageOf(page_) == TPageImage::Side; }
    bool ShowsHeaderImage() const { return !headerImage_.Empty() && PageImageOf(page_) == TPageImage::Header; }
    void PaintImages(HDC dc);
    void UpdateButtons();
    void OnCommand(int id, int code);
    void OnNext();
    void OnCancel();
    void OnFolderChanged();
    // The user picked a scope: the folder follows it unless the user typed one.
    void OnScopeChanged();
    // The components checked changed: the space they need, and whether Next may go on.
    void OnComponentsChanged();
    int64_t NeededBytesNow() const;
    // What the pages chose, as they stand.
    TPagesChoice ChoiceNow() const;
    // Asks for the free space of the folder in the box now, and shows what
    // that means for the install.
    void RefreshFolder();
    // Shows the space lines and the problem for folderText_ and freeBytes_.
    void ShowFolderState();
    void Browse();
    // The user leaves the pages: for the folder, or cancelling (nothing).
    void EndPages(std::optional<TPagesChoice> choice);
    void OnBegin();
    void ShowFinish();
    void CloseFinished();
    std::string ControlText(HWND control) const;

    static constexpr int kBaseDpi = 96;

    TShared& shared_;
    const TInstallerStrings& strings_;
    const TWindowStart start_;
    const TDpiCalls dpiCalls_;
    TPageFlow flow_;  // the rules of the welcome, licence and folder pages
    TPage page_;      // the page shown

    HWND window_ = nullptr;
    std::vector<HWND> controls_;  // every child, for the fonts
    HWND heading_ = nullptr;
    // The welcome page.
    HWND welcomeText_ = nullptr;
    // The licence page.
    HWND licenseIntro_ = nullptr;
    HWND licenseText_ = nullptr;
    HWND licenseAccept_ = nullptr;
    // The scope page.
    HWND scopeIntro_ = nullptr;
    HWND currentUser_ = nullptr;
    HWND allUsers_ = nullptr;
    // The components and tasks pages: a box per option, in the request's order.
    HWND componentsIntro_ = nullptr;
    std::vector<HWND> componentBoxes_;
    HWND tasksIntro_ = nullptr;
    std::vector<HWND> taskBoxes_;
    // The folder page.
    HWND folderIntro_ = nullptr;
    HWND folder_ = nullptr;
    HWND browse_ = nullptr;
    HWND spaceNeeded_ = nullptr;
    HWND spaceFree_ = nullptr;
    HWND problem_ = nullptr;
    // The progress page.
    HWND targetCaption_ = nullptr;
    HWND target_ = nullptr;
    HWND progressBar_ = nullptr;
    HWND fileCaption_ = nullptr;
    HWND file_ = nullptr;
    // The finish page.
    HWND message_ = nullptr;
    HWND note_ = nullptr;
    HWND run_ = nullptr;
    // The row of buttons under a line.
    HWND separator_ = nullptr;
    HWND back_ = nullptr;
    HWND next_ = nullptr;
    HWND cancel_ = nullptr;

    UINT dpi_ = kBaseDpi;
    TFont font_;  // deleted after the destructor has destroyed the window that uses it
    TFont boldFont_;
    HBRUSH background_ = GetSysColorBrush(COLOR_BTNFACE);
    HBRUSH textBackground_ = GetSysColorBrush(COLOR_WINDOW);

    std::vector<HWND> pageControls_[kPageCount];  // by TPage: what each page shows
    // The publisher's images as decoded (empty: none, or not decodable) and
    // as drawn now: scaled for the DPI and laid on the page's white.
    TPixels sideImage_;
    TPixels headerImage_;
    TPixels sideShown_;
    TPixels headerShown_;
    RECT imageArea_ {};  // the white part of the page: the side column, or the header's strip
    int separatorTop_ = 0;
    std::string folderText_;
    int64_t freeBytes_ = -1;     // of folderText_'s drive, when last asked
    bool freeSpaceDue_ = false;  // the folder changed since; the timer runs
    TFolderProblem folderProblem_ = TFolderProblem::None;
    bool succeeded_ = false;   // the install has ended well (the finish page)
    bool runOffered_ = false;  // the finish page shows the run box
    std::wstring messageText_;
    std::wstring noteText_;
    int shownPosition_ = -1;
    std::string shownFile_;
    bool cancelShown_ = false;
};

}  // namespace zki
