// Save and open of a project file of 20 spectral/spatial scans of 1218 cells x 4,001 points (about
// 200 MB), each against a baseline in the same run:
// - the save through the program's own model (nodes made by the node factory with the program's
//   mediators, holding the scans as the program does) against copying the same number of bytes file
//   to file (read, write, fsync); the save of records a stub model already holds beside it;
// - the open in a freshly started process (this program, started again for it) through the
//   program's own model against reading the same file into fresh memory in a freshly started
//   process: a fresh process's memory must be had from the system page by page, as an open after a
//   start has it. The child processes time their own work; their start is not counted. The load of
//   the file's records alone (a model that keeps the records) beside it.
// - a save through the program's model into a file with a second name (written in place, its old bytes
//   kept in the user's save journal) against the copy with fsync of the same file, the median of five
//   passes of each;
// - the open of a project (the store's own open, then its bytes read) and a save in place of it, in a
//   folder where another user planted 1,000 files named like hidden kept copies among 20,000, against
//   the same in a folder that holds the project alone: the open and the save each the median of 21
//   passes.
// The scratch folder (and the save journals, kept under it) is removed however the run ends.
// The counters give the peak resident memory of the process over the file's size.
#include "bench/support/BenchRun.h"
#include "bench/support/ResidentMemory.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "core/QSerializable.h"
#include "core/TypeIds.h"
#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/SaveJournal.h"
#include "platform/msg/MessageTarget.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/QOverlayControlList.h"
#include "project/storage/QProjectFile.h"
#include "project/workspace/QMediatorProjectFileModel.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ; // NOLINT: the process environment, handed to the child processes

namespace {

using namespace orv;

constexpr uint32_t kScans = 20;
constexpr uint32_t kCells = 1218;
constexpr uint32_t kPoints = 4001;

class BenchMediator : public QNodeMediator {
public:
    void Detach() override {}
    bool IsScanning() override { return false; }
    bool IsBusy() override { return false; }
    bool HasScanData() override { return !m_scans.empty(); }
    bool GetCompensationSettings(QScanCompensationSettings& /*out*/) const override { return false; }
    int GetSpatialDisplayUnit() const override { return 0; }
    int GetSpectralDisplayUnit() const override { return 0; }
    uint32_t GetDataSize() override { return 0; }
    void WriteData(QDataWriter& /*writer*/) override {}
    void ReadData(QDataReader& /*reader*/) override {}

    uint16_t m_type = 0;
    uint32_t m_id = 0;
    std::vector<QProjectSpectralSpatialScanRecord> m_scans;
};

BenchMediator& B(QNodeMediator& m) {
    return static_cast<BenchMediator&>(m);
}

// Only the kinds this project holds; the node frame is a 32-bit id body.
class BenchModel : public QProjectFileModel {
public:
    QOverlayControlList* GetOverlayControls(TfrmMainApp* /*window*/) override { return nullptr; }
    std::unique_ptr<QNodeMediator> ReadNode(QDataReader& reader, QNodeMediator* /*parent*/,
                                            TfrmMainApp* /*window*/) override {
        QNodeHeader header;
        header.Deserialize(reader);
        auto mediator = std::make_unique<BenchMediator>();
        mediator->m_type = header.GetHeaderTypeId();
        mediator->m_id = reader.ReadU32();
        return mediator;
    }
    void ResolveLinks(QNodeMediator&, const QNodeIdMap&) override {}
    void AddSpectralScan(QNodeMediator&, QProjectSpectralScanRecord&&) override {}
    void AddSpatialScan(QNodeMediator&, QProjectSpatialScanRecord&&) override {}
    void AddSpectralSpatialScan(QNodeMediator& m, QProjectSpectralSpatialScanRecord&& r) override {
        B(m).m_scans.push_back(std::move(r));
    }
    void AddHandHeldScan(QNodeMediator&, QProjectSpectralSpatialScanRecord&&) override {}
    void SetNodeValues(QNodeMediator&, const QProjectNodeValues&) override {}
    void SetComparedSpectralScan(QNodeMediator&, int, std::unique_ptr<QProjectSpectralScanRecord>) override {}
    void SetComparedSpatialScan(QNodeMediator&, int, std::unique_ptr<QProjectSpatialScanRecord>) override {}
    void SetScriptPoints(QNodeMediator&, std::vector<QProjectScriptPoint>&&) override {}
    void SetReportSection(QNodeMediator&, QProjectReportSection&&) override {}
    uint32_t GetNodeID(QNodeMediator& m) override { return B(m).m_id; }
    uint16_t GetTypeID(QNodeMediator& m) override { return B(m).m_type; }
    std::string GetName(QNodeMediator&) override { return {}; }
    bool IsScanRunning(QNodeMediator&) override { return false; }
    void WriteNode(QDataWriter& writer, QNodeMediator& m) override {
        writer.WriteU8(QSerializable::kMarker);
        writer.WriteU16(B(m).m_type);
        writer.WriteU32(4);
        writer.WriteU32(B(m).m_id);
    }
    uint32_t GetScanCount(QNodeMediator& m) override { return static_cast<uint32_t>(B(m).m_scans.size()); }
    void VisitSpectralScans(QNodeMediator&,
                            const std::function<void(const QProjectSpectralScanRecord&)>&) override {}
    void VisitSpatialScans(QNodeMediator&,
                           const std::function<void(const QProjectSpatialScanRecord&)>&) override {}
    void VisitSpectralSpatialScans(
        QNodeMediator& m,
        const std::function<void(const QProjectSpectralSpatialScanRecord&)>& visit) override {
        for (const auto& scan : B(m).m_scans) {
            visit(scan);
        }
    }
    void VisitHandHeldScans(QNodeMediator&,
                            const std::function<void(const QProjectSpectralSpatialScanRecord&)>&) override {}
    QProjectNodeValues GetNodeValues(QNodeMediator&) override { return {}; }
    bool VisitComparedSpectralScan(QNodeMediator&, int,
                                   const std::function<void(const QProjectSpectralScanRecord&)>&) override {
        return false;
    }
    bool VisitComparedSpatialScan(QNodeMediator&, int,
                                  const std::function<void(const QProjectSpatialScanRecord&)>&) override {
        return false;
    }
    std::vector<QProjectScriptPoint> GetScriptPoints(QNodeMediator&) override { return {}; }
    QProjectReportSection GetReportSection(QNodeMediator&) override { return {}; }
};

struct Project {
    std::vector<std::unique_ptr<BenchMediator>> nodes;
    QNodePairList pairs;
};

// The 20 scans' records.
std::vector<QProjectSpectralSpatialScanRecord> MakeScanRecords() {
    std::vector<QProjectSpectralSpatialScanRecord> records;
    for (uint32_t s = 0; s < kScans; ++s) {
        QProjectSpectralSpatialScanRecord record;
        record.m_header.m_scanId = s + 1;
        record.m_rows = 29;
        record.m_columns = 42;
        record.m_cells.resize(kCells);
        for (uint32_t c = 0; c < kCells; ++c) {
            QProjectCellEntry& cell = record.m_cells[c];
            cell.m_words = {static_cast<uint16_t>(c / 42), static_cast<uint16_t>(c % 42), 0};
            cell.m_valueCount = kPoints;
            cell.m_values.resize(kPoints * 2);
            for (uint32_t p = 0; p < kPoints * 2; ++p) {
                cell.m_values[p] = static_cast<uint8_t>(p * 31 + c);
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::unique_ptr<Project> MakeProject() {
    auto project = std::make_unique<Project>();
    const uint16_t kinds[] = {kTypePreferencesNode, kTypeProjectNode, kTypeSpectralSpatialScanNode};
    for (uint32_t i = 0; i < 3; ++i) {
        auto node = std::make_unique<BenchMediator>();
        node->m_type = kinds[i];
        node->m_id = i;
        project->nodes.push_back(std::move(node));
    }
    project->nodes[2]->m_scans = MakeScanRecords();
    QNodeMediator* root = project->nodes[1].get();
    project->pairs = {
        {project->nodes[0].get(), project->nodes[0].get()}, {root, root}, {project->nodes[2].get(), root}};
    return project;
}

BenchModel g_model;
std::unique_ptr<Project> g_project;

// The run's scratch folder: made at the first use, removed at the end of the run however it ends (an
// error, an exception, exit, SIGINT or SIGTERM). Half a gigabyte or more is left in the temporary folder
// otherwise.
const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orv-projectfile-bench-" + std::to_string(::getpid()));
    return folder;
}

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

extern "C" void RemoveScratchAndDie(int signal) {
    RemoveScratch();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string Scratch(const char* name) {
    static const bool made = [] {
        std::filesystem::create_directories(ScratchFolder());
        return true;
    }();
    static_cast<void>(made);
    return (ScratchFolder() / name).string();
}

void Report(benchmark::State& state, uint64_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_over_file"] =
        static_cast<double>(bench::PeakResidentBytes()) / static_cast<double>(bytes);
}

void BM_SaveProject(benchmark::State& state) {
    if (!g_project) {
        g_project = MakeProject();
    }
    QProjectFile file(g_model);
    bench::ResetPeakResident();
    for (auto _ : state) {
        QFileDataWriter writer(Scratch("project"));
        writer.WriteU32(11);
        file.WriteProject(writer, nullptr, g_project->pairs, 3);
        writer.Close();
    }
    Report(state, std::filesystem::file_size(Scratch("project")));
}

// The baseline of a save: the file's bytes copied to another file (read, write, fsync). False when the
// copy failed.
bool CopyOnceWithFsync(const char* name) {
    std::vector<char> buffer(size_t{64} * 1024);
    const int in = ::open(Scratch(name).c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(Scratch("copy").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool copied = in >= 0 && out >= 0;
    ssize_t n = 0;
    while (copied && (n = ::read(in, buffer.data(), buffer.size())) > 0) {
        copied = ::write(out, buffer.data(), static_cast<size_t>(n)) == n;
    }
    copied = copied && ::fsync(out) == 0;
    ::close(out);
    ::close(in);
    return copied;
}

void CopyWithFsync(benchmark::State& state, const char* name) {
    bench::ResetPeakResident();
    for (auto _ : state) {
        if (!CopyOnceWithFsync(name)) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    Report(state, std::filesystem::file_size(Scratch(name)));
}

void BM_CopyFile(benchmark::State& state) {
    CopyWithFsync(state, "project");
}

// One load of a saved project: the node pairs it made.
QNodePairList Load(QProjectFile& file, const char* name) {
    QFileDataReader reader(Scratch(name));
    reader.ReadU32();
    QNodePairList pairs;
    file.ReadProject(reader, nullptr, pairs);
    return pairs;
}

void DeleteNodes(QNodePairList& pairs) {
    for (QNodePair& pair : pairs) {
        delete pair.m_node;
    }
}

// The program's own model, without a project window: the node factory makes the program's mediators.
struct ProgramModel {
    MessageThread thread;
    QMediatorProjectFileModel model{QFundamentalNodeMediator::MakeMaker(thread, nullptr)};
};

ProgramModel& Program() {
    static auto* program = new ProgramModel; // NOLINT: lives as long as the run
    return *program;
}

// The program's nodes holding the project's scans, as a project that was opened or scanned holds them.
struct ProgramProject {
    std::vector<std::unique_ptr<QNodeMediator>> nodes;
    QNodePairList pairs;
};

std::unique_ptr<ProgramProject> MakeProgramProject() {
    ProgramModel& program = Program();
    QNodeFactory factory(QFundamentalNodeMediator::MakeMaker(program.thread, nullptr));
    auto project = std::make_unique<ProgramProject>();
    std::vector<std::unique_ptr<QNodeMediator>>& nodes = project->nodes;
    const uint16_t kinds[] = {kTypePreferencesNode, kTypeProjectNode, kTypeSpectralSpatialScanNode};
    for (const uint16_t kind : kinds) {
        QNodeMediator* parent = kind == kTypeSpectralSpatialScanNode ? nodes[1].get() : nullptr;
        nodes.push_back(factory.CreateNodeWithMediator(parent, nullptr, kind, nullptr, true));
        nodes.back()->SetKind(kind);
    }
    for (QProjectSpectralSpatialScanRecord& record : MakeScanRecords()) {
        program.model.AddSpectralSpatialScan(*nodes[2], std::move(record));
    }
    project->pairs = {
        {nodes[0].get(), nodes[0].get()}, {nodes[1].get(), nodes[1].get()}, {nodes[2].get(), nodes[1].get()}};
    if (program.model.GetScanCount(*nodes[2]) != kScans) {
        return nullptr;
    }
    return project;
}

std::unique_ptr<ProgramProject> g_programProject;

// One save through the program's model, as a save writes the project file.
void SaveProgramProject(const ProgramProject& project, const char* name = "program-project") {
    QProjectFile file(Program().model);
    QFileDataWriter writer(Scratch(name));
    writer.WriteU32(11);
    file.WriteProject(writer, nullptr, project.pairs, 3);
    writer.Close();
}

// The program's project, made once; false (the benchmark skipped) when the model did not take the scans.
bool HaveProgramProject(benchmark::State* state) {
    if (!g_programProject) {
        g_programProject = MakeProgramProject();
    }
    if (!g_programProject && state != nullptr) {
        state->SkipWithError("the program's model did not take the scans");
    }
    return g_programProject != nullptr;
}

bool EnsureProgramProjectSaved() {
    if (std::filesystem::exists(Scratch("program-project"))) {
        return true;
    }
    if (!HaveProgramProject(nullptr)) {
        return false;
    }
    SaveProgramProject(*g_programProject);
    return true;
}

void BM_SaveProjectThroughProgramModel(benchmark::State& state) {
    if (!HaveProgramProject(&state)) {
        return;
    }
    bench::ResetPeakResident();
    for (auto _ : state) {
        SaveProgramProject(*g_programProject);
    }
    Report(state, std::filesystem::file_size(Scratch("program-project")));
}

// The copy baseline over the program's file.
void BM_CopyProgramProjectFile(benchmark::State& state) {
    if (!EnsureProgramProjectSaved()) {
        state.SkipWithError("the program's model did not take the scans");
        return;
    }
    CopyWithFsync(state, "program-project");
}

double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A save through the program's model into a file with a second name (written in place, with its kept
// copy and the digests of the new bytes) against the copy of the same file with fsync: five passes of
// each, taken in turn; the time reported is the save's median, with both medians and their ratio.
void BM_SaveInPlaceAgainstCopyWithFsync(benchmark::State& state) {
    if (!HaveProgramProject(&state)) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(Scratch("in-place"), ignored);
    std::filesystem::remove(Scratch("in-place, its other name"), ignored);
    SaveProgramProject(*g_programProject, "in-place");
    if (::link(Scratch("in-place").c_str(), Scratch("in-place, its other name").c_str()) != 0) {
        state.SkipWithError("no second name");
        return;
    }
    constexpr int kPasses = 5;
    const auto seconds = [](const auto& work) {
        const auto started = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    for (auto _ : state) {
        std::vector<double> copies;
        std::vector<double> saves;
        for (int pass = 0; pass < kPasses; ++pass) {
            bool copied = true;
            copies.push_back(seconds([&] { copied = CopyOnceWithFsync("in-place"); }));
            saves.push_back(seconds([&] { SaveProgramProject(*g_programProject, "in-place"); }));
            if (!copied) {
                state.SkipWithError("copy failed");
                return;
            }
        }
        const double save = MedianOf(saves);
        const double copy = MedianOf(copies);
        state.SetIterationTime(save);
        state.counters["save_ms"] = save * 1e3;
        state.counters["copy_fsync_ms"] = copy * 1e3;
        state.counters["save_over_copy"] = save / copy;
    }
    struct stat info {};
    if (::stat(Scratch("in-place, its other name").c_str(), &info) != 0 || info.st_nlink != 2) {
        state.SkipWithError("the save did not keep the file's second name");
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(Scratch("in-place"))) / 1e6;
}

// The open of a project as the store opens it, and its bytes read.
bool OpenAndRead(const std::string& path) {
    const SaveJournal::Reading opened = SaveJournal::OpenForReading(path);
    if (opened.fd < 0) {
        return false;
    }
    std::vector<char> bytes(static_cast<size_t>(opened.size));
    size_t done = 0;
    ssize_t n = 0;
    while (done < bytes.size() &&
           (n = ::pread(opened.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done))) > 0) {
        done += static_cast<size_t>(n);
    }
    ::close(opened.fd);
    return done == bytes.size();
}

// A save of the bytes over the file (in place when it has a second name).
bool SaveOver(const std::string& path, const std::string& bytes) {
    AtomicFileWriter writer;
    return writer.Open(path) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
}

// A project of 8 MB with a second name in a folder of its own; with `planted`, 1,000 files named like
// hidden kept copies (each a header's worth of bytes) and 19,000 other files beside it.
std::string MakeProjectFolder(const char* name, bool planted, const std::string& bytes) {
    const std::string folder = Scratch(name);
    std::filesystem::create_directories(folder);
    std::string path = folder + "/Board.ovp";
    if (!SaveOver(path, bytes) || ::link(path.c_str(), (folder + "/Board, other name.ovp").c_str()) != 0) {
        return {};
    }
    const std::string header(200, 'k');
    for (int i = 0; planted && i < 20000; ++i) {
        const std::string file =
            folder + "/" +
            (i < 1000 ? ".orv-kept-" + AtomicFileWriter::HostTag() + "-2147483646-" + std::to_string(i)
                      : "file-" + std::to_string(i));
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || (i < 1000 && ::write(fd, header.data(), header.size()) < 0)) {
            return {};
        }
        ::close(fd);
    }
    return path;
}

void BM_OpenAndSaveAmongPlantedFiles(benchmark::State& state) {
    std::string bytes(size_t{8} << 20U, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131) % 251);
    }
    const std::string plain = MakeProjectFolder("project alone", false, bytes);
    const std::string planted = MakeProjectFolder("project among planted files", true, bytes);
    if (plain.empty() || planted.empty()) {
        state.SkipWithError("the folders could not be made");
        return;
    }
    // The open and the save are timed apart: the save's fsync takes most of a pass and varies with the
    // disk's other traffic, which would hide a change in the open. Many passes, the two folders in turn,
    // so that the disk's moods fall on both alike.
    constexpr int kPasses = 21;
    const auto seconds = [](const auto& work, bool* done) {
        const auto started = std::chrono::steady_clock::now();
        *done = work() && *done;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    for (auto _ : state) {
        std::vector<double> opensAlone;
        std::vector<double> opensAmong;
        std::vector<double> savesAlone;
        std::vector<double> savesAmong;
        bool done = true;
        for (int pass = 0; pass < kPasses; ++pass) {
            // Which folder goes first changes with each pass: the first of two opens follows a save.
            const bool aloneFirst = pass % 2 == 0;
            for (const bool alone : {aloneFirst, !aloneFirst}) {
                (alone ? opensAlone : opensAmong)
                    .push_back(seconds([&] { return OpenAndRead(alone ? plain : planted); }, &done));
            }
            for (const bool alone : {aloneFirst, !aloneFirst}) {
                (alone ? savesAlone : savesAmong)
                    .push_back(seconds([&] { return SaveOver(alone ? plain : planted, bytes); }, &done));
            }
        }
        if (!done) {
            state.SkipWithError("an open or a save failed");
            return;
        }
        const double openAmong = MedianOf(opensAmong);
        const double openAlone = MedianOf(opensAlone);
        const double saveAmong = MedianOf(savesAmong);
        const double saveAlone = MedianOf(savesAlone);
        state.SetIterationTime(openAmong + saveAmong);
        state.counters["open_among_planted_ms"] = openAmong * 1e3;
        state.counters["open_alone_ms"] = openAlone * 1e3;
        state.counters["open_planted_over_alone"] = openAmong / openAlone;
        state.counters["save_among_planted_ms"] = saveAmong * 1e3;
        state.counters["save_alone_ms"] = saveAlone * 1e3;
        state.counters["save_planted_over_alone"] = saveAmong / saveAlone;
        state.counters["planted_over_alone"] = (openAmong + saveAmong) / (openAlone + saveAlone);
    }
}

// --- The children: this program started again for one open or one read, timing its own work ---

constexpr const char* kOpenChild = "--open-child=";
constexpr const char* kReadChild = "--read-child=";

// The open of a project file through the program's own model; false when a scan is missing.
bool OpenThroughProgramModel(const std::string& path) {
    ProgramModel& program = Program();
    QProjectFile file(program.model);
    // The store's own open: this user's journals settled, a save of the file by another program waited
    // for, the file read under its lock.
    const SaveJournal::Reading opened = SaveJournal::OpenForReading(path);
    if (opened.fd < 0) {
        return false;
    }
    QFileDataReader reader(path, opened.fd, 0, opened.size);
    reader.ReadU32();
    QNodePairList pairs;
    file.ReadProject(reader, nullptr, pairs);
    return pairs.size() == 3 && program.model.GetScanCount(*pairs[2].m_node) == kScans;
}

// The whole file read into memory had from the system for it (not cleared first).
bool ReadIntoFreshMemory(const std::string& path) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (in < 0 || ::fstat(in, &info) != 0) {
        return false;
    }
    const auto size = static_cast<size_t>(info.st_size);
    std::unique_ptr<char[]> bytes(new char[size]); // NOLINT: fresh, uncleared memory is the point
    size_t done = 0;
    ssize_t n = 0;
    while (done < size && (n = ::read(in, bytes.get() + done, size - done)) > 0) {
        done += static_cast<size_t>(n);
    }
    ::close(in);
    benchmark::DoNotOptimize(bytes.get());
    return done == size;
}

// Runs a child's work when the command line asks for one: prints the nanoseconds it took (or -1).
// Answers the exit status, or -1 when this is no child.
int RunChild(int argc, char** argv) {
    if (argc != 2) {
        return -1;
    }
    const std::string argument = argv[1];
    const bool open = argument.rfind(kOpenChild, 0) == 0;
    if (!open && argument.rfind(kReadChild, 0) != 0) {
        return -1;
    }
    const std::string path = argument.substr(std::strlen(open ? kOpenChild : kReadChild));
    const auto started = std::chrono::steady_clock::now();
    const bool done = open ? OpenThroughProgramModel(path) : ReadIntoFreshMemory(path);
    const auto took = std::chrono::steady_clock::now() - started;
    std::printf("%lld\n", done ? static_cast<long long>(std::chrono::nanoseconds(took).count()) : -1LL);
    return done ? 0 : 1;
}

// Starts this program as a child for `mode` on the program's file: the seconds its work took, or a
// negative number when it failed.
double TimeInFreshProcess(const char* mode) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string argument = std::string(mode) + Scratch("program-project");
    char* childArgv[] = {const_cast<char*>(self.c_str()), argument.data(), nullptr}; // NOLINT
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, childArgv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    char chunk[64];
    ssize_t n = 0;
    while (spawned == 0 && (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<double>(std::strtoll(output.c_str(), nullptr, 10)) * 1e-9;
}

void RunInFreshProcesses(benchmark::State& state, const char* mode) {
    if (!EnsureProgramProjectSaved()) {
        state.SkipWithError("the program's model did not take the scans");
        return;
    }
    for (auto _ : state) {
        const double seconds = TimeInFreshProcess(mode);
        if (seconds < 0) {
            state.SkipWithError("the child process failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    const uint64_t bytes = std::filesystem::file_size(Scratch("program-project"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

// Baseline: the saved file read into fresh memory by a freshly started process.
void BM_ReadIntoFreshMemoryInFreshProcess(benchmark::State& state) {
    RunInFreshProcesses(state, kReadChild);
}

void BM_OpenProjectInFreshProcess(benchmark::State& state) {
    RunInFreshProcesses(state, kOpenChild);
}

// The file's records alone, through a model that keeps them.
void BM_LoadProject(benchmark::State& state) {
    // The saved project is dropped first: the peak then shows what one loaded copy costs.
    g_project.reset();
    QProjectFile file(g_model);
    bench::ResetPeakResident();
    for (auto _ : state) {
        QNodePairList pairs = Load(file, "project");
        benchmark::DoNotOptimize(B(*pairs[2].m_node).m_scans.size());
        DeleteNodes(pairs);
    }
    Report(state, std::filesystem::file_size(Scratch("project")));
}

} // namespace

BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveProjectThroughProgramModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyProgramProjectFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveInPlaceAgainstCopyWithFsync)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_OpenAndSaveAmongPlantedFiles)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ReadIntoFreshMemoryInFreshProcess)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(BM_OpenProjectInFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    if (const int child = RunChild(argc, argv); child >= 0) {
        // The child's nodes and the process go together: nothing is torn down one by one.
        std::fflush(stdout);
        std::_Exit(child);
    }
    // The user's own save journals are not touched: the run keeps its own under the scratch folder.
    SaveJournal::SetStateFolderOverride(Scratch("state"));
    std::atexit(RemoveScratch);
    std::signal(SIGINT, RemoveScratchAndDie);
    std::signal(SIGTERM, RemoveScratchAndDie);
    int status = 1;
    try {
        status = orv::bench::RunBenchmarkMain(argc, argv);
    } catch (...) {
        RemoveScratch();
        throw;
    }
    RemoveScratch();
    return status;
}
