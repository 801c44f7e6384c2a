// BrandingProbe FILE: prints what Windows itself finds of a file's
// branding, for the Wine test of branded packages
// (tests/e2e/branded_package_wine.sh). One "key: value" line each, UTF-8:
//
//   file-version: 1.2.3.4         the fixed part, through VerQueryValueW("\")
//   product-version: 1.2.3.4
//   translation: 0409 04b0        VerQueryValueW("\VarFileInfo\Translation")
//   string ProductName: ...       each string of that translation's table
//   icon-groups: 1                ExtractIconExW(FILE, -1, ...)
//   icon-images: 3                entries of the first RT_GROUP_ICON
//   large-icon: 32x32             the first group's icons as ExtractIconExW
//   small-icon: 16x16             draws them
//   checksum: 0x1234 0x1234       MapFileAndCheckSumW: header, computed
//
// A part Windows cannot find prints "none". Exit code 0, or 2 without FILE.
#include <windows.h>

#include <imagehlp.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Print(const std::string& line)
{
    // Writes the bytes unchanged and then a newline; nothing passes through a format string, so a
    // '%' in a version string or resource name prints as it is.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

std::string Utf8(const wchar_t* text)
{
    // With a null buffer and a length of -1, the call returns the size the text needs, counting
    // its terminator. So 0 means failure and 1 means an empty text, and both give an empty string.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    // The string holds the text without its terminator; the second call writes length bytes, the
    // last of them the terminating zero at out[size].
    std::string out(static_cast<size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

std::string Hex(unsigned long value, int width)
{
    char text[16];
    // Pads with zeros to width hex digits. With width 4, 0x409 becomes "0409"; with width 1 there
    // is no padding, so 0x1a2b stays "1a2b".
    std::snprintf(text, sizeof text, "%0*lx", width, value);
    return text;
}

std::string VersionText(DWORD ms, DWORD ls)
{
    return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." + std::to_string(HIWORD(ls)) + "." +
           std::to_string(LOWORD(ls));
}

void PrintVersionInformation(const wchar_t* file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    std::vector<unsigned char> block(size);
    // A size of 0 means the file has no version resource, or it cannot be read; the empty block is
    // then never passed on.
    if (size == 0 || !GetFileVersionInfoW(file, 0, size, block.data())) {
        Print("file-version: none");
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
        Print("file-version: " + VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
        Print("product-version: " + VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    } else {
        // When the fixed part is missing, "product-version" is left out, but the translation and
        // its strings are still looked up.
        Print("file-version: none");
    }
    WORD* translation = nullptr;
    // length is in bytes. One language and code page pair takes 4 bytes, and only that first pair
    // is used.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < 4) {
        Print("translation: none");
        return;
    }
    // The string table's name is the language followed by the code page, with no space, e.g.
    // "040904b0". The printed line keeps the two apart.
    const std::string table = Hex(translation[0], 4) + Hex(translation[1], 4);
    Print("translation: " + Hex(translation[0], 4) + " " + Hex(translation[1], 4));
    for (const wchar_t* key : {L"ProductName", L"CompanyName", L"FileDescription", L"LegalCopyright", L"FileVersion",
                               L"ProductVersion", L"OriginalFilename"}) {
        // Hex digits are ASCII, so widening each char gives the right wide text, e.g.
        // \StringFileInfo\040904b0\ProductName.
        const std::wstring path = L"\\StringFileInfo\\" + std::wstring(table.begin(), table.end()) + L"\\" + key;
        wchar_t* value = nullptr;
        if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value != nullptr)
            Print("string " + Utf8(key) + ": " + Utf8(value));
        else
            Print("string " + Utf8(key) + ": none");
    }
}

std::string IconSize(HICON icon)
{
    ICONINFO info {};
    // GetIconInfo makes copies of the icon's bitmaps, and the caller must delete them. They are
    // released on every path below once the call has succeeded.
    if (icon == nullptr || !GetIconInfo(icon, &info)) return "none";
    BITMAP bitmap {};
    std::string size = "none";
    // The size is read from the colour bitmap only, so an icon without a colour bitmap reports
    // "none".
    if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) != 0)
        size = std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    return size;
}

BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found)
{
    auto* first = reinterpret_cast<std::wstring*>(found);
    *first = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name;
    return FALSE;  // the first is enough
}

void PrintIcons(const wchar_t* file)
{
    // With index -1 and no output arrays, ExtractIconExW returns the number of icons in the file.
    Print("icon-groups: " + std::to_string(ExtractIconExW(file, -1, nullptr, nullptr, 0)));

    // The module is mapped as a data file, so its resources can be read without running its code.
    HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    std::string images = "none";
    if (module != nullptr) {
        std::wstring first;
        // Resource type 14 is RT_GROUP_ICON. The callback stops the walk after the first name, so
        // first stays empty when the file has no icon group.
        EnumResourceNamesW(module, MAKEINTRESOURCEW(14), TakeFirstName, reinterpret_cast<LONG_PTR>(&first));
        if (!first.empty()) {
            HRSRC found = FindResourceW(module, first.c_str(), MAKEINTRESOURCEW(14));
            HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
            const auto* group = static_cast<const unsigned char*>(loaded != nullptr ? LockResource(loaded) : nullptr);
            // A group header is two reserved bytes, two type bytes, then a little-endian 16-bit
            // count at bytes 4 and 5. The 6-byte check keeps that read in bounds. Shift binds
            // tighter than '|', so bytes 0x03 0x00 give 3.
            if (group != nullptr && SizeofResource(module, found) >= 6)
                images = std::to_string(group[4] | group[5] << 8);
        }
        FreeLibrary(module);
    }
    Print("icon-images: " + images);

    HICON large = nullptr;
    HICON small = nullptr;
    // Asks for one large and one small icon, both from the first icon.
    const UINT extracted = ExtractIconExW(file, 0, &large, &small, 1);
    Print("large-icon: " + (extracted > 0 ? IconSize(large) : std::string("none")));
    Print("small-icon: " + (extracted > 0 ? IconSize(small) : std::string("none")));
    if (large != nullptr) DestroyIcon(large);
    if (small != nullptr) DestroyIcon(small);
}

void PrintCheckSum(const wchar_t* file)
{
    DWORD header = 0;
    DWORD computed = 0;
    // header is the checksum recorded in the PE header and computed is the one worked out over the
    // file; they may differ, for example when the header holds 0.
    if (MapFileAndCheckSumW(file, &header, &computed) == CHECKSUM_SUCCESS)
        Print("checksum: 0x" + Hex(header, 1) + " 0x" + Hex(computed, 1));
    else
        Print("checksum: none");
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    // The arguments come from the UTF-16 command line, so a non-ASCII FILE keeps its name. count
    // must be exactly 2: the program's name and FILE.
    if (args == nullptr || count != 2) {
        std::fputs("usage: BrandingProbe FILE\n", stderr);
        return 2;
    }
    // The calls run in the order of the header's list of lines.
    PrintVersionInformation(args[1]);
    PrintIcons(args[1]);
    PrintCheckSum(args[1]);
    // CommandLineToArgvW allocates the array in one block, which LocalFree releases.
    LocalFree(args);
    return 0;
}
