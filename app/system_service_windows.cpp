// SPDX-License-Identifier: MIT
// The service control manager's protocol. The manager starts the program with --service and
// waits for it to connect through the dispatcher, which keeps the thread that calls it until
// the service has stopped: that is a thread of our own, so that the event loop keeps the main
// thread. A program started otherwise, from a console say, runs as before.
#include "system_service.h"

#include "termination_signals.h"

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace kt517 {

namespace {

// What the manager is told to allow for a stop: the run in progress finishes first, and a
// replacement held up by another program is tried again for about a second.
constexpr DWORD kStopWaitHint = 10000;
// The one message of the program's message table: the text as it stands.
constexpr DWORD kTextMessage = 1;

SRWLOCK statusLock = SRWLOCK_INIT;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS status{};

std::promise<bool> connection;
std::atomic<bool> connectionKnown = false;
std::thread dispatcher;
// Set once the service has reported that it stopped: its main function may then return.
HANDLE stopped = nullptr;
HANDLE eventSource = nullptr;

void Connected(bool connected) {
    if (!connectionKnown.exchange(true))
        connection.set_value(connected);
}

// A stop or shutdown reported as pending stays so until the service has stopped.
void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD ownExitCode = 0) {
    AcquireSRWLockExclusive(&statusLock);
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    if (status.dwCurrentState != SERVICE_STOPPED &&
        !(status.dwCurrentState == SERVICE_STOP_PENDING && state == SERVICE_RUNNING)) {
        status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        status.dwControlsAccepted =
            state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
        status.dwCheckPoint = pending ? status.dwCheckPoint + 1 : 0;
        status.dwWaitHint = pending ? kStopWaitHint : 0;
        status.dwCurrentState = state;
        status.dwWin32ExitCode = exitCode;
        status.dwServiceSpecificExitCode = ownExitCode;
        if (statusHandle != nullptr)
            SetServiceStatus(statusHandle, &status);
    }
    ReleaseSRWLockExclusive(&statusLock);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void *, void *) {
    return HandleServiceControl(control);
}

void WINAPI ServiceMain(DWORD count, LPWSTR *names) {
    statusHandle = RegisterServiceCtrlHandlerExW(count > 0 ? names[0] : L"", OnControl, nullptr);
    Connected(statusHandle != nullptr);
    if (statusHandle != nullptr)
        WaitForSingleObject(stopped, INFINITE);
}

// A service keeps running while users sign out; the system's shutdown still ends it.
BOOL WINAPI KeepRunningAtSignOut(DWORD event) {
    return event == CTRL_LOGOFF_EVENT ? TRUE : FALSE;
}

// `text` from the system's code page, with the line ends the event log shows as such.
std::wstring EventText(std::string_view text) {
    std::wstring wide(text.size(), L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                           wide.data(), static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    while (!wide.empty() && wide.back() == L'\n')
        wide.pop_back();
    std::wstring lines;
    for (const wchar_t character : wide) {
        if (character == L'\n')
            lines += L'\r';
        lines += character;
    }
    return lines;
}

// Whether the program was started by the manager's own process, as every service is. The
// dispatcher would say so too, but where no manager waits for the program it may take many
// seconds to give up (Wine's waits for a pipe that never comes).
bool StartedByServiceManager() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    DWORD parent = 0;
    bool found = false;
    for (bool more = Process32FirstW(snapshot, &process); more && !found;
         more = Process32NextW(snapshot, &process))
        if (process.th32ProcessID == GetCurrentProcessId()) {
            parent = process.th32ParentProcessID;
            found = true;
        }
    bool manager = false;
    for (bool more = found && Process32FirstW(snapshot, &process); more && !manager;
         more = Process32NextW(snapshot, &process))
        manager =
            process.th32ProcessID == parent &&
            CompareStringOrdinal(process.szExeFile, -1, L"services.exe", -1, TRUE) == CSTR_EQUAL;
    CloseHandle(snapshot);
    return manager;
}

} // namespace

bool ServeServiceManager() {
    if (!StartedByServiceManager())
        return false;
    stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopped == nullptr)
        return false;
    std::future<bool> connected = connection.get_future();
    dispatcher = std::thread([] {
        static SERVICE_TABLE_ENTRYW services[] = {{const_cast<LPWSTR>(L"kt517"), ServiceMain},
                                                  {nullptr, nullptr}};
        // Fails at once where no manager started the program.
        if (!StartServiceCtrlDispatcherW(services))
            Connected(false);
    });
    if (!connected.get()) {
        dispatcher.join();
        return false;
    }
    eventSource = RegisterEventSourceW(nullptr, L"kt517");
    SetConsoleCtrlHandler(KeepRunningAtSignOut, TRUE);
    Report(SERVICE_RUNNING);
    return true;
}

void LogForServiceManager(std::string_view text, bool failed) {
    const std::wstring message = EventText(text);
    const wchar_t *strings[] = {message.c_str()};
    ReportEventW(eventSource, failed ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0,
                 kTextMessage, nullptr, 1, 0, strings, nullptr);
}

int EndService(int exitStatus) {
    if (statusHandle == nullptr)
        return exitStatus;
    if (exitStatus == 0)
        Report(SERVICE_STOPPED);
    else
        Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, static_cast<DWORD>(exitStatus));
    SetEvent(stopped);
    dispatcher.join();
    if (eventSource != nullptr)
        DeregisterEventSource(eventSource);
    return exitStatus;
}

unsigned long HandleServiceControl(unsigned long control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        Report(SERVICE_STOP_PENDING);
        RequestEnd();
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

} // namespace kt517
