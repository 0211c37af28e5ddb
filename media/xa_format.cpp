/*
 * Keeps a sound target's rate, channels and open flags, and drops the bits argument.
 */
#include "media/xa_format.h"

CXaFormat::CXaFormat(const char* name, std::uint32_t sampleRate, std::uint16_t channels,
                     std::uint32_t, std::uint32_t mmioFlags)
    : m_sampleRate(sampleRate), m_channels(channels), m_openFlags(mmioFlags) {
    m_fileName = name ? name : "";
}
