#pragma once
// A frame's buffer handed on before the frame is in it. Whichever thread needs the
// pixels first reads them in: a thread that encodes frames ahead reads each one just
// before it encodes it, into a buffer of its own, so that the reads are spread over the
// threads that encode and every frame is in the cache of the thread that encodes it.
// The frame's own buffer is then filled only if its pixels are needed at its turn.

#include <cstddef>
#include <cstdint>

#include "codec/dyn_array.h"

class LateFrame : public CDynArray {
public:
    // Reads the frame in unless a thread has already, waiting while one does: whether
    // it is in place. Safe on any thread.
    virtual bool ReadIn() const = 0;
    // Where a thread that is about to encode the frame finds it.
    enum class Where { kNowhere, kInPlace, kInto };
    // Reads the frame for a thread that encodes it: into `into`, which holds `bytes`,
    // the frame's size, unless it is in place already. kNowhere when it cannot be read.
    // Safe on any thread.
    virtual Where ReadFor(std::uint8_t* into, std::size_t bytes) const {
        (void)into;
        (void)bytes;
        return ReadIn() ? Where::kInPlace : Where::kNowhere;
    }
};
