// The LZMA SDK's decoder behind LzmaCore. Its state is kept here so that no other file sees
// the SDK's headers.
#include "codecs/lzma_core.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "errors/corvalt5_exception.h"
#include "stream/stream.h"

extern "C" {
#include <LzmaDec.h>
// Exported by LzmaDec.c for LZMA2 decoders, though its header leaves it out.
void LzmaDec_InitDicAndState(CLzmaDec* p, Bool initDic, Bool initState);
}

namespace algorithm {

namespace {

void* allocate(void*, size_t size) {
    return std::malloc(size);
}
void release(void*, void* address) {
    std::free(address);
}
ISzAlloc allocator = {&allocate, &release};

// A run of output per call: the caller writes it on while it is still in the cache, and the
// progress reports of a long run come in steps of this size.
constexpr std::size_t RUN = 1 << 18;
// The SDK's smallest dictionary.
constexpr std::size_t SMALLEST_BUFFER = 4096;

}  // namespace

struct LzmaCore::State {
    CLzmaDec decoder;
};

LzmaCore::LzmaCore() : state_(std::make_unique<State>()) {
    LzmaDec_Construct(&state_->decoder);
}

LzmaCore::~LzmaCore() {
    LzmaDec_FreeProbs(&state_->decoder, &allocator);
}

void LzmaCore::prepare(std::uint8_t properties, std::uint32_t dictionary, std::uint64_t most) {
    if (properties >= PROPERTIES_END) generic::raise<corvalt5::exception::BadData>(BAD_DATA);
    if (dictionary > DICTIONARY_LIMIT)
        generic::raise<corvalt5::exception::UnsupportedMethod>(DICTIONARY_TOO_LARGE);
    CLzmaDec& decoder = state_->decoder;
    // Probabilities for the properties given, or for lc + lp = 4 when fewer (LZMA2 may raise
    // them up to that in a later chunk).
    const unsigned lcAndLp = properties % 9 + properties / 9 % 5;
    const Byte sized[LZMA_PROPS_SIZE] = {static_cast<Byte>(lcAndLp < 4 ? 4 : properties), 0, 0x10,
                                         0, 0};
    if (LzmaDec_AllocateProbs(&decoder, sized, LZMA_PROPS_SIZE, &allocator) != SZ_OK)
        generic::raise<corvalt5::exception::BadData>(NO_MEMORY);
    setProperties(properties);

    std::uint64_t size = dictionary;
    if (most < size) size = most;
    if (size < SMALLEST_BUFFER) size = SMALLEST_BUFFER;
    if (size != bufferSize_) {
        dictionary_.reset();
        bufferSize_ = 0;
        dictionary_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
        if (!dictionary_) generic::raise<corvalt5::exception::BadData>(NO_MEMORY);
        bufferSize_ = static_cast<std::size_t>(size);
    }
    decoder.dic = dictionary_.get();
    decoder.dicBufSize = bufferSize_;
    // Distances are checked against the dictionary size: beyond the buffer is then an error.
    decoder.prop.dicSize = static_cast<UInt32>(bufferSize_);
    resetDictionary();
}

void LzmaCore::setProperties(std::uint8_t properties) {
    CLzmaProps& props = state_->decoder.prop;
    props.lc = properties % 9;
    props.lp = properties / 9 % 5;
    props.pb = properties / 45;
}

void LzmaCore::resetDictionary() {
    state_->decoder.dicPos = 0;
    LzmaDec_InitDicAndState(&state_->decoder, True, True);
}

void LzmaCore::resetState() {
    LzmaDec_InitDicAndState(&state_->decoder, False, True);
}

void LzmaCore::restartCoder() {
    LzmaDec_InitDicAndState(&state_->decoder, False, False);
}

LzmaCore::Step LzmaCore::decode(const std::uint8_t* input, std::size_t size, std::uint64_t most,
                                bool atEnd) {
    CLzmaDec& decoder = state_->decoder;
    if (decoder.dicPos == decoder.dicBufSize) decoder.dicPos = 0;
    const std::size_t start = decoder.dicPos;
    std::size_t run = decoder.dicBufSize - start;
    if (run > RUN) run = RUN;
    if (most <= run) {
        run = static_cast<std::size_t>(most);
    } else {
        atEnd = false;
    }
    SizeT consumed = size;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDec_DecodeToDic(&decoder, start + run, input, &consumed,
                                            atEnd ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
    runStart_ = dictionary_.get() + start;
    if (result != SZ_OK) generic::raise<corvalt5::exception::BadData>(BAD_DATA);
    Step step{consumed, decoder.dicPos - start, Status::NOT_FINISHED};
    switch (status) {
        case LZMA_STATUS_NEEDS_MORE_INPUT: step.status = Status::NEEDS_INPUT; break;
        case LZMA_STATUS_FINISHED_WITH_MARK: step.status = Status::MARK; break;
        case LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK: step.status = Status::CLEAN_END; break;
        default: break;
    }
    return step;
}

std::size_t LzmaCore::append(const std::uint8_t* input, std::size_t size) {
    CLzmaDec& decoder = state_->decoder;
    if (decoder.dicPos == decoder.dicBufSize) decoder.dicPos = 0;
    const std::size_t room = decoder.dicBufSize - decoder.dicPos;
    if (size > room) size = room;
    runStart_ = dictionary_.get() + decoder.dicPos;
    std::memcpy(decoder.dic + decoder.dicPos, input, size);
    decoder.dicPos += size;
    // What the decoder itself does with its output: once a dictionary's worth has passed,
    // distances are checked against the dictionary size instead of the position.
    if (decoder.checkDicSize == 0 && decoder.prop.dicSize - decoder.processedPos <= size)
        decoder.checkDicSize = decoder.prop.dicSize;
    decoder.processedPos += static_cast<UInt32>(size);
    return size;
}

}  // namespace algorithm
