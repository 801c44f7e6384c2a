// The runtime's default terminate handler, for the installer's Windows
// image.
//
// The runtime's own handler names the type of the exception that ended the
// program, demangled: its demangler and the formatted printing it uses add
// about 60 KiB to an image. This one writes the exception's message (or
// that there was none) to stderr and aborts, as the runtime's does. A
// program that sets no handler of its own gets it by linking this file; it
// is not part of the platform library.
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/System.h"

namespace __gnu_cxx {

void __verbose_terminate_handler()
{
    std::string text = "terminate called";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            text += " after throwing an exception: ";
            text += error.what();
        } catch (...) {
            text += " after throwing an exception that is not a std::exception";
        }
    } else {
        text += " without an active exception";
    }
    zki::WriteStandardError(text + "\n");
    std::abort();
}

}  // namespace __gnu_cxx
