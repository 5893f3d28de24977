// The send buffer keyed from its front: what remains after any mix of takes and appends is what
// a plain string would hold, across the points where taken characters are let go of.
#include <gtest/gtest.h>

#include <random>

#include "engine/SendBuffer.h"

namespace vadazu::test {
namespace {

// The seed is fixed, so the sequence of draws repeats on every run. A draw whose guard fails falls
// through to a later branch: a take (op 10) on an empty model becomes an append.
TEST(SendBuffer, BehavesAsTheStringItStandsFor) {
    std::mt19937 random(16);
    SendBuffer buffer;
    Text model;
    for (int step = 0; step < 60'000; ++step) {
        const auto op = random() % 100;
        if (op < 70 && !model.empty()) {
            ASSERT_EQ(buffer.front(), model.front());
            buffer.erase(0, 1);
            model.erase(0, 1);
        } else if (op < 85) {
            // The length is 0 to 19, so appending nothing is tried as well.
            const Text more(random() % 20, static_cast<char32_t>(U'a' + step % 26));
            buffer += more;
            model += more;
        } else if (op < 90 && !model.empty()) {
            buffer.pop_back();
            model.pop_back();
        } else if (op < 93 && model.size() > 3) {
            // More than three characters means that one is left behind the erased one, so this
            // cuts inside the text and leaves the front alone.
            buffer.erase(2, 1);
            model.erase(2, 1);
        } else if (op < 94) {
            buffer = U" ";
            model = U" ";
        } else if (op < 95 && step % 7 == 0) {
            buffer.clear();
            model.clear();
        } else {
            buffer += U'x';
            model += U'x';
        }
        ASSERT_EQ(buffer.size(), model.size());
        ASSERT_EQ(buffer.empty(), model.empty());
        // Size and emptiness are compared at each step, the whole content only at every 97th; the
        // comparison after the loop covers the last 53 steps.
        if (step % 97 == 0) {
            ASSERT_EQ(buffer, model);
            ASSERT_EQ(buffer.substr(0, 5), model.substr(0, 5));
        }
    }
    ASSERT_EQ(buffer, model);
}

// With no append in between, the size before take i must be 100,000 - i, down to 1 at the last.
TEST(SendBuffer, ALongTextIsTakenToItsLastCharacter) {
    Text text;
    for (int i = 0; i < 100'000; ++i)
        text += static_cast<char32_t>(U'a' + i % 26);
    SendBuffer buffer(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        ASSERT_EQ(buffer.front(), text[i]);
        ASSERT_EQ(buffer.size(), text.size() - i);
        buffer.erase(0, 1);
    }
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer, U"");
}

}  // namespace
}  // namespace vadazu::test
