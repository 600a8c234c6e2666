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

// Passes everything to the reporter the command line chose and keeps the benchmarks that errored.
class ErrorCountingReporter final : public benchmark::BenchmarkReporter {
public:
    explicit ErrorCountingReporter(benchmark::BenchmarkReporter* inner) : m_inner(inner) {}

    bool ReportContext(const Context& context) override { return m_inner->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                m_failed.push_back(run.benchmark_name() + ": " + run.error_message);
            }
        }
        m_inner->ReportRuns(runs);
    }
    void Finalize() override { m_inner->Finalize(); }

    const std::vector<std::string>& GetFailed() const { return m_failed; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_inner;
    std::vector<std::string> m_failed;
};

// The exit status of the program: 1 once a benchmark has errored.
inline int& BenchExitStatus() {
    static int status = 0;
    return status;
}

// After benchmark::Initialize: runs the selected benchmarks; each that errored is named on standard
// error and makes BenchExitStatus() 1. Answers that status.
inline int RunSpecifiedBenchmarksFailingOnError() {
    ErrorCountingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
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
