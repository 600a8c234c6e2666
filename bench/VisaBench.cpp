// The built-in VISA layer against a plain socket, in the same run and against the same loopback
// responder: "*IDN?" round trips, and a 1.5 MB trace read with viRead against recv of the same bytes.

#include "bench/support/BenchRun.h"
#include "bench/support/LoopbackLineResponder.h"
#include "platform/visa/BuiltinVisa.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace orv::visa;

// The trace reply is 1,572,864 bytes plus its newline, 1,572,865 in all.
constexpr size_t kTraceBytes = 1536 * 1024;
// The reply ends in a newline like the trace, so the line responder and both readers see a
// complete line.
const std::string kIdentity = "Rohde&Schwarz,FSV-7,101234/007,2.30\n";

// Answers "*IDN?" and "TRACE?" on loopback, one thread per connection.
class LoopbackResponder {
public:
    // The server gets a factory of per-connection handlers; each handler answers with pointers to
    // strings that live as long as this responder.
    LoopbackResponder()
        : m_trace(std::string(kTraceBytes, 'T') + '\n'),
          m_server([this] { return [this](const std::string& command) { return Reply(command); }; }) {}
    uint16_t Port() const { return m_server.Port(); }

private:
    // Any command other than "TRACE?" gets the identity line.
    const std::string* Reply(const std::string& command) const {
        return command == "TRACE?" ? &m_trace : &kIdentity;
    }

    std::string m_trace;
    // Last, so that its threads stop before the replies they send go.
    orv::bench::LoopbackLineResponder m_server;
};

LoopbackResponder* g_responder = nullptr;

std::string ResourceName() {
    return "TCPIP0::127.0.0.1::" + std::to_string(g_responder->Port()) + "::SOCKET";
}

int ConnectPlain() {
    return orv::bench::ConnectPlainLoopback(g_responder->Port());
}

using orv::bench::ReceiveReply;

void BM_IdentityRoundTrip_Visa(benchmark::State& state) {
    const VisaEntryPoints& vi = BuiltinVisaEntryPoints();
    Session manager = 0;
    Session session = 0;
    vi.viOpenDefaultRM(&manager);
    if (vi.viOpen(manager, ResourceName().c_str(), 0, 0, &session) < 0) {
        state.SkipWithError("viOpen failed");
        return;
    }
    // 2560 bytes is ample room for the identity line.
    unsigned char reply[2560];
    for (auto _ : state) {
        uint32_t returned = 0;
        vi.viPrintf(session, "*IDN?\n");
        vi.viRead(session, reply, sizeof reply, &returned);
        benchmark::DoNotOptimize(returned);
    }
    vi.viClose(manager);
}
// Real time is measured because most of each round trip is spent waiting on the responder thread,
// not on this thread's CPU.
BENCHMARK(BM_IdentityRoundTrip_Visa)->Iterations(10000)->UseRealTime();

void BM_IdentityRoundTrip_Socket(benchmark::State& state) {
    const int s = ConnectPlain();
    char reply[2560];
    for (auto _ : state) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error rather than raise SIGPIPE
        // and end the program; 6 is the length of "*IDN?\n".
        send(s, "*IDN?\n", 6, MSG_NOSIGNAL);
        benchmark::DoNotOptimize(ReceiveReply(s, reply, sizeof reply));
    }
    close(s);
}
BENCHMARK(BM_IdentityRoundTrip_Socket)->Iterations(10000)->UseRealTime();

void BM_TraceRead_Visa(benchmark::State& state) {
    const VisaEntryPoints& vi = BuiltinVisaEntryPoints();
    Session manager = 0;
    Session session = 0;
    vi.viOpenDefaultRM(&manager);
    if (vi.viOpen(manager, ResourceName().c_str(), 0, 0, &session) < 0) {
        state.SkipWithError("viOpen failed");
        return;
    }
    // The buffer is sized for the trace plus its newline, so a full reply fills it exactly, and
    // anything shorter ends the benchmark.
    std::vector<unsigned char> trace(kTraceBytes + 1);
    for (auto _ : state) {
        uint32_t returned = 0;
        vi.viPrintf(session, "TRACE?\n");
        vi.viRead(session, trace.data(), static_cast<uint32_t>(trace.size()), &returned);
        if (returned != trace.size()) {
            state.SkipWithError("short trace");
            break;
        }
    }
    // Each iteration counts 1,572,865 bytes, the same figure the socket variant reports.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * trace.size()));
    vi.viClose(manager);
}
BENCHMARK(BM_TraceRead_Visa)->UseRealTime();

void BM_TraceRead_Socket(benchmark::State& state) {
    const int s = ConnectPlain();
    std::vector<char> trace(kTraceBytes + 1);
    for (auto _ : state) {
        send(s, "TRACE?\n", 7, MSG_NOSIGNAL);
        if (ReceiveReply(s, trace.data(), trace.size()) != trace.size()) {
            state.SkipWithError("short trace");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * trace.size()));
    close(s);
}
BENCHMARK(BM_TraceRead_Socket)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The responder is listening before any benchmark runs and is destroyed only after
    // benchmark::Shutdown.
    LoopbackResponder responder;
    g_responder = &responder;
    orv::bench::RunSpecifiedBenchmarksFailingOnError();
    benchmark::Shutdown();
    g_responder = nullptr;
    return orv::bench::BenchExitStatus();
}
