/*
 * Installs a sink on the information log that appends each line to a mutex-guarded list, and
 * restores the previous sink on destruction. Lines copies the list under the lock; Text joins that
 * copy with newlines.
 */
#pragma once

#include "platform/log/InformationLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace orv::test {

// The lines the information window is told while alive.
class ToldLines {
public:
    ToldLines()
        : m_previous(InformationLog::Instance().SetSink([this](uint8_t /*kind*/, const std::string& line) {
              const std::lock_guard<std::mutex> lock(m_mutex);
              m_lines.push_back(line);
          })) {}
    ~ToldLines() { InformationLog::Instance().SetSink(m_previous); }
    ToldLines(const ToldLines&) = delete;
    ToldLines& operator=(const ToldLines&) = delete;

    std::vector<std::string> Lines() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::string Text() {
        std::string text;
        for (const std::string& line : Lines()) {
            text += line + "\n";
        }
        return text;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    // Declared after m_mutex and m_lines, so both exist before the constructor installs the sink
    // that uses them.
    InformationLog::Sink m_previous;
};

} // namespace orv::test
