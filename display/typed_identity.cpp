// typed_identity.cpp - identities typed as numbers: digits, Enter, Backspace, Escape.
#include "display/typed_identity.h"

enum {
    KEY_BACKSPACE = 8,
    KEY_LINE_FEED = 10,
    KEY_RETURN = 13,
    KEY_ESCAPE = 27,
    KEY_DELETE = 127,
    DECIMAL_BASE = 10
};

static TypedKeyOutcome commit(TypedIdentity* typed, int32_t* identity) {
    if (identity) *identity = typed->value;
    *typed = TypedIdentity{0, 0};
    return TYPED_KEY_COMMITTED;
}

// A pending number is never 0 and never one that no digit can extend.
static TypedKeyOutcome typeDigit(TypedIdentity* typed, int32_t digit, int32_t n,
                                 int32_t* identity) {
    // In 64 bits, so that no n can make the number overflow.
    int64_t value = (int64_t)typed->value * DECIMAL_BASE + digit;
    if (value > n - 1) return TYPED_KEY_REFUSED;
    typed->value = (int32_t)value;
    typed->digitCount++;
    if (value == 0 || value * DECIMAL_BASE > n - 1) return commit(typed, identity);
    return TYPED_KEY_PENDING;
}

TypedKeyOutcome typeIdentityKey(TypedIdentity* typed, int key, int32_t n, int32_t* identity) {
    if (!typed || n < 1) return TYPED_KEY_NOT_TAKEN;
    if (key >= '0' && key <= '9') return typeDigit(typed, key - '0', n, identity);
    if (typed->digitCount == 0) return TYPED_KEY_NOT_TAKEN;
    if (key == KEY_RETURN || key == KEY_LINE_FEED) return commit(typed, identity);
    if (key == KEY_BACKSPACE || key == KEY_DELETE || key == KEY_ESCAPE) {
        *typed = TypedIdentity{0, 0};
        return TYPED_KEY_CLEARED;
    }
    return TYPED_KEY_NOT_TAKEN;
}
