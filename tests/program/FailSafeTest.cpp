// Ways the program ends that it did not choose: signals whose default action kills it, a broken
// pipe, the X server going away. Each leaves the key line open, as the keying record shows.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

// Speed 140: a unit of 60 ms, a dash of 180 ms, time enough to act while the key is down.
constexpr std::string_view kDashes = "TTTTTTTTTTTT";

bool keyDownOnLpt1(const std::vector<RecordLine>& lines) {
    return lastIs(lines, kLpt1, 3);
}

struct EndingSignal {
    int number;
    const char* name;
};

std::string signalName(const ::testing::TestParamInfo<EndingSignal>& p) {
    return p.param.name;
}

class EndingSignalTest : public ProgramTest, public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(EndingSignalTest, MidDashTheRecordEndsWithTheKeyOpenAndTheProgramDiesOfIt) {
    const EndingSignal& s = GetParam();
    LaunchOptions options{writeSettings(settings(140)), std::string(kDashes)};
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_TRUE(record_.waitUntil(keyDownOnLpt1, milliseconds(3000))) << record_.dump();
    program_->signal(s.number);
    const std::optional<int> code = program_->waitForExit(milliseconds(3000));
    ASSERT_TRUE(code.has_value()) << "still running after " << s.name;
    EXPECT_EQ(*code, 128 + s.number) << "it dies as the signal's default action has it";
    record_.poll();
    EXPECT_TRUE(lastIs(record_.lines(), kLpt1, 0)) << record_.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignalTest,
    ::testing::Values(EndingSignal{SIGQUIT, "Sigquit"}, EndingSignal{SIGUSR1, "Sigusr1"},
                      EndingSignal{SIGUSR2, "Sigusr2"}, EndingSignal{SIGALRM, "Sigalrm"},
                      EndingSignal{SIGXCPU, "Sigxcpu"}, EndingSignal{SIGXFSZ, "Sigxfsz"},
                      EndingSignal{SIGTRAP, "Sigtrap"}, EndingSignal{SIGSYS, "Sigsys"},
                      EndingSignal{SIGVTALRM, "Sigvtalrm"}, EndingSignal{SIGPROF, "Sigprof"},
                      EndingSignal{SIGIO, "Sigio"}, EndingSignal{SIGPWR, "Sigpwr"},
                      EndingSignal{SIGSTKFLT, "Sigstkflt"}, EndingSignal{SIGRTMIN, "Sigrtmin"},
                      EndingSignal{SIGRTMAX, "Sigrtmax"}),
    signalName);

TEST_F(ProgramTest, SigpipeMidDashIsNoReasonToEnd) {
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), std::string(kDashes)}));
    ASSERT_TRUE(record_.waitUntil(keyDownOnLpt1, milliseconds(3000))) << record_.dump();
    program_->signal(SIGPIPE);
    // The dash ends as it would have, and the next one comes.
    ASSERT_TRUE(record_.waitForMore(3, milliseconds(2000))) << record_.dump();
    EXPECT_FALSE(program_->waitForExit(milliseconds(0)).has_value());
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    record_.poll();
    EXPECT_TRUE(lastIs(record_.lines(), kLpt1, 0)) << record_.dump();
}

TEST_F(ProgramTest, ARecordPipeWhoseReaderLeavesStopsTheRecordNotTheProgram) {
    const std::filesystem::path fifo = dir_ / "record.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened first: the program's own open does not wait for a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    writeSettings("[Paramet]\nBrzina=140\n[Uredjaji]\nTon=off\nZapis=" + fifo.string() + "\n");
    ASSERT_NO_FATAL_FAILURE(start({dir_ / "Paramet.ini", std::string(kDashes)}));
    std::string seen;
    const auto deadline = Clock::now() + milliseconds(3000);
    while (seen.find(" 888 3 ") == std::string::npos && Clock::now() < deadline) {
        char buffer[256];
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0)
            seen.append(buffer, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_NE(seen.find(" 888 3 "), std::string::npos) << seen;
    close(reader);  // the next line the program writes meets a broken pipe

    // The program says the record stopped, and keys on.
    EXPECT_TRUE(program_->waitForError("Cannot write the keying record file", milliseconds(5000)))
        << program_->errors();
    ASSERT_FALSE(program_->waitForExit(milliseconds(0)).has_value())
        << "ended with " << program_->waitForExit(milliseconds(0)).value_or(-1);
    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

TEST_F(ProgramTest, AnXServerThatDiesMidDashLeavesTheKeyOpen) {
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), std::string(kDashes)}));
    ASSERT_TRUE(record_.waitUntil(keyDownOnLpt1, milliseconds(3000))) << record_.dump();
    client_.reset();
    x_.crash();
    // The toolkit ends the program from inside itself (exit), not through the window.
    const std::optional<int> code = program_->waitForExit(milliseconds(3000));
    ASSERT_TRUE(code.has_value()) << "the program outlived its X server";
    record_.poll();
    EXPECT_TRUE(lastIs(record_.lines(), kLpt1, 0)) << record_.dump();
}

}  // namespace
}  // namespace vadazu::program_test

namespace vadazu::program_test {
namespace {

class BlockedStderrTest : public ProgramTest, public ::testing::WithParamInterface<Stderr> {};

TEST_P(BlockedStderrTest, KeyingAndTheWindowGoOnAndSigtermEndsIt) {
    // A device that cannot be opened: the keyer has a message for standard error at once.
    writeSettings(settings(140) + "LPT2=serial:/dev/vadazu-no-such-port\n");
    LaunchOptions options{dir_ / "Paramet.ini", std::string("e")};
    options.stderrMode = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(options));
    // "e": PTT, key down, key up, PTT off after the character.
    ASSERT_TRUE(record_.waitUntil(
        [](const auto& l) { return l.size() >= 5 && lastIs(l, kLpt1, 0); }, milliseconds(3000)))
        << record_.dump();
    ASSERT_NO_FATAL_FAILURE(click("Command1"));
    ASSERT_TRUE(
        record_.waitUntil([](const auto& l) { return lastIs(l, kLpt1, 2); }, milliseconds(2000)))
        << "the window no longer answers\n"
        << record_.dump();
    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    record_.poll();
    EXPECT_TRUE(lastIs(record_.lines(), kLpt1, 0)) << record_.dump();
}

INSTANTIATE_TEST_SUITE_P(Streams, BlockedStderrTest,
                         ::testing::Values(Stderr::Closed, Stderr::FullPipe),
                         [](const ::testing::TestParamInfo<Stderr>& p) {
                             return p.param == Stderr::Closed ? "Closed" : "FullPipe";
                         });

}  // namespace
}  // namespace vadazu::program_test

namespace vadazu::program_test {
namespace {

// The guardian's lines come after the program's last one, in its own time.
bool releasedAfter(const std::vector<RecordLine>& lines, std::size_t count) {
    return lines.size() > count && lastIs(lines, kLpt1, 0);
}

struct Killed {
    bool txOnly;  // PTT on by the TX button, no key-down
    const char* why;
};

class KilledTest : public ProgramTest, public ::testing::WithParamInterface<Killed> {};

TEST_P(KilledTest, TheGuardianReleasesAndRecordsIt) {
    const Killed& k = GetParam();
    if (k.txOnly) {
        ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), {}}));
        ASSERT_NO_FATAL_FAILURE(click("Command1"));
        ASSERT_TRUE(record_.waitUntil([](const auto& l) { return lastIs(l, kLpt1, 2); },
                                      milliseconds(2000)))
            << record_.dump();
    } else {
        ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), std::string(kDashes)}));
        ASSERT_TRUE(record_.waitUntil(keyDownOnLpt1, milliseconds(3000))) << record_.dump();
    }
    program_->signal(SIGKILL);
    ASSERT_EQ(program_->waitForExit(milliseconds(2000)), 128 + SIGKILL);
    const std::size_t before = record_.lines().size();
    ASSERT_TRUE(record_.waitUntil([&](const auto& l) { return releasedAfter(l, before); },
                                  milliseconds(1000)))
        << record_.dump();
    EXPECT_GE(record_.lines().back().us, record_.lines()[before - 1].us);
}

INSTANTIATE_TEST_SUITE_P(Guardian, KilledTest,
                         ::testing::Values(Killed{false, "mid-dash"}, Killed{true, "TX on"}),
                         [](const ::testing::TestParamInfo<Killed>& p) {
                             return p.param.txOnly ? "TxOn" : "MidDash";
                         });

TEST_F(ProgramTest, AStoppedKeyerIsReleasedAfterTwoSecondsAndToldWhenItRunsAgain) {
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), std::string(kDashes)}));
    ASSERT_TRUE(record_.waitUntil(keyDownOnLpt1, milliseconds(3000))) << record_.dump();
    const auto stoppedAt = Clock::now();
    program_->signal(SIGSTOP);
    const std::size_t before = record_.lines().size();
    ASSERT_TRUE(record_.waitUntil([&](const auto& l) { return releasedAfter(l, before); },
                                  milliseconds(4000)))
        << record_.dump();
    // The guardian counts from the keyer's last sign of life, which may come up to a dash
    // (180 ms) before the stop.
    EXPECT_GE(msBetween(stoppedAt, record_.lines().back().seen), 2000.0 - 180.0 - 100.0)
        << "released before the limit";
    EXPECT_GE(record_.lines().back().us - record_.lines()[before - 1].us, 2'000'000);

    program_->signal(SIGCONT);
    const auto deadline = Clock::now() + milliseconds(3000);
    while (program_->errors().find("guardian opened") == std::string::npos &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    EXPECT_NE(program_->errors().find("guardian opened the key and PTT lines"), std::string::npos)
        << program_->errors();
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    record_.poll();
    EXPECT_TRUE(lastIs(record_.lines(), kLpt1, 0)) << record_.dump();
}

TEST_F(ProgramTest, AStoppedKeyerWithOnlyPttOnIsReleasedTooAndToldWhenItRunsAgain) {
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), {}}));
    ASSERT_NO_FATAL_FAILURE(click("Command1"));
    ASSERT_TRUE(
        record_.waitUntil([](const auto& l) { return lastIs(l, kLpt1, 2); }, milliseconds(2000)))
        << record_.dump();
    // An idle keyer holding PTT is no stall: nothing is released in 3 s.
    const std::size_t held = record_.lines().size();
    record_.waitUntil([](const auto&) { return false; }, milliseconds(3000));
    EXPECT_EQ(record_.lines().size(), held) << record_.dump();

    program_->signal(SIGSTOP);
    const std::size_t before = record_.lines().size();
    ASSERT_TRUE(record_.waitUntil([&](const auto& l) { return releasedAfter(l, before); },
                                  milliseconds(4000)))
        << record_.dump();
    EXPECT_GE(record_.lines().back().us - record_.lines()[before - 1].us, 2'000'000);
    program_->signal(SIGCONT);
    EXPECT_TRUE(program_->waitForError("with the PTT line of LPT1 closed: its guardian opened",
                                       milliseconds(8000)))
        << program_->errors();
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

// The guardian: the program's child named vadazu-guard.
pid_t guardianOf(pid_t program) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(vadazu-guard)") == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == program)
            return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

TEST_F(ProgramTest, AGuardianStoppedOrKilledIsToldToTheOperator) {
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), {}}));
    const pid_t guardian = guardianOf(program_->pid());
    ASSERT_GT(guardian, 0);
    // Nothing is said while it runs.
    std::this_thread::sleep_for(milliseconds(2500));
    EXPECT_EQ(program_->errors().find("guardian process"), std::string::npos) << program_->errors();

    kill(guardian, SIGSTOP);
    const auto stoppedAt = Clock::now();
    ASSERT_TRUE(program_->waitForError("The guardian process has stopped", milliseconds(8000)))
        << program_->errors();
    EXPECT_GE(msBetween(stoppedAt, Clock::now()), 1500.0) << "said before 2 s";
    kill(guardian, SIGCONT);
    EXPECT_TRUE(program_->waitForError("The guardian process runs again", milliseconds(8000)))
        << program_->errors();

    kill(guardian, SIGKILL);
    EXPECT_TRUE(program_->waitForError("The guardian process has ended", milliseconds(8000)))
        << program_->errors();
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

// Short of memory (ulimit -v) the program either starts, or says it could not get its memory;
// either way SIGTERM ends it. Those limits once hung it for ever: the toolkit's display thread
// could not start, or its window waited on the display at the end.
TEST_F(ProgramTest, ShortOfMemoryItSaysSoAndASigtermStillEndsIt) {
#ifdef VADAZU_PROGRAM_SANITIZED
    GTEST_SKIP() << "the sanitizers need far more address space";
#endif
    const auto ini = writeSettings(settings(140));
    // Where it fails moves with the build and the libraries: a sweep meets every way.
    // Finer where most of the ways lie (a library's crash near 158 000 kB is one).
    const auto step = [](long kb) {
        return kb < 150'000L ? 2'000L : kb < 180'000L ? 1'000L : 10'000L;
    };
    for (long kb = 100'000L; kb <= 300'000L; kb += step(kb)) {
        SCOPED_TRACE(kb);
        LaunchOptions options{ini, {}};
        options.addressSpaceKb = kb;
        Program program(x_, dir_, options);
        program.waitForOutput("vadazu: window shown", milliseconds(3000));
        program.signal(SIGTERM);
        const std::optional<int> code = program.waitForExit(milliseconds(3000));
        ASSERT_TRUE(code.has_value()) << "SIGTERM did not end it\n" << program.errors();
        const std::string errors = program.errors();
        // A start that could not get its memory said so. (One that hung ended at the signal's
        // deadline, with status 0 and a line that says so.)
        if (*code == 128 + SIGABRT || *code == 127) {
            EXPECT_TRUE(errors.find("Not enough memory") != std::string::npos ||
                        errors.find("error while loading shared libraries") != std::string::npos)
                << "status " << *code << "\n"
                << errors;
        }
        // A library that crashes on an allocation it did not check (fontconfig does, near
        // 158 000 kB): the lines released, and said.
        if (*code == 128 + SIGSEGV || *code == 128 + SIGBUS) {
            EXPECT_NE(errors.find("crashed (SIG"), std::string::npos) << "status " << *code << "\n"
                                                                      << errors;
            EXPECT_NE(errors.find("(ulimit -v)"), std::string::npos) << errors;
        }
    }
}

TEST_F(ProgramTest, AKeyerStoppedAtItsFirstKeyDownAfterALongIdleTimeIsReleasedOnTime) {
    // Idle, the guardian looks only now and then; it must still count from the keyer's last
    // sign of life, not from the look that found the key line closed.
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), {}}));
    std::this_thread::sleep_for(milliseconds(2500));
    ASSERT_NO_FATAL_FAILURE(keys({"t"}));
    ASSERT_TRUE(record_.waitUntil(keyDownOnLpt1, milliseconds(3000))) << record_.dump();
    program_->signal(SIGSTOP);
    const std::size_t before = record_.lines().size();
    ASSERT_TRUE(record_.waitUntil([&](const auto& l) { return releasedAfter(l, before); },
                                  milliseconds(4000)))
        << record_.dump();
    // From the key-down, in the program's own time: the stall began at most a dash (180 ms)
    // later, and the guardian releases 2 s after it, not up to its idle look period later.
    const long long held = record_.lines().back().us - record_.lines()[before - 1].us;
    EXPECT_GE(held, 2'000'000);
    EXPECT_LT(held, 2'000'000 + 180'000 + 100'000);
    program_->signal(SIGCONT);
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

TEST_F(ProgramTest, TheGuardianLeavesTheLongestElementsAlone) {
    // Speed 10: a unit of 190 ms, a dash of 570 ms, the longest key-down the keyer times.
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(10)), std::string("TT")}));
    ASSERT_TRUE(record_.waitUntil(
        [](const auto& l) {
            return std::count_if(l.begin(), l.end(),
                                 [](const RecordLine& r) { return r.value == 3; }) >= 2 &&
                   lastIs(l, kLpt1, 0);
        },
        milliseconds(6000)))
        << record_.dump();
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    EXPECT_EQ(program_->errors().find("guardian"), std::string::npos) << program_->errors();
}

}  // namespace
}  // namespace vadazu::program_test

namespace vadazu::program_test {
namespace {

struct SendFileCase {
    const char* name;
    const char* says;  // in the message on standard error
};

class RefusedSendFileTest : public ProgramTest,
                            public ::testing::WithParamInterface<SendFileCase> {};

TEST_P(RefusedSendFileTest, EndsAtOnceAndSaysWhy) {
    const std::string name = GetParam().name;
    std::filesystem::path file = dir_ / "text";
    if (name == "Fifo") {
        // Nobody ever writes to it: an open that waits for a writer never ends.
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else if (name == "Device") {
        file = "/dev/zero";
    } else if (name == "Folder") {
        file = dir_.path();
    } else {
        // 10 MB and one byte, without writing them.
        writeFile(file, "");
        ASSERT_EQ(truncate(file.c_str(), 10 * 1024 * 1024 + 1), 0);
    }
    LaunchOptions options{writeSettings(settings(140)), {}};
    options.extraArgs = {"--send-file", file.string()};
    program_ = std::make_unique<Program>(x_, dir_, options);
    const std::optional<int> code = program_->waitForExit(milliseconds(5000));
    ASSERT_TRUE(code.has_value()) << "still reading";
    EXPECT_EQ(*code, 2);
    EXPECT_NE(program_->errors().find(GetParam().says), std::string::npos) << program_->errors();
}

INSTANTIATE_TEST_SUITE_P(SendFile, RefusedSendFileTest,
                         ::testing::Values(SendFileCase{"Fifo", "not a regular file"},
                                           SendFileCase{"Device", "not a regular file"},
                                           SendFileCase{"Folder", "not a regular file"},
                                           SendFileCase{"TooLarge", "larger than 10 MB"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ProgramTest, ASendFileOfTenMegabytesIsTaken) {
    const std::filesystem::path file = dir_ / "text";
    writeFile(file, "e");
    ASSERT_EQ(truncate(file.c_str(), 10 * 1024 * 1024), 0);  // "e" and NUL bytes, never sent
    LaunchOptions options{writeSettings(settings(140)), {}};
    options.extraArgs = {"--send-file", file.string()};
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_TRUE(
        record_.waitUntil([](const auto& l) { return keyDownOnLpt1(l); }, milliseconds(5000)))
        << record_.dump();
}

}  // namespace
}  // namespace vadazu::program_test

namespace vadazu::program_test {
namespace {

TEST_F(ProgramTest, APasteOfMoreThanTenMegabytesIsRefusedWithAMessage) {
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), {}}));
    ClipboardOwner clipboard(x_.display(), std::string(10 * 1024 * 1024 + 1, 'e'));
    ASSERT_TRUE(clipboard.owned());
    ASSERT_NO_FATAL_FAILURE(keys({"shift+Insert"}));
    const auto deadline = Clock::now() + milliseconds(5000);
    while (program_->errors().find("nothing was pasted") == std::string::npos &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    EXPECT_NE(program_->errors().find("more than 10 MB"), std::string::npos) << program_->errors();
    record_.poll();
    EXPECT_FALSE(std::any_of(record_.lines().begin(), record_.lines().end(),
                             [](const RecordLine& l) { return l.value == 3; }))
        << record_.dump();
    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

}  // namespace
}  // namespace vadazu::program_test
