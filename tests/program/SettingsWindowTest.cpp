// The settings window in the running program: a message changed and saved there is what F1
// sends next, and the file holds it.
#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

// Centre of a settings-window control, in its window's pixels (twips / 15).
std::pair<int, int> dialogCentre(int left, int top, int width, int height) {
    return {(left + width / 2) / 15, (top + height / 2) / 15};
}

TEST_F(ProgramTest, AMessageSavedInTheSettingsWindowIsWhatF1Sends) {
    const auto ini = writeSettings(
        "[Paramet]\nBrzina=150\nFrekvenc=700\n[F-vadazu]\n"
        "F1-Vadazu=E\n" +
        devices());
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    ASSERT_NO_FATAL_FAILURE(click("Command4"));
    const Window dialog = client_->waitForWindow("Parametri", milliseconds(5000));
    ASSERT_NE(dialog, 0u) << "the settings window did not open";

    const auto clickIn = [&](std::pair<int, int> at) {
        ASSERT_TRUE(xdotool(x_.display(), {"mousemove", "--window", std::to_string(dialog),
                                           std::to_string(at.first), std::to_string(at.second),
                                           "click", "--delay", "0", "1"}));
    };
    // F1's box: select what it holds and type over it.
    ASSERT_NO_FATAL_FAILURE(clickIn(dialogCentre(1080, 1800, 4455, 285)));
    ASSERT_TRUE(xdotool(x_.display(), {"windowfocus", "--sync", std::to_string(dialog), "key",
                                       "--delay", "0", "ctrl+a", "t"}));
    ASSERT_NO_FATAL_FAILURE(clickIn(dialogCentre(2400, 4080, 855, 375)));  // "Sacuvaj"

    const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
    while (!client_->windows("Parametri").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(client_->windows("Parametri").empty()) << "the settings window stayed open";
    // The key keeps the spelling it had in the file; its value is replaced in place.
    EXPECT_NE(readFile(ini).find("F1-Vadazu=t\n"), std::string::npos) << readFile(ini);

    // F1 now sends "t": one dash of 3 U = 150 ms.
    record_.poll();
    const std::size_t before = record_.lines().size();
    ASSERT_NO_FATAL_FAILURE(keys({"F1"}));
    ASSERT_TRUE(record_.waitUntil(
        [&](const auto& l) { return l.size() >= before + 6 && lastIs(l, kLpt1, 0); },
        milliseconds(3000)))
        << record_.dump();
    std::vector<long long> downs;
    long long down = -1;
    for (std::size_t i = before; i < record_.lines().size(); ++i) {
        const RecordLine& line = record_.lines()[i];
        if ((line.value & 1) && down < 0)
            down = line.us;
        if (!(line.value & 1) && down >= 0) {
            downs.push_back(line.us - down);
            down = -1;
        }
    }
    ASSERT_EQ(downs.size(), 1u) << record_.dump();
    EXPECT_NEAR(ms(downs[0]), 150.0, 5.0);
}

}  // namespace
}  // namespace vadazu::program_test
