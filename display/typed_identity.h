// typed_identity.h - identities typed as numbers: digits, Enter, Backspace, Escape.
#ifndef DISPLAY_TYPED_IDENTITY_H
#define DISPLAY_TYPED_IDENTITY_H

#include <cstdint>

// A small state machine over the keys of cv::waitKey (low 8 bits). Digits
// accumulate; a number is committed by Enter, or at once when no further digit
// could make an identity below n (so up to 100 identities every one takes at
// most two keys: "7" Enter, "27", and "0" alone). Backspace or Escape clears a
// number being typed. A digit that would make a number above n - 1 is refused
// and the number typed so far is kept.

enum TypedKeyOutcome {
    TYPED_KEY_NOT_TAKEN, // not the machine's key, or Enter, Backspace, Escape with nothing typed
    TYPED_KEY_PENDING,   // a digit was added; more may follow
    TYPED_KEY_COMMITTED, // *identity holds the identity typed; the machine is cleared
    TYPED_KEY_REFUSED,   // the digit would make no identity below n; nothing changed
    TYPED_KEY_CLEARED    // Backspace or Escape dropped the number being typed
};

// The machine's state; all zero is nothing typed.
struct TypedIdentity {
    int32_t value;      // the number typed so far, 0 to n - 1
    int32_t digitCount; // digits typed; 0 when nothing is being typed
};

// Feeds one key to the machine for a session of n identities. identity may be
// null; it is written only on TYPED_KEY_COMMITTED. A null typed or an n below 1
// takes no key.
TypedKeyOutcome typeIdentityKey(TypedIdentity* typed, int key, int32_t n, int32_t* identity);

#endif
