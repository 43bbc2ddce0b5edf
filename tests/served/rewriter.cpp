// SPDX-License-Identifier: MIT
// Replaces one document as fast as it can for a given time, cycling through the documents for
// the values given, as runs one after another would; prints how many replacements it made.
//
// Usage: rewriter [--unprivileged] FILE SECONDS VALUE...
// With --unprivileged, run as root, it first becomes the user nobody, for whom permission
// bits count. Exits 1 with the message when a replacement fails, 2 on a usage error.

#include "eeml_document.h"
#include "output_file.h"
#include "run_error.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

bool BecomeNobody() {
    if (::geteuid() != 0)
        return true;
    const passwd *user = ::getpwnam("nobody");
    return user != nullptr && ::setgroups(0, nullptr) == 0 && ::setgid(user->pw_gid) == 0 &&
           ::setuid(user->pw_uid) == 0;
}

} // namespace

int main(int argc, char *argv[]) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const bool unprivileged = !args.empty() && args.front() == "--unprivileged";
    if (unprivileged)
        args.erase(args.begin());
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: rewriter [--unprivileged] FILE SECONDS VALUE...\n");
        return 2;
    }
    if (unprivileged && !BecomeNobody()) {
        std::perror("rewriter: cannot become nobody");
        return 2;
    }
    const std::string file(args[0]);
    const auto duration = std::chrono::duration<double>(std::atof(std::string(args[1]).c_str()));

    std::vector<std::string> documents;
    for (auto value = args.begin() + 2; value != args.end(); ++value)
        documents.push_back(kt517::EemlDocument(kt517::EemlValueLine(*value)));

    const auto end = std::chrono::steady_clock::now() + duration;
    long replacements = 0;
    try {
        while (std::chrono::steady_clock::now() < end)
            kt517::ReplaceOutputFile(file, documents[replacements++ % documents.size()]);
    } catch (const kt517::RunError &error) {
        std::fprintf(stderr, "rewriter: replacement %ld failed: %s\n", replacements, error.what());
        return 1;
    }
    std::printf("%ld\n", replacements);
    return 0;
}
