#pragma once
// The edit box's length limit. MaxLength limits only what is typed or pasted
// from then on (a paste is cut to what fits) and never shortens text already
// in the box; 0 means no limit.
//
// The limit is the classic edit control's: an insertion (typed or pasted,
// over a selection or not) goes in only as far as the text then stays within
// MaxLength, so one that would leave it longer is refused whole; a deletion
// is never refused; a longer text already in the box stays. A port asks
// InsertionThatFits() before a typed character or a paste reaches the native
// box.
//
// Native edit controls cut longer text when their own limit is set below its
// length (Qt), or refuse any input past it (Win32): a port keeps the native
// limit at NativeEditLimit() and sets it again after every change of the text,
// as the bound for the ways in it does not see (a context menu's Paste).

namespace quorvel::forms {

// The native limit for a box with max_length holding length characters;
// no_limit is the port's own "unlimited" value.
int NativeEditLimit(int max_length, int length, int no_limit);

// How many of `inserting` characters go in when they replace `selected` of
// the `length` characters in a box with max_length: all of them without a
// limit or where they fit, else as many as fit, 0 when none does (the
// insertion refused, the selection left as it is).
int InsertionThatFits(int max_length, int length, int selected, int inserting);

}  // namespace quorvel::forms
