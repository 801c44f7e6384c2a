// Safe extraction: where an entry name may land and which names and trees
// are refused before a byte is written; how entry names are shown, decoded
// like every other use of a name, with the characters that drive terminals
// made visible.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "package/SafeExtract.h"
#include "support/ScratchDirectory.h"

using namespace zki;

namespace {

namespace fs = std::filesystem;

// What stands in the scratch tree before the name is placed; the target is
// "target", and "outside" is a directory beside it.
using TSetup = std::function<void(const TScratchDirectory&)>;

void Nothing(const TScratchDirectory&) {}

// target/<link> -> what, relative to the scratch root.
TSetup DirectoryLink(const std::string& link, const std::string& what)
{
    return [=](const TScratchDirectory& s) {
        fs::create_directories(fs::path(s.P("target/" + link)).parent_path());
        fs::create_directory_symlink(s.P(what), s.P("target/" + link));
    };
}

TSetup FileLink(const std::string& link, const std::string& what)
{
    return [=](const TScratchDirectory& s) {
        fs::create_directories(fs::path(s.P("target/" + link)).parent_path());
        fs::create_symlink(s.P(what), s.P("target/" + link));
    };
}

TSetup Directory(const std::string& relative)
{
    return [=](const TScratchDirectory& s) { fs::create_directories(s.P(relative)); };
}

TSetup File(const std::string& relative)
{
    return [=](const TScratchDirectory& s) { s.Write(relative, "x"); };
}

TSetup Both(TSetup first, TSetup second)
{
    return [=](const TScratchDirectory& s) {
        first(s);
        second(s);
    };
}

// Each row: the entry name, what stands in the tree, the link policy; then
// either the destination below the target or words of the refusal.
TEST(SafeExtractor, DestinationOrRefusal)
{
    using enum TLinkPolicy;
    const std::string isLink = "\" is a link (a junction or a symbolic link), which is not followed";
    const std::string outsideThrough = "it would land outside the target directory through the symbolic link";
    struct TCase {
        std::string Name;
        TSetup Setup;
        TLinkPolicy Links;
        std::string Destination;  // below the target; empty when refused
        std::string Refusal;      // words of the refusal
    };
    const TCase cases[] = {
        // Separators: backslashes and slashes both split.
        {"docs\\guide.txt", Nothing, StayInside, "docs/guide.txt", ""},
        {"docs/sub\\a.txt", Nothing, StayInside, "docs/sub/a.txt", ""},
        {"a..b\\c...txt", Nothing, StayInside, "a..b/c...txt", ""},   // dots inside a part are letters
        {"caf\xE9.txt", Nothing, StayInside, "caf\xC3\xA9.txt", ""},  // Windows-1252 becomes UTF-8
        // Climbing out.
        {"..\\evil.txt", Nothing, StayInside, "", "the name contains a \"..\" part"},
        {"a\\..\\..\\evil.txt", Nothing, StayInside, "", "the name contains a \"..\" part"},
        {"a/../b", Nothing, StayInside, "", "the name contains a \"..\" part"},
        {"a\\..", Nothing, StayInside, "", "the name contains a \"..\" part"},
        // Absolute names in every form.
        {"/etc/passwd", Nothing, StayInside, "", "the name is an absolute path"},
        {"\\Windows\\win.ini", Nothing, StayInside, "", "the name is an absolute path"},
        {"\\\\server\\share\\x.txt", Nothing, StayInside, "", "the name is an absolute path"},
        {"//server/share/x.txt", Nothing, StayInside, "", "the name is an absolute path"},
        {"\\\\?\\C:\\x.txt", Nothing, StayInside, "", "the name is an absolute path"},
        {"\\\\.\\PhysicalDrive0", Nothing, StayInside, "", "the name is an absolute path"},
        // Drive letters and stream names.
        {"C:\\Windows\\win.ini", Nothing, StayInside, "", "drive letter or stream name (':')"},
        {"C:x.txt", Nothing, StayInside, "", "drive letter or stream name (':')"},
        {"C:/x.txt", Nothing, StayInside, "", "drive letter or stream name (':')"},
        {"x.txt:hidden", Nothing, StayInside, "", "drive letter or stream name (':')"},
        // Empty parts and parts of dots only.
        {"", Nothing, StayInside, "", "the name is empty"},
        {"a\\\\b", Nothing, StayInside, "", "the name has an empty part"},
        {"a//b", Nothing, StayInside, "", "the name has an empty part"},
        {"a\\", Nothing, StayInside, "", "the name has an empty part"},
        {".", Nothing, StayInside, "", "the name has a part made only of dots"},
        {"...", Nothing, StayInside, "", "the name has a part made only of dots"},
        {"a\\.\\b", Nothing, StayInside, "", "the name has a part made only of dots"},
        {". .\\x", Nothing, StayInside, "", "the name has a part made only of dots"},
        {"a\tb", Nothing, StayInside, "", "the name contains a control character"},
        // What stands in the tree.
        {"dir", Directory("target/dir"), StayInside, "",
         "a directory \""
         "%T/dir\" stands where the file goes"},
        {"file.txt\\x", File("target/file.txt"), StayInside, "",
         "\"%T/file.txt\" is in the way and is not a directory"},
        {"a\\file.txt\\x", File("target/a/file.txt"), StayInside, "",
         "\"%T/a/file.txt\" is in the way and is not a directory"},
        {"new\\deeper\\x", Directory("target"), StayInside, "new/deeper/x", ""},
        {"file.txt", File("target/file.txt"), StayInside, "file.txt", ""},  // an older file is replaced
        // A link on the way that stays inside the target.
        {"in\\f.txt", Both(Directory("target/real"), DirectoryLink("in", "target/real")), StayInside, "in/f.txt", ""},
        {"in\\f.txt", Both(Directory("target/real"), DirectoryLink("in", "target/real")), Refuse, "", "%T/in" + isLink},
        // A link on the way that leads outside, directly, deeper down, or by a second link.
        {"out\\f.txt", DirectoryLink("out", "outside"), StayInside, "", outsideThrough + " \"%T/out\""},
        {"out\\f.txt", DirectoryLink("out", "outside"), Refuse, "", "%T/out" + isLink},
        {"sub\\out\\f.txt", DirectoryLink("sub/out", "outside"), StayInside, "", outsideThrough + " \"%T/sub/out\""},
        {"hop\\f.txt", Both(DirectoryLink("next", "outside"), DirectoryLink("hop", "target/next")), StayInside, "",
         outsideThrough + " \"%T/hop\""},
        // A link to the target itself is not below it.
        {"self\\f.txt", DirectoryLink("self", "target"), StayInside, "", outsideThrough + " \"%T/self\""},
        // A link on the way that is no directory: to a file, or to nothing.
        {"to-file\\f.txt", Both(File("target/file.txt"), FileLink("to-file", "target/file.txt")), StayInside, "",
         "\"%T/to-file\" is not a directory"},
        {"dangling\\f.txt", FileLink("dangling", "outside/missing"), StayInside, "",
         "\"%T/dangling\" is not a directory"},
        {"dangling\\f.txt", FileLink("dangling", "outside/missing"), Refuse, "", "%T/dangling" + isLink},
        // A link where the file goes: replaced as a link (never written
        // through) when links may stay, refused otherwise.
        {"secret.txt", Both(File("outside/secret.txt"), FileLink("secret.txt", "outside/secret.txt")), StayInside,
         "secret.txt", ""},
        {"secret.txt", Both(File("outside/secret.txt"), FileLink("secret.txt", "outside/secret.txt")), Refuse, "",
         "%T/secret.txt" + isLink},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "name \"" << DisplayEntryName(c.Name) << "\", "
                                          << (c.Links == Refuse ? "Refuse" : "StayInside"));
        const TScratchDirectory scratch("zki-destination-");
        fs::create_directories(scratch.Root() / "outside");
        c.Setup(scratch);
        const std::string target = scratch.P("target");
        const TSafeExtractor extractor(target, c.Links);
        std::string refusal = c.Refusal;
        if (const size_t at = refusal.find("%T"); at != std::string::npos) refusal.replace(at, 2, target);
        try {
            const std::string destination = extractor.Destination(c.Name);
            EXPECT_TRUE(refusal.empty()) << "placed at " << destination << ", expected a refusal: " << refusal;
            EXPECT_EQ(destination, target + "/" + c.Destination);
        } catch (const EUnsafeEntryName& e) {
            EXPECT_FALSE(c.Refusal.empty()) << "refused: " << e.Message();
            const std::string start = "refused entry name \"" + DisplayEntryName(c.Name) + "\": ";
            EXPECT_EQ(e.Message().rfind(start, 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find(refusal), std::string::npos) << e.Message();
        }
    }
}

// A target that is itself a link: taken when links may stay, refused
// otherwise.
TEST(SafeExtractor, TargetThatIsALink)
{
    const TScratchDirectory scratch("zki-destination-");
    fs::create_directories(scratch.Root() / "real");
    fs::create_directory_symlink(scratch.P("real"), scratch.P("target"));
    EXPECT_EQ(TSafeExtractor(scratch.P("target")).Destination("a\\b.txt"), scratch.P("target") + "/a/b.txt");
    try {
        TSafeExtractor(scratch.P("target"), TLinkPolicy::Refuse).Destination("a\\b.txt");
        ADD_FAILURE() << "a target that is a link was taken";
    } catch (const EUnsafeEntryName& e) {
        EXPECT_NE(e.Message().find("\"" + scratch.P("target") + "\" is a link"), std::string::npos) << e.Message();
    }
}

TEST(DisplayEntryName, ControlCharactersAreEscapedTextIsKept)
{
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Shown;
    };
    const TCase cases[] = {
        {"plain", "docs\\guide.txt", "docs\\guide.txt"},
        {"UTF-8 kept", "caf\xC3\xA9 \xE6\x97\xA5.txt", "caf\xC3\xA9 \xE6\x97\xA5.txt"},
        {"Windows-1252 decoded", "caf\xE9.txt", "caf\xC3\xA9.txt"},
        {"colour sequence and bell", "\x1B[31mred\x07.txt", "\\e[31mred\\x07.txt"},
        {"window title sequence", "\x1B]0;owned\x07x", "\\e]0;owned\\x07x"},
        {"line break and DEL", "a\nb\x7F", "a\\nb\\x7F"},
        {"carriage return rewrites the line", "ok\rEVIL", "ok\\rEVIL"},
        {"tab, backspace, form feed", "a\tb\x08\x0C", "a\\tb\\x08\\x0C"},
        {"NUL and unit separator", std::string("a\0b\x1F", 4), "a\\x00b\\x1F"},
        {"C1 control in UTF-8",
         "a\xC2\x9B"
         "31m",
         "a\\x9B31m"},
        {"C1 NEL and APC in UTF-8", "\xC2\x85\xC2\x9F", "\\x85\\x9F"},
        {"C1 control from Windows-1252 0x81", "a\x81", "a\\x81"},
        {"Windows-1252 0x9B is a letter, not CSI", "a\x9B", "a\xE2\x80\xBA"},
        {"invalid UTF-8 decoded as Windows-1252", "\xC3\x28\xC0\xAF", "\xC3\x83(\xC3\x80\xC2\xAF"},
        {"cut UTF-8 sequence decoded as Windows-1252", "x\xE6\x97", "x\xC3\xA6\xE2\x80\x94"},
        {"Latin-1 letter after C2 stays", "\xC2\xA9 note", "\xC2\xA9 note"},
        {"backslash stays, escape text stays", "dir\\\\e.txt", "dir\\\\e.txt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string shown = DisplayEntryName(c.Bytes);
        EXPECT_EQ(shown, c.Shown);
        // What it shows needs no more escaping: passing it again changes nothing.
        EXPECT_EQ(DisplayEntryName(shown), shown);
        for (size_t i = 0; i < shown.size(); ++i) {
            const auto byte = static_cast<unsigned char>(shown[i]);
            EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "C0 or DEL at " << i;
            const bool c1 = byte == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xA0;
            EXPECT_FALSE(c1) << "C1 control at " << i;
        }
    }
}

}  // namespace
