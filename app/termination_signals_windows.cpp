// SPDX-License-Identifier: MIT
// On Windows the requests to end come in several forms, all taken on one path that ends the
// event loop as Quit does, after the run in progress: the console's control events (Ctrl+C,
// Ctrl+Break, the console closed, sign-out, shutdown); the session's end as window messages,
// which the system sends in place of the last two to a program that loads the window system's
// library, as Qt Core does; and the installer's request, a named event of the installation.
// After a console's close, sign-out or shutdown and after the session's end the system ends
// the process as soon as the handler returns, so every handler returns only once the loop has
// ended (the system allows a few seconds, and a run takes a fraction of one).
#include "termination_signals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

#include <string>
#include <thread>

namespace kt517 {

namespace {

// How many times the event loop has ended, with the run that was in progress. Kept in the
// system's own primitives, which need no destructor: a handler may still wait when the
// program ends.
SRWLOCK endedLock = SRWLOCK_INIT;
CONDITION_VARIABLE endedChanged = CONDITION_VARIABLE_INIT;
unsigned long long loopsEnded = 0;
bool hearing = false;

void LoopEnded() {
    AcquireSRWLockExclusive(&endedLock);
    ++loopsEnded;
    ReleaseSRWLockExclusive(&endedLock);
    WakeAllConditionVariable(&endedChanged);
}

// Returns once the event loop running now has ended; a request after the last loop has
// ended waits for the process to end.
void EndAfterTheRun() {
    AcquireSRWLockExclusive(&endedLock);
    const unsigned long long seen = loopsEnded;
    RequestEnd();
    while (loopsEnded == seen)
        SleepConditionVariableSRW(&endedChanged, &endedLock, INFINITE, 0);
    ReleaseSRWLockExclusive(&endedLock);
}

// Called on a thread of the system's own.
BOOL WINAPI OnControlEvent(DWORD event) {
    return HandleTerminationRequest(event) ? TRUE : FALSE;
}

LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam)
            EndAfterTheRun();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The session's end is announced to top-level windows only, not to the message-only window
// Qt Core's event loop has: a hidden one of our own hears it, on a thread of its own so that
// it can wait for the run the event loop is busy with.
void HearSessionEnd() {
    std::thread([] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = OnSessionMessage;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"kt517 session end";
        if (RegisterClassW(&windowClass) == 0)
            return;
        if (CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, windowClass.hInstance, nullptr) == nullptr)
            return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
    }).detach();
}

// The name of the event through which the installer asks every copy of the program in this
// folder to end: "Local\kt517 end " and the folder's long name in capitals, with "/" for "\"
// (which an event's name may not hold), such as "Local\kt517 end C:/PROGRAM FILES/KT517".
// Empty where the program's file cannot be named.
std::wstring InstallersRequestName() {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0)
            return {};
        if (length < file.size()) {
            file.resize(length);
            break;
        }
        file.resize(file.size() * 2);
    }
    // Started through its short name (PROGRA~1), it is still the same installation.
    const DWORD longLength = GetLongPathNameW(file.c_str(), nullptr, 0);
    std::wstring longFile(longLength, L'\0');
    if (longLength > 0 &&
        GetLongPathNameW(file.c_str(), longFile.data(), longLength) == longLength - 1)
        file = longFile.substr(0, longLength - 1);
    file.erase(file.find_last_of(L'\\') == std::wstring::npos ? 0 : file.find_last_of(L'\\'));
    CharUpperBuffW(file.data(), static_cast<DWORD>(file.size()));
    for (wchar_t &character : file)
        if (character == L'\\')
            character = L'/';
    return L"Local\\kt517 end " + file;
}

void CALLBACK OnInstallersRequest(void *, BOOLEAN) {
    RequestEnd();
}

// The event lasts as long as one copy of the program holds it, so the installer also learns
// from it when the last one has ended.
void HearInstallersRequest() {
    const std::wstring name = InstallersRequestName();
    if (name.empty())
        return;
    const HANDLE request = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    HANDLE wait = nullptr;
    if (request != nullptr)
        RegisterWaitForSingleObject(&wait, request, OnInstallersRequest, nullptr, INFINITE,
                                    WT_EXECUTEONLYONCE);
}

} // namespace

const char *const kTerminationRequests =
    "Ctrl+C or Ctrl+Break in its console, its console closed, a sign-out, a shutdown or a stop "
    "of its service";

// Ctrl+C reaches a console program on a thread the system starts for it, and only once a
// handler is added; there is no mask to hold it back with before the application exists.
void HoldTerminationRequests() {}

void QuitOnTerminationRequest(QCoreApplication &application) {
    if (hearing)
        return;
    hearing = true;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, LoopEnded);
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
    HearSessionEnd();
    HearInstallersRequest();
}

void RequestEnd() {
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool HandleTerminationRequest(unsigned long request) {
    switch (request) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        EndAfterTheRun();
        return true;
    default:
        return false;
    }
}

} // namespace kt517
