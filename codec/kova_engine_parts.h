#pragma once
// How the encoder splits a frame's work: near-equal ranges of macroblocks, run on the
// helper threads and the calling one.

#include <cstdint>

#include "codec/kova_engine.h"
#include "codec/kova_workers.h"

// Part `part` of `parts` near-equal ranges of `count` macroblocks.
inline std::uint32_t KovaPartBegin(std::uint32_t count, unsigned parts, unsigned part) {
    return static_cast<std::uint32_t>(std::uint64_t{count} * part / parts);
}

template <class Part> void CKovaEngine::RunParts(unsigned parts, const Part& part) {
    if (parts <= 1) {
        part(0u);
        return;
    }
    m_workers->Run(
        parts, [](void* context, unsigned i) { (*static_cast<const Part*>(context))(i); },
        const_cast<Part*>(&part));
}
