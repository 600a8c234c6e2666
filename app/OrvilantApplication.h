#pragma once

#include <QApplication>

namespace orv {

// The program's application object: every event it hands out on the window thread is known, while it
// is being delivered, as a user's key or click or as the program's own (RunRequestTimes).
class OrvilantApplication final : public QApplication {
public:
    OrvilantApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace orv
