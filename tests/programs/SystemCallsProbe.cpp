// What the installer's system calls (CreateSystemInstallerCalls) do on the
// system at hand: one operation per run, its result on one line of standard
// output (UTF-8), for the Wine test of those calls. A failure that raises
// prints "error: MESSAGE" and exits 1.
//
//   SystemCallsProbe set HIVE VIEW KEY NAME TYPE [VALUE...]
//       HIVE: HKCU or HKLM; VIEW: native, 32 or 64; TYPE: string, expand,
//       dword, qword (decimal VALUE), multi (one VALUE per string), binary
//       (VALUE in hex); prints "set"
//   SystemCallsProbe get HIVE VIEW KEY NAME
//       "string:TEXT", "expand:TEXT", "dword:N", "qword:N",
//       "multi:COUNT:A|B|...", "binary:HEX", or "absent"
//   SystemCallsProbe exists HIVE VIEW KEY             "yes" or "no"
//   SystemCallsProbe delete-value HIVE VIEW KEY NAME  "deleted" or "kept"
//   SystemCallsProbe delete-empty-key HIVE VIEW KEY   "deleted" or "kept"
//   SystemCallsProbe announce                         "announced"
//   SystemCallsProbe run PROGRAM DIRECTORY hidden|shown [PARAMETERS]
//       RunAndWait: "exit=N", or "not started: code=N reason=TEXT"
//   SystemCallsProbe child RECORD EXITCODE [ARGS...]
//       the program "run" starts in the test: writes to RECORD one line
//       per argument after EXITCODE ("arg=..."), its working directory
//       ("cwd=...") and whether it was asked to hide its window
//       ("hidden=0|1"), then exits with EXITCODE
//   SystemCallsProbe version                          "windows MAJOR.MINOR.BUILD"
//   SystemCallsProbe restart FILE...
//       a restart session over the files: "program pid=N restartable=0|1
//       name=NAME" per program that holds them, then "close: yes" or
//       "close: no: REASON", then "restart: yes" or "restart: no"; "no
//       session" when none can be started
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/InstallerCalls.h"
#include "platform/win32/WideText.h"

namespace {

using namespace zki;

class EUsage : public Exception {
public:
    using Exception::Exception;
};

void Print(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

TRegistryHive HiveOf(const std::string& name)
{
    if (name == "HKCU") return TRegistryHive::CurrentUser;
    if (name == "HKLM") return TRegistryHive::LocalMachine;
    throw EUsage("unknown hive " + name);
}

TRegistryView ViewOf(const std::string& name)
{
    if (name == "native") return TRegistryView::Native;
    if (name == "32") return TRegistryView::Bits32;
    if (name == "64") return TRegistryView::Bits64;
    throw EUsage("unknown view " + name);
}

uint64_t NumberOf(const std::string& text)
{
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') throw EUsage("not a number: " + text);
    return number;
}

TRegistryData DataOf(const std::string& type, const std::vector<std::string>& values)
{
    TRegistryData data;
    const auto one = [&]() -> const std::string& {
        if (values.size() != 1) throw EUsage("a " + type + " value takes one VALUE");
        return values[0];
    };
    if (type == "string" || type == "expand") {
        data.Type = type == "string" ? TRegistryType::String : TRegistryType::Expand;
        data.Text = one();
    } else if (type == "dword" || type == "qword") {
        data.Type = type == "dword" ? TRegistryType::Dword : TRegistryType::Qword;
        data.Number = NumberOf(one());
    } else if (type == "multi") {
        data.Type = TRegistryType::Multi;
        data.Strings = values;
    } else if (type == "binary") {
        data.Type = TRegistryType::Binary;
        const std::string& hex = one();
        if (hex.size() % 2 != 0) throw EUsage("odd hex: " + hex);
        for (size_t i = 0; i < hex.size(); i += 2)
            data.Bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    } else {
        throw EUsage("unknown type " + type);
    }
    return data;
}

std::string TextOf(const TRegistryData& data)
{
    switch (data.Type) {
    case TRegistryType::String: return "string:" + data.Text;
    case TRegistryType::Expand: return "expand:" + data.Text;
    case TRegistryType::Dword: return "dword:" + std::to_string(data.Number);
    case TRegistryType::Qword: return "qword:" + std::to_string(data.Number);
    case TRegistryType::Multi: {
        std::string text = "multi:" + std::to_string(data.Strings.size()) + ":";
        for (size_t i = 0; i < data.Strings.size(); ++i) text += (i ? "|" : "") + data.Strings[i];
        return text;
    }
    case TRegistryType::Binary: {
        std::string text = "binary:";
        char hex[3];
        for (uint8_t byte : data.Bytes) {
            std::snprintf(hex, sizeof(hex), "%02x", byte);
            text += hex;
        }
        return text;
    }
    }
    return "?";
}

// The child of "run": what it was started with, then its exit code.
int RecordChild(const std::vector<std::string>& args)
{
    const std::wstring record = WideFromText(args.at(1));
    std::string text;
    for (size_t i = 3; i < args.size(); ++i) text += "arg=" + args[i] + "\n";
    wchar_t directory[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, directory);
    text += "cwd=" + TextFromWide(directory, length <= MAX_PATH ? length : 0) + "\n";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    const bool hidden = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
    text += std::string("hidden=") + (hidden ? "1" : "0") + "\n";
    const HANDLE file = CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 99;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return static_cast<int>(NumberOf(args.at(2)));
}

int Probe(const std::vector<std::string>& args)
{
    if (args.empty()) throw EUsage("no operation");
    const std::string& operation = args[0];
    const auto need = [&](size_t count) {
        if (args.size() < count) throw EUsage(operation + " takes more arguments");
    };
    const std::unique_ptr<TInstallerCalls> calls = CreateSystemInstallerCalls();
    if (operation == "set") {
        need(6);
        calls->SetRegistryValue(HiveOf(args[1]), ViewOf(args[2]), args[3], args[4],
                                DataOf(args[5], std::vector<std::string>(args.begin() + 6, args.end())));
        Print("set");
    } else if (operation == "get") {
        need(5);
        const auto data = calls->ReadRegistryValue(HiveOf(args[1]), ViewOf(args[2]), args[3], args[4]);
        Print(data ? TextOf(*data) : "absent");
    } else if (operation == "exists") {
        need(4);
        Print(calls->RegistryKeyExists(HiveOf(args[1]), ViewOf(args[2]), args[3]) ? "yes" : "no");
    } else if (operation == "delete-value") {
        need(5);
        Print(calls->DeleteRegistryValueIn(HiveOf(args[1]), ViewOf(args[2]), args[3], args[4]) ? "deleted" : "kept");
    } else if (operation == "delete-empty-key") {
        need(4);
        Print(calls->DeleteEmptyRegistryKey(HiveOf(args[1]), ViewOf(args[2]), args[3]) ? "deleted" : "kept");
    } else if (operation == "announce") {
        calls->AnnounceAssociationsChange();
        Print("announced");
    } else if (operation == "run") {
        need(4);
        const TProcessRun run =
            calls->RunAndWait(args[1], args.size() > 4 ? args[4] : "", args[2], args[3] == "hidden");
        Print(run.Started ? "exit=" + std::to_string(run.ExitCode)
                          : "not started: code=" + std::to_string(run.Failure.Code) + " reason=" + run.Failure.Reason);
    } else if (operation == "child") {
        need(3);
        return RecordChild(args);
    } else if (operation == "version") {
        const auto version = calls->WindowsVersion();
        Print(version ? "windows " + std::to_string(version->Major) + "." + std::to_string(version->Minor) + "." +
                            std::to_string(version->Build)
                      : "no version");
    } else if (operation == "restart") {
        need(2);
        const std::unique_ptr<TRestartSession> session =
            calls->StartRestartSession(std::vector<std::string>(args.begin() + 1, args.end()));
        if (!session) {
            Print("no session");
            return 0;
        }
        for (const TRunningProgram& program : session->Programs())
            Print("program pid=" + std::to_string(program.ProcessId) +
                  " restartable=" + (program.Restartable ? "1" : "0") + " name=" + program.Name);
        std::string reason;
        Print(session->ClosePrograms(reason) ? "close: yes" : "close: no: " + reason);
        Print(session->RestartPrograms() ? "restart: yes" : "restart: no");
    } else {
        throw EUsage("unknown operation " + operation);
    }
    return 0;
}

}  // namespace

int main()
{
    try {
        // The arguments as the system has them (UTF-16), not through the
        // code page the C runtime's argv takes.
        const std::vector<std::string> args = CommandLineArguments(TextFromWide(GetCommandLineW()));
        const int code = Probe(args);
        std::fflush(stdout);
        return code;
    } catch (const std::exception& error) {
        std::printf("error: %s\n", error.what());
        return 1;
    }
}
