// Message macros in the whole program: the serial number a message counts is in the settings
// file at once, so a kill of the program loses no contact number.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

// Dots, dashes and character gaps from the keying record, at a unit of `unitMs`.
std::string heard(const std::vector<RecordLine>& lines, int unitMs) {
    std::string out;
    long long down = -1, lastUp = -1;
    for (const RecordLine& l : lines) {
        if (l.address != kLpt1)
            continue;
        if ((l.value & 1) && down < 0) {
            down = l.us;
            if (lastUp >= 0 && down - lastUp > 2LL * unitMs * 1000)
                out += ' ';
        } else if (!(l.value & 1) && down >= 0) {
            out += l.us - down > 2LL * unitMs * 1000 ? '-' : '.';
            lastUp = l.us;
            down = -1;
        }
    }
    return out;
}

bool fileSays(const std::filesystem::path& path, const std::string& line, milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (readFile(path).find(line) != std::string::npos)
            return true;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

TEST_F(ProgramTest, TheSerialNumberACompleteMessageCountedSurvivesAKill) {
    // U = 10 ms; F1 is an exchange with the counting serial number.
    const std::filesystem::path ini = writeSettings(
        "[Paramet]\nBrzina=190\nFrekvenc=700\nSerijskiBroj=7\n[F-vadazu]\nF1-vadazu=E {NR+}\n" +
        devices());
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    ASSERT_NO_FATAL_FAILURE(keys({"F1"}));
    ASSERT_TRUE(record_.waitUntil(
        [](const auto& lines) {
            int keyDowns = 0;
            for (const RecordLine& l : lines)
                keyDowns += l.value == 3;
            return keyDowns >= 16 && lastIs(lines, kLpt1, 0);
        },
        milliseconds(5000)))
        << record_.dump();
    EXPECT_EQ(heard(record_.lines(), 10), ". ----- ----- --...");
    ASSERT_TRUE(fileSays(ini, "SerijskiBroj=8\n", milliseconds(2000))) << readFile(ini);

    program_->signal(SIGKILL);
    ASSERT_EQ(program_->waitForExit(milliseconds(2000)), 128 + SIGKILL);
    const std::string kept = readFile(ini);
    EXPECT_NE(kept.find("SerijskiBroj=8\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("F1-vadazu=E {NR+}\n"), std::string::npos) << kept;

    // The next run goes on from it.
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    ASSERT_NO_FATAL_FAILURE(keys({"F1"}));
    EXPECT_TRUE(fileSays(ini, "SerijskiBroj=9\n", milliseconds(5000))) << readFile(ini);
    client_->sendDelete(window_);
    expectCleanExit();
}

// Two message keys at once: the second a word apart from the first, and the first key-down
// the station's PTT lead after PTT on. U = 20 ms: a character gap is 80 ms, a word gap 220 ms.
TEST_F(ProgramTest, MessagesAreAWordApartAndStartAfterTheLead) {
    const std::filesystem::path ini = writeSettings(
        "[Paramet]\nBrzina=180\nFrekvenc=700\n[F-vadazu]\nF1-vadazu=E\nF2-vadazu=E\n"
        "[Tastovanje]\nPTTnapred=150\n" +
        devices());
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    ASSERT_NO_FATAL_FAILURE(keys({"F1", "F2"}));
    ASSERT_TRUE(record_.waitUntil(
        [](const auto& lines) {
            int keyDowns = 0;
            for (const RecordLine& l : lines)
                keyDowns += l.address == kLpt1 && (l.value & 1);
            return keyDowns >= 2 && lastIs(lines, kLpt1, 0);
        },
        milliseconds(5000)))
        << record_.dump();
    long long pttOn = -1;
    std::vector<std::pair<long long, long long>> spans;
    for (const RecordLine& l : record_.lines()) {
        if (l.address != kLpt1)
            continue;
        if (pttOn < 0 && l.value == 2)
            pttOn = l.us;
        if ((l.value & 1) && (spans.empty() || spans.back().second >= 0))
            spans.emplace_back(l.us, -1);
        if (!(l.value & 1) && !spans.empty() && spans.back().second < 0)
            spans.back().second = l.us;
    }
    ASSERT_EQ(spans.size(), 2u) << record_.dump();
    // The lead, not the unit of 20 ms; the word gap, not the character gap of 80 ms.
    EXPECT_GE(ms(spans[0].first - pttOn), 149.0) << record_.dump();
    EXPECT_LT(ms(spans[0].first - pttOn), 190.0) << record_.dump();
    EXPECT_GT(ms(spans[1].first - spans[0].second), 180.0) << record_.dump();
    client_->sendDelete(window_);
    expectCleanExit();
}

// Another user's program reading the file keeps a shared lock on it.
class LockHolder {
  public:
    explicit LockHolder(const std::filesystem::path& path)
        : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        locked_ = fd_ >= 0 && flock(fd_, LOCK_SH) == 0;
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool locked() const { return locked_; }
    void release() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    bool locked_ = false;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class SerialNumberTest : public ProgramTest {
  protected:
    // Sends F1 ("E" and a serial number: 16 key-downs) and waits for the end of message
    // number `messages`.
    void sendF1(int messages) {
        ASSERT_NO_FATAL_FAILURE(keys({"F1"}));
        ASSERT_TRUE(record_.waitUntil(
            [messages](const auto& lines) {
                int keyDowns = 0;
                for (const RecordLine& l : lines)
                    keyDowns += l.value == 3;
                return keyDowns >= 16 * messages && lastIs(lines, kLpt1, 0);
            },
            milliseconds(5000)))
            << record_.dump();
    }
};

TEST_F(SerialNumberTest, ALockAnotherProgramHoldsOnTheFileHoldsBackNoCountAndNoEnd) {
    const std::filesystem::path ini = writeSettings(
        "[Paramet]\nBrzina=190\nFrekvenc=700\nSerijskiBroj=7\n[F-vadazu]\nF1-vadazu=E {NR+}\n" +
        devices());
    auto holder = std::make_unique<LockHolder>(ini);
    ASSERT_TRUE(holder->locked());
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    ASSERT_NO_FATAL_FAILURE(sendF1(1));
    EXPECT_TRUE(program_->waitForError("is held by another program", milliseconds(5000)))
        << program_->errors();
    // The count is kept in memory: the next message sends 008, and says nothing again.
    ASSERT_NO_FATAL_FAILURE(sendF1(2));
    EXPECT_EQ(heard(record_.lines(), 10), ". ----- ----- --... . ----- ----- ---..");
    EXPECT_NE(readFile(ini).find("SerijskiBroj=7\n"), std::string::npos) << readFile(ini);

    // Free again: the number is saved, and said.
    holder.reset();
    EXPECT_TRUE(fileSays(ini, "SerijskiBroj=9\n", milliseconds(5000))) << readFile(ini);
    EXPECT_TRUE(
        program_->waitForError("is free again: serial number 9 is saved", milliseconds(3000)))
        << program_->errors();
    EXPECT_EQ(count(program_->errors(), "is held by another program"), 1u) << program_->errors();

    // Held again to the end: SIGTERM still ends the program, which says the count is lost.
    holder = std::make_unique<LockHolder>(ini);
    ASSERT_TRUE(holder->locked());
    ASSERT_NO_FATAL_FAILURE(sendF1(3));
    program_->signal(SIGTERM);
    ASSERT_EQ(program_->waitForExit(milliseconds(2000)), 0) << program_->errors();
    EXPECT_NE(program_->errors().find("serial number 10 was not saved"), std::string::npos)
        << program_->errors();
    EXPECT_NE(readFile(ini).find("SerijskiBroj=9\n"), std::string::npos) << readFile(ini);
}

// Two instances on one file: this one goes on from the number the other counted to as the
// other writes it, so it sends none of the other's numbers, and the file never goes back.
TEST_F(SerialNumberTest, TwoInstancesOnOneFileNeverSendANumberTwiceNorTakeItBack) {
    const std::filesystem::path ini = writeSettings(
        "[Paramet]\nBrzina=190\nFrekvenc=700\nSerijskiBroj=7\n[F-vadazu]\nF1-vadazu=E {NR+}\n" +
        devices());
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    // The other instance sent 007 to 011 meanwhile; the operator presses F1 a moment later.
    const std::string other = readFile(ini);
    writeFile(ini, other.substr(0, other.find("SerijskiBroj=7")) + "SerijskiBroj=12" +
                       other.substr(other.find("SerijskiBroj=7") + 14));
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_NO_FATAL_FAILURE(sendF1(1));
    EXPECT_TRUE(fileSays(ini, "SerijskiBroj=13\n", milliseconds(5000))) << readFile(ini);
    ASSERT_NO_FATAL_FAILURE(sendF1(2));
    EXPECT_EQ(heard(record_.lines(), 10), ". ----- .---- ..--- . ----- .---- ...--");
    EXPECT_TRUE(fileSays(ini, "SerijskiBroj=14\n", milliseconds(5000))) << readFile(ini);
    client_->sendDelete(window_);
    expectCleanExit();
}

}  // namespace
}  // namespace vadazu::program_test
