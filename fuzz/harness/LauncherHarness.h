// Fuzz harnesses of the launcher's readers: the payload search and the
// package layout reader. An input is the whole file.
//
// FuzzPayloadSearch runs SearchPayload over the bytes in memory and
// LocatePayload over the same bytes in a temporary file; both must agree.
// Checked against the search's rules: a positive result lies below the file
// size and is the value behind a marker text at MarkerOffset; a file without
// the text gives 0; when the first text's value settles the search (it is
// not 0), that value decides the result.
//
// FuzzPackageLayout runs ReadPackageLayout; EPackageError is the only
// allowed failure, and a layout it returns must lie inside the file and end
// exactly at its end, or be followed by a signature: at most 7 zero bytes,
// then a certificate table of a PE image ("MZ") that ends the file, whose
// first entry's dwLength fits it.
#pragma once

#include <unistd.h>

#include <filesystem>

#include "fuzz/harness/FuzzSupport.h"
#include "package/PackageLayout.h"
#include "package/PayloadMarker.h"
#include "platform/ByteOrder.h"
#include "programs/launcher/Launcher.h"

namespace zki {

// A temporary file holding given bytes, removed again by the destructor.
class TFuzzTempFile {
public:
    TFuzzTempFile(const uint8_t* data, size_t size)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zki-fuzz-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) throw std::runtime_error("cannot create a temporary file");
        name_ = pattern;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = write(fd, data + done, size - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        if (done != size) throw std::runtime_error("cannot write the temporary file");
    }
    ~TFuzzTempFile() { std::remove(name_.c_str()); }
    TFuzzTempFile(const TFuzzTempFile&) = delete;
    TFuzzTempFile& operator=(const TFuzzTempFile&) = delete;

    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

inline std::string FuzzPayloadSearch(const uint8_t* data, size_t size)
{
    TMemoryStream memory(std::vector<uint8_t>(data, data + size));
    const TPayloadSearch found = SearchPayload(memory);
    const TFuzzTempFile file(data, size);
    const int32_t located = LocatePayload(file.Name());
    FuzzCheck(located == found.Offset, "LocatePayload gives " + std::to_string(located) + ", the search in memory " +
                                           std::to_string(found.Offset));

    const std::string text = PayloadMarkerText();
    const auto* first = std::search(data, data + size, text.begin(), text.end());
    const auto firstAt = static_cast<int64_t>(first - data);
    const auto valueAt = static_cast<size_t>(firstAt) + kMarkerTextSize;
    if (first == data + size) {
        FuzzCheck(found.Offset == 0, "a payload without a marker text");
    } else if (valueAt + kMarkerValueSize <= size && GetLE32(data + valueAt) != 0) {
        // The first text settles the search.
        const auto value = static_cast<int32_t>(GetLE32(data + valueAt));
        const bool none = data[valueAt] == kMarkerNoPayload || value >= static_cast<int64_t>(size);
        FuzzCheck(found.Offset == (none ? 0 : value),
                  "the first marker's value " + std::to_string(value) + " gave " + std::to_string(found.Offset));
    }
    if (found.Offset > 0) {
        FuzzCheck(found.Offset < static_cast<int64_t>(size), "a payload offset at or past the end of the file");
        FuzzCheck(found.MarkerOffset >= 0 && static_cast<size_t>(found.MarkerOffset) + kMarkerSize <= size &&
                      std::equal(text.begin(), text.end(), data + found.MarkerOffset) &&
                      static_cast<int32_t>(GetLE32(data + found.MarkerOffset + kMarkerTextSize)) == found.Offset,
                  "the payload offset is not the value behind a marker text");
    }
    return "";
}

inline std::string FuzzPackageLayout(const uint8_t* data, size_t size)
{
    TMemoryStream package(std::vector<uint8_t>(data, data + size));
    try {
        const TPackageLayout layout = ReadPackageLayout(package);
        const auto fileSize = static_cast<int64_t>(size);
        FuzzCheck(layout.PayloadOffset > 0 && layout.MarkerOffset + kMarkerSize <= layout.PayloadOffset,
                  "the payload does not follow the marker");
        FuzzCheck(layout.Archive1Size > 0 && layout.Archive1Offset == int64_t {layout.PayloadOffset} + 4,
                  "archive 1 is misplaced");
        FuzzCheck(layout.Archive2Size >= 0 && layout.Archive2Offset == layout.Archive1Offset + layout.Archive1Size + 4,
                  "archive 2 is misplaced");
        const int64_t end = layout.Archive2Offset + layout.Archive2Size;
        if (layout.SignatureSize == 0) {
            FuzzCheck(layout.SignatureOffset == 0 && end == fileSize, "the package does not end with archive 2");
        } else {
            FuzzCheck(layout.SignatureOffset >= end && layout.SignatureOffset - end <= 7 &&
                          std::all_of(data + end, data + layout.SignatureOffset, [](uint8_t b) { return b == 0; }),
                      "the signature does not follow archive 2 behind at most 7 zero bytes");
            FuzzCheck(layout.SignatureSize >= 8 && layout.SignatureOffset + layout.SignatureSize == fileSize,
                      "the signature does not end the file");
            FuzzCheck(size >= 2 && data[0] == 'M' && data[1] == 'Z', "a signature behind an image that is no PE file");
            const uint32_t first = GetLE32(data + layout.SignatureOffset);
            FuzzCheck(first >= 8 && first <= layout.SignatureSize,
                      "the first certificate entry does not fit the table");
        }
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"EPackageError"});
    }
    return "";
}

}  // namespace zki
