#pragma once
// A frame's buffer handed on before the frame is in it. Whichever thread needs the
// pixels first reads them in: a thread that encodes frames ahead reads each one just
// before it encodes it, so that the reads are spread over the threads that encode and
// every frame is still in the cache of the thread that encodes it.

#include "codec/dyn_array.h"

class LateFrame : public CDynArray {
public:
    // Reads the frame in unless a thread has already, waiting while one does: whether
    // it is in place. Safe on any thread.
    virtual bool ReadIn() const = 0;
};
