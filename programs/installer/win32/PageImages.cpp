// The imaging component's decoder (WIC) takes PNG and BMP alike and hands
// out 32-bit premultiplied BGRA, which is what PagePixels works on. ole32,
// which creates it, is looked up at run time as for the folder picker: the
// installer links no more than it needs to start, and a system without the
// component shows the pages without images.
#include "programs/installer/win32/PageImages.h"

#include <wincodec.h>

#include "package/PageImage.h"
#include "platform/win32/Handles.h"

namespace zki {

namespace {

// The class of the imaging factory that every version of the component
// has (Windows XP SP3 on), and its 32-bit premultiplied BGRA format.
constexpr GUID kImagingFactoryClass = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr GUID kPixelFormat32bppPBGRA = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};

struct TOleCalls {
    using TCoInitializeEx = HRESULT(WINAPI*)(LPVOID, DWORD);
    using TCoUninitialize = void(WINAPI*)();
    using TCoCreateInstance = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);

    TCoInitializeEx CoInitializeEx = nullptr;
    TCoUninitialize CoUninitialize = nullptr;
    TCoCreateInstance CoCreateInstance = nullptr;

    // ole32 stays loaded until the program ends (the folder picker's calls
    // hold it too).
    TOleCalls()
    {
        if (const HMODULE ole = LoadLibraryW(L"ole32.dll")) {
            CoInitializeEx = ProcAddress<TCoInitializeEx>(ole, "CoInitializeEx");
            CoUninitialize = ProcAddress<TCoUninitialize>(ole, "CoUninitialize");
            CoCreateInstance = ProcAddress<TCoCreateInstance>(ole, "CoCreateInstance");
        }
    }
    bool Complete() const { return CoInitializeEx && CoUninitialize && CoCreateInstance; }
};

// COM on this thread while the object lives; the interfaces made under it
// are released before it ends (they are declared after it).
class TOleApartment {
public:
    explicit TOleApartment(const TOleCalls& calls) : calls_(calls)
    {
        initialized_ = SUCCEEDED(calls_.CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    }
    ~TOleApartment()
    {
        if (initialized_) calls_.CoUninitialize();
    }
    TOleApartment(const TOleApartment&) = delete;
    TOleApartment& operator=(const TOleApartment&) = delete;

private:
    const TOleCalls& calls_;
    bool initialized_;
};

}  // namespace

std::optional<TPixels> DecodePageImage(const std::string& bytes)
{
    static const TOleCalls calls;
    if (!calls.Complete() || bytes.empty() || bytes.size() > MAXDWORD) return std::nullopt;
    const TOleApartment apartment(calls);
    TComPointer<IWICImagingFactory> factory;
    if (FAILED(calls.CoCreateInstance(kImagingFactoryClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                                      factory.OutVoid())))
        return std::nullopt;
    TComPointer<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.Out())) ||
        FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                            static_cast<DWORD>(bytes.size()))))
        return std::nullopt;
    TComPointer<IWICBitmapDecoder> decoder;
    TComPointer<IWICBitmapFrameDecode> frame;
    TComPointer<IWICFormatConverter> converter;
    if (FAILED(
            factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out())) ||
        FAILED(decoder->GetFrame(0, frame.Out())) || FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(frame.Get(), kPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return std::nullopt;
    UINT width = 0, height = 0;
    // zki refused larger images; a changed archive 1 is held to the same.
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > kPageImageMaxSide ||
        height > kPageImageMaxSide)
        return std::nullopt;
    TPixels pixels {static_cast<int>(width), static_cast<int>(height),
                    std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.Data.size() * 4),
                                     reinterpret_cast<BYTE*>(pixels.Data.data()))))
        return std::nullopt;
    return pixels;
}

void DrawPixels(HDC dc, const TPixels& image, int x, int y)
{
    if (image.Empty()) return;
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = image.Width;
    info.bmiHeader.biHeight = -image.Height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(image.Width), static_cast<DWORD>(image.Height), 0, 0, 0,
                      static_cast<UINT>(image.Height), image.Data.data(), &info, DIB_RGB_COLORS);
}

}  // namespace zki
