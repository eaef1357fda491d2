// display_typed_identity_test.cpp - tests of identities typed as numbers:
// key sequences and their outcomes, and every identity in two keys at most.
#include "display/identity_table.h"
#include "display/typed_identity.h"
#include "files/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ASCII codes as they arrive from the keyboard. Carriage return and line feed both confirm a
// number.
enum { ENTER = 13, LINE_FEED = 10, BACKSPACE = 8, ESCAPE = 27, SPACE = 32 };

// The outcomes of the keys in order and the identity of the last commit
// (NO_IDENTITY when nothing was committed).
struct Typed {
    std::vector<TypedKeyOutcome> outcomes;
    int32_t committed = NO_IDENTITY;
    // The state after the last key is kept so that tests can check whether digits are still
    // waiting.
    TypedIdentity state = {0, 0};
};

// Feeds the keys through one state, so digits carry over from key to key. n is the number of
// identities, which makes 0 to n - 1 valid.
Typed typeKeys(const std::vector<int>& keys, int32_t n) {
    Typed typed;
    for (int key : keys) {
        // Reset for each key, so that an identity from an earlier commit cannot be taken for the
        // result of this one.
        int32_t identity = NO_IDENTITY;
        typed.outcomes.push_back(typeIdentityKey(&typed.state, key, n, &identity));
        // A later commit replaces an earlier one: with ten identities, the keys 7 and 0 commit
        // twice and leave 0.
        if (typed.outcomes.back() == TYPED_KEY_COMMITTED) typed.committed = identity;
    }
    return typed;
}

const TypedKeyOutcome NOT_TAKEN = TYPED_KEY_NOT_TAKEN, PENDING = TYPED_KEY_PENDING,
                      COMMITTED = TYPED_KEY_COMMITTED, REFUSED = TYPED_KEY_REFUSED,
                      CLEARED = TYPED_KEY_CLEARED;

// A digit waits only when another could follow. With 40 identities, 3 waits because 30 is valid,
// while 4 commits because 40 is not; 0 commits at once. A number that is too large is refused
// without losing the digits before it: with 35 identities, 3 then 7 refuses 37, and a following 4
// commits 34. Enter, Backspace and Escape are taken only while digits are waiting, otherwise they
// are left to the caller.
TEST(TypeIdentityKey, KeySequences) {
    const struct {
        const char* name;
        int32_t n;
        std::vector<int> keys;
        std::vector<TypedKeyOutcome> outcomes;
        // -1 equals NO_IDENTITY and means that the sequence committed nothing.
        int32_t committed;
    } cases[] = {
        {"two digits commit at once", 40, {'2', '7'}, {PENDING, COMMITTED}, 27},
        {"one digit and Enter", 40, {'3', ENTER}, {PENDING, COMMITTED}, 3},
        {"line feed commits too", 40, {'3', LINE_FEED}, {PENDING, COMMITTED}, 3},
        {"a digit no other can follow commits", 40, {'4'}, {COMMITTED}, 4},
        {"zero commits at once", 40, {'0'}, {COMMITTED}, 0},
        {"highest identity", 100, {'9', '9'}, {PENDING, COMMITTED}, 99},
        {"ten of a hundred", 100, {'1', '0'}, {PENDING, COMMITTED}, 10},
        {"every digit commits with ten", 10, {'7', '0'}, {COMMITTED, COMMITTED}, 0},
        {"first digit beyond the session", 5, {'7', '4'}, {REFUSED, COMMITTED}, 4},
        {"second digit beyond keeps the first",
         35,
         {'3', '7', '4'},
         {PENDING, REFUSED, COMMITTED},
         34},
        {"twelve of twelve is refused", 12, {'1', '2', '1'}, {PENDING, REFUSED, COMMITTED}, 11},
        {"one identity", 1, {'1', '0'}, {REFUSED, COMMITTED}, 0},
        {"Backspace clears", 40, {'2', BACKSPACE, ENTER}, {PENDING, CLEARED, NOT_TAKEN}, -1},
        {"Delete clears", 40, {'2', 127, '5'}, {PENDING, CLEARED, COMMITTED}, 5},
        {"Escape clears", 40, {'3', ESCAPE, '8'}, {PENDING, CLEARED, COMMITTED}, 8},
        {"keys with nothing typed are the driver's",
         40,
         {ENTER, BACKSPACE, ESCAPE, SPACE, 'u'},
         {NOT_TAKEN, NOT_TAKEN, NOT_TAKEN, NOT_TAKEN, NOT_TAKEN},
         -1},
        {"other keys keep the number",
         40,
         {'2', SPACE, -1, '7'},
         {PENDING, NOT_TAKEN, NOT_TAKEN, COMMITTED},
         27},
        {"no identities take no key", 0, {'0', ENTER}, {NOT_TAKEN, NOT_TAKEN}, -1},
    };
    for (const auto& c : cases) {
        Typed typed = typeKeys(c.keys, c.n);
        EXPECT_EQ(typed.outcomes, c.outcomes) << c.name;
        EXPECT_EQ(typed.committed, c.committed) << c.name;
    }
}

TEST(TypeIdentityKey, CommitAndClearLeaveNothingTyped) {
    // The three sequences end an entry in different ways: by a second digit, by Enter and by
    // clearing.
    for (const std::vector<int>& keys : {std::vector<int>{'2', '7'}, {'2', ENTER}, {'2', ESCAPE}}) {
        Typed typed = typeKeys(keys, 40);
        EXPECT_EQ(typed.state.value, 0);
        EXPECT_EQ(typed.state.digitCount, 0);
    }
    // The counterpart shows that a waiting digit is visible in the state, so the zeros above are
    // the result of a reset.
    Typed pending = typeKeys({'2'}, 40);
    EXPECT_EQ(pending.state.value, 2);
    EXPECT_EQ(pending.state.digitCount, 1);
}

// A user types the identity's digits and, when the machine still waits, Enter.
TEST(TypeIdentityKey, EveryIdentityTakesAtMostTwoKeys) {
    // The counts lie around the change from one digit to two. With 11 identities, 1 needs Enter
    // because 10 could follow, while 2 commits by itself.
    for (int32_t n : {1, 2, 9, 10, 11, 40, 99, (int)MAX_IDENTITIES}) {
        for (int32_t k = 0; k < n; k++) {
            // Starting empty for each identity keeps digits of a previous one from being joined to
            // it.
            TypedIdentity state = {0, 0};
            int32_t identity = NO_IDENTITY;
            int keys = 0;
            TypedKeyOutcome outcome = TYPED_KEY_PENDING;
            for (char digit : std::to_string(k)) {
                outcome = typeIdentityKey(&state, digit, n, &identity);
                keys++;
            }
            // Only the outcome of the last digit matters here: waiting means that the number is
            // valid but could still grow, and Enter settles it.
            if (outcome == TYPED_KEY_PENDING) {
                outcome = typeIdentityKey(&state, ENTER, n, &identity);
                keys++;
            }
            ASSERT_EQ(outcome, TYPED_KEY_COMMITTED) << "identity " << k << " of " << n;
            ASSERT_EQ(identity, k) << "identity " << k << " of " << n;
            ASSERT_LE(keys, 2) << "identity " << k << " of " << n;
        }
    }
}

TEST(TypeIdentityKey, NullIdentityAndNullStateAreAccepted) {
    TypedIdentity state = {0, 0};
    // The commit is reported even when the caller gives no place to store the identity.
    EXPECT_EQ(typeIdentityKey(&state, '5', 40, nullptr), TYPED_KEY_COMMITTED);
    // Without a state there is nowhere to keep digits, so the key is left to the caller.
    EXPECT_EQ(typeIdentityKey(nullptr, '5', 40, nullptr), TYPED_KEY_NOT_TAKEN);
}

// Numbers near the int range would overflow in 32 bits on their last digit.
TEST(TypeIdentityKey, LargestCountTakesItsLastIdentityAndNoMore) {
    std::vector<int> keys(std::begin("214748364"), std::end("214748364") - 1);
    // The nine digits before make 214748364. Adding 7 gives 2147483647, which equals the count and
    // is refused; the 6 then extends the same nine digits to 2147483646, the last valid identity.
    keys.push_back('7');
    keys.push_back('6');
    Typed typed = typeKeys(keys, INT32_MAX);
    // The first nine digits all wait, since even 2147483640 is still below the count.
    std::vector<TypedKeyOutcome> expected(9, TYPED_KEY_PENDING);
    expected.push_back(TYPED_KEY_REFUSED);
    expected.push_back(TYPED_KEY_COMMITTED);
    EXPECT_EQ(typed.outcomes, expected);
    EXPECT_EQ(typed.committed, INT32_MAX - 1);
}

} // namespace
