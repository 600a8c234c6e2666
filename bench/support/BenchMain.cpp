// The main of the benchmark programs that need no set-up of their own.

#include "bench/support/BenchRun.h"

int main(int argc, char** argv) {
    return orv::bench::RunBenchmarkMain(argc, argv);
}
