#pragma once
// The KOVA codec object behind the CKovaCodec handle: frame size, image version, the
// block and bitstream buffers, the bit writer and reader, and the not-ready flag.
// The encoder half lives in kova_encoder.cpp, the decoder half in kova_decoder.cpp.

#include <cstdint>
#include <memory>

#include "codec/kova_bit_reader.h"
#include "codec/kova_bit_writer.h"
#include "codec/kova_bitstream.h"
#include "codec/kova_size_search.h"

struct KovaScaledQ;
struct KovaEncoderSettings;

// What the coder carries from block to block within one try.
struct KovaCoderState {
    std::uint32_t blocksCoded = 0;
    std::uint8_t version = 2;
    std::int32_t predictor[3] = {0, 0, 0}; // Cr, Cb, Y
    std::uint32_t codes = 0;               // run-level codes so far (the code total T)
};

// What the decoder carries from block to block within one frame.
struct KovaBlockState {
    std::uint32_t blocksDecoded = 0;
    std::uint32_t header = 0; // mode field high, code count field low
    std::uint8_t version = 0;
    std::uint16_t scale = 0;
    std::uint32_t predictor[3] = {0, 0, 0}; // Cr, Cb, Y; only their low bits matter
    bool failed = false; // a code matched nothing: the rest of the frame is empty
};

// A block's run-level words: the DC word, at most 63 placed levels, the end of block.
// Later words can place nothing and are read but not kept.
inline constexpr std::uint32_t kKovaMaxBlockWords = 1 + 63 + 1;

class CKovaEngine {
public:
    CKovaEngine() = default;
    CKovaEngine(std::uint32_t inputKind, std::uint16_t width, std::uint16_t height,
                std::uint8_t version, bool notReady);
    virtual ~CKovaEngine();
    CKovaEngine(const CKovaEngine&) = delete;
    CKovaEngine& operator=(const CKovaEngine&) = delete;

    bool Init(std::uint32_t inputKind, std::uint16_t width, std::uint16_t height,
              std::uint8_t version, std::uint32_t reserved1 = 0, std::uint32_t reserved2 = 0);
    void SetSize(std::uint16_t width, std::uint16_t height);
    bool NeedsSetup() const { return m_notReady != 0; }

    std::uint16_t Width() const { return m_width; }
    std::uint16_t Height() const { return m_height; }
    std::uint8_t Version() const { return m_version; }
    std::uint32_t BufferSize() const { return m_bufferSize; }
    std::uint32_t Macroblocks() const;

    // Encoder (kova_encoder.cpp).
    std::uint32_t EncodeFrame(const std::uint8_t* image, std::uint32_t** out, std::uint32_t budget,
                              double ratio, std::uint16_t startScale, std::uint16_t* usedScale,
                              KovaSearchReporter& reporter);
    std::uint32_t EncodeBlocksToSize(std::int32_t* blocks, std::uint16_t width,
                                     std::uint16_t height, std::uint32_t** out,
                                     std::uint32_t budget, double ratio, std::uint8_t version,
                                     std::uint16_t startScale, std::uint16_t* finalScale,
                                     std::uint32_t* codeTotal, KovaSearchReporter& reporter);
    void EncodeMacroblock(const std::int32_t* blocks, std::uint16_t scale, KovaCoderState& state,
                          const KovaScaledQ& luma, const KovaScaledQ& chroma);
    // Appends the low count bits of value (count 1 to 32).
    void PutBits(std::uint32_t value, unsigned count) {
        m_writer.Put(value & (~std::uint32_t{0} >> (32 - count)), count);
    }

    // Decoder (kova_decoder.cpp).
    std::uint32_t DecodeFrame(std::uint32_t* bitstream, std::uint32_t size, std::uint8_t* rgb);
    void DecodeMacroblock(std::int32_t* macroblock, KovaBlockState& state);
    std::uint32_t DecodeBlockCodes(std::uint16_t* words, KovaBlockState& state);
    std::int32_t DecodeDc(KovaBlockState& state);
    void BeginRead(const std::uint32_t* words, std::uint32_t count) {
        m_reader.Begin(words, count);
    }
    std::uint32_t GetBits(unsigned n) { return m_reader.Get(n); }
    std::uint32_t PeekBits(unsigned n) const { return m_reader.Peek(n); }
    bool SkipBits(unsigned n) { return m_reader.Skip(n); }

private:
    class TryCoder;
    static void CodeBlock(KovaBitWriter& w, const std::int32_t* f, KovaCoderState& state,
                          const KovaScaledQ& q, const KovaEncoderSettings& s);
    void FailDecode(KovaBlockState& state);

    std::uint32_t m_inputKind = 0;
    std::uint16_t m_width = 0;
    std::uint16_t m_height = 0;
    std::uint8_t m_version = 2;
    std::unique_ptr<std::int32_t[]> m_blocks;
    std::unique_ptr<std::uint32_t[]> m_bitstream;
    std::uint32_t m_bufferSize = 0;
    KovaBitWriter m_writer;
    KovaBitReader m_reader;
    std::uint32_t m_notReady = 1;

    // Decoder working state.
    std::int32_t m_macroblock[kKovaMacroblockValues] = {};
};
