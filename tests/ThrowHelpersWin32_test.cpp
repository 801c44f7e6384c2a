// The small Windows images' throw helpers (platform/win32/ThrowHelpersWin32.cpp),
// linked into this program in place of the runtime's: every failed library
// request must still raise a std::exception whose message is the runtime's
// own, byte for byte, and allocation failures must stay std::bad_alloc.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

struct TLibraryFailure {
    const char* Name;
    std::function<void()> Request;
    const char* Message;  // the runtime's own text
};

const char* volatile kNullText = nullptr;

TEST(ThrowHelpers, FailedRequestsCarryTheRuntimesMessages)
{
    const TLibraryFailure cases[] = {
        {"substr past the end", [] { (void)std::string("abc").substr(5); },
         "basic_string::substr: __pos (which is 5) > this->size() (which is 3)"},
        {"string at", [] { (void)std::string("abc").at(3); },
         "basic_string::at: __n (which is 3) >= this->size() (which is 3)"},
        {"insert past the end", [] { std::string("abc").insert(9, "x"); },
         "basic_string::replace: __pos (which is 9) > this->size() (which is 3)"},
        {"vector at", [] { (void)std::vector<int>(2).at(7); },
         "vector::_M_range_check: __n (which is 7) >= this->size() (which is 2)"},
        {"string too long", [] { std::string().reserve(std::string().max_size() + 1); }, "basic_string::_M_create"},
        {"vector too long", [] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); }, "vector::reserve"},
        {"string from null", [] { std::string text(kNullText); }, "basic_string: construction from null is not valid"},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.Name);
        try {
            failure.Request();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), failure.Message);
        }
    }
}

TEST(ThrowHelpers, AllocationFailuresStayBadAlloc)
{
    EXPECT_THROW(std::__throw_bad_alloc(), std::bad_alloc);
    EXPECT_THROW(std::__throw_bad_array_new_length(), std::bad_array_new_length);
}

}  // namespace
