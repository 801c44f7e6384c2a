// VXInstall's window on its own, without a package: with --pages (or any
// of the pages' options) it first shows the pages (the licence when there
// is one, the folder), then it runs a
// pretend install of a few files over a few seconds, non-ASCII and long
// names among them (the name "Ünï 日本\café.txt" shows from about 3% to 43%
// of the time), 5 GiB in all so that the bar's scaling past 2^31 shows,
// calling Progress far more often than a window could redraw; then it shows
// the last page until the user closes the window.
//
// Usage: WindowDemo [--name NAME] [--target DIR] [--seconds N] [--fail]
//                   [--pages] [--license FILE] [--upgrade] [--free BYTES]
//                   [--run LABEL] [--note TEXT] [--lang CODE] [--in-use]
// --fail ends with a failure message in place of the success message.
// --license FILE shows FILE (UTF-8) on the licence page; --upgrade shows
// the folder page of an update; --free BYTES is what the drive of any
// folder has free (without it, the system's answer); --run LABEL offers the
// last page's box, --note TEXT a line under the message; --lang CODE
// takes the texts of that language (InstallerStringsFor); --in-use first
// asks the question about files that running programs hold, with its
// three answers, and prints "answer close", "answer retry" or "answer
// cancel" (cancel then ends the run as a cancel).
// Prints "common controls VERSION PATH" (the comctl32.dll the manifest
// brought), "message font FACE HEIGHT, draws Japanese" (the system's,
// which the window uses, and whether Japanese text finds glyphs), after the
// pages "folder PATH" (the folder chosen) or "cancelled" (the pages were
// cancelled) and, at the end, "finished", "failed" or "cancelled" on
// stdout, then "run" when the last page's box was left checked.
// Exit codes: 0 finished, 1 failed, 3 cancelled by the user, 2 a usage
// error.
#include <windows.h>

#include <shlwapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/win32/WideText.h"
#include "programs/installer/InstallUi.h"
#include "programs/installer/InstallerStrings.h"

using namespace zki;

namespace {

constexpr int kExitFinished = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 3;

constexpr int64_t kGiB = int64_t {1} << 30;
constexpr auto kTick = std::chrono::milliseconds(5);
constexpr int kCallsPerTick = 40;  // a flood of Progress calls, as a fast install makes

struct TDemoFile {
    const char* Name;
    int64_t Size;
};

// 5 GiB in all; the names as the installer shows them.
const TDemoFile kFiles[] = {
    {"readme.txt", kGiB / 8},
    {"Ünï 日本\\café.txt", 2 * kGiB},
    {"bin\\demo.exe", kGiB / 2},
    {"data\\a folder with a rather long name\\another folder below it\\and a file whose name goes on.dat", kGiB},
    {"data\\Ελληνικά\\Ölçü şarkı.wav", kGiB + kGiB / 4},
    {"docs\\license.txt", kGiB / 8},
};

// The version of comctl32.dll loaded into the process: 6.x when the
// manifest's dependency took effect, 5.x otherwise.
std::string CommonControlsVersion()
{
    const HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) return "none";
    const auto getVersion =
        reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
    DLLVERSIONINFO info {};
    info.cbSize = sizeof(info);
    if (!getVersion || getVersion(&info) != S_OK) return "unknown";
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(comctl, path.data(), static_cast<DWORD>(path.size())));
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + " " + TextFromWide(path);
}

// The system's message font, which the window uses: its face and height,
// and whether it draws Japanese (through the system's font linking) or the
// boxes of missing glyphs.
std::string MessageFont()
{
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return "unknown";
    const LOGFONTW& font = metrics.lfMessageFont;
    std::string description =
        TextFromWide(font.lfFaceName, wcslen(font.lfFaceName)) + " " + std::to_string(font.lfHeight);

    // "日" and an unassigned code point drawn alike: no glyph for "日".
    constexpr int kSide = 32;
    const HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bitmap {};
    bitmap.bmiHeader = {sizeof(BITMAPINFOHEADER), kSide, kSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    const HBITMAP canvas = CreateDIBSection(dc, &bitmap, DIB_RGB_COLORS, &pixels, nullptr, 0);
    const HFONT messageFont = CreateFontIndirectW(&font);
    if (dc && canvas && messageFont) {
        const HGDIOBJ oldBitmap = SelectObject(dc, canvas);
        const HGDIOBJ oldFont = SelectObject(dc, messageFont);
        const auto draw = [&](const wchar_t* text) {
            const RECT all {0, 0, kSide, kSide};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            TextOutW(dc, 0, 0, text, 1);
            GdiFlush();
            const auto* begin = static_cast<const uint8_t*>(pixels);
            return std::vector<uint8_t>(begin, begin + kSide * kSide * 4);
        };
        description += draw(L"\u65E5") != draw(L"\u0378") ? ", draws Japanese" : ", no Japanese glyphs";
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
    }
    if (messageFont) DeleteObject(messageFont);
    if (canvas) DeleteObject(canvas);
    if (dc) DeleteDC(dc);
    return description;
}

// The bytes of the file path; empty when it cannot be read.
std::string FileText(const std::string& path)
{
    FILE* file = _wfopen(SystemFileName(path).c_str(), L"rb");
    if (!file) return {};
    std::string text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, got);
    fclose(file);
    return text;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::string name = "Café Demo";
    std::string target = "C:\\Program Files\\Café Demo\\a folder whose name is longer than the window is wide\\日本";
    int seconds = 6;
    bool fail = false;
    bool pages = false;
    TPagesRequest request;
    bool freeGiven = false;
    int64_t freeBytes = -1;
    TFinishOffer offer;
    std::string language = "en";
    bool inUse = false;
    const std::vector<std::string> args = ProgramArguments();
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--name" && hasValue) {
            name = args[++i];
        } else if (args[i] == "--target" && hasValue) {
            target = args[++i];
        } else if (args[i] == "--seconds" && hasValue) {
            seconds = std::stoi(args[++i]);
        } else if (args[i] == "--fail") {
            fail = true;
        } else if (args[i] == "--pages") {
            pages = true;
        } else if (args[i] == "--license" && hasValue) {
            request.LicenseText = FileText(args[++i]);
            if (request.LicenseText.empty()) {
                std::cerr << "WindowDemo: cannot read the licence " << args[i] << std::endl;
                return kExitUsage;
            }
            pages = true;
        } else if (args[i] == "--upgrade") {
            request.Upgrade = true;
            pages = true;
        } else if (args[i] == "--free" && hasValue) {
            freeBytes = std::stoll(args[++i]);
            freeGiven = true;
            pages = true;
        } else if (args[i] == "--run" && hasValue) {
            offer.RunLabel = args[++i];
        } else if (args[i] == "--note" && hasValue) {
            offer.Note = args[++i];
        } else if (args[i] == "--lang" && hasValue) {
            language = args[++i];
        } else if (args[i] == "--in-use") {
            inUse = true;
        } else {
            std::cerr << "WindowDemo: unknown argument " << args[i] << std::endl;
            return kExitUsage;
        }
    }
    const TInstallerStrings& strings = InstallerStringsFor(language);
    int64_t total = 0;
    for (const TDemoFile& file : kFiles) total += file.Size;

    const auto ui = CreateWindowUi({}, strings);
    if (pages) {
        request.PackageName = name;
        request.Target = target;
        request.NeededBytes = total;
        request.FreeSpace = [freeGiven, freeBytes](const std::string& folder) {
            return freeGiven ? freeBytes : FreeSpaceOf(folder);
        };
        const std::optional<TPagesChoice> chosen = ui->ChoosePages(request);
        if (!chosen) {
            std::cout << "cancelled" << std::endl;
            return kExitCancelled;
        }
        std::cout << "folder " << chosen->Folder << std::endl;
        target = chosen->Folder;
    }
    ui->Begin(name, target, zki::TUiAction::Install);
    std::cout << "common controls " << CommonControlsVersion() << std::endl;
    std::cout << "message font " << MessageFont() << std::endl;
    if (inUse) {
        const std::string files = target + "\\" + kFiles[0].Name + "\n" + target + "\\" + kFiles[1].Name;
        const TAnswer answer =
            ui->Answer(FillText(strings.FilesInUseClose, {files, name + ", Viewer"}), zki::TQuestion::CloseRetryCancel);
        std::cout << "answer "
                  << (answer == TAnswer::ClosePrograms ? "close"
                      : answer == TAnswer::Retry       ? "retry"
                                                       : "cancel")
                  << std::endl;
        if (answer == TAnswer::Cancel) {
            ui->Finish(false, FillText(strings.CancelledMessage, {name}));
            return kExitCancelled;
        }
    }

    // The bytes done follow the clock, so the run takes its time however
    // the sleeps between the bursts of calls turn out.
    const auto start = std::chrono::steady_clock::now();
    const auto duration = std::chrono::duration<double>(seconds);
    size_t index = 0;
    int64_t fileEnd = kFiles[0].Size;
    int64_t done = 0;
    while (done < total) {
        const double share = (std::chrono::steady_clock::now() - start) / duration;
        const int64_t reached = share >= 1 ? total : static_cast<int64_t>(share * static_cast<double>(total));
        for (int call = 1; call <= kCallsPerTick; ++call) {
            const int64_t at = done + (reached - done) * call / kCallsPerTick;
            while (at >= fileEnd && index + 1 < std::size(kFiles)) fileEnd += kFiles[++index].Size;
            ui->Progress(at, total, kFiles[index].Name);
        }
        done = reached;
        if (ui->CancelRequested()) {
            std::cout << "cancelled" << std::endl;
            ui->Finish(false, FillText(strings.CancelledMessage, {name}));
            return kExitCancelled;
        }
        std::this_thread::sleep_for(kTick);
    }
    if (fail) {
        std::cout << "failed" << std::endl;
        ui->Finish(false, FillText(strings.FailedMessage,
                                   {target + "\\" + kFiles[3].Name + ": There is not enough space on the disk."}));
        return kExitFailed;
    }
    std::cout << "finished" << std::endl;
    if (ui->Finish(true, FillText(strings.InstalledMessage, {name, target}), offer)) std::cout << "run" << std::endl;
    return kExitFinished;
}
