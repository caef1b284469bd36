#pragma once
// The edit box's length limit. MaxLength limits only what is typed or pasted
// from then on (a paste is cut to what fits) and never shortens text already
// in the box; 0 means no limit.
//
// Native edit controls cut longer text when their own limit is set below its
// length (Qt), or refuse any input past it (Win32): a port keeps the native
// limit at NativeEditLimit() and sets it again after every change of the text.

namespace quorvel::forms {

// The native limit for a box with max_length holding length characters;
// no_limit is the port's own "unlimited" value.
int NativeEditLimit(int max_length, int length, int no_limit);

}  // namespace quorvel::forms
