#pragma once

// What a test of the application object or the main frame needs around it: folders of its own for
// the settings, the log, the temp files, the executable's ini file and the run-time folder; no VISA
// library and no VISA resource, so the placeholder analyser is all there is; "-NoSA"; a scripted
// prompt. Everything is put back when the environment goes.

#include "app/CMainFrame.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/platform/support/ScopedEnvironment.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::testing {

class MainFrameTestEnvironment {
public:
    // The built-in device lists of resources/machine.settings, as the run command uses them.
    static std::string ShippedMachineSettingsPath();

    // `machineSettings` empty: the shipped file.
    explicit MainFrameTestEnvironment(const std::string& machineSettings = {});
    ~MainFrameTestEnvironment();
    MainFrameTestEnvironment(const MainFrameTestEnvironment&) = delete;
    MainFrameTestEnvironment& operator=(const MainFrameTestEnvironment&) = delete;

    const std::string& Root() const { return m_root; }
    std::string ExecutableFolder() const { return m_root + "/bin"; }
    std::string UserDataFolder() const { return m_root + "/data"; }
    std::string RuntimeFolder() const { return m_root + "/run"; }
    std::string PipePath() const { return RuntimeFolder() + "/Halvion_Pipe_Handheld"; }
    std::string LockPath() const { return UserDataFolder() + "/QZVTechnologies-OrvilantApp"; }
    std::string LogText() const;

    // What a program that has just started finds (the instruments' state and the log outlive a
    // program run in the test's process): no device connected or identified, a log that takes lines.
    // Called when made, and before each further program a test starts.
    void ReadyForNextProgram();
    // Writes "Orvilant.ini" beside the executable.
    void WriteIni(const std::string& text) const;
    void WriteMachineSettings(const std::string& text) const;
    // Options for a main frame made in the test's process: a repository folder of the test's own,
    // named as the last one used (so the frame opens no one else's), the environment's pipe, and no
    // ICMP ping. The caller gives the connection link.
    CMainFrame::Options FrameOptionsWithOwnRepository() const;

    ScriptedPrompt& GetPrompt() { return *m_prompt; }
    std::shared_ptr<ScriptedPrompt> GetPromptPointer() { return m_prompt; }

private:
    std::string m_root;
    std::vector<std::unique_ptr<test::ScopedEnvironment>> m_environment;
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::shared_ptr<Prompt> m_previousPrompt;
};

} // namespace orv::testing
