// A long text in the send buffer: it drains in order with nothing dropped, Esc still reaches
// the keyer at once, and memory stays bounded.
#include <signal.h>

#include <map>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

constexpr std::string_view kPangram = "the quick brown fox jumps over the lazy dog ";

std::string longText(std::size_t size) {
    std::string text;
    text.reserve(size + kPangram.size());
    while (text.size() < size)
        text += kPangram;
    text.resize(size);
    return text;
}

const std::map<std::string, char>& morseToChar() {
    static const std::map<std::string, char> table{
        {".-", 'a'},   {"-...", 'b'}, {"-.-.", 'c'}, {"-..", 'd'},  {".", 'e'},    {"..-.", 'f'},
        {"--.", 'g'},  {"....", 'h'}, {"..", 'i'},   {".---", 'j'}, {"-.-", 'k'},  {".-..", 'l'},
        {"--", 'm'},   {"-.", 'n'},   {"---", 'o'},  {".--.", 'p'}, {"--.-", 'q'}, {".-.", 'r'},
        {"...", 's'},  {"-", 't'},    {"..-", 'u'},  {"...-", 'v'}, {".--", 'w'},  {"-..-", 'x'},
        {"-.--", 'y'}, {"--..", 'z'}};
    return table;
}

// Reads the text back from the key line of the record: a key-down of 2 U or more is a dash, an
// open key of 3 U or more ends a character, of 7 U or more a word.
std::string decode(const std::vector<RecordLine>& lines, double unitMs) {
    std::string text, symbol;
    long long downAt = -1, upAt = -1;
    auto endCharacter = [&] {
        if (symbol.empty())
            return;
        const auto it = morseToChar().find(symbol);
        text += it == morseToChar().end() ? '?' : it->second;
        symbol.clear();
    };
    for (const RecordLine& l : lines) {
        const bool down = l.value & 1;
        if (down && downAt < 0) {
            if (upAt >= 0) {
                const double gap = ms(l.us - upAt);
                if (gap >= 3 * unitMs)
                    endCharacter();
                if (gap >= 7 * unitMs)
                    text += ' ';
            }
            downAt = l.us;
        } else if (!down && downAt >= 0) {
            symbol += ms(l.us - downAt) >= 2 * unitMs ? '-' : '.';
            downAt = -1;
            upAt = l.us;
        }
    }
    endCharacter();
    return text;
}

int keyDowns(const std::vector<RecordLine>& lines) {
    int n = 0;
    for (const RecordLine& l : lines)
        n += l.value & 1;
    return n;
}

enum class Source { SendOption, Paste };

struct LongTextCase {
    std::string_view name;
    Source source;
    std::size_t size;
};

class LongTextTest : public ProgramTest, public ::testing::WithParamInterface<LongTextCase> {};

// Speed 198: a unit of 2 ms, long enough to read the elements back, short enough for 40
// characters in about a second.
TEST_P(LongTextTest, DrainsInOrderAndEscStillStopsIt) {
    const LongTextCase& c = GetParam();
    constexpr double kUnitMs = 2;
    constexpr std::size_t kCharacters = 40;
    const std::string text = longText(c.size);
    LaunchOptions options{writeSettings(settings(198)), {}};
    if (c.source == Source::SendOption)
        options.send = text;
    ASSERT_NO_FATAL_FAILURE(start(options));

    std::unique_ptr<ClipboardOwner> clipboard;
    if (c.source == Source::Paste) {
        clipboard = std::make_unique<ClipboardOwner>(x_.display(), text);
        ASSERT_TRUE(clipboard->owned());
        ASSERT_NO_FATAL_FAILURE(keys({"shift+Insert"}));
    }
    // Wait for the first kCharacters to go out: decode as the record grows.
    ASSERT_TRUE(
        record_.waitUntil([&](const auto& l) { return decode(l, kUnitMs).size() > kCharacters; },
                          milliseconds(10000)))
        << "decoded so far: \"" << decode(record_.lines(), kUnitMs) << "\"";

    const Clock::time_point esc = Clock::now();
    record_.poll();
    const std::size_t sentBeforeEsc = decode(record_.lines(), kUnitMs).size();
    ASSERT_NO_FATAL_FAILURE(keys({"Escape"}));
    // The end comes as the character on the air ends; the 1 MB behind it would take an hour.
    // Quiet for 300 ms (3 characters' time) with the lines open: stopped.
    std::size_t seen = 0;
    Clock::time_point quietSince = Clock::now();
    ASSERT_TRUE(record_.waitUntil(
        [&](const auto& l) {
            if (l.size() != seen) {
                seen = l.size();
                quietSince = Clock::now();
            }
            return l.back().value == 0 && Clock::now() - quietSince > milliseconds(300);
        },
        milliseconds(10000)))
        << record_.dump();
    // How late that is on this machine is a figure, not a bound: a loaded machine delays the
    // key press itself. Bounded here in characters: a second of text at this speed.
    const double stoppedAfterMs = msBetween(esc, record_.lines().back().seen);
    RecordProperty("esc_to_tx_off_ms", std::to_string(stoppedAfterMs));
    EXPECT_LE(decode(record_.lines(), kUnitMs).size(), sentBeforeEsc + 40)
        << "Esc did not stop the text";

    // The rest of the buffer is gone: nothing keys in the next 100 ms.
    const int downs = keyDowns(record_.lines());
    record_.waitUntil([](const auto&) { return false; }, milliseconds(100));
    EXPECT_EQ(keyDowns(record_.lines()), downs) << "keying went on after Esc";

    const std::string sent = decode(record_.lines(), kUnitMs);
    ASSERT_GT(sent.size(), kCharacters);
    EXPECT_EQ(sent, text.substr(0, sent.size())) << "the buffer did not drain in order";

    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    const long peakKb = program_->peakMemoryKb();
    ASSERT_GT(peakKb, 0) << program_->output();

    // The same program with an empty buffer, for what the text costs on this build.
    const std::filesystem::path quiet = dir_ / "quiet.ini";
    writeFile(quiet, "[Paramet]\nBrzina=198\nFrekvenc=700\n[Uredjaji]\nTon=off\n");
    Program baseline(x_, dir_, {quiet, {}});
    ASSERT_TRUE(baseline.waitForOutput("vadazu: window shown", milliseconds(10000)));
    baseline.signal(SIGTERM);
    ASSERT_EQ(baseline.waitForExit(milliseconds(2000)), 0);
    const long baselineKb = baseline.peakMemoryKb();
    ASSERT_GT(baselineKb, 0) << baseline.output();
    RecordProperty("text_memory_kb", std::to_string(peakKb - baselineKb));
#ifndef VADAZU_PROGRAM_SANITIZED  // the sanitizers' own memory would hide what the text costs
    // The text as bytes, UTF-32 and the window's copy is a few times its size; a copy per
    // character sent would be far more.
    EXPECT_LT(peakKb - baselineKb, static_cast<long>(32 * c.size / 1024) + 16 * 1024)
        << "peak memory " << peakKb << " kB, " << baselineKb << " kB with an empty buffer";
#endif
}

INSTANTIATE_TEST_SUITE_P(Texts, LongTextTest,
                         ::testing::Values(
                             // The largest one argument can be: MAX_ARG_STRLEN is 128 KiB.
                             LongTextCase{"SentWithTheSendOption100kB", Source::SendOption, 100000},
                             LongTextCase{"Pasted1MB", Source::Paste, 1u << 20}),
                         [](const ::testing::TestParamInfo<LongTextCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace vadazu::program_test
