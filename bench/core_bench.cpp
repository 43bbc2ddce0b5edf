// SPDX-License-Identifier: MIT
// The core's costs against the floor of the same work done plainly: a whole run against bare
// file calls and the safe save against a bare write, flush and rename, each taking turns, and
// turning a large page into pane text against copying its bytes; and the reading's conversion,
// done in software in the extended format, against a whole run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "figures.h"
#include "memory_window.h"
#include "output_file.h"
#include "pane_text.h"
#include "platform_file.h"
#include "reading_extraction.h"
#include "run_cycle.h"
#include "sample_files.h"

namespace {

using kt517::bench::Goal;

constexpr std::size_t kSmallPage = 4 * 1024;
constexpr std::size_t kLargePage = 64 * 1024 * 1024;

// The folder with the 4 KiB page, and the document a run makes of it.
struct SmallPageFiles {
    kt517::bench::SampleFolder folder;
    std::string document;

    SmallPageFiles() {
        folder.write("index.htm", kt517::bench::SamplePage(kSmallPage, "72.5 F", "\r\n"));
        MemoryWindow window = WindowOnFolder();
        kt517::ProcessSource(window);
        document = window.output;
    }

    MemoryWindow WindowOnFolder() const {
        MemoryWindow window;
        window.loadPath = window.savePath = folder.prefix();
        return window;
    }
};

const SmallPageFiles &SmallPage() {
    static const SmallPageFiles files;
    return files;
}

// A web page as a Linux web server keeps it, with LF breaks, each of which the pane widens.
const std::string &LargePage() {
    static const std::string page = kt517::bench::SamplePage(kLargePage, "72.5 F", "\n");
    return page;
}

std::string ReadWhole(const std::string &name) {
    namespace platform = kt517::platform;
    const platform::Result<platform::File> file = platform::OpenToRead(name, true);
    const platform::Result<platform::FileStatus> status =
        file ? platform::StatusOf(*file) : file.failure();
    if (!status)
        throw std::runtime_error("cannot open " + name);
    std::string bytes(status->size, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(used + 4096);
        const platform::Result<std::size_t> count =
            platform::ReadSome(*file, bytes.data() + used, bytes.size() - used);
        if (!count || *count == 0)
            break;
        used += *count;
    }
    bytes.resize(used);
    return bytes;
}

// The least a run's file work can cost: the page read whole, the document written to a new
// file in the folder, forced to disk and put in the old one's place.
void PlainFileWork(const SmallPageFiles &files) {
    namespace platform = kt517::platform;
    const std::string page = files.folder.prefix() + "index.htm";
    const std::string target = files.folder.prefix() + "kt517.xml";
    const std::string_view document = files.document;
    benchmark::DoNotOptimize(ReadWhole(page));
    std::string entry;
    const platform::Result<platform::Folder> folder = platform::OpenFolderOf(target, entry);
    if (!folder)
        throw std::runtime_error("cannot open the folder of " + target);
    platform::Replacement replacement(*folder);
    const auto written = [&] {
        const platform::Result<std::size_t> count =
            platform::WriteSome(replacement.file(), document.data(), document.size());
        return count && *count == document.size();
    };
    if (!replacement.isOpen() || !written() || !platform::Sync(replacement.file()) ||
        !replacement.placeAs(entry, platform::File()))
        throw std::runtime_error("cannot replace " + target);
}

using Clock = std::chrono::steady_clock;

// Each iteration a whole run and the plain file work on the same folder, one right after the
// other, and which goes first alternates: the disk's and the caches' state then falls on both
// sides alike, which timing each side in a benchmark of its own left to chance.
void WholeRunAgainstPlainFileWork(benchmark::State &state) {
    const SmallPageFiles &files = SmallPage();
    MemoryWindow window = files.WindowOnFolder();
    Clock::duration run{};
    Clock::duration plain{};
    bool runFirst = true;
    for (auto _ : state) {
        for (const bool runNow : {runFirst, !runFirst}) {
            const auto start = Clock::now();
            if (runNow)
                kt517::ProcessSource(window);
            else
                PlainFileWork(files);
            (runNow ? run : plain) += Clock::now() - start;
        }
        runFirst = !runFirst;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["run_us"] = std::chrono::duration<double, std::micro>(run).count() / iterations;
    state.counters["plain_us"] =
        std::chrono::duration<double, std::micro>(plain).count() / iterations;
    state.counters["ratio"] = std::chrono::duration<double>(run) / plain;
}
BENCHMARK(WholeRunAgainstPlainFileWork)->Unit(benchmark::kMicrosecond);

// The least a safe save can cost: the bytes written to a new file in the folder, forced to
// disk as the program forces them, and renamed over the document, with the system's plain
// calls.
void BareSave(const std::string &folder, const std::string &target, std::string_view bytes) {
    const std::string temporary = folder + ".bare-save";
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool saved =
        file >= 0 &&
        ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::fsync(file) == 0;
    if (file >= 0)
        ::close(file);
    if (!saved || ::rename(temporary.c_str(), target.c_str()) != 0)
        throw std::runtime_error("cannot save " + target);
}

// Each iteration the program's safe save of the small page's document and the bare save of
// the same bytes over the same document, taking turns at going first, as the whole run and the
// plain file work do.
void SafeSaveAgainstBareSave(benchmark::State &state) {
    const SmallPageFiles &files = SmallPage();
    const std::string target = files.folder.prefix() + "kt517.xml";
    Clock::duration safe{};
    Clock::duration bare{};
    bool safeFirst = true;
    for (auto _ : state) {
        for (const bool safeNow : {safeFirst, !safeFirst}) {
            const auto start = Clock::now();
            if (safeNow)
                kt517::ReplaceOutputFile(target, files.document);
            else
                BareSave(files.folder.prefix(), target, files.document);
            (safeNow ? safe : bare) += Clock::now() - start;
        }
        safeFirst = !safeFirst;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["safe_us"] =
        std::chrono::duration<double, std::micro>(safe).count() / iterations;
    state.counters["bare_us"] =
        std::chrono::duration<double, std::micro>(bare).count() / iterations;
    state.counters["ratio"] = std::chrono::duration<double>(safe) / bare;
}
BENCHMARK(SafeSaveAgainstBareSave)->Unit(benchmark::kMicrosecond);

// The reading read, stored, converted to Celsius, stored and formatted: all the extended
// arithmetic a run does, on the small page's pane text.
void ConvertReading(benchmark::State &state) {
    MemoryWindow window;
    window.source =
        kt517::PaneTextFromBytes(kt517::bench::SamplePage(kSmallPage, "72.5 F", "\r\n"));
    for (auto _ : state)
        benchmark::DoNotOptimize(kt517::ExtractReading(window));
}
BENCHMARK(ConvertReading);

void NormaliseAndExtract(benchmark::State &state) {
    const std::string &page = LargePage();
    MemoryWindow window;
    for (auto _ : state) {
        window.source = kt517::PaneTextFromBytes(page);
        benchmark::DoNotOptimize(kt517::ExtractReading(window));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(NormaliseAndExtract)->Unit(benchmark::kMillisecond);

// Copying the page into memory just taken from the system, as the pane text is.
void CopyIntoFreshMemory(benchmark::State &state) {
    const std::string &page = LargePage();
    for (auto _ : state) {
        const std::unique_ptr<char[]> copy(new char[page.size()]);
        std::memcpy(copy.get(), page.data(), page.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(CopyIntoFreshMemory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    char **arguments = kt517::bench::WithRepetitionFlags(argc, argv);
    benchmark::Initialize(&argc, arguments);
    if (benchmark::ReportUnrecognizedArguments(argc, arguments))
        return 2;
    // Made before timing starts, so no repetition pays for them.
    SmallPage();
    LargePage();

    auto medians = kt517::bench::RunForMedians();
    benchmark::Shutdown();
    bool met = true;
    if (medians.count("WholeRunAgainstPlainFileWork/ratio"))
        met &= kt517::bench::ReportFigure("whole run / plain file work (4 KiB page)",
                                          medians["WholeRunAgainstPlainFileWork/ratio"],
                                          Goal::AtMost, 1.2);
    if (medians.count("SafeSaveAgainstBareSave/ratio"))
        met &=
            kt517::bench::ReportFigure("safe save / bare write, flush and rename (document)",
                                       medians["SafeSaveAgainstBareSave/ratio"], Goal::AtMost, 1.2);
    if (medians.count("ConvertReading") && medians.count("WholeRunAgainstPlainFileWork/run_us"))
        met &= kt517::bench::ReportFigure(
            "reading conversion / whole run (4 KiB page)",
            medians["ConvertReading"] / (medians["WholeRunAgainstPlainFileWork/run_us"] * 1e-6),
            Goal::AtMost, 0.01);
    if (medians.count("NormaliseAndExtract") && medians.count("CopyIntoFreshMemory"))
        met &= kt517::bench::ReportFigure(
            "normalise+extract / memcpy throughput (64 MiB)",
            medians["CopyIntoFreshMemory"] / medians["NormaliseAndExtract"], Goal::AtLeast, 0.5);
    return met ? 0 : 1;
}
