#pragma once

#include "startup/views/StartupRowContext.h"
#include "tests/design/KitFixture.h"

#include <QString>
#include <string>
#include <vector>

namespace velmo::startup::testing {

// Answers confirmations by hand: each question waits until the test answers it.
class ScriptedPresenter final : public ConfirmationPresenter {
public:
    struct Question {
        RowConfirmation confirmation;
        std::function<void(bool)> answer;
    };
    void present(QWidget&, const RowConfirmation& c, std::function<void(bool)> answer) override {
        questions.push_back({c, std::move(answer)});
    }
    // Answers the latest question.
    void answer(bool yes) {
        auto q = std::move(questions.back());
        questions.pop_back();
        q.answer(yes);
    }
    std::vector<Question> questions;
};

// The kit on virtual time, with rows whose requests are written down as "remove <id>",
// "disable <id>", "enable <id>" and "quit <id>".
struct StartupViewsFixture : design::testing::KitFixture {
    AppIconCache icons;
    ScriptedPresenter presenter;
    std::vector<std::string> calls;
    StartupRowContext context{kit, icons, presenter, recordingActions()};

    StartupViewsFixture();
    StartupRowActions recordingActions();

    // An enabled item with an entry file, named after its id.
    static StartupItem item(const std::string& id);
    static StartupItem heavy(const std::string& id);
    static StartupItem leftover(const std::string& id);
    static StartupItem paused(const std::string& id);
};

// The 2025-03-04 05:06:07 UTC the fixture's wall clock shows.
runtime::WallTime fixtureNow();

} // namespace velmo::startup::testing
