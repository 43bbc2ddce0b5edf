// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

// Another program holding `path` open with the access ("read" or "write") and the sharing
// ("r", "w", "d" or "-") given, for as long as the object lives.
class HeldByAnotherProgram {
  public:
    // Returns only once the helper has reported the file open, so a test can rely on the hold from
    // its next statement.
    HeldByAnotherProgram(const std::string &access, const std::string &share,
                         const std::string &path) {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        const auto helper = std::filesystem::path(self).parent_path() / "hold_open.exe";
        std::string command =
            "\"" + helper.string() + "\" " + access + " " + share + " \"" + path + "\"";

        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childOutput = nullptr, childInput = nullptr;
        if (!CreatePipe(&output_, &childOutput, &inherit, 0) ||
            !CreatePipe(&childInput, &input_, &inherit, 0))
            throw std::runtime_error("no pipe for the other program");
        // The helper must not inherit this side's ends: with its own copy of input_'s write end,
        // it would never see its input end.
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput;
        startup.hStdOutput = childOutput;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &startup, &process_);
        // With the helper's ends closed here, a helper that dies silently ends the read below
        // instead of leaving it waiting.
        CloseHandle(childOutput);
        CloseHandle(childInput);
        if (!started)
            throw std::runtime_error("could not start " + command);
        // The file is held once the other program says so.
        char said[64] = {};
        DWORD count = 0;
        // Reads at most 63 bytes, so the zeroed buffer stays terminated for the message below. A
        // helper that fails sends its error code this way.
        ReadFile(output_, said, sizeof said - 1, &count, nullptr);
        // A text-mode stdout on Windows turns the newline into CR LF, so both forms count.
        if (std::string(said, count) != "held\n" && std::string(said, count) != "held\r\n")
            throw std::runtime_error("the other program could not open " + path + ": " + said);
    }
    // Closing input_ comes first: it ends the helper's input, on which it closes the file and
    // exits. The wait, ten seconds at most, lets that happen before the test goes on.
    ~HeldByAnotherProgram() {
        CloseHandle(input_);
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        CloseHandle(output_);
    }
    HeldByAnotherProgram(const HeldByAnotherProgram &) = delete;
    HeldByAnotherProgram &operator=(const HeldByAnotherProgram &) = delete;

  private:
    HANDLE output_ = nullptr;
    HANDLE input_ = nullptr;
    PROCESS_INFORMATION process_{};
};
