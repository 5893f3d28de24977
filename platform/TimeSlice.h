#pragma once
// A short time slice for a thread that keys at normal priority.
//
// Linux's scheduler (EEVDF, 6.6 and later) lets a running thread finish its slice (about
// 0.7 ms times 1 + log2 of the cores, up to 8: near 3 ms on a big machine) before a thread it woke
// may run, so on a busy machine an edge came up to 3 ms late. A thread that asks for the shortest
// slice (0.1 ms, no right needed) is run when it wakes. At real-time priority, under another
// policy, or on a kernel without custom slices nothing changes.

namespace vadazu {

// The slice asked for, in microseconds: the least the kernel takes.
inline constexpr long kShortTimeSliceUs = 100;

// Asks for kShortTimeSliceUs on the calling thread when it runs at normal priority; true when
// the kernel took it (its nice value stays as it is).
bool askShortTimeSlice();

// The calling thread's slice in microseconds as the kernel reports it; 0 when it reports none
// (real-time, or a kernel before custom slices).
long timeSliceUs();

}  // namespace vadazu
