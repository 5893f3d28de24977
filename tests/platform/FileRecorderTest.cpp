/*
 * Checks the recorder by comparing the exact text it leaves behind, first in real files inside a
 * temporary directory, then through FakeSyscalls, where a write can be made to fail on demand.
 * Opening either yields a recorder or fills in a message, and the recorded lines are then read
 * back in full.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/FileRecorder.h"
#include "tests/platform/FakeSyscalls.h"

namespace vadazu::test {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "vadazu-record-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Reads through a stream of its own, so it sees just what the recorder has already handed to the
// system, not text waiting in a buffer. A missing or empty file gives an empty string.
std::string contents(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FileRecorder, AppendsOneDecimalLinePerWrite) {
    TempDir dir;
    const fs::path file = dir.path / "record.txt";
    std::string message;
    {
        auto recorder = FileRecorder::open(file.string(), message);
        ASSERT_TRUE(recorder) << message;
        recorder->recordWrite(0, 888, 192);
        recorder->recordWrite(1'500'017, 888, 2);
        // Each line is in the file as soon as it was recorded.
        EXPECT_EQ(contents(file), "0 888 192 0\n1500017 888 2 0\n");
    }
    // The first recorder ended with the block above; opening the same path again must keep its two
    // lines and append.
    auto again = FileRecorder::open(file.string(), message);
    ASSERT_TRUE(again) << message;
    again->recordWrite(std::numeric_limits<std::int64_t>::max(), 632, 0);
    EXPECT_EQ(contents(file), "0 888 192 0\n1500017 888 2 0\n9223372036854775807 632 0 0\n");
}

// The fourth column: how long after it was due the write returned; the first three read as
// they always have.
TEST(FileRecorder, TheFourthColumnIsHowLateTheWriteReturned) {
    TempDir dir;
    const fs::path file = dir.path / "record.txt";
    std::string message;
    auto recorder = FileRecorder::open(file.string(), message);
    ASSERT_TRUE(recorder) << message;
    // Arguments are due time, return time, address and value: 61512 - 61000 = 512 becomes the last
    // column, while the return time leads the line.
    recorder->recordTimedWrite(61'000, 61'512, 888, 3);
    recorder->recordTimedWrite(121'000, 121'000, 888, 2);
    recorder->recordTimedWrite(0, std::numeric_limits<std::int64_t>::max(), 956, 1);
    EXPECT_EQ(contents(file),
              "61512 888 3 512\n121000 888 2 0\n9223372036854775807 956 1 "
              "9223372036854775807\n");
    long long us = 0, late = 0;
    int address = 0, value = 0;
    // A reader that scans three fields still succeeds on a four-column line, because sscanf stops
    // when its format is used up.
    ASSERT_EQ(std::sscanf("61512 888 3 512", "%lld %d %d", &us, &address, &value), 3);
    EXPECT_EQ(std::sscanf("61512 888 3 512", "%lld %d %d %lld", &us, &address, &value, &late), 4);
    EXPECT_EQ(us - late, 61'000);
}

TEST(FileRecorder, OpenFailureNamesTheFileAndTheCause) {
    TempDir dir;
    const std::string file = (dir.path / "no-such-folder" / "record.txt").string();
    std::string message;
    EXPECT_FALSE(FileRecorder::open(file, message));
    EXPECT_NE(message.find(file), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    EXPECT_NE(message.find("Zapis"), std::string::npos) << message;
}

TEST(FileRecorder, AFailedWriteIsReportedOnce) {
    FakeSyscalls sys;
    std::string message;
    auto recorder = FileRecorder::open("/var/record.txt", message, sys);
    ASSERT_TRUE(recorder) << message;
    std::vector<std::string> errors;
    recorder->setErrorHandler([&](const std::string& m) { errors.push_back(m); });
    recorder->recordWrite(10, 888, 2);
    // Set after one good write, so the line for 10 stays in the file while both later records are
    // lost and yield a single error.
    sys.failing["write"] = ENOSPC;
    recorder->recordWrite(20, 888, 3);
    recorder->recordWrite(30, 888, 2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("/var/record.txt"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(errorText(ENOSPC)), std::string::npos) << errors[0];
    EXPECT_TRUE(recorder->failed());
    EXPECT_EQ(sys.written["/var/record.txt"], "10 888 2 0\n");
}

}  // namespace
}  // namespace vadazu::test
