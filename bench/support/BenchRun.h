#pragma once

// How every benchmark program runs its benchmarks: those the command line selects, through the
// reporter it asks for, with an exit status that fails when a benchmark stopped with an error. A
// benchmark that can no longer measure (its fixture broke) then fails the run of the programs
// instead of leaving a line nobody reads and its goal unmeasured.

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace orv::bench {

// The start of the message of a benchmark that could not run here (no X server could be started,
// say) and is skipped: it measures nothing, but nothing is wrong with what it would measure.
inline constexpr const char* kSkippedPrefix = "skipped: ";

// Ends the benchmark as skipped, not failed (this Google Benchmark has no skip of its own: the
// message's prefix tells the reporter below).
inline void SkipBenchmark(benchmark::State& state, const std::string& why) {
    state.SkipWithError((kSkippedPrefix + why).c_str());
}

// Passes everything to the reporter the command line chose and keeps the benchmarks that errored
// and those that were skipped.
class ErrorCountingReporter final : public benchmark::BenchmarkReporter {
public:
    explicit ErrorCountingReporter(benchmark::BenchmarkReporter* inner) : m_inner(inner) {}

    bool ReportContext(const Context& context) override { return m_inner->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred) {
                continue;
            }
            const bool skipped = run.error_message.rfind(kSkippedPrefix, 0) == 0;
            (skipped ? m_skipped : m_failed).push_back(run.benchmark_name() + ": " + run.error_message);
        }
        m_inner->ReportRuns(runs);
    }
    void Finalize() override { m_inner->Finalize(); }

    const std::vector<std::string>& GetFailed() const { return m_failed; }
    const std::vector<std::string>& GetSkipped() const { return m_skipped; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_inner;
    std::vector<std::string> m_failed;
    std::vector<std::string> m_skipped;
};

// The exit status of the program: 1 once a benchmark has errored.
inline int& BenchExitStatus() {
    static int status = 0;
    return status;
}

// After benchmark::Initialize: runs the selected benchmarks; each that errored is named on standard
// error and makes BenchExitStatus() 1; each skipped (SkipBenchmark) is named and leaves it. Answers
// that status.
inline int RunSpecifiedBenchmarksFailingOnError() {
    ErrorCountingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string& skipped : reporter.GetSkipped()) {
        std::cerr << "BENCHMARK SKIPPED " << skipped << '\n';
    }
    for (const std::string& failed : reporter.GetFailed()) {
        std::cerr << "BENCHMARK FAILED " << failed << '\n';
    }
    if (!reporter.GetFailed().empty()) {
        BenchExitStatus() = 1;
    }
    return BenchExitStatus();
}

// A whole main: initialise, run, shut down; the exit status as above (1 also for unknown arguments).
inline int RunBenchmarkMain(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const int status = RunSpecifiedBenchmarksFailingOnError();
    benchmark::Shutdown();
    return status;
}

} // namespace orv::bench
