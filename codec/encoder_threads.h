#pragma once
// How many threads the KOVA and XA encoders use when left to choose: the machine's
// cores, no more than the encoder can use, and no more than the program-wide limit
// (TOVIX_THREADS). The bytes they write are the same with any number.

// The threads for an encoder that can use at most `most` (at least 1).
unsigned EncoderThreads(unsigned most);
// Caps every later choice; 0 lifts the cap, 1 keeps every encode on its caller's thread.
void SetEncoderThreadLimit(unsigned threads);
