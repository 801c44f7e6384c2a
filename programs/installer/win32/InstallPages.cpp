// The pages of VXInstall's window: their controls, their layout, their
// buttons and the folder picker. All of them are children of the one
// window, made once and shown or hidden by page; the rules (which pages
// come, what enables Next, Install and Back, what a folder needs) are
// TPageFlow's, CheckFolder's and FolderProblemText's (Pages.h), which this
// file only draws.
//
// Each page has a bold heading line at the top, its contents under it and,
// under a line, a row of buttons at the bottom right: Back, Next (Install on
// the folder page, Finish on the last) and Cancel. The window is a plain
// window that IsDialogMessage drives as a dialog: Tab moves between the
// controls, Enter presses Next (the window answers DM_GETDEFID), Escape
// presses Cancel, and Alt with a text's '&' letter presses that control.
//
// The contents have a height of their own (kContentHeight) so that the
// window keeps its size from page to page; a page that needs more (a long
// closing message, long texts of a language) makes the window taller.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

#include "package/PageImage.h"
#include "platform/win32/Handles.h"
#include "platform/win32/WideText.h"
#include "programs/installer/ProgressScale.h"
#include "programs/installer/win32/InstallPages.h"
#include "programs/installer/win32/PageImages.h"

namespace zki {

namespace {

// The controls that the window's code tells apart; Next and Cancel are
// IDOK and IDCANCEL, which Enter and Escape send.
constexpr int kBackId = 100;
constexpr int kLicenseAcceptId = 101;
constexpr int kFolderId = 102;
constexpr int kBrowseId = 103;
constexpr int kCurrentUserId = 104;
constexpr int kAllUsersId = 105;
constexpr int kFirstComponentId = 200;  // the components' boxes, in order

// The free space is asked at most this often while the user types.
constexpr UINT kFreeSpaceInterval = 300;  // milliseconds

// The layout, in pixels at 96 DPI.
constexpr int kMargin = 12;          // around the contents
constexpr int kClientWidth = 480;    // the window's inside, unless the buttons need more
constexpr int kContentHeight = 184;  // a page's contents, unless they need more
constexpr int kSectionGap = 12;      // between the blocks of a page
constexpr int kRowGap = 8;           // between lines that belong together
constexpr int kCaptionGap = 6;       // between a caption and its text
constexpr int kProgressHeight = 18;
constexpr int kSeparatorHeight = 2;  // the etched line above the buttons
constexpr int kButtonMinWidth = 88;
constexpr int kButtonMinHeight = 26;
constexpr int kButtonTextPadding = 24;  // around the widest button text
constexpr int kButtonPadding = 10;      // a button's height over its line
constexpr int kButtonGap = 8;           // between Next and Cancel (Back and Next touch)
constexpr int kEditPadding = 8;         // a text box's height over its line
constexpr int kCheckBoxGlyph = 13;      // the check box's square
constexpr int kCheckBoxPadding = 4;     // a check box's height over its square or line
constexpr int kLicenseMinLines = 5;     // the licence box shows at least these
constexpr int kMessageMaxLines = 12;    // a longer closing message is cut
// With a side image the window is wider, so that the text beside it keeps
// a line's worth of room.
constexpr int kSideTextWidth = 360;
constexpr int kHeaderPadding = 6;  // above and below the header image in its strip
constexpr int kHeaderLine = 2;     // the etched line under the strip

// The licence text box lets the window have Tab, Enter and Escape (a
// multi-line box would keep them) and keeps the arrows and page keys, which
// scroll the text; tabbing into it selects nothing.
LRESULT CALLBACK LicenseBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_GETDLGCODE)
        return DefSubclassProc(box, message, wParam, lParam) & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_HASSETSEL);
    return DefSubclassProc(box, message, wParam, lParam);
}

// Line breaks as the edit control draws them: CR LF.
std::string WithCrLf(const std::string& text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
        result += text[i];
    }
    return result;
}

// The last name of path ("Hello" of "C:\Programs\Hello\"), empty for a root.
std::wstring LastName(std::wstring path)
{
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    const size_t cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The nearest directory of path or above it that exists; empty when none
// does.
std::wstring NearestExistingFolder(std::wstring path)
{
    while (!path.empty()) {
        if (path.size() == 2 && path[1] == L':') path += L'\\';  // "C:" alone means the drive's current directory
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
        while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
        const size_t cut = path.find_last_of(L"\\/");
        if (cut == std::wstring::npos) return {};
        path.resize(cut);
    }
    return {};
}

// The ole32 calls of the folder picker, looked up at run time: the
// installer links no more than it needs to start. ole32 is never freed:
// the one record of its calls lives until the program ends.
struct TComCalls {
    using TCoInitializeEx = HRESULT(WINAPI*)(LPVOID, DWORD);
    using TCoUninitialize = void(WINAPI*)();
    using TCoCreateInstance = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
    using TCoTaskMemFree = void(WINAPI*)(LPVOID);
    using TSHCreateItemFromParsingName = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, REFIID, void**);

    TCoInitializeEx CoInitializeEx = nullptr;
    TCoUninitialize CoUninitialize = nullptr;
    TCoCreateInstance CoCreateInstance = nullptr;
    TCoTaskMemFree CoTaskMemFree = nullptr;
    TSHCreateItemFromParsingName SHCreateItemFromParsingName = nullptr;  // shell32 of Windows Vista on

    TComCalls()
    {
        if (const HMODULE ole = LoadLibraryW(L"ole32.dll")) {
            CoInitializeEx = ProcAddress<TCoInitializeEx>(ole, "CoInitializeEx");
            CoUninitialize = ProcAddress<TCoUninitialize>(ole, "CoUninitialize");
            CoCreateInstance = ProcAddress<TCoCreateInstance>(ole, "CoCreateInstance");
            CoTaskMemFree = ProcAddress<TCoTaskMemFree>(ole, "CoTaskMemFree");
        }
        if (const HMODULE shell = GetModuleHandleW(L"shell32.dll"))
            SHCreateItemFromParsingName =
                ProcAddress<TSHCreateItemFromParsingName>(shell, "SHCreateItemFromParsingName");
    }
    bool Complete() const { return CoInitializeEx && CoUninitialize && CoCreateInstance && CoTaskMemFree; }
};

// COM on this thread, for as long as the object lives.
class TComApartment {
public:
    explicit TComApartment(const TComCalls& calls) : calls_(calls)
    {
        initialized_ = SUCCEEDED(calls_.CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    }
    ~TComApartment()
    {
        if (initialized_) calls_.CoUninitialize();
    }
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

private:
    const TComCalls& calls_;
    bool initialized_;
};

// A text COM allocated for the caller, freed through calls' CoTaskMemFree
// (ole32 is looked up at run time, so Handles.h cannot name the call).
class TComText {
public:
    explicit TComText(const TComCalls& calls) : calls_(calls) {}
    TComText(const TComText&) = delete;
    TComText& operator=(const TComText&) = delete;
    ~TComText()
    {
        if (text_) calls_.CoTaskMemFree(text_);
    }
    PWSTR* Out() { return &text_; }
    PCWSTR Get() const { return text_; }

private:
    const TComCalls& calls_;
    PWSTR text_ = nullptr;
};

// An item list of the shell's older folder picker, freed with ILFree.
struct TItemListTraits {
    using THandle = PIDLIST_ABSOLUTE;
    static THandle Empty() { return nullptr; }
    static bool IsHeld(THandle handle) { return handle != nullptr; }
    static void Release(THandle handle) { ILFree(handle); }
};
using TItemList = TSystemHandle<TItemListTraits>;

// The folder picker of Windows Vista on. Sets available to false (and
// returns nothing) where it does not exist.
std::optional<std::wstring> PickFolderWithDialog(const TComCalls& calls, HWND owner, const std::wstring& title,
                                                 const std::wstring& start, bool& available)
{
    TComPointer<IFileOpenDialog> dialog;
    available = SUCCEEDED(calls.CoCreateInstance(__uuidof(FileOpenDialog), nullptr, CLSCTX_INPROC_SERVER,
                                                 __uuidof(IFileOpenDialog), dialog.OutVoid()));
    if (!available) return std::nullopt;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(title.c_str());
    if (!start.empty() && calls.SHCreateItemFromParsingName) {
        TComPointer<IShellItem> folder;
        if (SUCCEEDED(
                calls.SHCreateItemFromParsingName(start.c_str(), nullptr, __uuidof(IShellItem), folder.OutVoid())))
            dialog->SetFolder(folder.Get());
    }
    if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled
    TComPointer<IShellItem> result;
    if (FAILED(dialog->GetResult(result.Out()))) return std::nullopt;
    TComText path(calls);
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, path.Out()))) return std::nullopt;
    return std::wstring(path.Get());
}

// The older picker's callback: once it is open, it selects the folder
// data names (when there is one).
int CALLBACK OpenTreeAt(HWND picker, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data) SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The older folder picker, for systems without the one above; it opens at
// start (through its callback).
std::optional<std::wstring> PickFolderWithTree(HWND owner, const std::wstring& title, const std::wstring& start)
{
    BROWSEINFOW info {};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = OpenTreeAt;
    info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    const TItemList list(SHBrowseForFolderW(&info));
    if (!list) return std::nullopt;
    std::wstring path(MAX_PATH, L'\0');
    if (!SHGetPathFromIDListW(list.Get(), path.data())) return std::nullopt;
    path.resize(wcslen(path.c_str()));
    return path;
}

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Whether control is shown on its page (the window itself may still be
// hidden, which IsWindowVisible would count).
bool Shown(HWND control) { return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

}  // namespace

void TInstallWindow::CreateControls()
{
    constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
    constexpr DWORD kCheckBox = BS_AUTOCHECKBOX | WS_TABSTOP;
    heading_ = CreateChild(L"STATIC", kLabel | SS_ENDELLIPSIS | WS_VISIBLE, "");

    if (start_.Pages) {
        const TPagesRequest& request = *start_.Pages;
        const std::string& name = request.PackageName;
        if (request.Welcome) {
            welcomeText_ = CreateChild(L"STATIC", kLabel, FillText(strings_.WelcomeText, {name}));
            pageControls_[static_cast<int>(TPage::Welcome)] = {welcomeText_};
        }
        if (!request.LicenseText.empty()) {
            licenseIntro_ = CreateChild(L"STATIC", kLabel, FillText(strings_.LicenseIntro, {name}));
            licenseText_ = CreateChild(L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                                       "", 0, WS_EX_CLIENTEDGE);
            SendMessageW(licenseText_, EM_SETLIMITTEXT, 0, 0);  // the largest the box holds
            SetWindowTextW(licenseText_, WideLabel(WithCrLf(request.LicenseText)).c_str());
            SetWindowSubclass(licenseText_, LicenseBoxProcedure, 0, 0);
            licenseAccept_ = CreateChild(L"BUTTON", kCheckBox, strings_.LicenseAccept, kLicenseAcceptId);
            pageControls_[static_cast<int>(TPage::License)] = {licenseIntro_, licenseText_, licenseAccept_};
        }
        if (request.Scope) {
            scopeIntro_ = CreateChild(L"STATIC", kLabel, FillText(strings_.ScopeIntro, {name}));
            currentUser_ = CreateChild(L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, strings_.ScopeCurrentUser,
                                       kCurrentUserId);
            allUsers_ = CreateChild(L"BUTTON", BS_AUTORADIOBUTTON, strings_.ScopeAllUsers, kAllUsersId);
            const bool all = *request.Scope == TInstallScope::AllUsers;
            SendMessageW(all ? allUsers_ : currentUser_, BM_SETCHECK, BST_CHECKED, 0);
            if (request.AllUsersRestarts) SendMessageW(allUsers_, BCM_SETSHIELD, 0, TRUE);
            flow_.SetScope(*request.Scope);
            pageControls_[static_cast<int>(TPage::Scope)] = {scopeIntro_, currentUser_, allUsers_};
        }
        const auto makeBoxes = [&](const std::vector<TPageOption>& options, bool sizes, int firstId) {
            std::vector<HWND> boxes;
            for (size_t i = 0; i < options.size(); ++i) {
                const TPageOption& option = options[i];
                // The description as it is: a '&' of the package's is no Alt+ key.
                const HWND box = CreateChild(L"BUTTON", kCheckBox, "", firstId ? firstId + static_cast<int>(i) : 0);
                SetWindowTextW(box, WideLabel(OptionLabel(option, sizes, strings_)).c_str());
                SetWindowLongPtrW(box, GWL_STYLE, GetWindowLongPtrW(box, GWL_STYLE) | BS_MULTILINE);
                SendMessageW(box, BM_SETCHECK, option.Checked || option.Required ? BST_CHECKED : BST_UNCHECKED, 0);
                if (option.Required) EnableWindow(box, FALSE);
                boxes.push_back(box);
            }
            return boxes;
        };
        if (!request.Components.empty()) {
            componentsIntro_ = CreateChild(L"STATIC", kLabel, FillText(strings_.ComponentsIntro, {name}));
            componentBoxes_ = makeBoxes(request.Components, true, kFirstComponentId);
            pageControls_[static_cast<int>(TPage::Components)] = componentBoxes_;
            pageControls_[static_cast<int>(TPage::Components)].push_back(componentsIntro_);
        }
        if (!request.Tasks.empty()) {
            tasksIntro_ = CreateChild(L"STATIC", kLabel, FillText(strings_.TasksIntro, {name}));
            taskBoxes_ = makeBoxes(request.Tasks, false, 0);
            pageControls_[static_cast<int>(TPage::Tasks)] = taskBoxes_;
            pageControls_[static_cast<int>(TPage::Tasks)].push_back(tasksIntro_);
        }
        folderIntro_ = CreateChild(L"STATIC", kLabel,
                                   FillText(request.Upgrade ? strings_.UpgradeIntro : strings_.FolderIntro, {name}));
        folder_ = CreateChild(L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, request.Target, kFolderId, WS_EX_CLIENTEDGE);
        browse_ = CreateChild(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, strings_.BrowseButton, kBrowseId);
        spaceNeeded_ = CreateChild(L"STATIC", kLabel, "");
        spaceFree_ = CreateChild(L"STATIC", kLabel, "");
        problem_ = CreateChild(L"STATIC", kLabel, "");
        // An earlier version stays where it is.
        EnableWindow(folder_, !request.Upgrade);
        EnableWindow(browse_, !request.Upgrade);
        pageControls_[static_cast<int>(TPage::Folder)] = {folderIntro_, folder_, browse_, spaceNeeded_, spaceFree_};
    }

    targetCaption_ = CreateChild(L"STATIC", kLabel, strings_.TargetLabel);
    target_ = CreateChild(L"STATIC", kLabel | SS_PATHELLIPSIS, start_.Target);
    progressBar_ = CreateChild(PROGRESS_CLASSW, PBS_SMOOTH, "");
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, kProgressBarRange);
    fileCaption_ = CreateChild(L"STATIC", kLabel,
                               start_.Uninstall ? strings_.RemovingLabel
                               : start_.Extract ? strings_.ExtractingLabel
                                                : strings_.InstallingLabel);
    file_ = CreateChild(L"STATIC", kLabel | SS_PATHELLIPSIS, strings_.Preparing);
    pageControls_[static_cast<int>(TPage::Progress)] = {targetCaption_, target_, progressBar_, fileCaption_, file_};

    // The closing message, on as many lines as it takes; a word longer
    // than a line (a long path) is broken where the line ends.
    message_ = CreateChild(L"STATIC", kLabel | SS_EDITCONTROL, "");
    note_ = CreateChild(L"STATIC", kLabel | SS_EDITCONTROL, "");
    run_ = CreateChild(L"BUTTON", kCheckBox, "");
    pageControls_[static_cast<int>(TPage::Finish)] = {message_};

    // Each starts a group, so that the arrow keys on the scope page's radio
    // buttons stay on them rather than run on to the buttons below.
    separator_ = CreateChild(L"STATIC", SS_ETCHEDHORZ | WS_VISIBLE | WS_GROUP, "");
    back_ = CreateChild(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, strings_.BackButton, kBackId);
    next_ = CreateChild(L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, strings_.NextButton, IDOK);
    cancel_ = CreateChild(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, strings_.CancelButton, IDCANCEL);

    if (start_.Pages) {
        folderText_ = start_.Pages->Target;
        OnComponentsChanged();
        RefreshFolder();
    }
}

TPageSet PageSetOf(const std::optional<TPagesRequest>& request)
{
    if (!request) return {};
    return {.Welcome = request->Welcome,
            .License = !request->LicenseText.empty(),
            .Scope = request->Scope.has_value(),
            .Components = !request->Components.empty(),
            .Tasks = !request->Tasks.empty(),
            .AllUsersRestarts = request->AllUsersRestarts};
}

int64_t TInstallWindow::NeededBytesNow() const
{
    if (!start_.Pages) return 0;
    std::vector<TPageOption> components = start_.Pages->Components;
    for (size_t i = 0; i < components.size() && i < componentBoxes_.size(); ++i)
        components[i].Checked = Checked(componentBoxes_[i]);
    return NeededBytes(start_.Pages->NeededBytes, components);
}

TPagesChoice TInstallWindow::ChoiceNow() const
{
    const TPagesRequest& request = *start_.Pages;
    TPagesChoice choice = ProposedChoice(request);
    choice.Folder = folderText_;
    const auto checked = [](std::vector<TPageOption> options, const std::vector<HWND>& boxes) {
        for (size_t i = 0; i < options.size() && i < boxes.size(); ++i) options[i].Checked = Checked(boxes[i]);
        return CheckedNames(options);
    };
    choice.Components = checked(request.Components, componentBoxes_);
    choice.Tasks = checked(request.Tasks, taskBoxes_);
    if (request.Scope) choice.Scope = Checked(allUsers_) ? TInstallScope::AllUsers : TInstallScope::CurrentUser;
    return choice;
}

void TInstallWindow::OnComponentsChanged()
{
    if (!start_.Pages) return;
    const int64_t needed = NeededBytesNow();
    // Nothing to install at all: no file outside the components, none checked.
    bool nothing = !start_.Pages->Components.empty() && needed == 0;
    if (nothing) {
        for (const HWND box : componentBoxes_) nothing = nothing && !Checked(box);
    }
    flow_.SetNothingChosen(nothing);
    SetWindowTextW(spaceNeeded_, WideLabel(FillText(strings_.SpaceNeeded, {SizeText(needed, strings_)})).c_str());
    UpdateButtons();
}

void TInstallWindow::OnScopeChanged()
{
    const TPagesRequest& request = *start_.Pages;
    const bool all = Checked(allUsers_);
    flow_.SetScope(all ? TInstallScope::AllUsers : TInstallScope::CurrentUser);
    // The folder proposed for the other scope gives way; one the user typed stays.
    const std::string current = ControlText(folder_);
    if (current == request.CurrentUserTarget || current == request.AllUsersTarget)
        SetWindowTextW(folder_, WideLabel(all ? request.AllUsersTarget : request.CurrentUserTarget).c_str());
    RefreshFolder();
}

void TInstallWindow::ShowPage(TPage page)
{
    page_ = page;
    for (int each = 0; each < kPageCount; ++each) {
        for (HWND control : pageControls_[each])
            ShowWindow(control, each == static_cast<int>(page) ? SW_SHOWNA : SW_HIDE);
    }
    // The parts that a page shows only at times.
    ShowWindow(problem_, page == TPage::Folder && folderProblem_ != TFolderProblem::None ? SW_SHOWNA : SW_HIDE);
    ShowWindow(note_, page == TPage::Finish && !noteText_.empty() ? SW_SHOWNA : SW_HIDE);
    ShowWindow(run_, page == TPage::Finish && runOffered_ ? SW_SHOWNA : SW_HIDE);

    const std::string& name = start_.PackageName;
    std::string heading;
    switch (page) {
    case TPage::Welcome: heading = FillText(strings_.WelcomeHeading, {name}); break;
    case TPage::License: heading = strings_.LicenseHeading; break;
    case TPage::Scope: heading = strings_.ScopeHeading; break;
    case TPage::Components: heading = strings_.ComponentsHeading; break;
    case TPage::Folder: heading = strings_.FolderHeading; break;
    case TPage::Tasks: heading = strings_.TasksHeading; break;
    case TPage::Progress:
        heading = FillText(start_.Uninstall ? strings_.UninstallHeading
                           : start_.Extract ? strings_.ExtractHeading
                                            : strings_.ProgressHeading,
                           {name});
        break;
    case TPage::Finish:
        if (start_.Uninstall)
            heading = succeeded_ ? strings_.UninstalledHeading : strings_.UninstallFailedHeading;
        else if (start_.Extract)
            heading = succeeded_ ? strings_.ExtractedHeading : strings_.ExtractFailedHeading;
        else
            heading = succeeded_ ? strings_.FinishHeading : strings_.FailedHeading;
        break;
    }
    SetWindowTextW(heading_, WideLabel(heading).c_str());

    const bool choosing = TPageFlow::IsChoosing(page);
    ShowWindow(back_, choosing ? SW_SHOWNA : SW_HIDE);
    ShowWindow(next_, page != TPage::Progress ? SW_SHOWNA : SW_HIDE);
    ShowWindow(cancel_, page != TPage::Finish ? SW_SHOWNA : SW_HIDE);
    const char* nextText = !choosing              ? strings_.FinishButton
                           : flow_.NextInstalls() ? strings_.InstallButton
                                                  : strings_.NextButton;
    SetWindowTextW(next_, WideLabel(nextText).c_str());
    EnableWindow(next_, TRUE);
    UpdateButtons();
    Layout(false);

    switch (page) {
    case TPage::Welcome: SetFocus(next_); break;
    case TPage::License: SetFocus(licenseAccept_); break;
    case TPage::Scope: SetFocus(Checked(allUsers_) ? allUsers_ : currentUser_); break;
    case TPage::Components:
    case TPage::Tasks: {
        const std::vector<HWND>& boxes = page == TPage::Tasks ? taskBoxes_ : componentBoxes_;
        const auto first = std::find_if(boxes.begin(), boxes.end(), [](HWND box) { return IsWindowEnabled(box); });
        SetFocus(first != boxes.end() ? *first : next_);
        break;
    }
    case TPage::Folder:
        if (IsWindowEnabled(folder_)) {
            SetFocus(folder_);
            SendMessageW(folder_, EM_SETSEL, 0, -1);
        } else {
            SetFocus(IsWindowEnabled(next_) ? next_ : cancel_);
        }
        break;
    case TPage::Progress: SetFocus(cancel_); break;
    case TPage::Finish: SetFocus(next_); break;
    }
}

void TInstallWindow::UpdateButtons()
{
    if (!TPageFlow::IsChoosing(page_)) return;
    EnableWindow(back_, flow_.CanGoBack());
    const bool canGoNext = flow_.CanGoNext();
    // A button that turns off while it has the keyboard hands it on.
    if (!canGoNext && GetFocus() == next_) {
        const HWND mine = page_ == TPage::License      ? licenseAccept_
                          : page_ == TPage::Components ? componentBoxes_.front()
                                                       : folder_;
        SetFocus(IsWindowEnabled(mine) ? mine : cancel_);
    }
    EnableWindow(next_, canGoNext);
}

// The sizes every page lays out with, for the current DPI and font.
struct TInstallWindow::TLayoutMetrics {
    int Line;           // a line of the message font
    int HeadingHeight;  // a line of the bold heading
    int Margin;
    int Left;  // where the contents begin: the margin, right of the side image when the page shows it
    int SectionGap;
    int RowGap;
    int Width;  // the window's inside
    int Inner;  // the contents' width, inside the margins
    int ButtonWidth;
    int ButtonHeight;
    int CheckHeight;  // a check box's row
    int EditHeight;   // a one-line text box
};

TInstallWindow::TLayoutMetrics TInstallWindow::MeasureLayout(const TTextMeasure& measure) const
{
    TLayoutMetrics m {};
    m.Line = measure.LineHeight();
    m.HeadingHeight = TTextMeasure(window_, boldFont_.Get()).LineHeight();
    m.Margin = Scale(kMargin);
    m.SectionGap = Scale(kSectionGap);
    m.RowGap = Scale(kRowGap);
    // Every button is as wide as the widest text any of them shows.
    int buttonTextWidth = 0;
    for (const char* text : {strings_.BackButton, strings_.NextButton, strings_.InstallButton, strings_.FinishButton,
                             strings_.CancelButton, strings_.CancellingButton})
        buttonTextWidth = std::max(buttonTextWidth, measure.Width(text));
    m.ButtonWidth = std::max(Scale(kButtonMinWidth), buttonTextWidth + Scale(kButtonTextPadding));
    m.ButtonHeight = std::max(Scale(kButtonMinHeight), m.Line + Scale(kButtonPadding));
    m.Width = std::max(Scale(kClientWidth), 2 * m.Margin + 3 * m.ButtonWidth + Scale(kButtonGap));
    if (!sideImage_.Empty()) m.Width = std::max(m.Width, Scale(kSideImageWidth + kSideTextWidth));
    m.Left = m.Margin + (ShowsSideImage() ? Scale(kSideImageWidth) : 0);
    m.Inner = m.Width - m.Left - m.Margin;
    m.CheckHeight = std::max(m.Line, Scale(kCheckBoxGlyph)) + Scale(kCheckBoxPadding);
    m.EditHeight = m.Line + Scale(kEditPadding);
    return m;
}

void TInstallWindow::Layout(bool center)
{
    const TTextMeasure measure(window_, font_.Get());
    const TLayoutMetrics m = MeasureLayout(measure);
    // The heading, and where the contents begin under it: in the header's
    // strip, left of its image, when the page shows one.
    const int headerHeight = Scale(kHeaderImageHeight) + 2 * Scale(kHeaderPadding);
    const int plainTop = m.Margin + m.HeadingHeight + m.SectionGap;
    const int headerTop = headerHeight + Scale(kHeaderLine) + m.SectionGap;
    int top = plainTop;
    if (ShowsHeaderImage()) {
        MoveWindow(heading_, m.Margin, (headerHeight - m.HeadingHeight) / 2,
                   m.Inner - Scale(kHeaderImageWidth) - m.SectionGap, m.HeadingHeight, FALSE);
        top = headerTop;
    } else {
        MoveWindow(heading_, m.Left, m.Margin, m.Inner, m.HeadingHeight, FALSE);
    }
    // Every page ends at the same line, so that the window keeps its size
    // from page to page: the lowest any page of the package needs.
    int separatorTop = plainTop + Scale(kContentHeight) + m.SectionGap;
    if (!headerImage_.Empty()) separatorTop = std::max(separatorTop, headerTop + Scale(kContentHeight) + m.SectionGap);
    if (!sideImage_.Empty()) separatorTop = std::max(separatorTop, Scale(kSideImageHeight));
    const int minHeight = separatorTop - m.SectionGap - top;
    int contentHeight = 0;
    switch (page_) {
    case TPage::Welcome: contentHeight = LayoutWelcomePage(measure, m, top, minHeight); break;
    case TPage::License: contentHeight = LayoutLicensePage(measure, m, top, minHeight); break;
    case TPage::Scope: contentHeight = LayoutScopePage(measure, m, top, minHeight); break;
    case TPage::Components:
        contentHeight = LayoutOptionsPage(componentsIntro_, componentBoxes_, measure, m, top, minHeight);
        break;
    case TPage::Tasks: contentHeight = LayoutOptionsPage(tasksIntro_, taskBoxes_, measure, m, top, minHeight); break;
    case TPage::Folder: contentHeight = LayoutFolderPage(measure, m, top, minHeight); break;
    case TPage::Progress: contentHeight = LayoutProgressPage(measure, m, top, minHeight); break;
    case TPage::Finish: contentHeight = LayoutFinishPage(measure, m, top, minHeight); break;
    }
    separatorTop_ = top + contentHeight + m.SectionGap;
    const int buttonsTop = LayoutButtonRow(m, separatorTop_);

    // The image the page shows, scaled to its box at this DPI.
    const COLORREF white = GetSysColor(COLOR_WINDOW);
    const uint32_t background = (GetRValue(white) << 16) | (GetGValue(white) << 8) | GetBValue(white);
    const auto prepare = [&](const TPixels& image, TPixels& shown, int boxWidth, int boxHeight) {
        const TImageSize size = FitImage(image.Width, image.Height, boxWidth, boxHeight);
        if (shown.Width == size.Width && shown.Height == size.Height) return;
        shown = ScalePixels(image, size.Width, size.Height);
        LayOver(shown, background);
    };
    if (ShowsSideImage()) {
        imageArea_ = {0, 0, m.Width, separatorTop_};
        prepare(sideImage_, sideShown_, Scale(kSideImageWidth), separatorTop_);
    } else if (ShowsHeaderImage()) {
        imageArea_ = {0, 0, m.Width, headerHeight};
        prepare(headerImage_, headerShown_, Scale(kHeaderImageWidth), Scale(kHeaderImageHeight));
    }
    PlaceWindow(m.Width, buttonsTop + m.ButtonHeight + m.Margin, center);
}

int TInstallWindow::LayoutWelcomePage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight)
{
    const int textHeight = measure.WrappedHeight(WideLabel(ControlText(welcomeText_)), m.Inner);
    MoveWindow(welcomeText_, m.Left, y, m.Inner, textHeight, FALSE);
    return std::max(minHeight, textHeight);
}

void TInstallWindow::LoadImages()
{
    if (!start_.Pages) return;
    // An image the system cannot decode leaves its pages as they are without it.
    if (!start_.Pages->SideImage.empty()) sideImage_ = DecodePageImage(start_.Pages->SideImage).value_or(TPixels {});
    if (!start_.Pages->HeaderImage.empty())
        headerImage_ = DecodePageImage(start_.Pages->HeaderImage).value_or(TPixels {});
}

void TInstallWindow::PaintImages(HDC dc)
{
    if (ShowsSideImage()) {
        // The image at the top of its column, the page white beside and under it.
        FillRect(dc, &imageArea_, textBackground_);
        DrawPixels(dc, sideShown_, 0, 0);
    } else if (ShowsHeaderImage()) {
        // The strip white, the image at its right, an etched line under it.
        FillRect(dc, &imageArea_, textBackground_);
        const int padding = Scale(kHeaderPadding);
        DrawPixels(dc, headerShown_, imageArea_.right - padding - headerShown_.Width,
                   (imageArea_.bottom - headerShown_.Height) / 2);
        RECT line {0, imageArea_.bottom, imageArea_.right, imageArea_.bottom + Scale(kHeaderLine)};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    }
}

int TInstallWindow::LayoutLicensePage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight)
{
    const int introHeight = measure.WrappedHeight(WideLabel(ControlText(licenseIntro_)), m.Inner);
    const int needed =
        introHeight + m.RowGap + m.Line * kLicenseMinLines + Scale(kEditPadding) + m.RowGap + m.CheckHeight;
    const int contentHeight = std::max(minHeight, needed);
    MoveWindow(licenseIntro_, m.Margin, y, m.Inner, introHeight, FALSE);
    y += introHeight + m.RowGap;
    // The text box takes whatever height the intro and the check box leave.
    const int boxHeight = contentHeight - introHeight - 2 * m.RowGap - m.CheckHeight;
    MoveWindow(licenseText_, m.Margin, y, m.Inner, boxHeight, FALSE);
    y += boxHeight + m.RowGap;
    MoveWindow(licenseAccept_, m.Margin, y, m.Inner, m.CheckHeight, FALSE);
    return contentHeight;
}

int TInstallWindow::LayoutScopePage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight)
{
    const int introHeight = measure.WrappedHeight(WideLabel(ControlText(scopeIntro_)), m.Inner);
    MoveWindow(scopeIntro_, m.Margin, y, m.Inner, introHeight, FALSE);
    y += introHeight + m.SectionGap;
    MoveWindow(currentUser_, m.Margin, y, m.Inner, m.CheckHeight, FALSE);
    y += m.CheckHeight + m.RowGap;
    MoveWindow(allUsers_, m.Margin, y, m.Inner, m.CheckHeight, FALSE);
    return std::max(minHeight, introHeight + m.SectionGap + 2 * m.CheckHeight + m.RowGap);
}

int TInstallWindow::LayoutOptionsPage(HWND intro, const std::vector<HWND>& boxes, const TTextMeasure& measure,
                                      const TLayoutMetrics& m, int y, int minHeight)
{
    const int top = y;
    const int introHeight = measure.WrappedHeight(WideLabel(ControlText(intro)), m.Inner);
    MoveWindow(intro, m.Margin, y, m.Inner, introHeight, FALSE);
    y += introHeight + m.SectionGap;
    // A long description wraps under its box's square.
    const int textWidth = m.Inner - Scale(kCheckBoxGlyph + kCheckBoxPadding * 2);
    for (const HWND box : boxes) {
        const int height = std::max(m.CheckHeight, measure.WrappedHeight(WideLabel(ControlText(box)), textWidth) +
                                                       Scale(kCheckBoxPadding));
        MoveWindow(box, m.Margin, y, m.Inner, height, FALSE);
        y += height + m.RowGap / 2;
    }
    return std::max(minHeight, y - top);
}

int TInstallWindow::LayoutFolderPage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight)
{
    const int introHeight = measure.WrappedHeight(WideLabel(ControlText(folderIntro_)), m.Inner);
    // Room for the longer of the problems, so that the window keeps its size as they come and go.
    const int problemHeight = std::max(measure.WrappedHeight(WideLabel(strings_.FolderNotAbsolute), m.Inner),
                                       measure.WrappedHeight(WideLabel(strings_.FolderNoSpace), m.Inner));
    const int browseWidth =
        std::max(Scale(kButtonMinWidth), measure.Width(strings_.BrowseButton) + Scale(kButtonTextPadding));
    const int rowHeight = std::max(m.EditHeight, m.ButtonHeight);
    const int needed = introHeight + m.SectionGap + rowHeight + m.SectionGap + 2 * m.Line + m.RowGap + problemHeight;

    MoveWindow(folderIntro_, m.Margin, y, m.Inner, introHeight, FALSE);
    y += introHeight + m.SectionGap;
    MoveWindow(folder_, m.Margin, y + (rowHeight - m.EditHeight) / 2, m.Inner - m.RowGap - browseWidth, m.EditHeight,
               FALSE);
    MoveWindow(browse_, m.Width - m.Margin - browseWidth, y + (rowHeight - m.ButtonHeight) / 2, browseWidth,
               m.ButtonHeight, FALSE);
    y += rowHeight + m.SectionGap;
    MoveWindow(spaceNeeded_, m.Margin, y, m.Inner, m.Line, FALSE);
    MoveWindow(spaceFree_, m.Margin, y + m.Line, m.Inner, m.Line, FALSE);
    y += 2 * m.Line + m.RowGap;
    MoveWindow(problem_, m.Margin, y, m.Inner, problemHeight, FALSE);
    return std::max(minHeight, needed);
}

int TInstallWindow::LayoutProgressPage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight)
{
    // The captions in one column, as wide as the widest either page's run may show.
    const int captionWidth = std::max({measure.Width(strings_.TargetLabel), measure.Width(strings_.InstallingLabel),
                                       measure.Width(strings_.RemovingLabel)});
    const int textLeft = m.Margin + captionWidth + Scale(kCaptionGap);
    const int textWidth = m.Width - m.Margin - textLeft;
    const int barHeight = Scale(kProgressHeight);
    const int needed = m.Line + m.SectionGap + barHeight + m.RowGap + m.Line;

    MoveWindow(targetCaption_, m.Margin, y, captionWidth, m.Line, FALSE);
    MoveWindow(target_, textLeft, y, textWidth, m.Line, FALSE);
    y += m.Line + m.SectionGap;
    MoveWindow(progressBar_, m.Margin, y, m.Inner, barHeight, FALSE);
    y += barHeight + m.RowGap;
    MoveWindow(fileCaption_, m.Margin, y, captionWidth, m.Line, FALSE);
    MoveWindow(file_, textLeft, y, textWidth, m.Line, FALSE);
    return std::max(minHeight, needed);
}

int TInstallWindow::LayoutFinishPage(const TTextMeasure& measure, const TLayoutMetrics& m, int y, int minHeight)
{
    const int messageHeight =
        std::clamp(measure.WrappedHeight(messageText_, m.Inner), m.Line, m.Line * kMessageMaxLines);
    const int noteHeight = noteText_.empty() ? 0 : measure.WrappedHeight(noteText_, m.Inner);
    const int needed =
        messageHeight + (noteHeight ? m.RowGap + noteHeight : 0) + (runOffered_ ? m.SectionGap + m.CheckHeight : 0);

    MoveWindow(message_, m.Left, y, m.Inner, messageHeight, FALSE);
    y += messageHeight;
    if (noteHeight) {
        MoveWindow(note_, m.Left, y + m.RowGap, m.Inner, noteHeight, FALSE);
        y += m.RowGap + noteHeight;
    }
    MoveWindow(run_, m.Left, y + m.SectionGap, m.Inner, m.CheckHeight, FALSE);
    return std::max(minHeight, needed);
}

int TInstallWindow::LayoutButtonRow(const TLayoutMetrics& m, int y)
{
    MoveWindow(separator_, 0, y, m.Width, Scale(kSeparatorHeight), FALSE);
    y += Scale(kSeparatorHeight) + m.SectionGap;
    // The buttons shown, from the right: Cancel, then Next and Back side by side.
    int right = m.Width - m.Margin;
    if (Shown(cancel_)) {
        MoveWindow(cancel_, right - m.ButtonWidth, y, m.ButtonWidth, m.ButtonHeight, FALSE);
        right -= m.ButtonWidth + Scale(kButtonGap);
    }
    if (Shown(next_)) {
        MoveWindow(next_, right - m.ButtonWidth, y, m.ButtonWidth, m.ButtonHeight, FALSE);
        right -= m.ButtonWidth;
    }
    MoveWindow(back_, right - m.ButtonWidth, y, m.ButtonWidth, m.ButtonHeight, FALSE);
    return y;
}

void TInstallWindow::OnCommand(int id, int code)
{
    switch (id) {
    case IDOK: OnNext(); break;
    case IDCANCEL: OnCancel(); break;
    case kBackId:
        if (TPageFlow::IsChoosing(page_) && flow_.CanGoBack()) {
            flow_.Back();
            ShowPage(flow_.Current());
        }
        break;
    case kLicenseAcceptId:
        if (code == BN_CLICKED) {
            flow_.SetLicenseAccepted(SendMessageW(licenseAccept_, BM_GETCHECK, 0, 0) == BST_CHECKED);
            UpdateButtons();
        }
        break;
    case kFolderId:
        if (code == EN_CHANGE) OnFolderChanged();
        break;
    case kCurrentUserId:
    case kAllUsersId:
        if (code == BN_CLICKED) OnScopeChanged();
        break;
    case kBrowseId:
        if (code == BN_CLICKED) Browse();
        break;
    default:
        if (id >= kFirstComponentId && id < kFirstComponentId + static_cast<int>(componentBoxes_.size()) &&
            code == BN_CLICKED)
            OnComponentsChanged();
        break;
    }
}

void TInstallWindow::OnNext()
{
    if (page_ == TPage::Finish) {
        CloseFinished();
        return;
    }
    if (!TPageFlow::IsChoosing(page_)) return;  // Enter does nothing while installing
    // The free space as it is now, not as it was when last asked.
    if (flow_.NextInstalls()) RefreshFolder();
    if (!flow_.CanGoNext()) return;
    const bool leaves = flow_.NextLeavesPages();
    flow_.Next();
    if (!leaves) {
        ShowPage(flow_.Current());
        return;
    }
    SetWindowTextW(target_, WideLabel(folderText_).c_str());
    ShowPage(TPage::Progress);
    EndPages(ChoiceNow());
}

void TInstallWindow::OnCancel()
{
    if (TPageFlow::IsChoosing(page_)) {
        EndPages(std::nullopt);
        DestroyWindow(window_);
    } else if (page_ == TPage::Progress) {
        RequestCancel();
    } else {
        CloseFinished();
    }
}

void TInstallWindow::OnFolderChanged()
{
    folderText_ = ControlText(folder_);
    if (!freeSpaceDue_) {
        freeSpaceDue_ = true;
        SetTimer(window_, kFreeSpaceTimer, kFreeSpaceInterval, nullptr);
    }
    ShowFolderState();
}

void TInstallWindow::RefreshFolder()
{
    KillTimer(window_, kFreeSpaceTimer);
    freeSpaceDue_ = false;
    if (!start_.Pages) return;
    folderText_ = ControlText(folder_);
    freeBytes_ = -1;
    const TPagesRequest& request = *start_.Pages;
    if (CheckFolder(folderText_, 0, -1) == TFolderProblem::None && request.FreeSpace)
        freeBytes_ = request.FreeSpace(folderText_);
    ShowFolderState();
}

void TInstallWindow::ShowFolderState()
{
    // A folder that is no folder has no drive to ask.
    const bool absolute = CheckFolder(folderText_, 0, -1) == TFolderProblem::None;
    const int64_t freeBytes = absolute ? freeBytes_ : -1;
    folderProblem_ = CheckFolder(folderText_, NeededBytesNow(), freeBytes);
    flow_.SetFolderProblem(folderProblem_);
    SetWindowTextW(spaceFree_, WideLabel(FillText(strings_.SpaceFree, {SizeText(freeBytes, strings_)})).c_str());
    SetWindowTextW(problem_, WideLabel(FolderProblemText(folderProblem_, strings_)).c_str());
    ShowWindow(problem_, page_ == TPage::Folder && folderProblem_ != TFolderProblem::None ? SW_SHOWNA : SW_HIDE);
    UpdateButtons();
}

// The folder picked is taken as the place for the package's own folder,
// the last name of the folder first proposed: picking C:\Tools for a
// package proposed in C:\Programs\Hello gives C:\Tools\Hello. A pick that
// already ends in that name (C:\Tools\Hello) is taken as it is, so that
// browsing twice does not nest it.
void TInstallWindow::Browse()
{
    static const TComCalls calls;
    const std::wstring title = WideLabel(FillText(strings_.BrowseTitle, {start_.PackageName}));
    const std::wstring current = WideLabel(ControlText(folder_));
    const std::wstring start =
        CheckFolder(ControlText(folder_), 0, -1) == TFolderProblem::None ? NearestExistingFolder(current) : L"";
    std::optional<std::wstring> picked;
    bool available = false;
    if (calls.Complete()) {
        const TComApartment apartment(calls);
        picked = PickFolderWithDialog(calls, window_, title, start, available);
        if (!available) picked = PickFolderWithTree(window_, title, start);
    } else {
        picked = PickFolderWithTree(window_, title, start);
    }
    if (!picked || picked->empty()) return;

    const std::wstring packageFolder = LastName(WideLabel(start_.Pages->Target));
    std::wstring folder = *picked;
    if (!packageFolder.empty() &&
        CompareStringOrdinal(LastName(folder).c_str(), -1, packageFolder.c_str(), -1, TRUE) != CSTR_EQUAL) {
        if (folder.back() != L'\\') folder += L'\\';
        folder += packageFolder;
    }
    SetWindowTextW(folder_, folder.c_str());
    RefreshFolder();
    SetFocus(folder_);
}

void TInstallWindow::EndPages(std::optional<TPagesChoice> choice)
{
    {
        const zki::TLockHolder lock(shared_.Lock);
        shared_.PagesDone = true;
        shared_.Chosen = std::move(choice);
    }
    shared_.Changed.WakeAll();
}

void TInstallWindow::OnBegin()
{
    std::string target;
    {
        const zki::TLockHolder lock(shared_.Lock);
        target = shared_.Target;
    }
    SetWindowTextW(target_, WideLabel(target).c_str());
    if (page_ != TPage::Progress && page_ != TPage::Finish) ShowPage(TPage::Progress);
}

void TInstallWindow::ShowFinish()
{
    KillTimer(window_, kRedrawTimer);
    ShowProgress();
    std::string message;
    TFinishOffer offer;
    {
        const zki::TLockHolder lock(shared_.Lock);
        succeeded_ = shared_.Succeeded;
        message = shared_.Message;
        offer = shared_.Offer;
    }
    messageText_ = WideLabel(message);
    noteText_ = WideLabel(offer.Note);
    runOffered_ = succeeded_ && !offer.RunLabel.empty();
    SetWindowTextW(message_, messageText_.c_str());
    SetWindowTextW(note_, noteText_.c_str());
    SetWindowTextW(run_, WideLabel(offer.RunLabel).c_str());
    SendMessageW(run_, BM_SETCHECK, BST_CHECKED, 0);
    ShowPage(TPage::Finish);
    if (GetForegroundWindow() != window_) FlashWindow(window_, TRUE);
}

void TInstallWindow::CloseFinished()
{
    {
        const zki::TLockHolder lock(shared_.Lock);
        shared_.RunChecked = runOffered_ && SendMessageW(run_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    DestroyWindow(window_);
}

std::string TInstallWindow::ControlText(HWND control) const
{
    if (!control) return {};
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return TextFromWide(text);
}

}  // namespace zki
