#pragma once

#include "project/format/QProjectFileFormat.h"
#include "project/storage/QProjectFileModel.h"
#include "project/storage/QProjectFileOperations.h"

#include <array>
#include <cstdint>

namespace orv {

// The project file: the program version that wrote it, the project window's overlay list and every
// node of the tree with its frame and the scan records of its kind, in the pair list's order.
//
// The save writes through the file store's project-file writer, which replaces the old file only
// when the whole file was written and synced; a failed save leaves the previous file as it was. A
// save while a scan runs on one of the nodes is refused. The load reads through a reader that turns
// every short read into the corrupt-project error, and checks every count before it allocates.
class QProjectFile : public QProjectFileOperations {
public:
    static constexpr const char* kUnsupportedVersionMessage =
        "This Orvilant data file is not supported any more !";
    static constexpr const char* kNewerVersionMessage =
        "You are trying to open a higher version OVP file. \nYou may run into some issues !";
    static constexpr const char* kScanRunningMessage =
        "The project cannot be saved while a scan is running. Stop the scan and save again.";

    // The program version is the running program's unless a test names another.
    explicit QProjectFile(QProjectFileModel& model,
                          const std::array<int16_t, 4>& programVersion = GetProgramVersionParts());

    bool SaveProject(QFileSystemProjectStorageManager& storage, TfrmMainApp* window,
                     const QNodePairList& pairs, QStorageErrorList& errors) override;
    bool LoadProject(QFileSystemProjectStorageManager& storage, TfrmMainApp* window, QNodePairList& pairs,
                     QStorageErrorList& errors) override;
    bool ValidateNodes(QFileSystemProjectStorageManager& storage, QNodePairList& pairs,
                       QStorageErrorList& errors) override;

    // The file after its stored-file version. Checks the pair list (at least the Preferences node,
    // first, and the root) and that no scan runs before anything is written.
    void WriteProject(QDataWriter& writer, TfrmMainApp* window, const QNodePairList& pairs,
                      uint32_t nextNodeId);

    // Why a file was not read past its version. The user is told once, by whoever opened the
    // project (QProjectFile::LoadProject, the project view), never by the reading as well.
    enum class Refusal {
        kNone,
        kNotAProject, // no program ever wrote this version (a file of zeros, say)
        kTooOld,      // kUnsupportedVersionMessage
    };

    struct LoadResult {
        // False when the file was refused (m_refusal); nothing after the version was read then.
        bool m_loaded = false;
        Refusal m_refusal = Refusal::kNone;
        std::array<int16_t, 4> m_fileVersion{};
        uint32_t m_nextNodeId = 0;
    };
    // Appends a pair per node as it is made; when the file turns out corrupt the exception leaves the
    // pairs made so far in the list (the caller owns their mediators) and frees the one being made.
    // Shows no box for a refusal; a file of a newer program is said (kNewerVersionMessage) only once
    // it was read through, so that one refused file gets one box.
    LoadResult ReadProject(QDataReader& source, TfrmMainApp* window, QNodePairList& pairs);

private:
    void WriteKindSection(QDataWriter& writer, QNodeMediator& mediator, uint16_t typeId);
    void ReadKindSection(QDataReader& reader, QNodeMediator& mediator, uint16_t typeId);
    void ReadComparedSpectral(QDataReader& reader, QNodeMediator& mediator);
    void ReadComparedSpatial(QDataReader& reader, QNodeMediator& mediator);

    QProjectFileModel& m_model;
    std::array<int16_t, 4> m_programVersion;
};

} // namespace orv
