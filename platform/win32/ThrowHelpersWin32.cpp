// The standard library's throw helpers for the small Windows images (the
// launcher and the installer).
//
// The containers and strings call std::__throw_length_error and its kin
// when a request cannot be met. The runtime keeps all of these helpers in
// one object whose logic-error constructors bring the whole copy-on-write
// string and the whole std::string of the static library into the image
// (the PE linker keeps every function that has unwind information, so
// unused members are not dropped). Defining the helpers the programs use
// here keeps that object out: about 80 KiB less in the launcher, 45 KiB in
// the installer.
//
// The helpers throw the same message texts. The logic-error kinds come as a
// TLibraryError, a std::exception with the library's message; the programs
// catch nothing narrower than std::exception from the library, so they
// report them exactly as before. Should a program that links this file
// ever use a helper that is not defined here, the runtime's object comes
// back and the link fails with duplicate definitions, so nothing changes
// silently. It is not part of the platform library: a program that uses
// more of the runtime (zki) keeps the runtime's helpers.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>

namespace {

constexpr std::size_t kMessageCapacity = 512;

// A failed library request, carrying the library's message.
class TLibraryError final : public std::exception {
public:
    TLibraryError() = default;
    explicit TLibraryError(const char* message) { Append(message); }
    const char* what() const noexcept override { return text_; }

    // Appends the text, cut at the capacity.
    void Append(const char* text)
    {
        while (*text != '\0' && size_ + 1 < kMessageCapacity) text_[size_++] = *text++;
        text_[size_] = '\0';
    }

    // Appends the decimal digits of value.
    void AppendUnsigned(std::size_t value)
    {
        char digits[3 * sizeof(value) + 1];
        char* p = digits + sizeof(digits) - 1;
        *p = '\0';
        do {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        Append(p);
    }

    // Appends one character.
    void AppendChar(char c)
    {
        const char text[2] = {c, '\0'};
        Append(text);
    }

private:
    char text_[kMessageCapacity] = {};
    std::size_t size_ = 0;
};

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }

void __throw_bad_array_new_length() { throw bad_array_new_length(); }

void __throw_logic_error(const char* message) { throw TLibraryError(message); }

void __throw_length_error(const char* message) { throw TLibraryError(message); }

// The library formats these messages with %s and %zu only.
void __throw_out_of_range_fmt(const char* format, ...)
{
    TLibraryError error;
    va_list arguments;
    va_start(arguments, format);
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            error.Append(va_arg(arguments, const char*));
            ++p;
        } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
            error.AppendUnsigned(va_arg(arguments, std::size_t));
            p += 2;
        } else if (p[0] == '%' && p[1] == '%') {
            error.AppendChar('%');
            ++p;
        } else {
            error.AppendChar(*p);
        }
    }
    va_end(arguments);
    throw error;
}

}  // namespace std
