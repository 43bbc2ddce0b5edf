// SPDX-License-Identifier: MIT
// systemd runs a simple service as it is, stops it with SIGTERM, which the program takes as
// any request to end, and keeps what it writes to standard error in the journal.
#include "system_service.h"

namespace kt517 {

bool ServeServiceManager() {
    return false;
}

void LogForServiceManager(std::string_view, bool) {}

int EndService(int status) {
    return status;
}

unsigned long HandleServiceControl(unsigned long) {
    return 1;
}

} // namespace kt517
