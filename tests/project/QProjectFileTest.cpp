/*
 * Tests QProjectFile's saving and loading of a node-pair list, first through in-memory writers and
 * readers and then on disk through a file-system storage manager. Saves go through Written, which
 * runs a write twice: once to count the bytes and once to fill a buffer of that size. Loads read a
 * byte vector into an OwnedPairs, which keeps ownership of every created mediator even when the
 * read throws. The cases cover a byte-identical save, load and save again; the exact head layout;
 * the version gate; truncated and patched files; refused saves; and on-disk failures, a FIFO and a
 * missing file.
 */
#include "project/storage/QProjectFile.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "core/TypeIds.h"
#include "platform/debug/DebugOutput.h"
#include "platform/fs/AppPaths.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/storage/QFileSystemProjectStorageManager.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "project/storage/QFileSystemRepositoryManager.h"
#include "tests/project/support/ByteBuilder.h"
#include "tests/project/support/ProjectFileFakes.h"
#include "tests/project/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace orv {
namespace {

using projectfiletest::FakeMediator;
using projectfiletest::FakeProjectFileModel;
using projectfiletest::OwnedPairs;

// The buffer is sized from the first, counting pass, so the callback must write exactly the same
// bytes on both passes for the second pass to fit.
std::vector<uint8_t> Written(const std::function<void(QDataWriter&)>& write) {
    QCharCounterDataWriter counter;
    write(counter);
    std::vector<uint8_t> bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), counter.m_count);
    write(writer);
    return bytes;
}

std::vector<uint8_t> SaveToBytes(QProjectFile& file, const QNodePairList& pairs, uint32_t nextNodeId) {
    // The next node id passed here is written into the head, and a load reports it back as
    // m_nextNodeId.
    return Written([&](QDataWriter& w) { file.WriteProject(w, nullptr, pairs, nextNodeId); });
}

// Loads into `loaded`; the pairs' mediators are owned by it even when the load throws.
QProjectFile::LoadResult LoadFromBytes(QProjectFile& file, const std::vector<uint8_t>& bytes,
                                       OwnedPairs& loaded) {
    // The byte count is narrowed to uint32_t because that is the length the reader takes; the test
    // inputs stay far below that limit.
    QCharArrayDataReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return file.ReadProject(reader, nullptr, loaded.m_pairs);
}

// The static_cast relies on every node in these tests being a FakeMediator, which both the saved
// and the loaded pairs are here.
FakeMediator& Fake(const QNodePair& pair) {
    return static_cast<FakeMediator&>(*pair.m_node);
}

// The second save is made from the loaded pairs and a fresh model, so equal bytes show that the
// load lost nothing the writer uses, overlays included.
TEST(ProjectFile, EveryKindWithOverlaysSavesLoadsAndSavesByteIdentical) {
    FakeProjectFileModel model;
    OwnedPairs project;
    projectfiletest::BuildEveryKindProject(project, model);
    QProjectFile file(model);
    const std::vector<uint8_t> first = SaveToBytes(file, project.m_pairs, 40);

    FakeProjectFileModel loadedModel;
    QProjectFile loadedFile(loadedModel);
    OwnedPairs loaded;
    // The capture collects the debug lines written during the load, which the end of the test
    // searches for the node-name and node-kind lines.
    DebugOutputCapture debug;
    const QProjectFile::LoadResult result = LoadFromBytes(loadedFile, first, loaded);
    ASSERT_TRUE(result.m_loaded);
    EXPECT_EQ(result.m_nextNodeId, 40U);
    // This file was written without an explicit version, so the version read back must be the
    // running program's own.
    EXPECT_EQ(result.m_fileVersion, GetProgramVersionParts());
    ASSERT_EQ(loaded.m_pairs.size(), project.m_pairs.size());
    EXPECT_EQ(SaveToBytes(loadedFile, loaded.m_pairs, 40), first);

    // The tree: Preferences and root name themselves; the others their parent, made under it.
    EXPECT_EQ(loaded.m_pairs[0].m_parent, loaded.m_pairs[0].m_node);
    EXPECT_EQ(loaded.m_pairs[1].m_parent, loaded.m_pairs[1].m_node);
    // The root is created with no parent, while pair 6 is created under pair 2, which is not the
    // node it names as its parent.
    EXPECT_EQ(Fake(loaded.m_pairs[1]).m_data.m_parentAtCreation, nullptr);
    EXPECT_EQ(loaded.m_pairs[2].m_parent, loaded.m_pairs[1].m_node);
    EXPECT_EQ(Fake(loaded.m_pairs[6]).m_data.m_parentAtCreation, loaded.m_pairs[2].m_node);
    // The Preferences node is never resolved after loading, and every other node is resolved
    // exactly once.
    EXPECT_EQ(Fake(loaded.m_pairs[0]).m_data.m_resolveCalls, 0);
    for (size_t i = 1; i < loaded.m_pairs.size(); ++i) {
        EXPECT_EQ(Fake(loaded.m_pairs[i]).m_data.m_resolveCalls, 1);
    }
    // The records arrive as they were saved.
    for (size_t i = 0; i < project.m_pairs.size(); ++i) {
        const projectfiletest::FakeNodeData& saved = Fake(project.m_pairs[i]).m_data;
        const projectfiletest::FakeNodeData& back = Fake(loaded.m_pairs[i]).m_data;
        EXPECT_EQ(back.m_spectral, saved.m_spectral);
        EXPECT_EQ(back.m_spatial, saved.m_spatial);
        EXPECT_EQ(back.m_cells, saved.m_cells);
        EXPECT_EQ(back.m_handHeld, saved.m_handHeld);
        EXPECT_EQ(back.m_points, saved.m_points);
        EXPECT_EQ(back.m_report, saved.m_report);
        for (size_t slot = 0; slot < 2; ++slot) {
            // For the two compared-scan slots only presence is checked; their contents are covered
            // by the byte-identical second save.
            EXPECT_EQ(back.m_comparedSpectral[slot] != nullptr, saved.m_comparedSpectral[slot] != nullptr);
            EXPECT_EQ(back.m_comparedSpatial[slot] != nullptr, saved.m_comparedSpatial[slot] != nullptr);
        }
    }
    // The fresh model's overlay controls can only have come from the file, so the count of three
    // checks that the overlay block was read.
    EXPECT_EQ(loadedModel.m_overlays.GetControls().size(), 3U);
    const std::vector<std::string> texts = debug.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Node name: Spectral/Spatial\n"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Load the node of 'eWORD_REPORT_NODE_TYPE'.\n"),
              texts.end());
}

// The expected bytes give the head: four 16-bit version parts, the overlay block (here a single
// zero word from an empty model), the pair count 2 and the next id 9, followed by one record per
// pair and a 128-byte zero tail. Any change to the layout breaks this byte-for-byte check.
TEST(ProjectFile, HeadOfTheFileIsVersionOverlaysCountAndNextId) {
    FakeProjectFileModel model;
    OwnedPairs project;
    project.Add(kTypePreferencesNode, 0xFFFFFFFFU, "P");
    project.Add(kTypeProjectNode, 5, "R");
    // The version is given explicitly so the head does not depend on the running program's
    // version.
    QProjectFile file(model, {5, 1, 2, 0});
    const std::vector<uint8_t> bytes = SaveToBytes(file, project.m_pairs, 9);
    projectfiletest::ByteBuilder expected;
    expected.U16(5).U16(1).U16(2).U16(0).U32(0).U32(2).U32(9);
    expected.U8(0x2A).U16(kTypePreferencesNode).U32(9).U32(0xFFFFFFFFU).U32(1).U8('P');
    expected.U32(5).U32(5).U8(0x2A).U16(kTypeProjectNode).U32(9).U32(5).U32(1).U8('R').Fill(128, 0);
    EXPECT_EQ(bytes, expected.m_bytes);
}

// The reading decides and shows no box for a refusal (the opener shows the one box); a newer
// program's file is said only once it was read through.
TEST(ProjectFile, VersionGate) {
    using Refusal = QProjectFile::Refusal;
    struct Case {
        std::array<int16_t, 4> file;
        Refusal refusal;
        const char* message; // null: none
    };
    const Case cases[] = {
        {{5, 1, 2, 0}, Refusal::kNone, nullptr},
        {{5, 1, 1, 99}, Refusal::kTooOld, nullptr},
        {{4, 99, 99, 99}, Refusal::kTooOld, nullptr},
        {{1, 0, 0, 0}, Refusal::kTooOld, nullptr},
        {{0, 0, 0, 0}, Refusal::kNotAProject, nullptr},
        {{-5, 1, 2, 0}, Refusal::kNotAProject, nullptr},
        {{6, -1, 0, 0}, Refusal::kNotAProject, nullptr},
        {{5, 1, 2, 1}, Refusal::kNone, QProjectFile::kNewerVersionMessage},
        {{6, 0, 0, 0}, Refusal::kNone, QProjectFile::kNewerVersionMessage},
        {{32767, 32767, 32767, 32767}, Refusal::kNone, QProjectFile::kNewerVersionMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.file));
        const bool loads = c.refusal == Refusal::kNone;
        FakeProjectFileModel model;
        OwnedPairs project;
        project.Add(kTypePreferencesNode, 0, "P");
        project.Add(kTypeProjectNode, 1, "R");
        // The file is written at the case's version and then read by a separate QProjectFile set
        // to 5.1.2.0.
        QProjectFile writerAt(model, c.file);
        const std::vector<uint8_t> bytes = SaveToBytes(writerAt, project.m_pairs, 2);

        // The scripted prompt is installed for this iteration only, so Texts() holds just the
        // boxes shown by this one read.
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPromptInstall install(prompt);
        QProjectFile program(model, {5, 1, 2, 0});
        OwnedPairs loaded;
        const QProjectFile::LoadResult result = LoadFromBytes(program, bytes, loaded);
        EXPECT_EQ(result.m_loaded, loads);
        EXPECT_EQ(result.m_refusal, c.refusal);
        // The file's version is reported even when the read is refused.
        EXPECT_EQ(result.m_fileVersion, c.file);
        // A refused read creates no pairs at all, while an accepted one yields the two pairs that
        // were written.
        EXPECT_EQ(loaded.m_pairs.size(), loads ? 2U : 0U);
        const std::vector<std::string> texts = prompt->Texts();
        EXPECT_EQ(texts.size(), c.message ? 1U : 0U);
        if (c.message && !texts.empty()) {
            EXPECT_EQ(texts[0], c.message);
        }
    }

    // A newer file that turns out corrupt gets the corrupt file's box alone.
    FakeProjectFileModel model;
    OwnedPairs project;
    project.Add(kTypePreferencesNode, 0, "P");
    project.Add(kTypeProjectNode, 1, "R");
    QProjectFile newer(model, {6, 0, 0, 0});
    std::vector<uint8_t> bytes = SaveToBytes(newer, project.m_pairs, 2);
    // Dropping the last 20 bytes makes the read throw partway through, so the newer-version box,
    // which is shown only after a full read, never appears.
    bytes.resize(bytes.size() - 20);
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    QProjectFile program(model, {5, 1, 2, 0});
    OwnedPairs loaded;
    EXPECT_ANY_THROW(LoadFromBytes(program, bytes, loaded));
    EXPECT_TRUE(prompt->Texts().empty());
}

// Comparison slot 0, the spatial record with no rows and no values, and the first spectral scan
// are all written, but the load does not attach them. Their slots come back null, while the scans
// with id 2 survive in their places.
TEST(ProjectFile, ZeroPointComparisonScanIsAbsentAndTheRestLoads) {
    FakeProjectFileModel model;
    OwnedPairs project;
    project.Add(kTypePreferencesNode, 0, "P");
    FakeMediator& root = project.Add(kTypeProjectNode, 1, "R");
    FakeMediator& comparison = project.Add(kTypeSpectralComparisonNode, 2, "C", &root);
    comparison.m_data.m_comparedSpectral[0] =
        std::make_unique<QProjectSpectralScanRecord>(projectfiletest::SampleSpectral(1, 0, 0));
    comparison.m_data.m_comparedSpectral[1] =
        std::make_unique<QProjectSpectralScanRecord>(projectfiletest::SampleSpectral(2, 0, 3));
    FakeMediator& blindSpot = project.Add(kTypeBlindSpotReductionNode, 3, "B", &root);
    QProjectSpatialScanRecord empty = projectfiletest::SampleSpatial(1, 0);
    // Zero rows together with an empty value list make this spatial record carry no cells.
    empty.m_rows = 0;
    empty.m_values.clear();
    blindSpot.m_data.m_comparedSpatial[1] = std::make_unique<QProjectSpatialScanRecord>(empty);
    FakeMediator& spectral = project.Add(kTypeSpectralScanNode, 4, "S", &root);
    spectral.m_data.m_spectral.push_back(projectfiletest::SampleSpectral(1, 0, 0)); // read, not added
    spectral.m_data.m_spectral.push_back(projectfiletest::SampleSpectral(2, 1, 2));
    QProjectFile file(model);
    const std::vector<uint8_t> bytes = SaveToBytes(file, project.m_pairs, 5);

    OwnedPairs loaded;
    ASSERT_TRUE(LoadFromBytes(file, bytes, loaded).m_loaded);
    ASSERT_EQ(loaded.m_pairs.size(), 5U);
    EXPECT_EQ(Fake(loaded.m_pairs[2]).m_data.m_comparedSpectral[0], nullptr);
    ASSERT_NE(Fake(loaded.m_pairs[2]).m_data.m_comparedSpectral[1], nullptr);
    EXPECT_EQ(Fake(loaded.m_pairs[2]).m_data.m_comparedSpectral[1]->m_header.m_scanId, 2U);
    EXPECT_EQ(Fake(loaded.m_pairs[3]).m_data.m_comparedSpatial[1], nullptr);
    ASSERT_EQ(Fake(loaded.m_pairs[4]).m_data.m_spectral.size(), 1U);
    EXPECT_EQ(Fake(loaded.m_pairs[4]).m_data.m_spectral[0].m_header.m_scanId, 2U);
}

// Every strict prefix of a valid file, from empty up to one byte short, must fail as a
// QIOException with the corrupt-project message. The OwnedPairs in each iteration owns any partly
// loaded mediators and releases them.
TEST(ProjectFile, CorruptFilesAreError317AndLeaveOnlyOwnedMediators) {
    FakeProjectFileModel model;
    OwnedPairs project;
    projectfiletest::BuildEveryKindProject(project, model);
    QProjectFile file(model);
    const std::vector<uint8_t> bytes = SaveToBytes(file, project.m_pairs, 40);
    for (size_t length = 0; length < bytes.size(); ++length) {
        FakeProjectFileModel loadedModel;
        QProjectFile loadedFile(loadedModel);
        OwnedPairs loaded;
        try {
            LoadFromBytes(loadedFile,
                          std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length)),
                          loaded);
            // No prefix may load successfully, and the failure message reports which length was
            // accepted.
            ADD_FAILURE() << "loaded " << length << " bytes";
        } catch (const QIOException& e) {
            EXPECT_EQ(e.m_message, kCorruptProjectMessage) << length;
        }
    }

    // Fewer than two entries, a first entry that is not the Preferences node, a huge node count.
    const auto corruptHead = [&](const std::function<void(std::vector<uint8_t>&)>& patch) {
        std::vector<uint8_t> patched = bytes;
        patch(patched);
        OwnedPairs loaded;
        FakeProjectFileModel loadedModel;
        QProjectFile loadedFile(loadedModel);
        EXPECT_THROW(LoadFromBytes(loadedFile, patched, loaded), QIOException);
    };
    // The pair count starts after the 8 version bytes and the overlay block, whose size is found
    // by writing the same model's overlays alone.
    const size_t countOffset =
        Written([&](QDataWriter& w) { model.m_overlays.WriteOverlayControls(w); }).size() + 8;
    corruptHead([&](std::vector<uint8_t>& b) { b[countOffset] = 1; });
    corruptHead([&](std::vector<uint8_t>& b) { b[countOffset + 3] = 0x7F; });
    // Counting past the 4-byte count and the 4-byte next id, plus the one byte that starts each
    // record in the head layout, reaches the first record's 16-bit type.
    corruptHead([&](std::vector<uint8_t>& b) { b[countOffset + 8 + 1] = 0xD7; }); // first type 2007
    // An unknown node kind is the factory's error.
    std::vector<uint8_t> unknown = bytes;
    // This type passes the reader's checks but not node creation, so the error is the factory's
    // QException rather than the reader's QIOException.
    unknown[countOffset + 8 + 1] = 0xD2; // 2002
    OwnedPairs loaded;
    try {
        LoadFromBytes(file, unknown, loaded);
        ADD_FAILURE();
    } catch (const QException& e) {
        EXPECT_EQ(e.m_message, "Error#314: Invalid node type.  Node creation has failed.");
    }
}

// Both refusals must happen before any byte is written: a list holding only the Preferences node,
// and a list whose scan node is still scanning.
TEST(ProjectFile, SaveIsRefusedForBadPairListsAndRunningScansBeforeAnythingIsWritten) {
    FakeProjectFileModel model;
    OwnedPairs project;
    project.Add(kTypePreferencesNode, 0, "P");
    QProjectFile file(model);
    QCharCounterDataWriter counter;
    EXPECT_THROW(file.WriteProject(counter, nullptr, project.m_pairs, 1), QStorageLayerException);
    FakeMediator& root = project.Add(kTypeProjectNode, 1, "R");
    // This node is scanning, so the save below is refused with the scan-running message.
    project.Add(kTypeSpectralScanNode, 2, "S", &root).m_data.m_scanning = true;
    try {
        file.WriteProject(counter, nullptr, project.m_pairs, 3);
        ADD_FAILURE();
    } catch (const QStorageLayerException& e) {
        EXPECT_EQ(e.m_message, QProjectFile::kScanRunningMessage);
    }
    // The counter is still at zero after both refused saves, so the checks run before anything
    // reaches the writer.
    EXPECT_EQ(counter.m_count, 0U);
}

// Each test gets a scratch folder, a process temp folder redirected into it, and a storage manager
// opened on the Data/Board/Board project. That manager comes from a repository whose factory
// shares m_file.
class ProjectFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_scratch.Path("process-temp"));
        SetProcessTempFolderOverride(m_scratch.Path("process-temp"));
        auto manager = m_repository.OpenProjectByPath(m_scratch.Path("Data/Board/Board"));
        // The storage manager is taken from the repository's result by a downcast, and the ASSERT
        // fails the test if the factory produced some other kind.
        m_storage.reset(dynamic_cast<QFileSystemProjectStorageManager*>(manager.release()));
        ASSERT_NE(m_storage, nullptr);
    }
    // The override is cleared so that later tests go back to the normal temp folder.
    void TearDown() override { SetProcessTempFolderOverride(""); }

    storetest::ScratchFolder m_scratch;
    FakeProjectFileModel m_model;
    std::shared_ptr<QProjectFile> m_file = std::make_shared<QProjectFile>(m_model);
    // Members are initialised in declaration order, and this line uses m_scratch and m_file, so
    // both must stay declared above it.
    QFileSystemRepositoryManager m_repository{
        m_scratch.Path(), std::make_shared<QFileSystemProjectStorageManagerFactory>(m_file)};
    std::unique_ptr<QFileSystemProjectStorageManager> m_storage;
};

TEST_F(ProjectFileOnDisk, FailedSaveLeavesThePreviousFileIntactAndLoadable) {
    OwnedPairs project;
    projectfiletest::BuildEveryKindProject(project, m_model);
    QStorageErrorList errors;
    // A successful save commits this id, which GetCommittedNodeId then reports.
    m_storage->SetNextNodeId(40);
    ASSERT_TRUE(m_storage->SaveProject(nullptr, project.m_pairs, errors));
    EXPECT_EQ(m_storage->GetCommittedNodeId(), 40U);
    const std::string path = m_scratch.Path("Data/Board/Board");
    const std::vector<uint8_t> good = storetest::ReadBytes(path);
    ASSERT_GE(good.size(), 4U);
    EXPECT_EQ(good[0], 11);

    // A much larger project cannot be written under the file size limit.
    Fake(project.m_pairs[2]).m_data.m_spectral.push_back(projectfiletest::SampleSpectral(9, 0, 100000));
    m_storage->SetNextNodeId(41);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // SIGXFSZ is ignored so that going past RLIMIT_FSIZE makes the write fail with an error
    // instead of ending the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 200000;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    bool failed = false;
    try {
        m_storage->SaveProject(nullptr, project.m_pairs, errors);
    } catch (const QStorageLayerException&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(failed);
    // The committed id stays at 40 rather than 41, and the file's bytes are unchanged, so the
    // failed save replaced nothing.
    EXPECT_EQ(m_storage->GetCommittedNodeId(), 40U);
    EXPECT_EQ(storetest::ReadBytes(path), good);

    // Clearing the overlays first means that the count of three after loading can only have come
    // from the file on disk.
    m_model.m_overlays.GetControls().clear();
    OwnedPairs loaded;
    ASSERT_TRUE(m_storage->LoadProject(nullptr, loaded.m_pairs, errors));
    EXPECT_EQ(loaded.m_pairs.size(), project.m_pairs.size());
    EXPECT_EQ(m_storage->GetNextNodeId(), 40U);
    // Two spectral scans means the previous save was loaded, not the one that failed and carried
    // the extra scan.
    EXPECT_EQ(Fake(loaded.m_pairs[2]).m_data.m_spectral.size(), 2U);
    EXPECT_EQ(m_model.m_overlays.GetControls().size(), 3U);
}

// With a FIFO at the project path, loading must report Error#311 for opening the file instead of
// blocking while it waits for a writer.
TEST_F(ProjectFileOnDisk, AFifoAsTheProjectFileIsAnOpeningErrorAtOnce) {
    const std::string path = m_scratch.Path("Data/Board/Board");
    std::filesystem::create_directories(m_scratch.Path("Data/Board"));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    OwnedPairs loaded;
    QStorageErrorList errors;
    try {
        m_storage->LoadProject(nullptr, loaded.m_pairs, errors);
        ADD_FAILURE() << "loaded";
    } catch (const QStorageLayerException& e) {
        EXPECT_EQ(e.m_message, "Error#311: Error opening file: " + path + ".");
    }
    EXPECT_TRUE(loaded.m_pairs.empty());
}

TEST_F(ProjectFileOnDisk, MissingFileIsNotLoaded) {
    OwnedPairs loaded;
    QStorageErrorList errors;
    // A missing project file gives false without throwing and leaves the pair list empty.
    EXPECT_FALSE(m_storage->LoadProject(nullptr, loaded.m_pairs, errors));
    EXPECT_TRUE(loaded.m_pairs.empty());
}

} // namespace
} // namespace orv
