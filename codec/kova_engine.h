#pragma once
// The KOVA codec object behind the CKovaCodec handle: frame size, image version, the
// block and bitstream buffers, the bit writer and reader, and the not-ready flag.
// The encoder half lives in kova_encoder.cpp (its tries in kova_try_coder.cpp), the
// decoder half in kova_decoder.cpp.

#include <cstdint>
#include <memory>

#include "codec/frame_layout.h"
#include "codec/kova_bit_reader.h"
#include "codec/kova_bit_writer.h"
#include "codec/kova_bitstream.h"
#include "codec/kova_encoder_settings.h"
#include "codec/kova_size_search.h"

struct KovaScaledQ;
class KovaScaledQCache;
struct KovaWorkingTables;
struct KovaEncoderSettings;
class KovaWorkers;
class KovaTryMemo;

// The most threads an encoder splits a frame's work among, and the most parts.
inline constexpr unsigned kKovaMaxThreads = 8;
inline constexpr unsigned kKovaMaxParts = 32;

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

// How the decoder places and scales the level of each list position k of a block:
// out[index[k]] = (level x factor[k] + 4) >> 3. For a scale q the index is the natural
// index of scan position k and the factor Q[index] x q; the table is kept from block to
// block while the scale stays.
struct KovaScaledDequant {
    std::int32_t scale = -1; // none yet
    std::int32_t factor[64];
    std::uint8_t index[64];
};

// A block's run-level words: the DC word, at most 63 placed levels, the end of block.
// Later words can place nothing and are read but not kept.
inline constexpr std::uint32_t kKovaMaxBlockWords = 1 + 63 + 1;

class CKovaEngine {
public:
    CKovaEngine();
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
    // Threads the encoder may split a frame among: 0 as many as the machine offers (at
    // most kKovaMaxThreads), 1 none besides the caller's. The output is the same.
    void SetThreads(unsigned threads) {
        m_threads = threads > kKovaMaxThreads ? kKovaMaxThreads : threads;
    }
    unsigned RequestedThreads() const { return m_threads; }
    // The threads an encode uses: the setting, or the machine's for 0.
    unsigned Threads() const;
    // Whether EncodeFrame would encode rather than refuse: RGB24 input, version 2 or 3,
    // buffers of the frame's size.
    bool CanEncode() const;
    // The tables whose Q matrices the encoder scales: null (the default) for the
    // program's working tables, else a copy the caller keeps while the engine encodes.
    void UseWorkingTables(const KovaWorkingTables* tables) { m_tables = tables; }
    // Copies a frame encoded by another engine of the same size to where EncodeFrame
    // leaves its own, and returns that place.
    std::uint32_t* AdoptEncoded(const std::uint32_t* words, std::uint32_t bytes);

    // Where the size search keeps what it learns of a frame's tries and finds those it
    // has made before: null (the default) for none. The caller keeps it, and clears it
    // for each new frame and budget.
    void UseTryMemo(KovaTryMemo* memo) { m_memo = memo; }

    // Encoder (kova_encoder.cpp, kova_entropy_coder.cpp). Returns no bytes for a search
    // the reporter stops. frameKey, when not 0, is the caller's name for these pixels,
    // which it vouches are unchanged under that name: the same engine encoding a frame
    // of the same key, pixels and layout again searches from the transformed blocks it
    // still holds, since the conversion and transform do not depend on the scale.
    std::uint32_t EncodeFrame(FramePixels image, std::uint32_t** out, std::uint32_t budget,
                              double ratio, std::uint16_t startScale, std::uint16_t* usedScale,
                              KovaSearchReporter& reporter, std::uint64_t frameKey = 0);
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
        // The working matrices may have changed since the last frame.
        m_dequant[0].scale = m_dequant[1].scale = -1;
    }
    std::uint32_t GetBits(unsigned n) { return m_reader.Get(n); }
    std::uint32_t PeekBits(unsigned n) const { return m_reader.Peek(n); }
    bool SkipBits(unsigned n) { return m_reader.Skip(n); }

private:
    class TryCoder;
    // How many parts a frame of this many macroblocks is split into; starts the helper
    // threads the first time they are needed.
    unsigned Parts(std::uint32_t macroblocks);
    // part(i) for i = 0 to parts - 1, on the helper threads and the calling one.
    template <class Part> void RunParts(unsigned parts, const Part& part);
    std::uint32_t FitTransformed(const std::int32_t* blocks, std::uint32_t macroblocks,
                                 unsigned parts, std::uint32_t** out, std::uint32_t budget,
                                 double ratio, std::uint8_t version, std::uint16_t startScale,
                                 std::uint16_t* finalScale, std::uint32_t* codeTotal,
                                 KovaSearchReporter& reporter);
    void FailDecode(KovaBlockState& state);
    // Reads one block's codes, handing its run-level words to words.First, Next and End;
    // false when the block could not be decoded.
    template <class Words>
    bool ReadBlockCodes(KovaBitReader& reader, Words& words, KovaBlockState& state);
    std::int32_t ReadDc(KovaBitReader& reader, KovaBlockState& state);

    std::uint32_t m_inputKind = 0;
    std::uint16_t m_width = 0;
    std::uint16_t m_height = 0;
    std::uint8_t m_version = 2;
    std::unique_ptr<std::int32_t[]> m_blocks;
    // The frame whose transformed blocks m_blocks holds, and the transform that made
    // them; key 0: none known.
    struct HeldFrame {
        std::uint64_t key = 0;
        FramePixels image;
        KovaForwardTransform transform = nullptr;
    } m_held;
    std::unique_ptr<std::uint32_t[]> m_bitstream;
    std::uint32_t m_bufferSize = 0;
    KovaBitWriter m_writer;
    KovaBitReader m_reader;
    std::uint32_t m_notReady = 1;

    // Threads of the encoder, and the scratch area of a slot's size in which the parts
    // of a try are coded, both made when first needed.
    unsigned m_threads = 0;
    std::unique_ptr<KovaWorkers> m_workers;
    const KovaWorkingTables* m_tables = nullptr;
    KovaTryMemo* m_memo = nullptr;
    std::unique_ptr<std::uint32_t[]> m_partWords;
    // The fewest bits each macroblock can take at a finer scale than the try last written,
    // made with the buffers.
    std::unique_ptr<std::uint32_t[]> m_macroblockFloors;
    std::uint32_t m_floorCapacity = 0;
    // The scaled matrices of the last tries, made with the buffers.
    std::unique_ptr<KovaScaledQCache> m_scaledQ;

    // Decoder working state.
    std::int32_t m_macroblock[kKovaMacroblockValues] = {};
    KovaScaledDequant m_dequant[2]; // chroma, luma
};
